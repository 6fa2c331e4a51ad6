/*
 * Runs one piece of work on the calling thread and on helper threads that stay alive between
 * calls. A caller publishes the job under a lock, wakes the helpers, works alongside them, then
 * withdraws the places nobody took and waits for those still inside. Helpers sleep until a job
 * number they have not seen has a free place. A second mutex, held for the whole call, keeps the
 * job fields to one caller at a time.
 */
#include "platform/Parallel.h"

#include <condition_variable>
#include <cstdint>
#include <cstring>

namespace platform::detail {

namespace {

thread_local bool t_keptThread = false;

class KeptThreads
{
public:
    KeptThreads() = default;
    KeptThreads(const KeptThreads&) = delete;
    KeptThreads& operator=(const KeptThreads&) = delete;

    ~KeptThreads()
    {
        {
            // Set under the lock, so a helper between testing its condition and falling asleep
            // cannot miss the wake-up.
            const std::lock_guard<std::mutex> lock(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
    }

    bool run(int helpers, void (*work)(const void*), const void* context)
    {
        if (t_keptThread)
            return false;
        // Tried, not waited for: a second caller gets false at once and can start threads of its
        // own.
        std::unique_lock<std::mutex> use(m_use, std::try_to_lock);
        if (!use.owns_lock())
            return false;
        {
            const std::lock_guard<std::mutex> lock(m_lock);
            try {
                while (int(m_threads.size()) < helpers)
                    m_threads.emplace_back([this] { serve(); });
            } catch (...) {
                // No more threads to be had: those there and this one do the work.
            }
#ifdef __linux__
            if (::sched_getaffinity(0, sizeof m_cores, &m_cores) != 0)
                CPU_ZERO(&m_cores);
#endif
            m_work = work;
            m_context = context;
            // The pool never shrinks: with 7 threads kept and 3 helpers asked for, 3 may join.
            m_wanted = std::min(helpers, int(m_threads.size()));
            m_taken = 0;
            ++m_job;
        }
        if (helpers > 0)
            m_wake.notify_all();
        work(context);
        std::unique_lock<std::mutex> lock(m_lock);
        // Must precede the wait: context may point into the caller's stack, so no helper may enter
        // after this returns. With 7 wanted and 2 taken, the other 5 find no place.
        m_wanted = m_taken; // a helper not yet woken has nothing left to do
        m_done.wait(lock, [this] { return m_running == 0; });
        m_work = nullptr;
        m_context = nullptr;
        return true;
    }

private:
    void serve()
    {
        t_keptThread = true;
        std::uint64_t lastJob = 0;
#ifdef __linux__
        cpu_set_t cores;
        CPU_ZERO(&cores);
#endif
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;) {
            // A new thread starts with lastJob 0 while m_job is at least 1, so it can join without
            // having heard the notify.
            m_wake.wait(lock, [&] { return m_stop || (m_job != lastJob && m_taken < m_wanted); });
            if (m_stop)
                return;
            lastJob = m_job;
            ++m_taken;
            ++m_running;
#ifdef __linux__
            // The cores of the calling thread, as a thread it started would have inherited.
            if (CPU_COUNT(&m_cores) > 0 && !CPU_EQUAL(&cores, &m_cores)) {
                cores = m_cores;
                ::sched_setaffinity(0, sizeof cores, &cores);
            }
#endif
            void (*const work)(const void*) = m_work;
            const void* const context = m_context;
            lock.unlock();
            work(context); // catches what its tasks throw
            lock.lock();
            if (--m_running == 0)
                m_done.notify_all();
        }
    }

    std::mutex m_use; // one call at a time
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::vector<std::thread> m_threads;
    void (*m_work)(const void*) = nullptr;
    const void* m_context = nullptr;
    std::uint64_t m_job = 0;
    int m_wanted = 0;  // helpers the job may take
    int m_taken = 0;   // helpers that took it
    int m_running = 0; // helpers still in it
    bool m_stop = false;
#ifdef __linux__
    cpu_set_t m_cores{};
#endif
};

} // namespace

bool runOnKeptThreads(int helpers, void (*work)(const void*), const void* context)
{
    static KeptThreads threads;
    return threads.run(std::max(helpers, 0), work, context);
}

} // namespace platform::detail

#pragma once

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#ifdef __linux__
#include <sched.h>
#endif

namespace platform {

// Written on std::thread rather than QtConcurrent: QtConcurrent hands back an exception that is no
// QException wrapped in QUnhandledException, so a caller could no longer catch the std::bad_alloc or
// EConvertError a task threw; and here the calling thread works too instead of only waiting for a pool.

// Threads parallelFor uses at most: one a core the process may run on (taskset, a container's share), for work
// of a tenth of a second or so that the user waits for. More threads than those cores only take turns.
inline int parallelThreads()
{
#ifdef __linux__
    cpu_set_t cores;
    if (::sched_getaffinity(0, sizeof cores, &cores) == 0)
        return std::max(CPU_COUNT(&cores), 1);
#endif
    return int(std::max(std::thread::hardware_concurrency(), 1u));
}

namespace detail {

// Runs work(context) on the calling thread and on up to `helpers` threads kept from call to call, each on the
// cores the calling thread may run on; returns once every one of them has returned from it. Starting threads
// anew for each call cost an open of 100k records a fifth of its time. False, with nothing run, when the kept
// threads are busy: another thread's call, or a call from one of their own tasks.
bool runOnKeptThreads(int helpers, void (*work)(const void*), const void* context);

} // namespace detail

// Runs task(i) once for every i in [0, count), on up to parallelThreads() threads, the calling one among
// them; returns when all are done. The first exception a task throws is thrown here, once every thread
// has stopped (the tasks not yet begun are left out). One task runs on the calling thread alone.
template <class Task>
void parallelFor(int count, const Task& task)
{
    if (count <= 1) {
        if (count == 1)
            task(0);
        return;
    }
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr error;
    std::mutex errorLock;
    const auto work = [&] {
        for (int i; !failed.load(std::memory_order_relaxed) && (i = next.fetch_add(1)) < count;) {
            try {
                task(i);
            } catch (...) {
                const std::lock_guard<std::mutex> lock(errorLock);
                if (!error)
                    error = std::current_exception();
                failed = true;
            }
        }
    };
    const int helpers = std::min(count, parallelThreads()) - 1;
    using Work = decltype(work);
    if (!detail::runOnKeptThreads(
            helpers, [](const void* context) { (*static_cast<const Work*>(context))(); }, &work)) {
        // The kept threads are busy: threads of this call's own.
        std::vector<std::thread> threads;
        threads.reserve(std::size_t(helpers));
        try {
            for (int t = 0; t < helpers; ++t)
                threads.emplace_back(work);
        } catch (...) {
            // No thread to be had: the ones started and this one do the work.
        }
        work();
        for (std::thread& thread : threads)
            thread.join();
    }
    if (error)
        std::rethrow_exception(error);
}

} // namespace platform

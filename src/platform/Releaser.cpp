#include "platform/Releaser.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace platform {

Releaser::~Releaser()
{
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    m_waiting.clear(); // nothing, unless the thread could not be started
}

void Releaser::hand(std::unique_ptr<Held> held) noexcept
{
    try {
        const std::lock_guard<std::mutex> lock(m_lock);
        if (!m_thread.joinable()) {
            if (m_stop)
                return; // ending: freed here
            m_thread = std::thread([this] { serve(); });
        }
        m_waiting.push_back(std::move(held));
    } catch (...) {
        return; // no thread or no room to note it: freed here, once the lock is let go
    }
    m_wake.notify_one();
}

void Releaser::serve()
{
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_waiting.empty(); });
        if (m_waiting.empty())
            return;
        std::unique_ptr<Held> next = std::move(m_waiting.front());
        m_waiting.pop_front();
        m_busy = true;
        lock.unlock();
        next.reset();
        lock.lock();
        if (!m_waiting.empty())
            continue;
#ifdef __GLIBC__
        // What was freed in small pieces stays with the heap until it is asked to give it back.
        lock.unlock();
        ::malloc_trim(0);
        lock.lock();
        if (!m_waiting.empty())
            continue;
#endif
        m_busy = false;
        m_idle.notify_all();
    }
}

void Releaser::waitUntilIdle()
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (std::this_thread::get_id() == m_thread.get_id())
        return;
    m_idle.wait(lock, [this] { return m_waiting.empty() && !m_busy; });
}

bool Releaser::idle() const
{
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_waiting.empty() && !m_busy;
}

Releaser& Releaser::shared()
{
    static Releaser releaser;
    return releaser;
}

} // namespace platform

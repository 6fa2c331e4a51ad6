#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

namespace platform {

// Frees what it is handed on a thread of its own, one thing after another in the order handed, and then gives the
// free heap back to the system: the room of millions of rows, given back on the window's thread, would hold the
// window still. What is handed must be its own, or shared only through ownership that is safe across threads
// (std::shared_ptr, Qt's implicitly shared types), and nothing may point into it any more.
//
//     platform::Releaser::shared().release(std::move(table)); // the caller's `table` is left moved from
class Releaser
{
public:
    Releaser() = default;
    // Frees what still waits, then its thread ends.
    ~Releaser();
    Releaser(const Releaser&) = delete;
    Releaser& operator=(const Releaser&) = delete;

    // `object` moves in and is freed on the thread after everything handed before it; where no thread or room
    // can be had, it stays with the caller, who frees it.
    template <class T>
    void release(T&& object) noexcept
    {
        static_assert(!std::is_lvalue_reference_v<T>, "hand the object over with std::move");
        std::unique_ptr<Held> held;
        try {
            held = std::make_unique<HeldObject<T>>(std::move(object));
        } catch (...) {
            return;
        }
        hand(std::move(held));
    }

    // Returns once everything handed so far is freed and the free heap given back (at once on the thread itself).
    void waitUntilIdle();
    // Whether nothing waits or is being freed.
    bool idle() const;

    // The process's own, which frees what waits when the process ends.
    static Releaser& shared();

private:
    struct Held
    {
        virtual ~Held() = default;
    };
    template <class T>
    struct HeldObject final : Held
    {
        explicit HeldObject(T&& o) : object(std::move(o)) {}
        T object;
    };

    void hand(std::unique_ptr<Held> held) noexcept;
    void serve();

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::unique_ptr<Held>> m_waiting;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace platform

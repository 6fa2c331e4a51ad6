#pragma once

#include <cstddef>
#include <new>
#include <type_traits>

#include <sys/mman.h>

namespace platform {

// Scratch room for large work, taken from the system and given back whole when it goes, past the heap: glibc
// serves blocks up to the size of the largest one freed to it from its own heap from then on, and a table's
// row blocks made after such a scratch block would stay with the heap when the table goes. The room reads as
// zero bytes until written and costs no memory until then.
template <class T>
class PageBuffer
{
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>);

public:
    explicit PageBuffer(std::size_t count) : m_count(count)
    {
        if (count == 0)
            return;
        void* room = ::mmap(nullptr, bytes(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (room == MAP_FAILED)
            throw std::bad_alloc();
        m_data = static_cast<T*>(room);
    }
    ~PageBuffer()
    {
        if (m_data)
            ::munmap(m_data, bytes());
    }
    PageBuffer(const PageBuffer&) = delete;
    PageBuffer& operator=(const PageBuffer&) = delete;

    T* data() { return m_data; }
    const T* data() const { return m_data; }
    T& operator[](std::size_t i) { return m_data[i]; }
    std::size_t size() const { return m_count; }

private:
    std::size_t bytes() const { return m_count * sizeof(T); }

    T* m_data = nullptr;
    std::size_t m_count;
};

} // namespace platform

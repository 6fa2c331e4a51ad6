#pragma once

#include <QStringView>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace timesheet {

// N texts in one heap block: N end offsets, then the characters of all N texts back to back.
// Empty texts cost nothing: a row of empty cells holds no block at all. Keeps a grid row to one
// allocation instead of one QString (and one allocation) per cell: about half the heap of five QStrings,
// and quicker to make and drop (bench_timesheet's BM_RowTexts sets the two side by side).
template <int N>
class PackedCells
{
    static_assert(N > 0);

public:
    PackedCells() = default;
    ~PackedCells() { std::free(m_block); }
    PackedCells(PackedCells&& other) noexcept : m_block(std::exchange(other.m_block, nullptr)) {}
    PackedCells& operator=(PackedCells&& other) noexcept
    {
        std::swap(m_block, other.m_block);
        return *this;
    }
    PackedCells(const PackedCells& other)
    {
        if (other.m_block) {
            const std::size_t bytes = other.blockBytes();
            m_block = std::malloc(bytes);
            if (!m_block)
                throw std::bad_alloc();
            std::memcpy(m_block, other.m_block, bytes);
        }
    }
    PackedCells& operator=(const PackedCells& other)
    {
        if (this != &other) {
            PackedCells copy(other);
            std::swap(m_block, copy.m_block);
        }
        return *this;
    }
    bool isEmpty() const { return !m_block; }

    // Valid until the next change of this object.
    QStringView at(int i) const
    {
        if (!m_block)
            return {};
        const std::uint32_t begin = i == 0 ? 0 : ends()[i - 1];
        return QStringView(chars() + begin, qsizetype(ends()[i] - begin));
    }

    // Sets texts[0..count) into cells first..first+count-1; returns whether anything changed. The texts may
    // point into this object. Rewrites in place when every length stays, else builds one new block.
    bool assign(int first, const QStringView* texts, int count)
    {
        bool changed = false;
        bool sameLengths = true;
        for (int k = 0; k < count; ++k) {
            const QStringView old = at(first + k);
            if (old != texts[k])
                changed = true;
            if (old.size() != texts[k].size())
                sameLengths = false;
        }
        if (!changed)
            return false;
        if (sameLengths && !pointsInside(texts, count)) {
            for (int k = 0; k < count; ++k) {
                const int i = first + k;
                if (texts[k].isEmpty())
                    continue;
                const std::uint32_t begin = i == 0 ? 0 : ends()[i - 1];
                std::memcpy(static_cast<char*>(m_block) + N * sizeof(std::uint32_t) + begin * sizeof(char16_t),
                            texts[k].utf16(), std::size_t(texts[k].size()) * sizeof(char16_t));
            }
            return true;
        }
        rebuild(first, texts, count);
        return true;
    }

    bool set(int i, QStringView text) { return assign(i, &text, 1); }

    void clear()
    {
        std::free(m_block);
        m_block = nullptr;
    }

    // Bytes of the heap block as requested from malloc (0 when all cells are empty).
    std::size_t blockBytes() const { return m_block ? byteSize(ends()[N - 1]) : 0; }

private:
    static std::size_t byteSize(std::size_t totalChars) { return N * sizeof(std::uint32_t) + totalChars * 2; }
    const std::uint32_t* ends() const { return static_cast<const std::uint32_t*>(m_block); }
    const char16_t* chars() const
    {
        return reinterpret_cast<const char16_t*>(static_cast<const char*>(m_block) + N * sizeof(std::uint32_t));
    }

    bool pointsInside(const QStringView* texts, int count) const
    {
        if (!m_block)
            return false;
        const auto* begin = static_cast<const char*>(m_block);
        const auto* end = begin + blockBytes();
        for (int k = 0; k < count; ++k) {
            const auto* p = reinterpret_cast<const char*>(texts[k].data());
            if (!texts[k].isEmpty() && p >= begin && p < end)
                return true;
        }
        return false;
    }

    void rebuild(int first, const QStringView* texts, int count)
    {
        QStringView cells[N];
        std::size_t total = 0;
        for (int i = 0; i < N; ++i) {
            cells[i] = (i >= first && i < first + count) ? texts[i - first] : at(i);
            total += std::size_t(cells[i].size());
        }
        if (total > std::numeric_limits<std::uint32_t>::max())
            throw std::bad_alloc();
        void* block = nullptr;
        if (total > 0) {
            block = std::malloc(byteSize(total));
            if (!block)
                throw std::bad_alloc();
            auto* newEnds = static_cast<std::uint32_t*>(block);
            auto* out = reinterpret_cast<char16_t*>(static_cast<char*>(block) + N * sizeof(std::uint32_t));
            std::uint32_t end = 0;
            for (int i = 0; i < N; ++i) {
                if (!cells[i].isEmpty())
                    std::memcpy(out + end, cells[i].utf16(), std::size_t(cells[i].size()) * sizeof(char16_t));
                end += std::uint32_t(cells[i].size());
                newEnds[i] = end;
            }
        }
        // The old block goes only now: the new texts may have come from it.
        std::free(m_block);
        m_block = block;
    }

    void* m_block = nullptr;
};

} // namespace timesheet

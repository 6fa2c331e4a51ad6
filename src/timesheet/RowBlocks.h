#pragma once

#include "timesheet/GridCells.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <new>
#include <numeric>
#include <vector>

#include <sys/mman.h>

namespace timesheet {

// The room of a block of rows, taken straight from the system when it is large and given back to it when the
// block goes: from the heap, a table's room would stay with the heap after the table went, once the heap had
// been given a large block of another kind back (glibc then keeps blocks up to that size for itself).
template <class T>
struct BlockAllocator
{
    using value_type = T;
    static constexpr std::size_t LargeBytes = 128 * 1024;

    BlockAllocator() = default;
    template <class U>
    BlockAllocator(const BlockAllocator<U>&) noexcept
    {}

    T* allocate(std::size_t n)
    {
        if (n * sizeof(T) < LargeBytes)
            return std::allocator<T>().allocate(n);
        void* room = ::mmap(nullptr, n * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (room == MAP_FAILED)
            throw std::bad_alloc();
        return static_cast<T*>(room);
    }
    void deallocate(T* p, std::size_t n) noexcept
    {
        if (n * sizeof(T) < LargeBytes)
            std::allocator<T>().deallocate(p, n);
        else
            ::munmap(p, n * sizeof(T));
    }
    template <class U>
    bool operator==(const BlockAllocator<U>&) const noexcept
    {
        return true;
    }
    template <class U>
    bool operator!=(const BlockAllocator<U>&) const noexcept
    {
        return false;
    }
};

// The data rows in blocks of a few thousand: a row deleted or put back moves the rows of its block only. A
// block may be shared with the copies of its rows that a selection keeps (pin()): it is never changed then, but
// copied first, so that those copies go on showing what the rows held when they were made.
class RowBlocks
{
public:
    using Block = std::vector<DataCells, BlockAllocator<DataCells>>;

    int size() const { return m_size; }
    const DataCells& operator[](int i) const
    {
        const std::size_t b = find(i);
        return (*m_blocks[b])[std::size_t(i - m_first[b])];
    }
    // The row to change: its block becomes this table's own first.
    DataCells& mut(int i)
    {
        const std::size_t b = find(i);
        return own(b)[std::size_t(i - m_first[b])];
    }
    // Row i, and in `block` the block that holds it, tried first (rows looked up in order stay in one block).
    const DataCells* rowIn(int i, std::size_t& block) const
    {
        if (block >= m_blocks.size() || i < m_first[block] || i >= m_first[block] + int(m_blocks[block]->size()))
            block = find(i);
        return &(*m_blocks[block])[std::size_t(i - m_first[block])];
    }
    // Keeps a block alive and unchanged for as long as the pin lives.
    std::shared_ptr<const Block> pin(std::size_t block) const { return m_blocks[block]; }
    bool isShared(int i) const { return m_blocks[find(i)].use_count() > 1; }
    bool anyShared() const
    {
        return std::any_of(m_blocks.begin(), m_blocks.end(), [](const auto& block) { return block.use_count() > 1; });
    }

    void resize(int n)
    {
        while (m_size < n) {
            if (m_blocks.empty() || int(m_blocks.back()->size()) >= Fill) {
                m_blocks.push_back(std::make_shared<Block>());
                m_first.push_back(m_size);
            }
            Block& last = own(m_blocks.size() - 1);
            const std::size_t add = std::size_t(std::min(n - m_size, Fill - int(last.size())));
            const std::size_t wanted = last.size() + add;
            // Past the first block a new block takes its full size at once: grown a piece at a time, as a
            // table growing block by block would, each smaller first piece leaves a hole of free heap that the
            // next cannot use.
            if (last.capacity() < wanted)
                last.reserve(m_blocks.size() > 1 ? std::size_t(Fill)
                                                 : std::min<std::size_t>(Fill, std::max(wanted, 2 * last.capacity())));
            last.resize(wanted);
            m_size += int(add);
        }
        while (m_size > n) {
            const int drop = std::min(int(m_blocks.back()->size()), m_size - n);
            m_size -= drop;
            if (drop == int(m_blocks.back()->size())) {
                m_blocks.pop_back();
                m_first.pop_back();
            } else {
                Block& last = own(m_blocks.size() - 1);
                last.resize(last.size() - std::size_t(drop));
            }
        }
    }

    // The whole blocks past the first n rows, taken out with their rows; the block that holds row n - 1 stays.
    std::vector<std::shared_ptr<Block>> takeBlocksFrom(int n)
    {
        std::size_t keep = m_blocks.size();
        while (keep > 0 && m_first[keep - 1] >= n)
            --keep;
        std::vector<std::shared_ptr<Block>> taken(std::make_move_iterator(m_blocks.begin() + std::ptrdiff_t(keep)),
                                                  std::make_move_iterator(m_blocks.end()));
        m_blocks.erase(m_blocks.begin() + std::ptrdiff_t(keep), m_blocks.end());
        m_first.erase(m_first.begin() + std::ptrdiff_t(keep), m_first.end());
        m_size = keep == 0 ? 0 : m_first[keep - 1] + int(m_blocks[keep - 1]->size());
        return taken;
    }

    void reserve(int n)
    {
        const std::size_t blocks = std::size_t(n) / Fill + 1;
        m_blocks.reserve(blocks);
        m_first.reserve(blocks);
    }

    void erase(int i)
    {
        const std::size_t b = find(i);
        Block& block = own(b);
        block.erase(block.begin() + (i - m_first[b]));
        std::size_t next = b + 1;
        if (block.empty()) {
            m_blocks.erase(m_blocks.begin() + std::ptrdiff_t(b));
            m_first.erase(m_first.begin() + std::ptrdiff_t(b));
            next = b;
        }
        for (std::size_t k = next; k < m_first.size(); ++k)
            --m_first[k];
        --m_size;
    }

    void insert(int i, DataCells row)
    {
        if (i >= m_size) {
            resize(m_size + 1);
            mut(m_size - 1) = std::move(row);
            return;
        }
        const std::size_t b = find(i);
        Block& block = own(b);
        block.insert(block.begin() + (i - m_first[b]), std::move(row));
        for (std::size_t k = b + 1; k < m_first.size(); ++k)
            ++m_first[k];
        ++m_size;
        if (int(block.size()) > 2 * Fill) {
            auto second = std::make_shared<Block>(std::make_move_iterator(block.begin() + Fill),
                                                  std::make_move_iterator(block.end()));
            block.resize(Fill);
            m_blocks.insert(m_blocks.begin() + std::ptrdiff_t(b + 1), std::move(second));
            m_first.insert(m_first.begin() + std::ptrdiff_t(b + 1), m_first[b] + Fill);
        }
    }

    // Bytes the blocks hold as allocated, the cells' texts apart.
    std::size_t heldBytes() const
    {
        std::size_t bytes = m_blocks.capacity() * sizeof(m_blocks[0]) + m_first.capacity() * sizeof(m_first[0]);
        for (const std::shared_ptr<Block>& block : m_blocks)
            bytes += block->capacity() * sizeof(DataCells);
        return bytes;
    }

    // Bytes the cells' texts hold, the blocks summed side by side: parallel(blocks, task) runs task(k) for every k.
    template <class Parallel>
    std::size_t textBytes(const Parallel& parallel) const
    {
        std::vector<std::size_t> sums(m_blocks.size());
        parallel(int(m_blocks.size()), [&](int k) {
            std::size_t sum = 0;
            for (const DataCells& d : *m_blocks[std::size_t(k)])
                sum += d.texts.blockBytes();
            sums[std::size_t(k)] = sum;
        });
        return std::accumulate(sums.begin(), sums.end(), std::size_t(0));
    }

    // n rows at the bottom, row size() + i made by make(i, row) from an empty row: the bottom block is filled
    // up, then new blocks, each on one of several threads (parallel(blocks, task) runs task(k) for every k),
    // so that no row is made empty first and the pages the rows take are touched side by side. The blocks'
    // room is taken here, on the calling thread.
    template <class Make, class Parallel>
    void appendMade(int n, const Make& make, const Parallel& parallel)
    {
        appendMade(
            n, [](int, int) {}, make, parallel);
    }
    // The same, begin(from, to) running on each block's thread before the rows from .. to - 1 it makes.
    template <class Begin, class Make, class Parallel>
    void appendMade(int n, const Begin& begin, const Make& make, const Parallel& parallel)
    {
        if (n <= 0)
            return;
        const int first = m_size;
        std::vector<std::pair<Block*, int>> fills; // a block and the index its first new row gets
        if (!m_blocks.empty() && int(m_blocks.back()->size()) < Fill) {
            Block& last = own(m_blocks.size() - 1);
            last.reserve(std::size_t(Fill));
            fills.push_back({&last, 0});
        }
        const int inLast = fills.empty() ? 0 : std::min(n, Fill - int(m_blocks.back()->size()));
        for (int at = inLast; at < n; at += Fill) {
            auto block = std::make_shared<Block>();
            block->reserve(std::size_t(Fill)); // whole, as resize() takes it
            fills.push_back({block.get(), at});
            m_blocks.push_back(std::move(block));
            m_first.push_back(first + at);
        }
        parallel(int(fills.size()), [&](int k) {
            Block& block = *fills[std::size_t(k)].first;
            const int from = fills[std::size_t(k)].second;
            const int to = std::size_t(k) + 1 < fills.size() ? fills[std::size_t(k) + 1].second : n;
            begin(from, to);
            for (int i = from; i < to; ++i)
                make(i, block.emplace_back());
        });
        m_size += n;
    }

    template <class F>
    void forEach(F f) const
    {
        for (const std::shared_ptr<Block>& block : m_blocks)
            for (const DataCells& d : *block)
                f(d);
    }

private:
    static constexpr int Fill = 4096;

    std::size_t find(int i) const
    {
        // Blocks are mostly full, so the block a full one would hold the row in is tried first: no state, so
        // threads may look up rows at once.
        const std::size_t guess = std::min(std::size_t(i / Fill), m_blocks.size() - 1);
        if (i >= m_first[guess] && i < m_first[guess] + int(m_blocks[guess]->size()))
            return guess;
        return std::size_t(std::upper_bound(m_first.begin(), m_first.end(), i) - m_first.begin()) - 1;
    }

    Block& own(std::size_t b)
    {
        std::shared_ptr<Block>& block = m_blocks[b];
        if (block.use_count() > 1) {
            auto copy = std::make_shared<Block>();
            copy->reserve(block->capacity());
            copy->assign(block->begin(), block->end());
            block = std::move(copy);
        }
        return *block;
    }

    std::vector<std::shared_ptr<Block>> m_blocks;
    std::vector<int> m_first; // the row index of each block's first row
    int m_size = 0;
};

} // namespace timesheet

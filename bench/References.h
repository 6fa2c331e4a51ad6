#pragma once
// What opening, processing and saving a timesheet cost in plain C++ (std::to_chars, no Qt) on one thread, for
// the benchmarks to set beside the program's own: an eager open that writes every cell's text of every row
// into one buffer, a lazy one that keeps the values and writes the texts of only the 40 rows a window shows,
// both reading the file through a small buffer and computing each record as it is decoded, and a save that
// writes the records with one write and a rename. And the process's resident memory, to read a peak per
// benchmark in one run.

#include "storage/TimesheetRecord.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

namespace benchsupport {

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
inline std::size_t rssBytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.compare(0, key.size(), key) == 0)
            return std::stoull(line.substr(key.size())) * 1024; // kB
    return 0;
}

// From here on VmHWM is the peak since now.
inline void resetPeakRss()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

inline double megabytes(std::size_t bytes)
{
    return double(bytes) / (1024.0 * 1024.0);
}

// The heap's free pages go back to the system: the next run of a benchmark touches fresh pages, as a new
// process would, and the resident memory counts what is held, not what was.
inline void returnFreeMemory()
{
    malloc_trim(0);
}

// While it lives, the peak resident memory of the process counts from its start: one benchmark's peak, and
// what the process held before it, in one run with others.
class PeakMemory
{
public:
    PeakMemory() : m_base((returnFreeMemory(), rssBytes("VmRSS"))) { resetPeakRss(); }
    double baseMegabytes() const { return megabytes(m_base); }
    double peakMegabytes() const { return megabytes(rssBytes("VmHWM")); }

private:
    std::size_t m_base;
};

} // namespace benchsupport

namespace reference {

// A record as read: the values a row keeps.
struct Values
{
    std::int32_t number;
    std::uint8_t nameLength;
    char name[storage::FullNameCapacity];
    double start, end, hours, pay;
};

// The selection keeps the row it copies and its doubled pay.
struct Selected
{
    std::int32_t row;
    double doubledPay;
};

// The whole file in one vector: what the save reference writes.
inline std::vector<char> readFile(const QString& path)
{
    std::FILE* f = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!f)
        return {};
    std::fseek(f, 0, SEEK_END);
    std::vector<char> bytes(std::size_t(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size())
        bytes.clear();
    std::fclose(f);
    return bytes;
}

// Streams the file's records through one small buffer: sized(records) with the count the file's size gives,
// then each(record) for every 64 bytes in order. False when the file does not open or a read fails.
template <class Sized, class Each>
bool forEachRecord(const QString& path, const Sized& sized, const Each& each)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st
    {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return false;
    }
    sized(std::size_t(st.st_size) / 64);
    // Small enough to stay in the cache between the read and the decoding.
    constexpr std::size_t Buffer = 256 * 1024;
    alignas(64) static thread_local char buffer[Buffer];
    std::size_t held = 0; // bytes of a record cut by the last read
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(fd, buffer + held, Buffer - held);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            ok = false;
        if (got <= 0)
            break;
        const std::size_t bytes = held + std::size_t(got);
        const std::size_t whole = bytes / 64 * 64;
        for (std::size_t at = 0; at < whole; at += 64)
            each(buffer + at);
        held = bytes - whole;
        std::memmove(buffer, buffer + whole, held);
    }
    ::close(fd);
    return ok;
}

inline std::int64_t msecs(double day)
{
    return std::llround(day * 86400000.0);
}

// A record's values with its hours and pay; whether it falls on a weekend.
inline bool decodeAndCompute(const char* b, double rate, Values& v)
{
    std::memcpy(&v.number, b, 4);
    v.nameLength = std::uint8_t(b[4]);
    std::memcpy(v.name, b + 5, sizeof v.name);
    std::memcpy(&v.start, b + 32, 8);
    std::memcpy(&v.end, b + 40, 8);
    v.hours = double(msecs(v.end) - msecs(v.start)) / 3600000.0;
    v.pay = rate * v.hours;
    const std::int64_t day = std::int64_t(std::floor(v.start));
    const int weekday = int(((day + 6) % 7 + 7) % 7); // 0: Sunday (30.12.1899 was a Saturday)
    return weekday == 0 || weekday == 6;
}

inline char* twoDigits(char* out, int value)
{
    out[0] = char('0' + value / 10);
    out[1] = char('0' + value % 10);
    return out + 2;
}

// "dd.MM.yyyy hh:mm:ss". The date-times a timesheet shows lie in the years 1 to 9999: counted from 1 March of
// the year 0, each number below is positive and fits 32 bits, which keeps the divisions cheap.
inline char* dateTimeText(char* out, double value)
{
    constexpr std::int64_t DayMs = 86400000;
    const auto ms = std::uint64_t(msecs(value) + 693899 * DayMs); // 1 March 0 to 30 December 1899
    const auto z = std::uint32_t(ms / DayMs);
    const auto secs = std::uint32_t(ms % DayMs / 1000);
    // Civil from days.
    const std::uint32_t era = z / 146097;
    const std::uint32_t doe = z - era * 146097;
    const std::uint32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::uint32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::uint32_t mp = (5 * doy + 2) / 153;
    const int d = int(doy - (153 * mp + 2) / 5 + 1);
    const int m = int(mp < 10 ? mp + 3 : mp - 9);
    const int y = int(yoe + era * 400) + (m <= 2);
    out = twoDigits(out, d);
    *out++ = '.';
    out = twoDigits(out, m);
    *out++ = '.';
    out = twoDigits(out, y / 100);
    out = twoDigits(out, y % 100);
    *out++ = ' ';
    out = twoDigits(out, int(secs / 3600));
    *out++ = ':';
    out = twoDigits(out, int(secs / 60 % 60));
    *out++ = ':';
    return twoDigits(out, int(secs % 60));
}

inline char* fixedText(char* out, double value, int places)
{
    return std::to_chars(out, out + 48, value, std::chars_format::fixed, places).ptr;
}

// The six texts of a row, back to back, into `out` (at least 160 bytes); returns the end.
inline char* rowTexts(char* out, const Values& v, double pay)
{
    out = std::to_chars(out, out + 12, v.number).ptr;
    for (int k = 0; k < std::min<int>(v.nameLength, storage::FullNameCapacity); ++k) {
        // Windows-1251 letters become two UTF-8 bytes, as a text the grid shows would.
        const auto c = static_cast<unsigned char>(v.name[k]);
        if (c < 0x80) {
            *out++ = char(c);
        } else {
            *out++ = char(0xD0 | (c >> 6 & 1));
            *out++ = char(0x80 | (c & 0x3F));
        }
    }
    out = dateTimeText(out, v.start);
    out = dateTimeText(out, v.end);
    out = fixedText(out, v.hours, 2);
    return fixedText(out, pay, 0);
}

// Bytes grown by realloc, which moves a large block by remapping its pages rather than copying them.
class TextBuffer
{
public:
    explicit TextBuffer(std::size_t capacity)
        : m_begin(static_cast<char*>(std::malloc(capacity))), m_end(m_begin), m_limit(m_begin + capacity)
    {
        if (!m_begin)
            throw std::bad_alloc();
    }
    ~TextBuffer() { std::free(m_begin); }
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;
    // Room for `bytes` more at the end; grown(end) then says how many were written.
    char* room(std::size_t bytes)
    {
        if (std::size_t(m_limit - m_end) < bytes) {
            const std::size_t size = std::size_t(m_end - m_begin);
            const std::size_t capacity = std::max(2 * std::size_t(m_limit - m_begin), size + bytes);
            auto* grown = static_cast<char*>(std::realloc(m_begin, capacity));
            if (!grown)
                throw std::bad_alloc();
            m_begin = grown;
            m_end = m_begin + size;
            m_limit = m_begin + capacity;
        }
        return m_end;
    }
    void grown(char* end) { m_end = end; }
    std::size_t size() const { return std::size_t(m_end - m_begin); }
    std::size_t capacity() const { return std::size_t(m_limit - m_begin); }

private:
    char* m_begin;
    char* m_end;
    char* m_limit;
};

// Every cell's text of every row, each row's texts in one block of one buffer with the block's end beside it,
// and the selection's rows likewise, in one pass over the records; returns the bytes the texts hold.
inline std::size_t eagerOpen(const QString& path, double rate)
{
    constexpr std::size_t RowRoom = 160;
    std::vector<std::uint32_t> ends, selectionEnds;
    std::unique_ptr<TextBuffer> texts, selection;
    Values v;
    const bool read = forEachRecord(
        path,
        [&](std::size_t records) {
            ends.reserve(records);
            // About what a row's texts take; longer rows grow the buffer.
            texts = std::make_unique<TextBuffer>(std::max<std::size_t>(records, 1) * 80);
            selection = std::make_unique<TextBuffer>(std::max<std::size_t>(records, 1) * 24);
        },
        [&](const char* record) {
            const bool weekend = decodeAndCompute(record, rate, v);
            texts->grown(rowTexts(texts->room(RowRoom), v, v.pay));
            ends.push_back(std::uint32_t(texts->size()));
            if (weekend) {
                selection->grown(rowTexts(selection->room(RowRoom), v, v.pay * 2));
                selectionEnds.push_back(std::uint32_t(selection->size()));
            }
        });
    if (!read)
        return 0;
    return texts->capacity() + selection->capacity() + (ends.capacity() + selectionEnds.capacity()) * 4;
}

// The values of every row and the selection, in one pass over the records, and the texts of the 40 rows a
// window shows; returns the bytes the values hold.
inline std::size_t lazyOpen(const QString& path, double rate)
{
    std::vector<Values> rows;
    std::vector<Selected> selected;
    Values v;
    const bool read = forEachRecord(
        path, [&](std::size_t records) { rows.reserve(records); },
        [&](const char* record) {
            if (decodeAndCompute(record, rate, v))
                selected.push_back({std::int32_t(rows.size() + 1), v.pay * 2});
            rows.push_back(v);
        });
    if (!read)
        return 0;
    char buffer[256];
    std::size_t chars = 0;
    for (std::size_t i = 0; i < std::min<std::size_t>(40, rows.size()); ++i)
        chars += std::size_t(rowTexts(buffer, rows[i], rows[i].pay) - buffer);
    if (chars == 0 && !rows.empty())
        return 0;
    return rows.capacity() * sizeof(Values) + selected.capacity() * sizeof(Selected);
}

// `bytes` written to `target` with one write, made durable and renamed over it; false when that fails.
inline bool save(const std::vector<char>& bytes, const QString& target)
{
    const QByteArray name = QFile::encodeName(target);
    const QByteArray temporary = name + ".tmp";
    std::FILE* f = std::fopen(temporary.constData(), "wb");
    if (!f)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fflush(f) == 0 &&
                         ::fsync(::fileno(f)) == 0;
    return std::fclose(f) == 0 && written && std::rename(temporary.constData(), name.constData()) == 0;
}

} // namespace reference

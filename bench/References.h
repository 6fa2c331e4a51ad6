#pragma once
// What opening, processing and saving a timesheet cost in plain C++ (std::to_chars, no Qt), for the
// benchmarks to set beside the program's own: an eager open that writes every cell's text of every row, a
// lazy one that keeps the values and writes the texts of only the 40 rows a window shows, and a save that
// writes the records with one write and a rename. And the process's resident memory, to read a peak per
// benchmark in one run.

#include "storage/TimesheetRecord.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <malloc.h>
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

inline std::vector<Values> decode(const std::vector<char>& bytes)
{
    std::vector<Values> rows(bytes.size() / 64);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const char* b = bytes.data() + i * 64;
        Values& v = rows[i];
        std::memcpy(&v.number, b, 4);
        v.nameLength = std::uint8_t(b[4]);
        std::memcpy(v.name, b + 5, sizeof v.name);
        std::memcpy(&v.start, b + 32, 8);
        std::memcpy(&v.end, b + 40, 8);
    }
    return rows;
}

inline std::int64_t msecs(double day)
{
    return std::llround(day * 86400000.0);
}

// Hours, pay and the selection of every row.
inline std::vector<Selected> compute(std::vector<Values>& rows, double rate)
{
    std::vector<Selected> selected;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        Values& v = rows[i];
        v.hours = double(msecs(v.end) - msecs(v.start)) / 3600000.0;
        v.pay = rate * v.hours;
        const std::int64_t day = std::int64_t(std::floor(v.start));
        const int weekday = int(((day + 6) % 7 + 7) % 7); // 0: Sunday (30.12.1899 was a Saturday)
        if (weekday == 0 || weekday == 6)
            selected.push_back({std::int32_t(i + 1), v.pay * 2});
    }
    return selected;
}

inline char* twoDigits(char* out, int value)
{
    out[0] = char('0' + value / 10);
    out[1] = char('0' + value % 10);
    return out + 2;
}

// "dd.MM.yyyy hh:mm:ss"
inline char* dateTimeText(char* out, double value)
{
    const std::int64_t ms = msecs(value);
    std::int64_t days = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
    std::int64_t secs = (ms - days * 86400000) / 1000;
    // Days since 1970-01-01, then civil from days.
    std::int64_t z = days - 25569 + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int d = int(doy - (153 * mp + 2) / 5 + 1);
    const int m = int(mp < 10 ? mp + 3 : mp - 9);
    const std::int64_t y = yoe + era * 400 + (m <= 2);
    out = twoDigits(out, d);
    *out++ = '.';
    out = twoDigits(out, m);
    *out++ = '.';
    out = std::to_chars(out, out + 6, y).ptr;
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

// Every cell's text of every row, each row's texts in one block, and the selection's rows likewise; returns
// the bytes the texts hold.
inline std::size_t eagerOpen(const QString& path, double rate)
{
    const std::vector<char> bytes = readFile(path);
    std::vector<Values> rows = decode(bytes);
    const std::vector<Selected> selected = compute(rows, rate);
    std::vector<std::string> texts(rows.size());
    std::vector<std::string> selection(selected.size());
    char buffer[256];
    for (std::size_t i = 0; i < rows.size(); ++i)
        texts[i].assign(buffer, rowTexts(buffer, rows[i], rows[i].pay));
    for (std::size_t i = 0; i < selected.size(); ++i) {
        const Values& v = rows[std::size_t(selected[i].row - 1)];
        selection[i].assign(buffer, rowTexts(buffer, v, selected[i].doubledPay));
    }
    std::size_t held = 0;
    for (const auto* table : {&texts, &selection})
        for (const std::string& t : *table)
            held += sizeof(std::string) + (t.capacity() > 15 ? t.capacity() + 1 : 0);
    return held;
}

// The values of every row and the selection, and the texts of the 40 rows a window shows; returns the bytes
// the values hold.
inline std::size_t lazyOpen(const QString& path, double rate)
{
    std::vector<Values> rows = decode(readFile(path));
    const std::vector<Selected> selected = compute(rows, rate);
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

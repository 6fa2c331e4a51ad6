// ns per call of each conversion, each beside a reference that does the same digits with
// std::from_chars / std::to_chars (and, for writers, builds the same QString) in the same run.
#include "platform/Cp1251.h"
#include "platform/DateTime.h"
#include "platform/Errors.h"
#include "platform/NumberText.h"
#include "platform/RegionalSettings.h"
#include "support/TestSettings.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>

using namespace platform;

namespace {

using testsettings::ru;
using testsettings::us;

// Four entries to a table, so that i++ & 3 walks it in a ring without a division; a table of
// another size would need another index in the loops.
const std::array<const char16_t*, 4> DateTimeTexts = {u"06.01.2024 17:30:05", u"29.02.2000 09:00:00",
                                                      u"31.12.1999 23:59:59", u"15.07.2031 00:05:30"};
// For from_chars, which reads char and not char16_t. The texts must stay 19 characters long, as
// textToDateTime_reference sets its end with p + 19.
const std::array<const char*, 4> DateTimeChars = {"06.01.2024 17:30:05", "29.02.2000 09:00:00", "31.12.1999 23:59:59",
                                                  "15.07.2031 00:05:30"};
// Days since 30.12.1899, with the time of day as the fraction: 36585.375 is 29.02.2000 09:00:00.
// The references below split these with int(v), which truncates towards zero, so the values must
// not be negative.
const std::array<double, 4> DateTimeValues = {45297.72575231481, 36585.375, 36525.99998842592, 47679.00381944444};
// 8.499999999941792 lies just under 8.5 and has to round up to 8.50; -3.125 is an exact tie at two
// places.
const std::array<double, 4> Hours = {8.499999999941792, 12.25, -3.125, 0.5};
// Written with no decimals: 101999.9999993015 carries through all its digits to 102000, while
// 6000.4 rounds down to 6000.
const std::array<double, 4> Money = {101999.9999993015, 147000.0, -37500.0, 6000.4};
// Decimal commas for the Russian settings; FloatChars holds the same numbers with the point that
// from_chars requires.
const std::array<const char16_t*, 4> FloatTexts = {u"8,5", u"12000", u"-3,125", u"101999,99"};
const std::array<const char*, 4> FloatChars = {"8.5", "12000", "-3.125", "101999.99"};
const std::array<const char16_t*, 4> IntTexts = {u"1", u"42", u"12345", u"-2147483648"};
const std::array<const char*, 4> IntChars = {"1", "42", "12345", "-2147483648"};
// The minimum is spelled as a subtraction because 2147483648 does not fit an int, so a plain
// -2147483648 would negate a wider literal.
const std::array<std::int32_t, 4> Ints = {1, 42, 12345, -2147483647 - 1};

// Puts the cost of building a QString into the writers' references. The length comes from the two
// pointers, so the buffer needs no terminating zero.
QString latin1(const char* begin, const char* end)
{
    return QString::fromLatin1(begin, end - begin);
}

// ---- date-time ---------------------------------------------------------------------------------

void textToDateTime(benchmark::State& state)
{
    // Built before the loop, so the cost of making the settings stays out of the time per call.
    const RegionalSettings s = ru();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::textToDateTime(DateTimeTexts[i++ & 3], s, 2026));
    }
}
// The name registered here is the one printed, so the suffix _reference sets a reference beside
// its conversion in the results.
BENCHMARK(textToDateTime);

// 12 hours with the marker after the time, the path that compares texts.
void textToDateTime_us(benchmark::State& state)
{
    const RegionalSettings s = us();
    // The moments of DateTimeTexts in the American order, with no leading zeros and with two-digit
    // years. The last one has the midnight hour, where 12 AM means hour 0.
    const std::array<QStringView, 4> texts = {u"1/6/24 5:30:05 PM", u"2/29/00 9:00:00 AM", u"12/31/99 11:59:59 PM",
                                              u"7/15/31 12:05:30 AM"};
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::textToDateTime(texts[i++ & 3], s, 2026));
    }
}
BENCHMARK(textToDateTime_us);

// The six numbers of the same text read with from_chars, and the same arithmetic to a day count.
void textToDateTime_reference(benchmark::State& state)
{
    std::size_t i = 0;
    for (auto _ : state) {
        const char* p = DateTimeChars[i++ & 3];
        const char* end = p + 19;
        int n[6];
        for (int k = 0; k < 6; ++k) {
            // from_chars stops at the separator and the + 1 steps over it, whichever character it
            // is. Errors are not looked at, since the texts are fixed and well formed.
            p = std::from_chars(p, end, n[k]).ptr + 1;
        }
        // days from civil, as the reader's date encoding does
        const int y = n[2] - (n[1] <= 2), era = y / 400, yoe = y - era * 400;
        // The year is counted from March, so that a leap day falls at its end: March is month 0
        // and February month 11. For 29.02.2000, y is 1999, era 4, yoe 399 and doy 337 + 29 - 1 =
        // 365.
        const int doy = (153 * (n[1] + (n[1] > 2 ? -3 : 9)) + 2) / 5 + n[0] - 1;
        // 693899 moves the count from 1 March of year 0 to 30.12.1899. For 29.02.2000: 584388 +
        // 145635 + 99 - 3 + 365 - 693899 = 36585.
        const int days = era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 693899;
        // The divisor must be a double, or the time would be lost to integer division: 09:00:00 is
        // 32400 / 86400.0 = 0.375.
        benchmark::DoNotOptimize(days + ((n[3] * 60 + n[4]) * 60 + n[5]) / 86400.0);
    }
}
BENCHMARK(textToDateTime_reference);

void dateTimeToText(benchmark::State& state)
{
    const RegionalSettings s = ru();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::dateTimeToText(DateTimeValues[i++ & 3], s));
    }
}
BENCHMARK(dateTimeToText);

void dateTimeToText_us(benchmark::State& state)
{
    const RegionalSettings s = us();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::dateTimeToText(DateTimeValues[i++ & 3], s));
    }
}
BENCHMARK(dateTimeToText_us);

// Six numbers written with to_chars into one QString, from the parts of the same values.
void dateTimeToText_reference(benchmark::State& state)
{
    std::size_t i = 0;
    for (auto _ : state) {
        const double v = DateTimeValues[i++ & 3];
        const int days = int(v) + 693899; // civil from days
        // The + 0.5 rounds to the nearest second. 36525.99998842592 gives slightly less than
        // 86399, which truncation alone would turn into 23:59:58.
        const long long secs = static_cast<long long>((v - int(v)) * 86400 + 0.5);
        const int era = days / 146097, doe = days - era * 146097;
        // The last term matters on the final day of a 400-year era. 29.02.2000 is such a day: doe
        // is 146096, and 146096 - 100 + 4 - 1 = 145999 gives year 399, where without the - 1 it
        // would give 400.
        const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
        // Back from the March-based month: for 29.02.2000, doy 365 gives mp 11, so d is 365 - 337
        // + 1 = 29 and m is 2. January and February belong to the next calendar year, which the (m
        // <= 2) below adds.
        const int d = doy - (153 * mp + 2) / 5 + 1, m = mp < 10 ? mp + 3 : mp - 9;
        const int parts[6] = {d, m, yoe + era * 400 + (m <= 2), int(secs / 3600), int(secs / 60 % 60), int(secs % 60)};
        char buf[32];
        char* p = buf;
        for (int k = 0; k < 6; ++k) {
            // to_chars writes no leading zeros, so a one-digit part gets its zero here.
            if (parts[k] < 10)
                *p++ = '0';
            p = std::to_chars(p, buf + sizeof buf, parts[k]).ptr;
            *p++ = k == 2 ? ' ' : k < 2 ? '.' : ':';
        }
        // The loop puts a separator after the last part too; p - 1 leaves it out.
        benchmark::DoNotOptimize(latin1(buf, p - 1));
    }
}
BENCHMARK(dateTimeToText_reference);

void timeToText(benchmark::State& state)
{
    const RegionalSettings s = ru();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::timeToText(DateTimeValues[i++ & 3], s));
    }
}
BENCHMARK(timeToText);

void timeToText_reference(benchmark::State& state)
{
    std::size_t i = 0;
    for (auto _ : state) {
        const double v = DateTimeValues[i++ & 3];
        // The day is dropped and the rest rounded to whole seconds, so no calendar arithmetic is
        // timed here.
        const long long secs = static_cast<long long>((v - int(v)) * 86400 + 0.5);
        const int parts[3] = {int(secs / 3600), int(secs / 60 % 60), int(secs % 60)};
        char buf[16];
        char* p = buf;
        for (int k = 0; k < 3; ++k) {
            if (parts[k] < 10)
                *p++ = '0';
            p = std::to_chars(p, buf + sizeof buf, parts[k]).ptr;
            *p++ = ':';
        }
        benchmark::DoNotOptimize(latin1(buf, p - 1));
    }
}
BENCHMARK(timeToText_reference);

// ---- reals -------------------------------------------------------------------------------------

void hoursToText(benchmark::State& state)
{
    const RegionalSettings s = ru();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::hoursToText(Hours[i++ & 3], s));
    }
}
BENCHMARK(hoursToText);

void hoursToText_reference(benchmark::State& state)
{
    std::size_t i = 0;
    for (auto _ : state) {
        char buf[32];
        // Fixed notation with two places gives "8.50" for the first value. The decimal mark stays
        // a point, as to_chars knows no regional settings.
        const auto r = std::to_chars(buf, buf + sizeof buf, Hours[i++ & 3], std::chars_format::fixed, 2);
        benchmark::DoNotOptimize(latin1(buf, r.ptr));
    }
}
BENCHMARK(hoursToText_reference);

void moneyToText(benchmark::State& state)
{
    const RegionalSettings s = ru();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::moneyToText(Money[i++ & 3], s));
    }
}
BENCHMARK(moneyToText);

void moneyToText_reference(benchmark::State& state)
{
    std::size_t i = 0;
    for (auto _ : state) {
        char buf[32];
        const auto r = std::to_chars(buf, buf + sizeof buf, Money[i++ & 3], std::chars_format::fixed, 0);
        benchmark::DoNotOptimize(latin1(buf, r.ptr));
    }
}
BENCHMARK(moneyToText_reference);

void textToFloat(benchmark::State& state)
{
    const RegionalSettings s = ru();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::textToFloat(FloatTexts[i++ & 3], s));
    }
}
BENCHMARK(textToFloat);

void textToFloat_reference(benchmark::State& state)
{
    std::size_t i = 0;
    for (auto _ : state) {
        const char* p = FloatChars[i++ & 3];
        double v;
        // from_chars takes a range, so finding the end of the text is part of the time measured.
        std::from_chars(p, p + std::char_traits<char>::length(p), v);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(textToFloat_reference);

// ---- integers ----------------------------------------------------------------------------------

void textToInt(benchmark::State& state)
{
    std::size_t i = 0;
    for (auto _ : state) {
        // The platform:: is needed: the benchmark has the same name and would hide the conversion,
        // and a plain character pointer brings in no namespace to look in.
        benchmark::DoNotOptimize(platform::textToInt(IntTexts[i++ & 3]));
    }
}
BENCHMARK(textToInt);

void textToInt_reference(benchmark::State& state)
{
    std::size_t i = 0;
    for (auto _ : state) {
        const char* p = IntChars[i++ & 3];
        int v;
        std::from_chars(p, p + std::char_traits<char>::length(p), v);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(textToInt_reference);

void intToText(benchmark::State& state)
{
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::intToText(Ints[i++ & 3]));
    }
}
BENCHMARK(intToText);

void intToText_reference(benchmark::State& state)
{
    std::size_t i = 0;
    for (auto _ : state) {
        // The longest text, -2147483648, takes 11 characters.
        char buf[16];
        const auto r = std::to_chars(buf, buf + sizeof buf, Ints[i++ & 3]);
        benchmark::DoNotOptimize(latin1(buf, r.ptr));
    }
}
BENCHMARK(intToText_reference);

// ---- Windows-1251: a 20-character name, beside Qt's Latin-1 conversions of the same length ---------

const QByteArray NameBytes = platform::toCp1251(u"Иванов Иван Иванович");
// Must stay below NameBytes: globals of one source file are initialised in the order of their
// definitions, and this one reads the other.
const QString NameText = platform::fromCp1251(NameBytes);

void fromCp1251(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::fromCp1251(NameBytes));
    }
}
BENCHMARK(fromCp1251);

void fromCp1251_reference(benchmark::State& state)
{
    for (auto _ : state) {
        // One byte to one UTF-16 unit with no table. The letters come out wrong for Windows-1251
        // bytes, but only the time counts.
        benchmark::DoNotOptimize(QString::fromLatin1(NameBytes));
    }
}
BENCHMARK(fromCp1251_reference);

void toCp1251(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::toCp1251(NameText));
    }
}
BENCHMARK(toCp1251);

void toCp1251_reference(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(NameText.toLatin1());
    }
}
BENCHMARK(toCp1251_reference);

// A value read as its text shows it, without the text, beside the text path it stands for; checked bit for
// bit on every value (10^8 when run with --benchmark_filter=AsRead_Proof).
void dateTimeAsRead_value(benchmark::State& state)
{
    const RegionalSettings s = ru();
    // Start and step are the same as in dateTimeAsRead_textPath, so both walk the same values. The
    // step is no round part of a day, so the time of day keeps changing.
    double v = 45000.123456789;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dateTimeAsRead(v, s, 2026));
        v += 0.3183098861837907;
    }
}
BENCHMARK(dateTimeAsRead_value);

void dateTimeAsRead_textPath(benchmark::State& state)
{
    const RegionalSettings s = ru();
    double v = 45000.123456789;
    for (auto _ : state) {
        // Found without platform:: because the argument s belongs to that namespace.
        benchmark::DoNotOptimize(textToDateTime(dateTimeToText(v, s), s, 2026));
        v += 0.3183098861837907;
    }
}
BENCHMARK(dateTimeAsRead_textPath);

// 10^8 random values over the whole calendar, half of them whole milliseconds, under the Russian and the
// American settings (12-hour clocks go through the text); the value read and its moment.
void dateTimeAsRead_Proof(benchmark::State& state)
{
    const RegionalSettings settings[] = {ru(), us()};
    // In the order of settings, as one index picks from both.
    const DateTimeReader readers[] = {{settings[0], 2026}, {settings[1], 2026}};
    // A fixed seed makes a failure repeatable. It must not be zero, since the shifts and xors
    // below would then yield zero for ever.
    std::uint64_t x = 0x9E3779B97F4A7C15u;
    std::int64_t checked = 0;
    for (auto _ : state) {
        for (std::int64_t i = 0; i < state.range(0); ++i) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            // Days -693593 to 2958465, which is 01.01.0001 to 31.12.9999. The cast comes before
            // the subtraction because an unsigned result would wrap instead of going negative.
            const double day = double(std::int64_t(x % 3652059) - 693593);
            // The top 24 bits over 2^24: at least 0 and below 1, so the day is never pushed on by
            // a whole one.
            const double fraction = double(x >> 40) / double(1u << 24);
            // Before day zero the fraction still counts forward from midnight, so it is
            // subtracted: -2.25 is day -2 at 06:00.
            const double v = i % 2 ? day + (day < 0 ? -fraction : fraction)
                                   : day + double(std::int64_t(fraction * 86400000)) / 86400000.0;
            // One value in a hundred goes to the American settings, a million of the 10^8.
            const int which = i % 100 == 0 ? 1 : 0;
            const RegionalSettings& s = settings[which];
            const std::optional<DateTimeValue> asRead = dateTimeAsRead(v, s, 2026);
            std::optional<DateTimeValue> text;
            try {
                text = textToDateTime(dateTimeToText(v, s), s, 2026);
            } catch (const EConvertError&) {
            }
            // A value that neither way can read counts as agreement. Presence is compared first,
            // so both hold a value when they are dereferenced; memcmp also tells 0.0 from -0.0,
            // which == would not.
            if (asRead.has_value() != text.has_value() || (asRead && std::memcmp(&*asRead, &*text, 8) != 0)) {
                state.SkipWithError("a value does not read as its text");
                // SkipWithError marks the run as failed but does not leave the function.
                return;
            }
            // The moment of the value read, which processing takes; a text's value is on the calendar.
            qint64 moment = 0;
            // Presence is again compared first, so *text is read only when it holds a value.
            const bool read = readers[which].momentAsRead(v, moment);
            if (read != text.has_value() || (read && moment != msecsSinceDayZero(*text))) {
                state.SkipWithError("a value's moment is not its text's");
                return;
            }
            ++checked;
        }
    }
    state.counters["checked"] = double(checked);
}
// One iteration, because the loop inside already makes the 10^8 checks; the library would
// otherwise choose the number of repeats itself.
BENCHMARK(dateTimeAsRead_Proof)->Arg(100'000'000)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();

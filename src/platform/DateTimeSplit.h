#pragma once

// The day numbers and the split of a date-time value that DateTime.cpp (writing, the calendar) and
// DateTimeReading.cpp (reading) share; no other source includes this.

#include "platform/DateTime.h"
#include "platform/Errors.h"

#include <QString>

#include <cmath>

namespace platform::datetime {

inline constexpr qint64 JulianDayOfZero = 2415019; // 30 December 1899, for QDate
inline constexpr qint64 FirstDay = -693593;        // 1 January 0001
inline constexpr qint64 LastDay = 2958465;         // 31 December 9999
inline constexpr qint64 MsecsPerDay = 86400000;

// Proleptic Gregorian day numbers by whole 400-year eras (H. Hinnant's days_from_civil): the same
// days as QDate's, without the cost of its calendar layer on every cell read or written.
constexpr qint64 daysFromCivil(int year, int month, int day)
{
    const int y = year - (month <= 2);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return qint64(era) * 146097 + doe - 693899; // day 0 = 30 December 1899
}
static_assert(daysFromCivil(1899, 12, 30) == 0 && daysFromCivil(1, 1, 1) == -693593);

struct Civil
{
    int year, month, day;
};

constexpr Civil civilFromDays(qint64 days)
{
    const qint64 z = days + 693899;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const int doe = int(z - era * 146097);
    const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int mp = (5 * doy + 2) / 153;
    const int day = doy - (153 * mp + 2) / 5 + 1;
    const int month = mp < 10 ? mp + 3 : mp - 9;
    return {int(yoe + era * 400 + (month <= 2)), month, day};
}
static_assert(civilFromDays(-1).day == 29 && civilFromDays(2958465).year == 9999);

constexpr int daysInMonth(int year, int month)
{
    constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// A valid value as a day and the time of day in milliseconds, rounded; negative values keep the day
// in the integer part and the time in the fraction (-1.25: day -1, 06:00).
struct DayAndMsec
{
    qint64 day;
    qint64 msec;
};

inline DayAndMsec splitValue(DateTimeValue value)
{
    const double whole = std::trunc(value);
    // std::llround of a value >= 0, without the call: its fraction is exact, so ties go up as they should.
    const double ms = std::fabs(value - whole) * MsecsPerDay;
    qint64 msec = qint64(ms);
    if (ms - double(msec) >= 0.5)
        ++msec;
    DayAndMsec r{static_cast<qint64>(whole), msec};
    if (r.msec >= MsecsPerDay) {
        r.msec -= MsecsPerDay;
        ++r.day;
    }
    return r;
}

[[noreturn]] inline void throwInvalidValue()
{
    throw EConvertError(QStringLiteral("Invalid floating point operation"));
}

inline DayAndMsec checkedSplit(DateTimeValue value)
{
    if (!std::isfinite(value) || value <= FirstDay - 1.0 || value >= LastDay + 1.0)
        throwInvalidValue();
    const DayAndMsec r = splitValue(value);
    if (r.day > LastDay)
        throwInvalidValue();
    return r;
}

inline bool encodeDateChecked(int year, int month, int day, double& value)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month))
        return false;
    value = double(daysFromCivil(year, month, day));
    return true;
}

inline bool encodeTimeChecked(int hour, int minute, int second, int msec, double& value)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
        return false;
    value = double(((hour * 60 + minute) * 60 + second) * 1000 + msec) / MsecsPerDay;
    return true;
}

} // namespace platform::datetime

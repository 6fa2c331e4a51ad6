#pragma once

// The rule processing applies to one record, shared by processing the grid and an open that processes its rows
// as it reads them.

#include "platform/DateTime.h"
#include "platform/RegionalSettings.h"

#include <QtGlobal>

#include <cmath>

namespace timesheet::processing {

constexpr double MsPerHour = 3600000.0;
constexpr qint64 MsPerDay = 86400000;

// (end - start) x 24 on the real time line, in whole milliseconds as the texts hold them: no binary noise of
// the day fractions, and before day zero, where the value's time of day counts backwards, no sign error.
inline double hoursBetween(qint64 startMs, qint64 endMs)
{
    return double(endMs - startMs) / MsPerHour;
}

// platform::dayOfWeek of the moment msecsSinceDayZero gave: its day is the whole days below it.
inline int dayOfWeek(qint64 ms)
{
    const qint64 day = ms >= 0 ? ms / MsPerDay : -((-ms + MsPerDay - 1) / MsPerDay);
    return int(((day + 6) % 7 + 7) % 7) + 1; // day 0 was a Saturday
}

// One record's results: the hours from start to end, the pay at the rate, and whether it started on a
// Saturday or a Sunday (paid double in the selection).
struct RowResults
{
    double hours = 0;
    double pay = 0;
    bool weekend = false;

    bool payFits() const { return std::isfinite(pay); }
    // A pay, or a doubled pay, past the range of a double is no pay: bad data, like a bad date.
    bool valid() const { return payFits() && (!weekend || std::isfinite(pay * 2)); }
};

// The results from the moments of a start and an end, at `rate`.
inline RowResults resultsOf(qint64 startMs, qint64 endMs, double rate)
{
    RowResults results;
    results.hours = hoursBetween(startMs, endMs);
    results.pay = rate * results.hours;
    const int day = dayOfWeek(startMs);
    results.weekend = day == 1 || day == 7;
    return results;
}

// The moment of a date-time value as its text under `settings` reads back (a 2-digit year, say, around the
// reader's year), throwing as reading that text would.
inline qint64 momentAsShown(double value, const platform::DateTimeReader& reader,
                            const platform::RegionalSettings& settings)
{
    qint64 moment;
    if (reader.momentAsRead(value, moment))
        return moment;
    return platform::msecsSinceDayZero(
        platform::textToDateTime(platform::dateTimeToText(value, settings), settings, reader.currentYear()));
}

} // namespace timesheet::processing

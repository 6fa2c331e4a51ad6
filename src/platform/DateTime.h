#pragma once

#include "platform/RegionalSettings.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

namespace platform {

// A date-time value: days since 30 December 1899 00:00, the fraction being the time of day.
// For negative values the integer part is the day and the fraction the time (OLE Automation dates):
// -1.25 is 29 December 1899, 06:00.
using DateTimeValue = double;

inline constexpr DateTimeValue MinDateTime = -693593.0;        // 1 January 0001
inline constexpr DateTimeValue MaxDateTime = 2958465.99999999; // 31 December 9999, 23:59:59.999

struct DateTimeParts
{
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int msec = 0;
};

// True when the value is finite and inside 0001-01-01 .. 9999-12-31.
bool isValidDateTime(DateTimeValue value);

// Calendar <-> value; encodeDate throws EConvertError for a date that does not exist.
DateTimeValue encodeDate(int year, int month, int day);
DateTimeValue encodeTime(int hour, int minute, int second, int msec);
// A date plus a time of day the way the value holds them: added from 30 December 1899 on,
// subtracted before it (29.12.1899 and 06:00 give -1.25).
inline DateTimeValue combineDateTime(DateTimeValue date, DateTimeValue time)
{
    return date < 0 ? date - time : date + time;
}
// The value rounded to the millisecond and split; throws EConvertError unless isValidDateTime(value).
DateTimeParts decodeDateTime(DateTimeValue value);
// The moment on a straight time line, in milliseconds from day zero, the value rounded to the millisecond:
// -1.25 (29.12.1899 06:00) is -0.75 days. Throws EConvertError unless isValidDateTime(value).
qint64 msecsSinceDayZero(DateTimeValue value);
// 1 = Sunday ... 7 = Saturday, of the day decodeDateTime gives.
int dayOfWeek(DateTimeValue value);

// Qt's local date (and time of day) as a value: a clock's "now", a calendar's day.
DateTimeValue dateTimeFromQt(const QDateTime& dateTime);
DateTimeValue dateFromQt(QDate date);

// Date-time text: the short date; then, unless hour, minute and second are all zero, a blank and the
// long time. Throws EConvertError for a value outside isValidDateTime.
QString dateTimeToText(DateTimeValue value, const RegionalSettings& settings);
// The same text appended to `out` (left as it was when it throws); with room reserved, no allocation.
void appendDateTimeText(QString& out, DateTimeValue value, const RegionalSettings& settings);
// The long time form alone: "09:05:00", "9:05:00 AM", "AM 9:05:00".
QString timeToText(DateTimeValue value, const RegionalSettings& settings);

// Reads a date-time text; currentYear places 1- and 2-digit years (the hundred years starting 50 years
// before it) and completes a day and month alone. Throws EConvertError "'%s' is not a valid date and time".
DateTimeValue textToDateTime(QStringView text, const RegionalSettings& settings, int currentYear);

// What textToDateTime(dateTimeToText(value, settings), settings, currentYear) gives, without the text: the
// value as its text shows it (to the second; a 2-digit year placed by currentYear), or nullopt where that
// text would not read back (29 February in a century that has none) or the value is no date-time. A row
// that holds its value instead of the text reads through this, so it reads exactly as the text would.
std::optional<DateTimeValue> dateTimeAsRead(DateTimeValue value, const RegionalSettings& settings, int currentYear);

// The same for many values under one set of settings and year: their form is worked out once.
class DateTimeReader
{
public:
    DateTimeReader(const RegionalSettings& settings, int currentYear);
    // Sets `read` to *dateTimeAsRead(value, settings, currentYear); false where that gives none. (No optional
    // here: gcc returns one through a store that stalls, twice a row of processing and saving.)
    bool asRead(DateTimeValue value, DateTimeValue& read) const;
    // Sets `moment` to msecsSinceDayZero of what asRead() sets, throwing as that would, without making the
    // value read; false where asRead() is.
    bool momentAsRead(DateTimeValue value, qint64& moment) const;
    int currentYear() const { return m_currentYear; }

private:
    RegionalSettings m_settings;
    int m_currentYear;
    bool m_simple = false;
    bool m_twoDigitYear = false;
};

} // namespace platform

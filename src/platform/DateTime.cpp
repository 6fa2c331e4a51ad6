#include "platform/DateTime.h"

#include "platform/DateTimeSplit.h"
#include "platform/Errors.h"

#include <QDate>

#include <cmath>
#include <cstdint>

namespace platform {

using namespace datetime;

namespace {

// Writes a non-negative number with at least `width` digits and returns the end.
char16_t* putNumber(char16_t* out, int value, int width)
{
    if (value < 100 && width <= 2) {
        if (value >= 10 || width == 2)
            *out++ = char16_t(u'0' + value / 10);
        *out++ = char16_t(u'0' + value % 10);
        return out;
    }
    char16_t digits[12];
    int n = 0;
    do {
        digits[n++] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (n < width)
        digits[n++] = u'0';
    while (n > 0)
        *out++ = digits[--n];
    return out;
}

char16_t* putText(char16_t* out, QStringView text)
{
    for (QChar c : text)
        *out++ = c.unicode();
    return out;
}

// The AM/PM text the writer shows: the settings' own, or "AM"/"PM" where it is empty.
QStringView markerText(const RegionalSettings& s, bool pm)
{
    const QString& own = pm ? s.pmText : s.amText;
    if (!own.isEmpty())
        return own;
    return pm ? QStringView(u"PM") : QStringView(u"AM");
}

// The long time form into out, which has room for timeRoom(s) characters.
char16_t* putTime(char16_t* out, qint64 msecOfDay, const RegionalSettings& s)
{
    const int secs = int(msecOfDay / 1000);
    int hour = secs / 3600;
    const int minute = secs / 60 % 60;
    const int second = secs % 60;
    const bool pm = hour >= 12;
    if (s.twelveHour) {
        hour %= 12;
        if (hour == 0)
            hour = 12;
        if (s.amPmBeforeTime) {
            out = putText(out, markerText(s, pm));
            *out++ = u' ';
        }
    }
    out = putNumber(out, hour, s.hourLeadingZero ? 2 : 1);
    *out++ = s.timeSeparator.unicode();
    out = putNumber(out, minute, 2);
    *out++ = s.timeSeparator.unicode();
    out = putNumber(out, second, 2);
    if (s.twelveHour && !s.amPmBeforeTime) {
        *out++ = u' ';
        out = putText(out, markerText(s, pm));
    }
    return out;
}

qsizetype timeRoom(const RegionalSettings& s)
{
    return 16 + std::max(markerText(s, false).size(), markerText(s, true).size());
}

// The longest date-time text: two characters per letter of the date form cover every field ("yyy" writes
// four digits), two to spare, then a blank and the time.
qsizetype dateTimeRoom(const RegionalSettings& s)
{
    return s.shortDateFormat.size() * 2 + 2 + timeRoom(s);
}

} // namespace

bool isValidDateTime(DateTimeValue value)
{
    if (!std::isfinite(value) || value <= FirstDay - 1.0 || value >= LastDay + 1.0)
        return false;
    return splitValue(value).day <= LastDay;
}

DateTimeValue encodeDate(int year, int month, int day)
{
    double value;
    if (!encodeDateChecked(year, month, day, value))
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return value;
}

DateTimeValue encodeTime(int hour, int minute, int second, int msec)
{
    double value;
    if (!encodeTimeChecked(hour, minute, second, msec, value))
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    return value;
}

DateTimeParts decodeDateTime(DateTimeValue value)
{
    const DayAndMsec dm = checkedSplit(value);
    DateTimeParts p;
    const Civil c = civilFromDays(dm.day);
    p.year = c.year;
    p.month = c.month;
    p.day = c.day;
    const int ms = int(dm.msec);
    p.hour = ms / 3600000;
    p.minute = ms / 60000 % 60;
    p.second = ms / 1000 % 60;
    p.msec = ms % 1000;
    return p;
}

qint64 msecsSinceDayZero(DateTimeValue value)
{
    // The day counts from day zero either way; the time of day always runs forward from the day's start.
    const DayAndMsec dm = checkedSplit(value);
    return dm.day * MsecsPerDay + dm.msec;
}

int dayOfWeek(DateTimeValue value)
{
    // Day 0 was a Saturday.
    const qint64 day = checkedSplit(value).day;
    return int(((day + 6) % 7 + 7) % 7) + 1;
}

DateTimeValue dateTimeFromQt(const QDateTime& dateTime)
{
    const QDate date = dateTime.date();
    const QTime time = dateTime.time();
    return combineDateTime(dateFromQt(date), double(time.msecsSinceStartOfDay()) / MsecsPerDay);
}

DateTimeValue dateFromQt(QDate date)
{
    return double(date.toJulianDay() - JulianDayOfZero);
}

// The date-time text of a checked value into p, which has room for dateTimeRoom(settings); returns the end.
static char16_t* putDateTime(char16_t* p, DayAndMsec dm, const RegionalSettings& settings)
{
    const auto [year, month, day] = civilFromDays(dm.day);
    const QString& format = settings.shortDateFormat;
    // Letters d, M (or m) and y are the fields, blanks stay, and every other character writes the date
    // separator, so "dd/MM/yyyy" follows a '-' separator and "yy. M. d." still reads back.
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        qsizetype j = i + 1;
        while (j < format.size() && format[j] == c)
            ++j;
        const int run = int(j - i);
        if (c == u'd')
            p = putNumber(p, day, run >= 2 ? 2 : 1);
        else if (c == u'M' || c == u'm')
            p = putNumber(p, month, run >= 2 ? 2 : 1);
        else if (c == u'y')
            p = run <= 2 ? putNumber(p, year % 100, 2) : putNumber(p, year, 4);
        else if (c == u' ')
            for (int k = 0; k < run; ++k)
                *p++ = u' ';
        else
            for (int k = 0; k < run; ++k)
                *p++ = settings.dateSeparator.unicode();
        i = j;
    }
    if (dm.msec / 1000 != 0) {
        *p++ = u' ';
        p = putTime(p, dm.msec, settings);
    }
    return p;
}

// Made at its exact size from the same writer as the append form: an append to an empty QString
// takes a growing allocation, about a hundred instructions more a call.
QString dateTimeToText(DateTimeValue value, const RegionalSettings& settings)
{
    const DayAndMsec dm = checkedSplit(value);
    QString result(dateTimeRoom(settings), Qt::Uninitialized);
    char16_t* const begin = reinterpret_cast<char16_t*>(result.data());
    result.truncate(putDateTime(begin, dm, settings) - begin);
    return result;
}

void appendDateTimeText(QString& out, DateTimeValue value, const RegionalSettings& settings)
{
    const DayAndMsec dm = checkedSplit(value);
    // Room for the longest text, cut back after: a buffer with spare capacity is not reallocated.
    const qsizetype start = out.size();
    out.resize(start + dateTimeRoom(settings));
    char16_t* const begin = reinterpret_cast<char16_t*>(out.data()) + start;
    out.truncate(start + (putDateTime(begin, dm, settings) - begin));
}

QString timeToText(DateTimeValue value, const RegionalSettings& settings)
{
    const DayAndMsec dm = checkedSplit(value);
    QString result(timeRoom(settings), Qt::Uninitialized);
    char16_t* const begin = reinterpret_cast<char16_t*>(result.data());
    result.truncate(putTime(begin, dm.msec, settings) - begin);
    return result;
}

} // namespace platform

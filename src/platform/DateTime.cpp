#include "platform/DateTime.h"

#include "platform/Errors.h"

#include <QDate>

#include <cmath>
#include <cstdint>

namespace platform {

namespace {

constexpr qint64 JulianDayOfZero = 2415019; // 30 December 1899, for QDate
constexpr qint64 FirstDay = -693593;        // 1 January 0001
constexpr qint64 LastDay = 2958465;         // 31 December 9999
constexpr qint64 MsecsPerDay = 86400000;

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

DayAndMsec splitValue(DateTimeValue value)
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

[[noreturn]] void throwInvalidValue()
{
    throw EConvertError(QStringLiteral("Invalid floating point operation"));
}

DayAndMsec checkedSplit(DateTimeValue value)
{
    if (!std::isfinite(value) || value <= FirstDay - 1.0 || value >= LastDay + 1.0)
        throwInvalidValue();
    const DayAndMsec r = splitValue(value);
    if (r.day > LastDay)
        throwInvalidValue();
    return r;
}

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

// ---- reading -------------------------------------------------------------------------------------

// The first character of a marker, compared the cheap way before the full case-folding compare.
bool sameLetter(QChar a, QChar b)
{
    if (a == b)
        return true;
    if (a.unicode() < 0x80 && b.unicode() < 0x80)
        return (a.unicode() | 0x20) == (b.unicode() | 0x20) && (a.unicode() | 0x20) >= u'a' &&
               (a.unicode() | 0x20) <= u'z';
    return a.toCaseFolded() == b.toCaseFolded();
}

// A hand-written scanner: blanks (U+0020) may stand before every number, separator and marker.
class Scanner
{
public:
    explicit Scanner(QStringView text) : m_begin(text.utf16()), m_p(m_begin), m_end(m_begin + text.size()) {}

    void restart() { m_p = m_begin; }
    bool atEnd() const { return m_p == m_end; }

    void skipBlanks()
    {
        while (m_p != m_end && *m_p == u' ')
            ++m_p;
    }

    // The character after blanks, or 0 at the end.
    char16_t peek()
    {
        skipBlanks();
        return m_p != m_end ? *m_p : 0;
    }

    // A run of ASCII digits of any length; the value saturates past 99999 (no field takes that).
    bool number(int& value, int& digits)
    {
        skipBlanks();
        const char16_t* const start = m_p;
        int v = 0;
        for (; m_p != m_end && *m_p >= u'0' && *m_p <= u'9'; ++m_p)
            if (v < 100000)
                v = v * 10 + (*m_p - u'0');
        value = v;
        digits = int(m_p - start);
        return digits > 0;
    }

    bool character(QChar c)
    {
        skipBlanks();
        if (m_p != m_end && *m_p == c.unicode()) {
            ++m_p;
            return true;
        }
        return false;
    }

    // Length of the text at the current position (after blanks) when it starts with t, ignoring
    // case, else 0; an empty t never matches.
    qsizetype matchLength(QStringView t)
    {
        skipBlanks();
        if (t.isEmpty() || m_p == m_end || !sameLetter(QChar(*m_p), t[0]) ||
            !QStringView(m_p, m_end).startsWith(t, Qt::CaseInsensitive))
            return 0;
        return t.size();
    }

    void advance(qsizetype n) { m_p += n; }

private:
    const char16_t* m_begin;
    const char16_t* m_p;
    const char16_t* m_end;
};

bool encodeDateChecked(int year, int month, int day, double& value)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month))
        return false;
    value = double(daysFromCivil(year, month, day));
    return true;
}

bool encodeTimeChecked(int hour, int minute, int second, int msec, double& value)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
        return false;
    value = double(((hour * 60 + minute) * 60 + second) * 1000 + msec) / MsecsPerDay;
    return true;
}

bool scanDate(Scanner& in, const RegionalSettings& s, int currentYear, double& value)
{
    int n1, n2, n3, l1, l2, l3;
    if (!in.number(n1, l1) || !in.character(s.dateSeparator) || !in.number(n2, l2))
        return false;
    int year, month, day;
    if (in.character(s.dateSeparator)) {
        if (!in.number(n3, l3))
            return false;
        int yearDigits;
        switch (s.dateOrder) {
        case DateOrder::MonthDayYear:
            year = n3, yearDigits = l3, month = n1, day = n2;
            break;
        case DateOrder::DayMonthYear:
            year = n3, yearDigits = l3, month = n2, day = n1;
            break;
        case DateOrder::YearMonthDay:
        default:
            year = n1, yearDigits = l1, month = n2, day = n3;
            break;
        }
        if (yearDigits <= 2) {
            // The hundred years that begin 50 years before the current one: in 2026, 76 is 1976
            // and 75 is 2075.
            const int base = currentYear - 50;
            year += base / 100 * 100;
            if (year < base)
                year += 100;
        }
    } else {
        year = currentYear;
        if (s.dateOrder == DateOrder::DayMonthYear)
            day = n1, month = n2;
        else
            month = n1, day = n2;
    }
    in.character(s.dateSeparator); // "yy.M.d." ends with one
    in.skipBlanks();
    return encodeDateChecked(year, month, day, value);
}

bool startsWithDigit(const QString& text)
{
    return !text.isEmpty() && text.front() >= u'0' && text.front() <= u'9';
}

// 0 for AM, 12 for PM, -1 for no marker. The settings' texts come first and the longer match wins,
// so a PM text that begins like the AM text, or like "AM" ("am Namittag"), still reads as PM.
int scanMarker(Scanner& in, const RegionalSettings& s)
{
    const char16_t c = in.peek();
    if (c == 0 || (c >= u'0' && c <= u'9' && !startsWithDigit(s.amText) && !startsWithDigit(s.pmText)))
        return -1; // the common case: a number or the end follows
    const qsizetype am = in.matchLength(s.amText);
    const qsizetype pm = in.matchLength(s.pmText);
    if (am > 0 || pm > 0) {
        in.advance(std::max(am, pm));
        return pm > am ? 12 : 0;
    }
    if (const qsizetype n = in.matchLength(u"AM")) {
        in.advance(n);
        return 0;
    }
    if (const qsizetype n = in.matchLength(u"PM")) {
        in.advance(n);
        return 12;
    }
    return -1;
}

// Hours, then optional minutes and seconds after the time separator and milliseconds after the
// decimal separator ("10", "10:05", "9:05:00,250 PM", "PM 9:05"). The milliseconds are a count:
// "10:00:00,5" is 5 ms past ten, as the classic reader has it.
bool scanTime(Scanner& in, const RegionalSettings& s, double& value)
{
    int base = scanMarker(in, s);
    if (base >= 0)
        in.skipBlanks();
    int hour, minute = 0, second = 0, msec = 0, digits;
    if (!in.number(hour, digits))
        return false;
    if (in.character(s.timeSeparator)) {
        if (!in.number(minute, digits))
            return false;
        if (in.character(s.timeSeparator)) {
            if (!in.number(second, digits))
                return false;
            if (in.character(s.decimalSeparator) && !in.number(msec, digits))
                return false;
        }
    }
    if (base < 0)
        base = scanMarker(in, s);
    if (base >= 0) {
        if (hour == 0 || hour > 12)
            return false;
        if (hour == 12)
            hour = 0;
        hour += base;
    }
    in.skipBlanks();
    return encodeTimeChecked(hour, minute, second, msec, value);
}

// Short date forms whose text reads back field by field: day, month and year, each once, in the order the
// settings read them, one separator between them (and at most one after), no blanks; 24-hour time. Of the
// year only a 2-digit field loses anything. Anything else goes through the text itself.
struct ReadBackForm
{
    bool simple = false;
    bool twoDigitYear = false;
};

ReadBackForm readBackForm(const RegionalSettings& s)
{
    ReadBackForm form;
    if (s.twelveHour || s.dateSeparator.isDigit() || s.dateSeparator == u' ' || s.timeSeparator.isDigit() ||
        s.timeSeparator == u' ')
        return form;
    const QString& f = s.shortDateFormat;
    char fields[3];
    int count = 0;
    bool separatorDue = false; // a field was the last run
    for (qsizetype i = 0; i < f.size();) {
        const QChar c = f[i];
        qsizetype j = i + 1;
        while (j < f.size() && f[j] == c)
            ++j;
        const bool field = c == u'd' || c == u'M' || c == u'm' || c == u'y';
        if (c == u' ')
            return form;
        if (field) {
            if (separatorDue || count == 3)
                return form;
            fields[count++] = c == u'm' ? 'M' : char(c.unicode());
            if (c == u'y')
                form.twoDigitYear = j - i <= 2;
            separatorDue = true;
        } else {
            if (!separatorDue || j - i != 1)
                return form;
            separatorDue = false;
        }
        i = j;
    }
    if (count != 3)
        return form;
    const char* order = s.dateOrder == DateOrder::DayMonthYear   ? "dMy"
                        : s.dateOrder == DateOrder::MonthDayYear ? "Mdy"
                                                                 : "yMd";
    form.simple = fields[0] == order[0] && fields[1] == order[1] && fields[2] == order[2];
    return form;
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

namespace {

// What the text of a valid value with simple settings reads as: the date's day and the whole seconds of
// the time; false where the date does not read.
struct ReadFields
{
    double date;
    qint64 secs;
};

bool readFields(DayAndMsec dm, ReadBackForm form, int currentYear, ReadFields& out)
{
    // What scanDate and scanTime make of the fields the text shows: a whole year gives the day back.
    out.date = double(dm.day);
    out.secs = dm.msec / 1000;
    if (!form.twoDigitYear)
        return true;
    auto [year, month, day] = civilFromDays(dm.day);
    year %= 100;
    const int base = currentYear - 50;
    year += base / 100 * 100;
    if (year < base)
        year += 100;
    return encodeDateChecked(year, month, day, out.date);
}

// isValidDateTime, splitting the value once.
bool validSplit(DateTimeValue value, DayAndMsec& out)
{
    if (!std::isfinite(value) || value <= FirstDay - 1.0 || value >= LastDay + 1.0)
        return false;
    out = splitValue(value);
    return out.day <= LastDay;
}

std::optional<DateTimeValue> textAsRead(DateTimeValue value, const RegionalSettings& settings, int currentYear)
{
    try {
        return textToDateTime(dateTimeToText(value, settings), settings, currentYear);
    } catch (const EConvertError&) {
        return std::nullopt;
    }
}

// dateTimeAsRead with the settings' form worked out.
bool asRead(DateTimeValue value, const RegionalSettings& settings, ReadBackForm form, int currentYear,
            DateTimeValue& out)
{
    DayAndMsec dm;
    if (!validSplit(value, dm))
        return false;
    if (!form.simple) {
        const std::optional<DateTimeValue> read = textAsRead(value, settings, currentYear);
        if (read)
            out = *read;
        return read.has_value();
    }
    ReadFields read;
    if (!readFields(dm, form, currentYear, read))
        return false;
    const double time = read.secs == 0 ? 0.0 : double(read.secs * 1000) / MsecsPerDay;
    out = combineDateTime(read.date, time);
    return true;
}

} // namespace

std::optional<DateTimeValue> dateTimeAsRead(DateTimeValue value, const RegionalSettings& settings, int currentYear)
{
    // The settings rarely change between calls: their form is worked out once.
    thread_local RegionalSettings formOf;
    thread_local ReadBackForm form = readBackForm(formOf);
    if (settings.shortDateFormat != formOf.shortDateFormat || settings.dateSeparator != formOf.dateSeparator ||
        settings.timeSeparator != formOf.timeSeparator || settings.twelveHour != formOf.twelveHour ||
        settings.dateOrder != formOf.dateOrder) {
        formOf = settings;
        form = readBackForm(settings);
    }
    DateTimeValue read;
    return asRead(value, settings, form, currentYear, read) ? std::optional<DateTimeValue>(read) : std::nullopt;
}

DateTimeReader::DateTimeReader(const RegionalSettings& settings, int currentYear)
    : m_settings(settings), m_currentYear(currentYear)
{
    const ReadBackForm form = readBackForm(settings);
    m_simple = form.simple;
    m_twoDigitYear = form.twoDigitYear;
}

bool DateTimeReader::asRead(DateTimeValue value, DateTimeValue& read) const
{
    return platform::asRead(value, m_settings, {m_simple, m_twoDigitYear}, m_currentYear, read);
}

bool DateTimeReader::momentAsRead(DateTimeValue value, qint64& moment) const
{
    DayAndMsec dm;
    if (!validSplit(value, dm))
        return false;
    if (!m_simple) {
        const std::optional<DateTimeValue> read = textAsRead(value, m_settings, m_currentYear);
        if (read)
            moment = msecsSinceDayZero(*read);
        return read.has_value();
    }
    ReadFields read;
    if (!readFields(dm, {m_simple, m_twoDigitYear}, m_currentYear, read))
        return false;
    // The date and the time are whole days and whole seconds, and their sum is within the calendar: split again,
    // it gives them back exactly (the sum's rounding error stays far below half a millisecond).
    moment = qint64(read.date) * MsecsPerDay + read.secs * 1000;
    return true;
}

DateTimeValue textToDateTime(QStringView text, const RegionalSettings& settings, int currentYear)
{
    Scanner in(text);
    double date = 0, time = 0;
    if (scanDate(in, settings, currentYear, date) && (in.atEnd() || scanTime(in, settings, time)))
        return combineDateTime(date, time);
    // Not a date (and time): a time alone, then nothing but blanks.
    in.restart();
    if (scanTime(in, settings, time) && in.atEnd())
        return time;
    throw EConvertError(u'\'' + text.toString() + QStringLiteral("' is not a valid date and time"));
}

} // namespace platform

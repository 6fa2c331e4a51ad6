#include "platform/DateTime.h"

#include "platform/DateTimeSplit.h"
#include "platform/Errors.h"

#include <QString>

#include <cmath>
#include <optional>

namespace platform {

using namespace datetime;

namespace {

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

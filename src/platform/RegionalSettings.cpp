#include "platform/RegionalSettings.h"

#include <QStringView>

namespace platform {

namespace {

// Blanks and invisible direction marks (U+200E, U+200F, U+061C ...) carry no meaning between fields.
bool isFiller(QChar c)
{
    return c.isSpace() || c.category() == QChar::Other_Format;
}

// A usable separator: one punctuation or symbol character, never a letter, digit or blank.
bool isSeparatorChar(QChar c)
{
    return (c.isPunct() || c.isSymbol()) && c != u'\'';
}

// The separator a gap between two fields of a format stands for, or a null QChar when the gap is
// empty, blank only, or holds anything but one repeated separator character ("H時mm" gives none).
QChar separatorOf(QStringView gap)
{
    QChar found;
    for (QChar c : gap) {
        if (isFiller(c))
            continue;
        if (!isSeparatorChar(c) || (!found.isNull() && c != found))
            return {};
        found = c;
    }
    return found;
}

// One field of a Qt date or time format: a run of one pattern letter, outside quotes.
struct Token
{
    QChar letter;
    int start = 0;
    int count = 0;
};

// Splits a Qt format into its pattern-letter runs; quoted text and other characters stay in the gaps.
template <typename Visit>
void forEachToken(QStringView format, Visit visit)
{
    bool quoted = false;
    for (int i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == u'\'') {
            quoted = !quoted;
            ++i;
            continue;
        }
        if (quoted || !c.isLetter() || c.unicode() > 0x7f) {
            ++i;
            continue;
        }
        int j = i + 1;
        while (j < format.size() && format[j] == c)
            ++j;
        visit(Token{c, i, j - i});
        i = j;
    }
}

// Text between two tokens, with the quote marks of quoted literals dropped.
QString gapText(QStringView format, int from, int to)
{
    QString gap;
    for (int i = from; i < to; ++i)
        if (format[i] != u'\'')
            gap += format[i];
    return gap;
}

struct DateForm
{
    QString format;
    QChar separator;
    DateOrder order;
};

DateForm dateFormFrom(QStringView format)
{
    // Day, month and year in the order of the locale's short date, as numbers: a month name (MMM,
    // MMMM) becomes "MM"; a day name (ddd, dddd), a repeated field and any other letter are dropped.
    Token fields[3];
    int count = 0;
    bool seen[3] = {false, false, false};
    forEachToken(format, [&](const Token& t) {
        int kind = -1;
        if (t.letter == u'd' && t.count <= 2)
            kind = 0;
        else if (t.letter == u'M')
            kind = 1;
        else if (t.letter == u'y')
            kind = 2;
        if (kind < 0 || seen[kind] || count == 3)
            return;
        seen[kind] = true;
        fields[count++] = t;
    });

    DateForm form{QStringLiteral("dd.MM.yyyy"), u'.', DateOrder::DayMonthYear};
    if (count < 3)
        return form; // not a day-month-year form at all: keep "dd.MM.yyyy"

    // The separator is the one character between the fields ("yy. M. d." gives '.', RTL marks
    // around '/' are dropped). Where the two gaps disagree or hold none ("d MMM yyyy", "dd/MM yyyy"),
    // the one that is usable wins, and '/' when neither is.
    const QChar first = separatorOf(gapText(format, fields[0].start + fields[0].count, fields[1].start));
    const QChar second = separatorOf(gapText(format, fields[1].start + fields[1].count, fields[2].start));
    form.separator = !first.isNull() ? first : !second.isNull() ? second : QChar(u'/');

    // Only the three fields and two separators are kept: trailing text ("'г'.", a final '.') goes.
    form.format.clear();
    for (int i = 0; i < 3; ++i) {
        const Token& t = fields[i];
        if (i > 0)
            form.format += form.separator;
        if (t.letter == u'd')
            form.format += t.count == 1 ? QStringLiteral("d") : QStringLiteral("dd");
        else if (t.letter == u'M')
            form.format += t.count == 1 ? QStringLiteral("M") : QStringLiteral("MM");
        else
            // Always four digits: a two-digit year names only the window's hundred years, so a date outside
            // it (1950 in 2026) would read back a century off, and open + save would change the file.
            form.format += QStringLiteral("yyyy");
    }
    form.order = fields[0].letter == u'd'   ? DateOrder::DayMonthYear
                 : fields[0].letter == u'M' ? DateOrder::MonthDayYear
                                            : DateOrder::YearMonthDay;
    return form;
}

struct TimeForm
{
    QChar separator = u':';
    bool hourLeadingZero = true;
    bool twelveHour = false;
    bool amPmBefore = false;
};

TimeForm timeFormFrom(QStringView format)
{
    Token hour, minute, second, marker;
    forEachToken(format, [&](const Token& t) {
        Token* slot = nullptr;
        if (t.letter == u'h' || t.letter == u'H')
            slot = &hour;
        else if (t.letter == u'm')
            slot = &minute;
        else if (t.letter == u's')
            slot = &second;
        else if (t.letter == u'a' || t.letter == u'A' || t.letter == u'p' || t.letter == u'P')
            slot = &marker;
        if (slot && slot->count == 0)
            *slot = t;
    });

    TimeForm form;
    if (hour.count == 0)
        return form; // no hour at all: 24 hours, "HH:mm:ss"

    form.hourLeadingZero = hour.count >= 2;
    // Qt's 'h' counts 1..12 only where the form shows AM/PM; 'H' is always 0..23.
    form.twelveHour = marker.count > 0 && hour.letter == u'h';
    form.amPmBefore = form.twelveHour && marker.start < hour.start;

    // One character between hour, minute and second, the same in both gaps; otherwise ':'
    // (ja_JP "H時mm分ss秒", ko_KR "h시 m분 s초", fr_CA "HH 'h' mm 'min' ss 's'", "HH.mm:ss").
    if (minute.count > 0 && minute.start > hour.start) {
        const QChar first = separatorOf(gapText(format, hour.start + hour.count, minute.start));
        QChar second_ = first;
        if (second.count > 0 && second.start > minute.start)
            second_ = separatorOf(gapText(format, minute.start + minute.count, second.start));
        if (!first.isNull() && first == second_)
            form.separator = first;
    }
    return form;
}

// The reader must tell a marker from a number or a separator by its first character.
bool usableMarker(const QString& text, const RegionalSettings& s)
{
    if (text.isEmpty())
        return false;
    const QChar c = text.front();
    return !c.isDigit() && !c.isSpace() && c != s.timeSeparator && c != s.dateSeparator && c != s.decimalSeparator;
}

} // namespace

RegionalSettings RegionalSettings::fromLocale(const QLocale& locale)
{
    return fromFormats(locale.dateFormat(QLocale::ShortFormat), locale.timeFormat(QLocale::LongFormat), locale.amText(),
                       locale.pmText(), locale.decimalPoint());
}

RegionalSettings RegionalSettings::fromFormats(QStringView shortDate, QStringView longTime, const QString& am,
                                               const QString& pm, const QString& point)
{
    RegionalSettings s;

    const DateForm date = dateFormFrom(shortDate);
    s.shortDateFormat = date.format;
    s.dateSeparator = date.separator;
    s.dateOrder = date.order;

    const TimeForm time = timeFormFrom(longTime);
    s.timeSeparator = time.separator;
    s.hourLeadingZero = time.hourLeadingZero;
    s.twelveHour = time.twelveHour;
    s.amPmBeforeTime = time.amPmBefore;

    // Qt 6.4 gives the decimal point as a text; a single non-digit, non-letter, non-blank character
    // is used as it is (Arabic U+066B included), anything else falls back to '.'. It may equal the date
    // or time separator (de_CH '.', si_LK "HH.mm.ss" with '.'): the reader takes milliseconds only
    // after the seconds and numbers never contain a date, so no text reads two ways.
    s.decimalSeparator = u'.';
    if (point.size() == 1 && !point[0].isDigit() && !point[0].isLetter() && !point[0].isSpace())
        s.decimalSeparator = point[0];

    // The locale's own AM/PM texts, trimmed, unless one is empty, both are the same, or one starts
    // like a number or separator: then "AM" and "PM", which the reader always accepts.
    s.amText = am.trimmed();
    s.pmText = pm.trimmed();
    if (!usableMarker(s.amText, s) || !usableMarker(s.pmText, s) ||
        s.amText.compare(s.pmText, Qt::CaseInsensitive) == 0) {
        s.amText = QStringLiteral("AM");
        s.pmText = QStringLiteral("PM");
    }
    return s;
}

bool RegionalSettings::operator==(const RegionalSettings& o) const
{
    return shortDateFormat == o.shortDateFormat && dateSeparator == o.dateSeparator && dateOrder == o.dateOrder &&
           timeSeparator == o.timeSeparator && hourLeadingZero == o.hourLeadingZero && twelveHour == o.twelveHour &&
           amText == o.amText && pmText == o.pmText && amPmBeforeTime == o.amPmBeforeTime &&
           decimalSeparator == o.decimalSeparator;
}

} // namespace platform

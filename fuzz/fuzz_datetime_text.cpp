// Date-time texts under many regional settings. Byte 0 picks the settings (low 7 bits) and the mode:
// - text mode: the rest is a UTF-8 text typed into a cell;
// - value mode: the next 8 bytes are a date-time value that a file may hold.
// What reads must be a calendar value; its text must read again and give the same value to the second
// (the text shows no milliseconds) unless a 2-digit year moves it into the window; a written text is a
// fixed point of read-then-write; the value reads as its text does (dateTimeAsRead); text after a complete date and
// time is ignored; a failure is EConvertError with the exact message.

#include "FuzzSupport.h"

#include "platform/DateTime.h"
#include "platform/Errors.h"

#include <QDate>

#include <cmath>
#include <cstring>

using namespace platform;

namespace {

// Whether the written short date keeps this year: 4-digit years do; 2-digit ones only inside the window.
bool yearSurvives(const RegionalSettings& s, int year)
{
    if (s.shortDateFormat.count(u'y') >= 3)
        return true;
    return year >= fuzzing::CurrentYear - 50 && year < fuzzing::CurrentYear + 50;
}

QString partsText(const DateTimeParts& p)
{
    return QStringLiteral("%1-%2-%3 %4:%5:%6.%7")
        .arg(p.year)
        .arg(p.month)
        .arg(p.day)
        .arg(p.hour)
        .arg(p.minute)
        .arg(p.second)
        .arg(p.msec);
}

void checkParts(const DateTimeParts& p, const QString& context)
{
    FUZZ_CHECK(QDate(p.year, p.month, p.day).isValid() && p.year >= 1 && p.year <= 9999,
               context + QStringLiteral(" decoded ") + partsText(p));
    FUZZ_CHECK(p.hour >= 0 && p.hour < 24 && p.minute >= 0 && p.minute < 60 && p.second >= 0 && p.second < 60 &&
                   p.msec >= 0 && p.msec < 1000,
               context + QStringLiteral(" decoded ") + partsText(p));
}

// v is a valid value: its text reads back, and gives the same value to the second.
void checkWrittenReadsBack(DateTimeValue v, const RegionalSettings& s, const QString& context)
{
    const DateTimeParts p = decodeDateTime(v);
    checkParts(p, context);
    const int dow = dayOfWeek(v);
    FUZZ_CHECK(dow >= 1 && dow <= 7, context);

    const QString written = dateTimeToText(v, s);
    DateTimeValue again = 0;
    try {
        again = textToDateTime(written, s, fuzzing::CurrentYear);
    } catch (const EConvertError& e) {
        fuzzing::fail("a written date-time text reads back", context + QStringLiteral(" wrote: ") + e.message());
    }
    FUZZ_CHECK(isValidDateTime(again), context + QStringLiteral(" wrote '") + written + u'\'');
    // The value reads as its text does, bit for bit.
    const std::optional<DateTimeValue> asRead = dateTimeAsRead(v, s, fuzzing::CurrentYear);
    FUZZ_CHECK(asRead && std::memcmp(&*asRead, &again, sizeof again) == 0,
               context + QStringLiteral(" read from the value: ") +
                   (asRead ? QString::number(*asRead, 'g', 17) : QStringLiteral("none")));
    const QString rewritten = dateTimeToText(again, s);
    FUZZ_CHECK(rewritten == written,
               context + QStringLiteral(" wrote '") + written + QStringLiteral("', then '") + rewritten + u'\'');

    // Text after a complete date and time is ignored.
    if (written.contains(u' ')) {
        const QString trailed = written + QStringLiteral(" #");
        try {
            FUZZ_CHECK(textToDateTime(trailed, s, fuzzing::CurrentYear) == again,
                       context + QStringLiteral(" '") + trailed + u'\'');
        } catch (const EConvertError& e) {
            fuzzing::fail("text after a complete date and time is ignored", context + u' ' + e.message());
        }
    }

    if (!yearSurvives(s, p.year))
        return;
    const DateTimeParts q = decodeDateTime(again);
    const bool same = p.year == q.year && p.month == q.month && p.day == q.day && p.hour == q.hour &&
                      p.minute == q.minute && p.second == q.second && q.msec == 0;
    FUZZ_CHECK(same, context + QStringLiteral(" wrote '") + written + QStringLiteral("': ") + partsText(p) +
                         QStringLiteral(" came back as ") + partsText(q));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const RegionalSettings& s = fuzzing::pickSettings(data[0] & 0x7f);
    const QString where = fuzzing::describe(s);

    if (data[0] & 0x80) {
        if (size < 9)
            return 0;
        double v = 0;
        std::memcpy(&v, data + 1, sizeof v);
        const QString context = where + QStringLiteral(" value ") + QString::number(v, 'g', 17);
        if (!isValidDateTime(v)) {
            FUZZ_CHECK(!std::isfinite(v) || v < MinDateTime || v > MaxDateTime, context);
            FUZZ_CHECK(!dateTimeAsRead(v, s, fuzzing::CurrentYear), context);
            try {
                dateTimeToText(v, s);
            } catch (const EConvertError&) {
                return 0;
            }
            fuzzing::fail("a value outside the calendar is refused", context);
        }
        checkWrittenReadsBack(v, s, context);
        return 0;
    }

    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QString context = where + QStringLiteral(" text '") + text + u'\'';
    DateTimeValue v = 0;
    try {
        v = textToDateTime(text, s, fuzzing::CurrentYear);
    } catch (const EConvertError& e) {
        FUZZ_CHECK(e.message() == u'\'' + text + QStringLiteral("' is not a valid date and time"),
                   context + QStringLiteral(" message ") + e.message());
        return 0;
    }
    FUZZ_CHECK(isValidDateTime(v), context + QStringLiteral(" read ") + QString::number(v, 'g', 17));
    checkWrittenReadsBack(v, s, context);
    return 0;
}

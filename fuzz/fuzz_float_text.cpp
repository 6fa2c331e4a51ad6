// Real texts (hours, money, the rate) under comma and dot decimals. Byte 0 picks the settings (low 7 bits)
// and the mode:
// - text mode: the rest is a UTF-8 text. A well-formed number must read, to the same double as strtod;
//   anything outside the loose grammar (blanks, sign, digits with one separator, exponent, blanks) must
//   fail with the exact message.
// - value mode: byte 1 picks the decimals (0..3), the next 8 bytes are the value.
// Every written text of a finite value reads again, writes to the same text, lies within half a unit of
// its last place plus half a unit of the tenth significant digit of the value, and rounds exact halves
// away from zero.

#include "FuzzSupport.h"

#include "platform/Errors.h"
#include "platform/NumberText.h"

#include <QByteArray>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

using namespace platform;

namespace {

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Only texts of these characters get the grammar checks; others (tabs, letters) just must not crash.
bool inAlphabet(const QString& text, QChar sep)
{
    for (QChar c : text) {
        if (!(isDigit(c) || c == u' ' || c == u'+' || c == u'-' || c == u'e' || c == u'E' || c == u'.' || c == u',' ||
              c == sep))
            return false;
    }
    return true;
}

// Walks blanks* [+-]? mantissa ([eE][+-]?D+)? blanks*; strict wants digits on both sides of the separator.
// Gives the text as strtod reads it, or nothing when the text is outside the grammar.
std::optional<QByteArray> grammar(const QString& text, QChar sep, bool strict)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ')
        ++i;
    QByteArray out;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        out += char(text[i++].unicode());
    qsizetype intDigits = 0, fracDigits = 0;
    while (i < n && isDigit(text[i]))
        out += char(text[i++].unicode()), ++intDigits;
    bool hasSep = false;
    if (i < n && text[i] == sep) {
        hasSep = true;
        out += '.';
        ++i;
        while (i < n && isDigit(text[i]))
            out += char(text[i++].unicode()), ++fracDigits;
    }
    if (intDigits + fracDigits == 0)
        return std::nullopt;
    if (strict && (intDigits == 0 || (hasSep && fracDigits == 0)))
        return std::nullopt;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        out += 'e';
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            out += char(text[i++].unicode());
        qsizetype expDigits = 0;
        while (i < n && isDigit(text[i]))
            out += char(text[i++].unicode()), ++expDigits;
        if (expDigits == 0)
            return std::nullopt;
    }
    while (i < n && text[i] == u' ')
        ++i;
    if (i != n)
        return std::nullopt;
    return out;
}

// t is the written text of the finite value x with d decimals.
void checkWritten(double x, int d, const RegionalSettings& s, const QString& context)
{
    const QString t = floatToText(x, d, s);
    const QString ctx = context + QStringLiteral(" decimals %1 wrote '%2'").arg(d).arg(t);

    // Shape: [-]digits[sep digits][E[-]digits], no blanks, no '+', no thousands separator.
    const auto shape = grammar(t, s.decimalSeparator, true);
    FUZZ_CHECK(shape && !t.contains(u' ') && !t.contains(u'+') && !t.contains(u'e'), ctx);
    const qsizetype ePos = t.indexOf(u'E');
    const QString mantissa = ePos < 0 ? t : t.left(ePos);
    const qsizetype sepPos = mantissa.indexOf(s.decimalSeparator);
    if (ePos < 0) {
        const qsizetype decimals = sepPos < 0 ? 0 : mantissa.size() - sepPos - 1;
        FUZZ_CHECK(decimals <= d, ctx);
        const qsizetype intDigits = (sepPos < 0 ? mantissa.size() : sepPos) - (mantissa.startsWith(u'-') ? 1 : 0);
        FUZZ_CHECK(intDigits <= 10, ctx);
    } else {
        FUZZ_CHECK(std::fabs(x) >= 9.9999999e9, ctx);
    }
    if (t.startsWith(u'-')) {
        bool nonZero = false;
        for (QChar c : mantissa)
            nonZero = nonZero || (c >= u'1' && c <= u'9');
        FUZZ_CHECK(nonZero, ctx + QStringLiteral(" (a minus on zero)"));
    }

    double y = 0;
    try {
        y = textToFloat(t, s);
    } catch (const EConvertError& e) {
        fuzzing::fail("a written real reads back", ctx + u' ' + e.message());
    }
    FUZZ_CHECK(floatToText(y, d, s) == t, ctx + QStringLiteral(" then '%1'").arg(floatToText(y, d, s)));

    const double unit = std::pow(10.0, -d);
    // The writer rounds twice, to 10 significant digits and then to the places shown, so both half units
    // add up; plus a few ulps: it rounds the shortest decimal form of the value ("9999999.995" for the
    // double just below it), not its exact binary value.
    const double bound = (0.5 * unit + 5e-10 * std::fabs(x)) * (1 + 1e-9) + 8e-16 * std::fabs(x) + 1e-300;
    FUZZ_CHECK(std::fabs(y - x) <= bound, ctx + QStringLiteral(" read %1").arg(y, 0, 'g', 17));

    // Exact halves, where the scaled value is exact: multiples of 1/8 well inside 10 digits.
    const double scaled = x * std::pow(10.0, d);
    if (std::fabs(x) < std::pow(10.0, 9 - d) && std::floor(x * 8) == x * 8 &&
        std::fabs(scaled - std::trunc(scaled)) == 0.5) {
        const double away = std::trunc(scaled) + std::copysign(1.0, x);
        FUZZ_CHECK(std::llround(y * std::pow(10.0, d)) == std::llround(away), ctx + QStringLiteral(" (half)"));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const RegionalSettings& s = fuzzing::pickSettings(data[0] & 0x7f);
    const QString where = fuzzing::describe(s);

    if (data[0] & 0x80) {
        if (size < 10)
            return 0;
        const int d = data[1] % 4;
        double x = 0;
        std::memcpy(&x, data + 2, sizeof x);
        const QString context = where + QStringLiteral(" value %1").arg(x, 0, 'g', 17);
        // Near the top of the double range, 10 digits round past it ("1.797693135E308" overflows):
        // such texts cannot read back, and no hours or pay come near.
        if (!std::isfinite(x) || std::fabs(x) > 1e308) {
            try {
                floatToText(x, d, s); // any text or a conversion error, but no crash
            } catch (const EConvertError&) {
            }
            return 0;
        }
        checkWritten(x, d, s, context);
        return 0;
    }

    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QString context = where + QStringLiteral(" text '") + text + u'\'';
    const bool checkGrammar = inAlphabet(text, s.decimalSeparator);
    double x = 0;
    try {
        x = textToFloat(text, s);
    } catch (const EConvertError& e) {
        FUZZ_CHECK(e.message() == u'\'' + text + QStringLiteral("' is not a valid floating point value"),
                   context + QStringLiteral(" message ") + e.message());
        if (checkGrammar) {
            if (const auto strict = grammar(text, s.decimalSeparator, true)) {
                // Well-formed: only a value beyond the double range (over- or underflow) may be refused.
                errno = 0;
                std::strtod(strict->constData(), nullptr);
                FUZZ_CHECK(errno == ERANGE, context);
            }
        }
        return 0;
    }
    if (checkGrammar) {
        const auto loose = grammar(text, s.decimalSeparator, false);
        FUZZ_CHECK(loose.has_value(), context + QStringLiteral(" read as %1").arg(x, 0, 'g', 17));
        const double expected = std::strtod(loose->constData(), nullptr);
        FUZZ_CHECK(x == expected || (std::isnan(x) && std::isnan(expected)),
                   context + QStringLiteral(" read %1, strtod %2").arg(x, 0, 'g', 17).arg(expected, 0, 'g', 17));
    }
    if (!std::isfinite(x) || std::fabs(x) > 1e308)
        return 0;
    checkWritten(x, 0, s, context);
    checkWritten(x, 2, s, context);
    return 0;
}

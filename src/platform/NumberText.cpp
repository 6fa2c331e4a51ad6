#include "platform/NumberText.h"

#include "platform/Errors.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace platform {

namespace {

constexpr int Precision = 10; // significant digits shown
constexpr int FloatTextRoom = 64;
constexpr double Powers10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10};

[[noreturn]] void throwNotFloat(QStringView text)
{
    throw EConvertError(u'\'' + text.toString() + QStringLiteral("' is not a valid floating point value"));
}

[[noreturn]] void throwNotInt(QStringView text)
{
    throw EConvertError(u'\'' + text.toString() + QStringLiteral("' is not a valid integer value"));
}

// Moves i past leading blanks and an optional sign; true for '-'.
bool skipBlanksAndSign(QStringView text, qsizetype& i)
{
    while (i < text.size() && text[i] == u' ')
        ++i;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        return text[i++] == u'-';
    return false;
}

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

} // namespace

// The digits rounded are those of the shortest decimal text that reads back as the same double (what
// std::to_chars gives by default), not of the double's exact binary value: 2.675 and 1.005 are halves
// as typed and give "2,68" and "1,01", though the doubles lie just below. They are rounded to 10
// significant digits first and then to the places, halves away from zero both times, so a half that only
// binary noise below the tenth digit hides still rounds up:
//   (128.2 * 7.5 = 961.4999999999999, 0) "962"   (961.49, 0) "961"   (8.499999999941792, 2) "8,50"
//   (0.125, 2) "0,13"   (-0.125, 2) "-0,13"   (-0.004, 2) "0,00"   (2.5, 0) "3"   (-0.5, 0) "-1"
//   (123456789.126, 2) "123456789,10" (10 digits, then zeros)   (1234567890.5, 0) "1234567891"
//   (9999999999.5, 0) "1E10"   (12345678901, 2) "1,23456789E10" (10 digits, trailing zeros dropped)
//   (-1.5e20, 0) "-1,5E20";  NaN "NAN", infinities "INF" and "-INF".
// The text goes into out; returns its length.
static int writeFloatText(char16_t (&out)[FloatTextRoom], double value, int decimals, const RegionalSettings& settings)
{
    auto put = [&out](QStringView text) {
        std::copy(text.utf16(), text.utf16() + text.size(), out);
        return int(text.size());
    };
    if (std::isnan(value))
        return put(u"NAN");
    if (std::isinf(value))
        return put(value < 0 ? QStringView(u"-INF") : QStringView(u"INF"));
    decimals = std::clamp(decimals, 0, 20); // hours take 2 and money 0; 20 fits the buffer below
    const char16_t point = settings.decimalSeparator.unicode();

    // Whole numbers below 10^10 are their own shortest digits and never round: the text the shortest form
    // below would give, at a fraction of its cost.
    if (std::fabs(value) < 1e10 && value == std::trunc(value)) {
        int n = 0;
        if (value < 0)
            out[n++] = u'-';
        char whole[12];
        const auto end = std::to_chars(whole, whole + sizeof whole, std::int64_t(std::fabs(value))).ptr;
        for (const char* q = whole; q < end; ++q)
            out[n++] = char16_t(*q);
        if (decimals > 0) {
            out[n++] = point;
            for (int i = 0; i < decimals; ++i)
                out[n++] = u'0';
        }
        return n;
    }
    // So are values below 10^(10 - decimals) with at most `decimals` places, such as 8.25 hours: when
    // k / 10^decimals gives value back exactly, k's text with `decimals` places reads back as value, no other
    // text of that many places is that near at this size, so it is the shortest form, and it fits 10 digits.
    if (decimals <= 8 && std::fabs(value) < Powers10[10 - decimals]) {
        const double scale = Powers10[decimals];
        const auto k = std::uint64_t(std::llround(std::fabs(value) * scale));
        if (double(k) / scale == std::fabs(value)) {
            char digits[24];
            const int length = int(std::to_chars(digits, digits + sizeof digits, k).ptr - digits);
            const int intDigits = std::max(length - decimals, 1);
            const int zeros = intDigits + decimals - length; // before a number below 1: "0,05"
            int n = 0;
            if (value < 0)
                out[n++] = u'-';
            for (int i = 0; i < intDigits + decimals; ++i) {
                if (i == intDigits)
                    out[n++] = point;
                out[n++] = i < zeros ? u'0' : char16_t(digits[i - zeros]);
            }
            return n;
        }
    }

    // Shortest form, "d.ddde+XX": up to 17 digits and the decimal exponent of the first.
    char buf[40];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    char digits[24];
    int count = 0;
    const char* p = buf;
    for (; p < res.ptr && *p != 'e'; ++p)
        if (*p != '.')
            digits[count++] = *p;
    int exponent = 0;
    std::from_chars(p + 1 + (p[1] == '+'), res.ptr, exponent);
    if (count == 1 && digits[0] == '0')
        count = 0; // zero: no digits at all

    // Keeps `keep` significant digits, halves away from zero; keep <= 0 leaves at most a carry into a new
    // first digit.
    auto roundTo = [&](int keep) {
        if (keep >= count)
            return;
        const bool up = keep >= 0 && digits[std::max(keep, 0)] >= '5';
        count = std::max(keep, 0);
        if (up) {
            int i = count - 1;
            while (i >= 0 && digits[i] == '9')
                --i;
            if (i < 0) {
                digits[0] = '1';
                count = 1;
                ++exponent;
            } else {
                ++digits[i];
                count = i + 1;
            }
        }
        if (keep < 0)
            count = 0;
    };
    // First to 10 significant digits, so that binary noise below them never decides a half, then to the
    // places with what is left.
    roundTo(Precision);
    roundTo(exponent + 1 + decimals);
    while (count > 0 && digits[count - 1] == '0')
        --count;

    int n = 0;
    if (value < 0 && count > 0)
        out[n++] = u'-';
    if (count > 0 && exponent + 1 > Precision) {
        // More than 10 integer digits: mantissa, "E", exponent without a plus sign.
        out[n++] = char16_t(digits[0]);
        if (count > 1) {
            out[n++] = point;
            for (int i = 1; i < count; ++i)
                out[n++] = char16_t(digits[i]);
        }
        out[n++] = u'E';
        char e[8];
        const auto er = std::to_chars(e, e + sizeof e, exponent);
        for (const char* q = e; q < er.ptr; ++q)
            out[n++] = char16_t(*q);
        return n;
    }
    auto digitAt = [&](int power) -> char16_t {
        // The digit that stands for 10^power.
        const int index = exponent - power;
        return index >= 0 && index < count ? char16_t(digits[index]) : u'0';
    };
    if (count == 0 || exponent < 0) {
        out[n++] = u'0';
    } else {
        for (int power = exponent; power >= 0; --power)
            out[n++] = digitAt(power);
    }
    if (decimals > 0) {
        out[n++] = point;
        for (int i = 1; i <= decimals; ++i)
            out[n++] = count == 0 ? u'0' : digitAt(-i);
    }
    return n;
}

// Made at its exact size from the same writer as the append form: an append to an empty QString
// takes a growing allocation, about a hundred instructions more a call.
QString floatToText(double value, int decimals, const RegionalSettings& settings)
{
    char16_t out[FloatTextRoom];
    return QStringView(out, writeFloatText(out, value, decimals, settings)).toString();
}

void appendFloatText(QString& text, double value, int decimals, const RegionalSettings& settings)
{
    char16_t out[FloatTextRoom];
    text.append(QStringView(out, writeFloatText(out, value, decimals, settings)));
}

double floatAsRead(double value, int decimals, const RegionalSettings& settings)
{
    // The two forms writeFloatText writes without rounding show the value exactly, so they read back as it
    // (a whole number, and k / 10^decimals: both correctly rounded to the same double); zero loses its sign.
    const double magnitude = std::fabs(value);
    if (magnitude < 1e10 && value == std::trunc(value))
        return value + 0.0;
    if (decimals >= 0 && decimals <= 8 && magnitude < Powers10[10 - decimals]) {
        const double scale = Powers10[decimals];
        if (double(std::uint64_t(std::llround(magnitude * scale))) / scale == magnitude)
            return value;
    }
    char16_t out[FloatTextRoom];
    return textToFloat(QStringView(out, writeFloatText(out, value, decimals, settings)), settings);
}

// Blanks, [sign] digits [separator digits] [E|e [sign] digits], blanks; at least one mantissa digit,
// so ".5" and "5," read and "," does not. The sign must touch the number ("- 5" fails). Past the range
// of a double fails; below it reads as zero.
double textToFloat(QStringView text, const RegionalSettings& settings)
{
    const qsizetype size = text.size();
    qsizetype i = 0;
    const bool negative = skipBlanksAndSign(text, i);
    const qsizetype mantissa = i;
    int intDigits = 0, allDigits = 0, firstNonZero = -1;
    bool point = false;
    for (; i < size; ++i) {
        const char16_t c = text[i].unicode();
        if (isDigit(c)) {
            if (firstNonZero < 0 && c != u'0')
                firstNonZero = allDigits;
            ++allDigits;
            if (!point)
                ++intDigits;
        } else if (c == settings.decimalSeparator.unicode() && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (allDigits == 0)
        throwNotFloat(text);
    long exp = 0;
    if (i < size && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        bool expNegative = false;
        if (i < size && (text[i] == u'+' || text[i] == u'-')) {
            expNegative = text[i] == u'-';
            ++i;
        }
        const qsizetype expStart = i;
        for (; i < size && isDigit(text[i].unicode()); ++i)
            if (exp < 100000)
                exp = exp * 10 + (text[i].unicode() - u'0');
        if (i == expStart)
            throwNotFloat(text);
        if (expNegative)
            exp = -exp;
    }
    const qsizetype end = i;
    while (i < size && text[i] == u' ')
        ++i;
    if (i != size)
        throwNotFloat(text);

    // Only ASCII is left between mantissa and end: copy it with '.' for the separator.
    char local[128];
    std::string heap;
    char* chars = local;
    const qsizetype length = end - mantissa;
    if (length > qsizetype(sizeof local)) {
        heap.resize(size_t(length));
        chars = heap.data();
    }
    for (qsizetype k = 0; k < length; ++k) {
        const char16_t c = text[mantissa + k].unicode();
        chars[k] = c == settings.decimalSeparator.unicode() && !isDigit(c) ? '.' : char(c);
    }
    double value = 0;
    const auto r = std::from_chars(chars, chars + length, value, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Decimal exponent of the first significant digit decides: too large fails, too small is 0.
        const long magnitude = long(intDigits) - firstNonZero - 1 + exp;
        if (firstNonZero >= 0 && magnitude > 0)
            throwNotFloat(text);
        value = 0;
    } else if (r.ec != std::errc() || r.ptr != chars + length) {
        throwNotFloat(text);
    }
    return negative ? -value : value;
}

// The decimal digits of value, with '-' for a negative one, in digits.
static QLatin1StringView intDigits(char (&digits)[12], std::int32_t value)
{
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return QLatin1StringView(digits, end - digits);
}

// Exact size, as floatToText.
QString intToText(std::int32_t value)
{
    char digits[12];
    return QString(intDigits(digits, value));
}

void appendIntText(QString& text, std::int32_t value)
{
    char digits[12];
    text.append(intDigits(digits, value));
}

// "$FFFFFFFF" and "-$1" are -1; "$80000000" is the least int32; "-$80000000" wraps to it too.
std::int32_t textToInt(QStringView text)
{
    const qsizetype size = text.size();
    qsizetype i = 0;
    const bool negative = skipBlanksAndSign(text, i);
    bool hex = false;
    if (i < size && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < size && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    const qsizetype first = i;
    if (hex) {
        std::uint32_t v = 0;
        for (; i < size; ++i) {
            const int d = hexValue(text[i].unicode());
            if (d < 0 || i - first >= 8)
                throwNotInt(text);
            v = v << 4 | std::uint32_t(d);
        }
        if (i == first)
            throwNotInt(text);
        if (negative)
            v = 0u - v;
        return std::int32_t(v);
    }
    std::int64_t v = 0;
    for (; i < size; ++i) {
        const char16_t c = text[i].unicode();
        if (!isDigit(c))
            throwNotInt(text);
        v = v * 10 + (c - u'0');
        if (v > 2147483648LL)
            throwNotInt(text);
    }
    if (i == first || (!negative && v > 2147483647LL))
        throwNotInt(text);
    return std::int32_t(negative ? -v : v);
}

} // namespace platform

// Integer texts (the number column). Byte 0 picks the mode:
// - text mode (high bit clear): the rest is a UTF-8 text. Over blanks, signs, digits, hex letters and the
//   hex prefixes, it must read exactly when it is blanks, an optional sign, then decimal digits within
//   int32 or 1 to 8 hex digits after $, x, X, 0x, 0X, and nothing after; decimal values as written,
//   unsigned hex as its 32 bits. A failure carries the exact message.
// - value mode: the next 4 bytes are a number; its text reads back to it.

#include "FuzzSupport.h"

#include "platform/Errors.h"
#include "platform/NumberText.h"

#include <cstring>
#include <optional>

using namespace platform;

namespace {

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}
int hexValue(QChar c)
{
    if (isDigit(c))
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

bool inAlphabet(const QString& text)
{
    for (QChar c : text) {
        if (!(hexValue(c) >= 0 || c == u' ' || c == u'+' || c == u'-' || c == u'x' || c == u'X' || c == u'$'))
            return false;
    }
    return true;
}

struct Expected
{
    bool hex = false;
    bool signedText = false;
    std::int64_t value = 0; // decimal: the value; unsigned hex: its 32 bits as int32
};

// The reference reading, or nothing when the text must fail.
std::optional<Expected> reference(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ')
        ++i;
    Expected e;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        e.signedText = true;
        ++i;
    }
    if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X'))
        e.hex = true, ++i;
    else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X'))
        e.hex = true, i += 2;

    const qsizetype first = i;
    std::uint64_t magnitude = 0;
    if (e.hex) {
        while (i < n && hexValue(text[i]) >= 0)
            magnitude = magnitude * 16 + std::uint64_t(hexValue(text[i++]));
        if (i == first || i - first > 8 || i != n)
            return std::nullopt;
        e.value = std::int32_t(std::uint32_t(magnitude));
        return e;
    }
    while (i < n && isDigit(text[i])) {
        magnitude = magnitude * 10 + std::uint64_t(text[i++].unicode() - u'0');
        if (magnitude > (std::uint64_t(1) << 32))
            return std::nullopt;
    }
    if (i == first || i != n)
        return std::nullopt;
    const std::int64_t value = negative ? -std::int64_t(magnitude) : std::int64_t(magnitude);
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    e.value = value;
    return e;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    if (data[0] & 0x80) {
        if (size < 5)
            return 0;
        std::int32_t n = 0;
        std::memcpy(&n, data + 1, sizeof n);
        const QString t = intToText(n);
        FUZZ_CHECK(t == QString::number(n), t);
        try {
            FUZZ_CHECK(textToInt(t) == n, t);
        } catch (const EConvertError& e) {
            fuzzing::fail("a written integer reads back", e.message());
        }
        return 0;
    }

    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QString context = QStringLiteral("text '") + text + u'\'';
    const std::optional<Expected> expected = inAlphabet(text) ? reference(text) : std::nullopt;
    std::int32_t n = 0;
    try {
        n = textToInt(text);
    } catch (const EConvertError& e) {
        FUZZ_CHECK(e.message() == u'\'' + text + QStringLiteral("' is not a valid integer value"),
                   context + QStringLiteral(" message ") + e.message());
        FUZZ_CHECK(!expected, context + QStringLiteral(" was refused"));
        return 0;
    }
    if (!inAlphabet(text))
        return 0;
    FUZZ_CHECK(expected.has_value(), context + QStringLiteral(" read as %1").arg(n));
    if (!expected->hex || !expected->signedText)
        FUZZ_CHECK(n == expected->value,
                   context + QStringLiteral(" read as %1, expected %2").arg(n).arg(expected->value));
    return 0;
}

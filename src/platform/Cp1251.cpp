#include "platform/Cp1251.h"

#include <array>

namespace platform {

namespace {

// Bytes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F in order. 0x98 is unassigned in Windows-1251 and
// stands for U+0098 both ways, so any byte string decodes and encodes back unchanged.
constexpr char16_t High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
};

constexpr std::array<char16_t, 256> makeDecode()
{
    std::array<char16_t, 256> t{};
    for (int b = 0; b < 0x80; ++b)
        t[b] = char16_t(b);
    for (int b = 0; b < 64; ++b)
        t[0x80 + b] = High[b];
    for (int b = 0; b < 64; ++b)
        t[0xC0 + b] = char16_t(0x0410 + b);
    return t;
}
constexpr std::array<char16_t, 256> Decode = makeDecode();

// Characters U+0000..U+047F straight from a table; the few above (punctuation, €, №, ™) by search.
// 0 means "not in the code page" except for U+0000 itself.
constexpr char16_t LowLimit = 0x0480;
constexpr std::array<unsigned char, LowLimit> makeEncode()
{
    std::array<unsigned char, LowLimit> t{};
    for (int b = 0; b < 256; ++b)
        if (Decode[b] < LowLimit)
            t[Decode[b]] = static_cast<unsigned char>(b);
    return t;
}
constexpr std::array<unsigned char, LowLimit> Encode = makeEncode();

char encodeHigh(char16_t c)
{
    for (int b = 0; b < 64; ++b)
        if (High[b] == c)
            return static_cast<char>(0x80 + b);
    return '?';
}

void decodeInto(QChar* out, QByteArrayView bytes)
{
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = QChar(Decode[static_cast<unsigned char>(bytes[i])]);
}

} // namespace

// Made at its exact size from the same writer as the append form: an append to an empty QString
// takes a growing allocation, about a hundred instructions more a call.
QString fromCp1251(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    decodeInto(text.data(), bytes);
    return text;
}

void appendFromCp1251(QString& text, QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    const qsizetype start = text.size();
    text.resize(start + bytes.size());
    decodeInto(text.data() + start, bytes);
}

// One byte per UTF-16 unit: a character the code page lacks, each half of a surrogate pair included,
// becomes '?', so the bytes are exactly as many as the text's QChars.
QByteArray toCp1251(QStringView text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    toCp1251(text, bytes.data());
    return bytes;
}

bool fitsCp1251(QStringView text)
{
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c < 0x80)
            continue;
        if (c < LowLimit ? Encode[c] == 0 : encodeHigh(c) == '?')
            return false;
    }
    return true;
}

void toCp1251(QStringView text, char* out)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80)
            out[i] = static_cast<char>(c);
        else if (c < LowLimit)
            out[i] = Encode[c] != 0 ? static_cast<char>(Encode[c]) : '?';
        else
            out[i] = encodeHigh(c);
    }
}

} // namespace platform

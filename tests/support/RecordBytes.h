#pragma once

// Timesheet files put together byte by byte, independent of the code under test, and files written and
// read back whole.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstring>

namespace testsupport {

// One 64-byte record put together field by field, independent of the code under test.
struct RawRecord
{
    std::int32_t number = 1;
    std::uint8_t nameLength = 0;
    QByteArray nameBytes; // up to 20 bytes; the rest of the field is `filler`
    double start = 0;
    double end = 0;
    double hours = 0;
    double accrued = 0;
    char filler = 0; // what stands in the unused name bytes and the gap
};

inline QByteArray littleEndianDouble(double value)
{
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    QByteArray out(8, '\0');
    for (int i = 0; i < 8; ++i)
        out[i] = char((bits >> (8 * i)) & 0xFF);
    return out;
}

inline QByteArray bytesOf(const RawRecord& r)
{
    QByteArray out;
    const auto n = quint32(r.number);
    for (int i = 0; i < 4; ++i)
        out.append(char((n >> (8 * i)) & 0xFF));
    out.append(char(r.nameLength));
    QByteArray name = r.nameBytes.left(20);
    name.append(QByteArray(20 - name.size(), r.filler));
    out.append(name);
    out.append(QByteArray(7, r.filler));
    out.append(littleEndianDouble(r.start));
    out.append(littleEndianDouble(r.end));
    out.append(littleEndianDouble(r.hours));
    out.append(littleEndianDouble(r.accrued));
    Q_ASSERT(out.size() == 64);
    return out;
}

inline RawRecord named(std::int32_t number, const QByteArray& cp1251Name, double start, double end, double hours = 0,
                       double accrued = 0)
{
    RawRecord r;
    r.number = number;
    r.nameLength = std::uint8_t(cp1251Name.size());
    r.nameBytes = cp1251Name;
    r.start = start;
    r.end = end;
    r.hours = hours;
    r.accrued = accrued;
    return r;
}

inline bool writeFile(const QString& name, const QByteArray& bytes)
{
    QFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

inline QByteArray readFile(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace testsupport

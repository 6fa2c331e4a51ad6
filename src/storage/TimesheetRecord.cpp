/*
 * Converts a record to and from its 64 bytes on disk, and its name bytes to and from text. Each
 * field is placed at its own offset, so neither the struct's padding nor the machine's byte order
 * reaches the file. Decoding keeps the length byte as stored, and the limit is applied where the
 * name is used.
 */
#include "storage/TimesheetRecord.h"

#include "platform/Cp1251.h"

#include <QByteArrayView>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace storage {

namespace {

void putDouble(char* out, double value)
{
    // memcpy carries the exact bit pattern over without breaking the aliasing rules.
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    qToLittleEndian(bits, out);
}

double getDouble(const char* in)
{
    const quint64 bits = qFromLittleEndian<quint64>(in);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

QByteArrayView TTimesheetRecord::fullNameBytes() const
{
    // A stored length of 200 gives 20 bytes. The view points into this record and must not outlive
    // it.
    return QByteArrayView(FullName.data(), std::min<int>(FullNameLength, FullNameCapacity));
}

QString TTimesheetRecord::fullNameText() const
{
    return platform::fromCp1251(fullNameBytes());
}

void TTimesheetRecord::appendFullNameText(QString& out) const
{
    platform::appendFromCp1251(out, fullNameBytes());
}

void TTimesheetRecord::setFullNameText(QStringView text)
{
    const QByteArray bytes = platform::toCp1251(text.left(FullNameCapacity));
    // Bounds the copy by the array, whatever length the conversion returned.
    const auto length = std::min<qsizetype>(bytes.size(), FullNameCapacity);
    // Without this, the end of a longer earlier name would stay behind the new one.
    FullName.fill(0);
    std::copy_n(bytes.constData(), length, FullName.begin());
    FullNameLength = static_cast<std::uint8_t>(length);
}

void encodeRecord(const TTimesheetRecord& record, char* out)
{
    // Zeroes the gap and the name's tail, which nothing below writes.
    std::memset(out, 0, RecordSize);
    qToLittleEndian(record.Number, out + NumberOffset);
    // Never writes a length the format does not allow.
    const int length = std::min<int>(record.FullNameLength, FullNameCapacity);
    out[LengthOffset] = static_cast<char>(length);
    std::copy_n(record.FullName.begin(), length, out + NameOffset);
    putDouble(out + StartOffset, record.StartTime);
    putDouble(out + EndOffset, record.EndTime);
    putDouble(out + HoursOffset, record.Hours);
    putDouble(out + AccruedOffset, record.Accrued);
}

RecordBytes encodeRecord(const TTimesheetRecord& record)
{
    RecordBytes bytes;
    encodeRecord(record, bytes.data());
    return bytes;
}

TTimesheetRecord decodeRecord(const char* bytes)
{
    TTimesheetRecord record;
    record.Number = qFromLittleEndian<std::int32_t>(bytes + NumberOffset);
    // Through uint8 a byte of 0xC8 reads as 200, not as a negative char.
    record.FullNameLength = static_cast<std::uint8_t>(bytes[LengthOffset]);
    // Copies all 20 bytes, so a damaged length cannot steer the copy.
    std::copy_n(bytes + NameOffset, FullNameCapacity, record.FullName.begin());
    record.StartTime = getDouble(bytes + StartOffset);
    record.EndTime = getDouble(bytes + EndOffset);
    record.Hours = getDouble(bytes + HoursOffset);
    record.Accrued = getDouble(bytes + AccruedOffset);
    return record;
}

} // namespace storage

#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>

namespace storage {

inline constexpr int RecordSize = 64;
// Where each field starts in a record's bytes (see TTimesheetRecord).
inline constexpr int NumberOffset = 0;
inline constexpr int LengthOffset = 4;
inline constexpr int NameOffset = 5;
inline constexpr int StartOffset = 32;
inline constexpr int EndOffset = 40;
inline constexpr int HoursOffset = 48;
inline constexpr int AccruedOffset = 56;
inline constexpr int FullNameCapacity = 20;

// One 64-byte record of a timesheet file, field for field. Little-endian on disk:
//   0 Number (int32) | 4 name length (uint8) | 5 name, 20 bytes Windows-1251 | 25 gap, 7 bytes
//   32 StartTime | 40 EndTime | 48 Hours | 56 Accrued (IEEE doubles; date-times are day values).
struct TTimesheetRecord
{
    std::int32_t Number = 0;
    std::uint8_t FullNameLength = 0;               // as stored: a damaged file may say more than 20
    std::array<char, FullNameCapacity> FullName{}; // bytes past the length are not significant
    double StartTime = 0;
    double EndTime = 0;
    double Hours = 0;
    double Accrued = 0;

    // The name's characters; never more than 20, whatever the length byte says.
    QString fullNameText() const;
    void appendFullNameText(QString& out) const; // the same text appended to `out`
    // The name's bytes as they count: never more than 20, whatever the length byte says.
    QByteArrayView fullNameBytes() const;
    // The first 20 characters of `text` in Windows-1251; the bytes past them become zero.
    void setFullNameText(QStringView text);
};

using RecordBytes = std::array<char, RecordSize>;

// The record's 64 bytes; the gap and the name bytes past the length are zero.
RecordBytes encodeRecord(const TTimesheetRecord& record);
void encodeRecord(const TTimesheetRecord& record, char* out); // writes RecordSize bytes
// Reads RecordSize bytes.
TTimesheetRecord decodeRecord(const char* bytes);

} // namespace storage

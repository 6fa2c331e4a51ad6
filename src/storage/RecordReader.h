#pragma once

#include "storage/TimesheetRecord.h"

#include <QByteArray>
#include <QtGlobal>

class QIODevice;

namespace storage {

// Reads the records of a timesheet file from an open device, in blocks. The file's record count is its
// size divided by 64; the bytes of a last, incomplete record are ignored (130 bytes hold 2 records).
class RecordReader
{
public:
    explicit RecordReader(QIODevice& device);

    // size / 64 for a device that knows its size; -1 for a sequential one (read until a short tail).
    qint64 recordCount() const { return m_count; }

    // The next record into `buffer`; false once the count is reached. Throws EInOutError "Disk read
    // error" when the device fails or ends before the count (a file cut short meanwhile).
    bool next(TTimesheetRecord& buffer);

private:
    bool fill();

    QIODevice& m_device;
    qint64 m_count = -1;
    qint64 m_read = 0;
    QByteArray m_block;
    qsizetype m_pos = 0;
    bool m_atEnd = false;
};

} // namespace storage

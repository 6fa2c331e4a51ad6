#pragma once

#include "storage/TimesheetRecord.h"

#include <QByteArray>
#include <QtGlobal>

class QIODevice;

namespace storage {

// Appends records to an open device in blocks. Every write must take all its bytes: a short write
// (a full disk) is an error here even where the device does not report one.
class RecordWriter
{
public:
    explicit RecordWriter(QIODevice& device);

    // Throws EInOutError "Disk write error" when a block does not go out whole.
    void append(const TTimesheetRecord& record);
    // Writes what is still buffered; same error.
    void flush();

    qint64 recordsAppended() const { return m_appended; }

private:
    QIODevice& m_device;
    QByteArray m_block;
    qint64 m_appended = 0;
};

} // namespace storage

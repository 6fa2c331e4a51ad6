/*
 * Decodes fixed-size records out of a block buffer: next() takes them one by one and has fill()
 * read another block when the current one is used up.
 */
#include "storage/RecordReader.h"

#include "platform/FileError.h"

#include <QIODevice>

#include <algorithm>

namespace storage {

namespace {
constexpr qint64 RecordsPerBlock = 1024;
}

RecordReader::RecordReader(QIODevice& device) : m_device(device)
{
    // Counts from the current position; the division drops an incomplete last record.
    if (!device.isSequential())
        m_count = (device.size() - device.pos()) / RecordSize;
}

bool RecordReader::fill()
{
    qint64 wanted = RecordsPerBlock;
    if (m_count >= 0)
        wanted = std::min(wanted, m_count - m_read);
    if (wanted <= 0)
        return false;
    m_block.resize(wanted * RecordSize);
    qint64 got = 0;
    while (got < m_block.size()) {
        const qint64 n = m_device.read(m_block.data() + got, m_block.size() - got);
        if (n < 0)
            throw platform::inOutError(platform::inout::DiskRead);
        if (n == 0)
            break;
        got += n;
    }
    // A shortfall breaks a known count, but on a sequential device it just marks the end.
    if (got < m_block.size()) {
        if (m_count >= 0)
            throw platform::inOutError(platform::inout::DiskRead);
        m_atEnd = true;
    }
    // Cuts a sequential tail to whole records: 130 bytes keep 128, so two records.
    m_block.resize(got - got % RecordSize);
    m_pos = 0;
    return !m_block.isEmpty();
}

bool RecordReader::next(TTimesheetRecord& buffer)
{
    if (m_pos >= m_block.size()) {
        if (m_atEnd || !fill())
            return false;
    }
    buffer = decodeRecord(m_block.constData() + m_pos);
    m_pos += RecordSize;
    ++m_read;
    return true;
}

} // namespace storage

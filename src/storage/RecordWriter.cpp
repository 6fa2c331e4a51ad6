/*
 * Encodes records into a block written out at 1024 records; the caller must finish with flush() to
 * write a partly filled one.
 */
#include "storage/RecordWriter.h"

#include "platform/FileError.h"

#include <QIODevice>

namespace storage {

namespace {
constexpr qsizetype BlockSize = 1024 * RecordSize;
}

RecordWriter::RecordWriter(QIODevice& device) : m_device(device)
{
    m_block.reserve(BlockSize);
}

void RecordWriter::append(const TTimesheetRecord& record)
{
    const qsizetype at = m_block.size();
    m_block.resize(at + RecordSize);
    encodeRecord(record, m_block.data() + at);
    ++m_appended;
    if (m_block.size() >= BlockSize)
        flush();
}

void RecordWriter::flush()
{
    platform::writeWhole(m_device, m_block);
    // Not reached when the write throws; resize(0) keeps the reserved capacity.
    m_block.resize(0);
}

} // namespace storage

/*
 * Weighs the memory a table would take against what is available and throws a message with the
 * sizes when it does not fit. Records and CSV rows count at MemoryPerRecord each, unread CSV bytes
 * at MemoryPerCsvByte. For a CSV the byte check belongs before the reading and the row check after
 * it, as the row count is known only then.
 */
#include "storage/TimesheetFile.h"

#include "platform/Errors.h"
#include "storage/MemoryBudget.h"
#include "storage/TimesheetRecord.h"

#include <QIODevice>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace storage {

namespace {

// Stops at the largest qint64 where the product would overflow; `bytesEach` divides, so it must be
// positive.
qint64 timesOrMax(qint64 count, qint64 bytesEach)
{
    return count > std::numeric_limits<qint64>::max() / bytesEach ? std::numeric_limits<qint64>::max()
                                                                  : count * bytesEach;
}

[[noreturn]] void tooManyRecords(qint64 fileSize, qint64 records, qint64 available, const platform::RegionalSettings& s)
{
    throw platform::Exception(u"Файл слишком велик для памяти компьютера: %1 (записей: %2) займут в таблице "
                              u"около %3, а свободно около %4. Таблицы не изменены"_s.arg(
                                  dataSizeText(fileSize, s), QString::number(records),
                                  dataSizeText(timesOrMax(records, MemoryPerRecord), s), dataSizeText(available, s)));
}

} // namespace

void checkFitsInMemory(const QIODevice& device, qint64 availableMemory, const platform::RegionalSettings& s)
{
    if (availableMemory < 0 || device.isSequential())
        return;
    // A tail shorter than a record is not counted: 130 bytes left make 2 records.
    const qint64 records = (device.size() - device.pos()) / RecordSize;
    // Dividing the memory instead of multiplying the records cannot overflow.
    if (records > availableMemory / MemoryPerRecord)
        tooManyRecords(device.size(), records, availableMemory, s);
}

void checkCsvFitsInMemory(const QIODevice& device, qint64 availableMemory, const platform::RegionalSettings& s)
{
    if (availableMemory < 0 || device.isSequential())
        return;
    const qint64 bytes = device.size() - device.pos();
    if (bytes <= availableMemory / MemoryPerCsvByte)
        return;
    throw platform::Exception(
        u"Файл слишком велик для памяти компьютера: %1 займут при чтении около %2, а свободно около %3. "
        u"Таблицы не изменены"_s.arg(dataSizeText(device.size(), s),
                                     dataSizeText(timesOrMax(bytes, MemoryPerCsvByte), s),
                                     dataSizeText(availableMemory, s)));
}

void checkCsvRowsFitInMemory(const CsvRows& table, qint64 fileSize, qint64 availableMemory,
                             const platform::RegionalSettings& s)
{
    if (availableMemory < 0)
        return;
    // The table stays in memory while the grid is filled, so its own bytes come off first. If they
    // exceed the memory, 0 is left and a single row is refused.
    const qint64 held = qint64(table.heldBytes());
    const qint64 left = std::max<qint64>(availableMemory - held, 0);
    if (table.rowCount() > left / MemoryPerRecord)
        tooManyRecords(fileSize, table.rowCount(), left, s);
}

} // namespace storage

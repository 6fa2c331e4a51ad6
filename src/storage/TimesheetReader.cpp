#include "storage/TimesheetReader.h"

#include "storage/TimesheetFile.h"
#include "storage/TimesheetFileParts.h"
#include "storage/TimesheetRecord.h"
#include "timesheet/OpenedTables.h"

#include <QFile>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace storage {

using timesheet::OpenedTables;
using timesheet::Timesheet;

namespace {

// The table read goes a part at a time, `between` running after each: given back to the system at once, the
// room of ten million rows held the window a tenth of a second. Then the free heap the reading left goes back.
void dropInParts(CsvRows& table, const std::function<void()>& between)
{
    while (!table.parts.empty()) {
        table.parts.pop_back();
        if (between)
            between();
    }
    table = {};
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
}

OpenedFile readRecordTables(Timesheet& sheet, QIODevice& device, QStringView rateText, platform::Progress& progress,
                            qint64 availableMemory, const std::function<void()>& whileReading)
{
    checkFitsInMemory(device, availableMemory, sheet.settings());
    if (!device.isSequential())
        sheet.records().expectRows(int(std::min<qint64>(device.size() / RecordSize, MaxRows)) + 1);
    // Reading, the count and the processing are one undo step, also when the reading fails partway.
    OpenedTables opened(sheet, rateText);
    std::int32_t filled = 0;
    OpenedFile outcome;
    try {
        outcome.complete = readRecordsInto(opened.records(), sheet.settings(), device, progress, filled, &opened);
    } catch (...) {
        opened.fail(filled);
        throw;
    }
    outcome.processFailure = opened.finish(filled, whileReading);
    return outcome;
}

OpenedFile readCsvTables(Timesheet& sheet, QIODevice& device, QStringView rateText, platform::Progress& progress,
                         qint64 availableMemory, const std::function<void()>& whileReading)
{
    // All of it is read and checked before the tables are touched.
    checkCsvFitsInMemory(device, availableMemory, sheet.settings());
    const qint64 fileSize = device.isSequential() ? 0 : device.size();
    CsvRows table = readCsvTable(device, sheet, whileReading);
    device.close();
    if (!device.isSequential())
        checkCsvRowsFitInMemory(table, fileSize, availableMemory, sheet.settings());
    sheet.records().expectRows(int(std::min<qsizetype>(table.rowCount(), MaxRows)) + 1);
    // From here on, as with a timesheet file, one undo step.
    OpenedTables opened(sheet, rateText);
    std::int32_t filled = 0;
    OpenedFile outcome;
    try {
        outcome.complete = fillCsvInto(opened.records(), sheet.settings(), table, progress, filled);
    } catch (...) {
        opened.fail(filled);
        throw;
    }
    dropInParts(table, whileReading);
    outcome.processFailure = opened.finish(filled, whileReading);
    return outcome;
}

} // namespace

OpenedFile readTables(Timesheet& sheet, QIODevice& device, TableFormat format, QStringView rateText,
                      platform::Progress& progress, qint64 availableMemory, const std::function<void()>& whileReading)
{
    return format == TableFormat::Csv
               ? readCsvTables(sheet, device, rateText, progress, availableMemory, whileReading)
               : readRecordTables(sheet, device, rateText, progress, availableMemory, whileReading);
}

OpenedFile openTables(Timesheet& sheet, const QString& fileName, TableFormat format, QStringView rateText,
                      platform::Progress& progress, qint64 availableMemory, const std::function<void()>& whileReading)
{
    QFile file(fileName);
    openForReading(file);
    OpenedFile opened = readTables(sheet, file, format, rateText, progress, availableMemory, whileReading);
    file.close();
    return opened;
}

} // namespace storage

#include "storage/TimesheetReader.h"

#include "storage/TimesheetFile.h"

#include <QFile>

namespace storage {

using timesheet::Timesheet;

OpenedTables::OpenedTables(std::unique_ptr<Timesheet::ReplaceTablesStep> step, bool complete)
    : m_step(std::move(step)), m_complete(complete)
{}
OpenedTables::OpenedTables(OpenedTables&&) noexcept = default;
OpenedTables& OpenedTables::operator=(OpenedTables&&) noexcept = default;
OpenedTables::~OpenedTables() = default;

namespace {

OpenedTables readRecordTables(Timesheet& sheet, QIODevice& device, platform::Progress& progress, qint64 availableMemory)
{
    checkFitsInMemory(device, availableMemory, sheet.settings());
    // Reading, the count and the processing after are one undo step, also when the reading fails partway.
    auto step = std::make_unique<Timesheet::ReplaceTablesStep>(sheet);
    const bool complete = readRecords(sheet, device, progress);
    return OpenedTables(std::move(step), complete);
}

OpenedTables readCsvTables(Timesheet& sheet, QIODevice& device, platform::Progress& progress, qint64 availableMemory,
                           const std::function<void()>& whileReading)
{
    // All of it is read and checked before the tables are touched.
    checkCsvFitsInMemory(device, availableMemory, sheet.settings());
    const qint64 fileSize = device.isSequential() ? 0 : device.size();
    CsvRows table = readCsvTable(device, sheet, whileReading);
    device.close();
    if (!device.isSequential())
        checkCsvRowsFitInMemory(table, fileSize, availableMemory, sheet.settings());
    // From here on, as with a timesheet file, one undo step.
    auto step = std::make_unique<Timesheet::ReplaceTablesStep>(sheet);
    const bool complete = fillFromCsv(sheet, table, progress);
    table = {};
    return OpenedTables(std::move(step), complete);
}

} // namespace

OpenedTables readTables(Timesheet& sheet, QIODevice& device, TableFormat format, platform::Progress& progress,
                        qint64 availableMemory, const std::function<void()>& whileReading)
{
    return format == TableFormat::Csv ? readCsvTables(sheet, device, progress, availableMemory, whileReading)
                                      : readRecordTables(sheet, device, progress, availableMemory);
}

OpenedTables openTables(Timesheet& sheet, const QString& fileName, TableFormat format, platform::Progress& progress,
                        qint64 availableMemory, const std::function<void()>& whileReading)
{
    QFile file(fileName);
    openForReading(file);
    OpenedTables opened = readTables(sheet, file, format, progress, availableMemory, whileReading);
    file.close();
    return opened;
}

} // namespace storage

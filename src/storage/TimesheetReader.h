#pragma once

#include "platform/Progress.h"
#include "timesheet/Timesheet.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

class QIODevice;

namespace storage {

// How a file holds a timesheet: 64-byte records, or a CSV table.
enum class TableFormat
{
    Records,
    Csv
};

// The tables an open read and filled. While this lives, the undo step they were replaced in stays open, so
// that the processing that follows is part of it.
class OpenedTables
{
public:
    OpenedTables(std::unique_ptr<timesheet::Timesheet::ReplaceTablesStep> step, bool complete);
    OpenedTables(OpenedTables&&) noexcept;
    OpenedTables& operator=(OpenedTables&&) noexcept;
    ~OpenedTables();

    // False when stopped through the progress, the rows read so far kept as if the file ended there.
    bool complete() const { return m_complete; }

private:
    std::unique_ptr<timesheet::Timesheet::ReplaceTablesStep> m_step;
    bool m_complete = true;
};

// The whole of an open in storage, as one call: the memory the file would take is checked before the tables
// are touched, then it is read and the tables are filled in one undo step (checkFitsInMemory, readRecords;
// or checkCsvFitsInMemory, readCsvTable, checkCsvRowsFitInMemory, fillFromCsv). Throws as those do; the
// rows that stand when it throws stay in the step. A CSV device is closed once read; `whileReading` runs
// between the pieces of a CSV table's reading (readCsvTable's `between`).
OpenedTables readTables(timesheet::Timesheet& sheet, QIODevice& device, TableFormat format,
                        platform::Progress& progress, qint64 availableMemory,
                        const std::function<void()>& whileReading = {});
// The same from the file `fileName` (openForReading first), closed once read.
OpenedTables openTables(timesheet::Timesheet& sheet, const QString& fileName, TableFormat format,
                        platform::Progress& progress, qint64 availableMemory,
                        const std::function<void()>& whileReading = {});

} // namespace storage

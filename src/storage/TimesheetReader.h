#pragma once

#include "platform/Progress.h"
#include "timesheet/Timesheet.h"

#include <QString>
#include <QtGlobal>

#include <QStringView>

#include <functional>
#include <optional>

class QIODevice;

namespace storage {

// How a file holds a timesheet: 64-byte records, or a CSV table.
enum class TableFormat
{
    Records,
    Csv
};

// How an open ended, once it did not throw.
struct OpenedFile
{
    // False when stopped through the progress, the rows read so far kept as if the file ended there.
    bool complete = true;
    // Where processing the rows read stopped, as Timesheet::process returns it.
    std::optional<timesheet::ProcessFailure> processFailure;
};

// The whole of an open in storage, as one call: the memory the file would take is checked before anything else,
// then it is read into tables apart from the grids, which are processed at the rate `rateText` (a timesheet file
// as its rows are read) and take the grids' place as one undo step (Timesheet::OpenStep), the views told once.
// Throws as checkFitsInMemory, readRecords, checkCsvFitsInMemory, readCsvTable, checkCsvRowsFitInMemory and
// fillFromCsv do; the rows that stand when it throws take the grids' place unprocessed in the step. A CSV device
// is closed once read; `whileReading` runs between the pieces of a CSV table's reading (readCsvTable's
// `between`) and of the work after the reading.
OpenedFile readTables(timesheet::Timesheet& sheet, QIODevice& device, TableFormat format, QStringView rateText,
                      platform::Progress& progress, qint64 availableMemory,
                      const std::function<void()>& whileReading = {});
// The same from the file `fileName` (openForReading first), closed once read.
OpenedFile openTables(timesheet::Timesheet& sheet, const QString& fileName, TableFormat format, QStringView rateText,
                      platform::Progress& progress, qint64 availableMemory,
                      const std::function<void()>& whileReading = {});

} // namespace storage

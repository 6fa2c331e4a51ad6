#pragma once

#include "platform/Progress.h"
#include "storage/CsvFile.h"

#include <QChar>
#include <QtGlobal>

#include <functional>

class QFile;
class QIODevice;

namespace platform {
struct RegionalSettings;
}

namespace timesheet {
class Timesheet;
}

namespace storage {

// Reading a timesheet from a device into the tables and writing the tables to a device. Which file, the
// dialogs, processing and the messages are the window's (ui/FileCommands.h).

// Opens `file` for reading if its name is a regular file (or a link to one). A FIFO, a device or a socket is
// refused before it is opened (EInOutError with a Russian message), so that nothing blocks in open() or
// reads without end; any other failure as the platform reports it ("File not found", ...).
void openForReading(QFile& file);

// Throws platform::Exception naming the sizes when the records left on `device` cannot fit in
// `availableMemory` (-1: no limit known); a device without a size always passes.
void checkFitsInMemory(const QIODevice& device, qint64 availableMemory, const platform::RegionalSettings& settings);
// The same for a CSV table: before it is read, for what is left on `device` (MemoryPerCsvByte); once read,
// for its rows in the grid beside the table itself, `fileSize` naming the file.
void checkCsvFitsInMemory(const QIODevice& device, qint64 availableMemory, const platform::RegionalSettings& settings);
void checkCsvRowsFitInMemory(const CsvRows& table, qint64 fileSize, qint64 availableMemory,
                             const platform::RegionalSettings& settings);

// Clears the tables and fills one row per 64-byte record, texts under the sheet's settings; RecordCount
// counts and shows the rows that stand however the reading ends. A read that fails, or a start or
// end that is no date-time, throws (EInOutError, EConvertError) with the complete rows read before it in
// the table; running out of memory (std::bad_alloc) drops the rows read. Returns false when stopped
// through `progress`, the rows read so far kept as if the file ended there.
bool readRecords(timesheet::Timesheet& sheet, QIODevice& device, platform::Progress& progress);

// Everything left on `device` as a CSV table (readCsvRows, values as the sheet's settings write them), split
// at the separator the table itself shows (csvSeparatorOf, with the sheet's headers); throws EInOutError "Disk
// read error" when the read fails, EConvertError when it is no CSV of at most six columns.
// `between` runs on the calling thread between pieces of the reading, so that the window may answer.
CsvRows readCsvTable(QIODevice& device, const timesheet::Timesheet& sheet, const std::function<void()>& between = {});
// Clears the tables and fills one row per row of `table`, texts as they stand, a first row equal to the six
// headers left out; RecordCount follows. Throws EConvertError when it holds more rows than a grid can.
// Returns false when stopped, with the rows filled so far kept. `table` was read with the sheet's settings.
bool fillFromCsv(timesheet::Timesheet& sheet, const CsvRows& table, platform::Progress& progress);

struct WriteOutcome
{
    bool cancelled = false; // stopped through the progress: what was written is to be dropped
    qint64 rowsWritten = 0;
    qint64 rowsSkipped = 0;
};

// Writes rows 1..RecordCount to `device` as 64-byte records, reading the texts under the sheet's settings
// (2-digit years around `currentYear`). A row whose texts do not convert (a name with a character that
// Windows-1251 lacks among them) is left out and `badRow` hears of it and of the first cell that failed.
// A write that does not go out whole throws EInOutError "Disk write error". When stopped, nothing
// buffered is written.
WriteOutcome writeRecords(QIODevice& device, const timesheet::Timesheet& sheet, int currentYear,
                          platform::Progress& progress, const std::function<void(int row, int column)>& badRow);
// A byte order mark, then the header row and rows 1..RecordCount, every cell's text as shown but for
// guardCsvFormula()'s apostrophe (quoted as CsvWriter quotes, separator csvSeparator()).
WriteOutcome writeCsv(QIODevice& device, const timesheet::Timesheet& sheet, platform::Progress& progress);

} // namespace storage

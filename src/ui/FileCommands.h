#pragma once

// The window's open and save commands: the dialog, then the reading or writing (storage), then processing
// and the messages.

#include "platform/Progress.h"
#include "platform/UserDialogs.h"
#include "storage/MemoryBudget.h"
#include "timesheet/Timesheet.h"

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <functional>
#include <optional>

class QIODevice;

namespace platform {
class Clock;
}

namespace storage {
class SafeSaveFile;
}

namespace ui {

// OpenDialog1 and SaveDialog1, starting in `directory` (empty: the working folder). Both offer the
// timesheet file first and a CSV table second.
platform::FileDialogOptions openDialogOptions(const QString& directory = {});
platform::FileDialogOptions saveDialogOptions(const QString& directory = {});

// What a file holds: 64-byte records, or a CSV table of the six columns' texts.
enum class FileKind
{
    Timesheet,
    Csv
};
inline constexpr int CsvFilterIndex = 1; // "Таблица CSV (*.csv)" among the dialogs' types

// CSV when that type was chosen or the name ends in ".csv" (in any case), else records.
FileKind fileKindOf(const QString& fileName, int filterIndex = 0);

inline constexpr QStringView SaveSucceededMessage = u"Данные из таблицы успешно записаны в файл!";

// Hears where processing stopped before its message shows, so that the window shows the place under the box.
using ProcessFailureShown = std::function<void(const timesheet::ProcessFailure&)>;

struct OpenOutcome
{
    bool opened = false;    // false: no file was chosen, nothing changed
    QString fileName;       // the file read
    bool cancelled = false; // the user stopped the reading: the rows read so far stand as the whole file
    std::optional<timesheet::ProcessFailure> processFailure; // where processing stopped, if it did
};

// Button4Click: asks for a file, reads it only (a read-only file opens), fills the timesheet and runs
// processing at `rateText`. A file that will not open throws EInOutError, and one whose records cannot fit
// in `availableMemory` (-1: no limit known) throws platform::Exception naming its size, both with the
// tables unchanged. A read that fails, or a start or end that is no date-time, throws (EInOutError,
// EConvertError) after the clear, with the complete rows read before it in the table and counted in
// RecordCount; so does running out of memory (std::bad_alloc). Stopping through `progress` keeps the rows read
// so far, as if the file ended there. Once the file is open, all of it is one undo step
// (Timesheet::OpenStep), a failed read included.
// A CSV file chosen (fileKindOf) is read whole first: one that is no CSV of at most six columns throws
// EConvertError naming the line, and one too large for `availableMemory` to read or to show platform::Exception
// naming its size, with the tables unchanged and no undo step; its rows then stand in the
// timesheet as they are, a first row equal to the six headers left out, and processing runs as after a
// timesheet file, all of it one undo step. The dialog starts in `directory` (empty: the working folder).
// When processing fails, once the open's undo step is recorded, `showWhere` (if any) hears where, so that
// the window makes the failing cell current, and then the failure's message shows (reportProcessFailure).
OpenOutcome openTimesheet(timesheet::Timesheet& sheet, platform::UserDialogs& dialogs, QStringView rateText,
                          platform::Progress& progress, qint64 availableMemory = storage::availableMemoryBytes(),
                          const QString& directory = {}, const ProcessFailureShown& showWhere = {});
// The same with the file already chosen (the command line, a drop), and from an open device after the dialog:
// these report no failure of processing, the caller does (reportProcessFailure).
OpenOutcome openTimesheetFile(timesheet::Timesheet& sheet, const QString& fileName, FileKind kind, QStringView rateText,
                              platform::Progress& progress, qint64 availableMemory = storage::availableMemoryBytes());
OpenOutcome readTimesheet(timesheet::Timesheet& sheet, QIODevice& device, QStringView rateText,
                          platform::Progress& progress, qint64 availableMemory = storage::availableMemoryBytes());
OpenOutcome readCsvTimesheet(timesheet::Timesheet& sheet, QIODevice& device, QStringView rateText,
                             platform::Progress& progress, qint64 availableMemory = storage::availableMemoryBytes());

// If processing failed after the open: `showWhere` (if any) first, then the failure's message.
void reportProcessFailure(const OpenOutcome& outcome, platform::UserDialogs& dialogs,
                          const ProcessFailureShown& showWhere = {});

struct SaveOutcome
{
    bool chosen = false; // a file name was given
    QString fileName;
    bool committed = false; // the file now holds the written rows
    bool cancelled = false; // the user stopped: nothing changed on disk
    qint64 rowsWritten = 0;
    qint64 rowsSkipped = 0; // rows whose texts did not convert; each was reported
};

// Button5Click: asks for a file and writes rows 1..RecordCount through a SafeSaveFile, which replaces the
// file only once every byte is written and on disk. A row that does not convert is reported with
// timesheet::BadDataMessage and skipped; the closing message says how many rows went out. When no row
// converts the file is left as it was. A file that cannot be created or written throws EInOutError, and
// the old file stays byte for byte. 2-digit years are read around the year of `clock`.
// A name with a character that Windows-1251 lacks is such a row. Before a bad row's message shows,
// `showBadCell` (if any) hears of the cell that failed, so that the window makes it current.
// A CSV file chosen (fileKindOf) gets the header row and rows 1..RecordCount, every cell's text as shown,
// through a SafeSaveFile too; no row can fail, so the closing message is SaveSucceededMessage.
using BadCellShown = std::function<void(timesheet::CellPos cell)>;
SaveOutcome saveTimesheet(const timesheet::Timesheet& sheet, platform::UserDialogs& dialogs,
                          const platform::Clock& clock, platform::Progress& progress, const QString& directory = {},
                          const BadCellShown& showBadCell = {});
// The same into `file` (named, not yet created), after the dialog.
SaveOutcome saveTimesheetTo(storage::SafeSaveFile& file, const timesheet::Timesheet& sheet,
                            platform::UserDialogs& dialogs, int currentYear, platform::Progress& progress,
                            const BadCellShown& showBadCell = {});
SaveOutcome saveCsvTo(storage::SafeSaveFile& file, const timesheet::Timesheet& sheet, platform::UserDialogs& dialogs,
                      platform::Progress& progress);

// The closing message of a save: SaveSucceededMessage when no row was skipped, else how many rows went
// out ("В файл записано строк: 2 из 3. ..."), or that nothing was written when none did.
QString saveClosingMessage(qint64 written, qint64 skipped);

} // namespace ui

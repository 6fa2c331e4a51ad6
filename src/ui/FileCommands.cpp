#include "ui/FileCommands.h"

#include "platform/Clock.h"
#include "storage/SafeSaveFile.h"
#include "storage/TimesheetFile.h"
#include "storage/TimesheetReader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace ui {

using timesheet::Timesheet;

namespace {

// How often the window answers during work that has no progress dialog, as QtProgress does before its own shows.
constexpr int AnswerIntervalMs = 20;

// The types both dialogs offer, in the order of FileKind.
QList<platform::FileType> fileTypes()
{
    return {{u"Ведомости (*.dat)"_s, u"dat"_s}, {u"Таблица CSV (*.csv)"_s, u"csv"_s}};
}

storage::TableFormat tableFormat(FileKind kind)
{
    return kind == FileKind::Csv ? storage::TableFormat::Csv : storage::TableFormat::Records;
}

// Before the filling's progress dialog can show, the window answers between the reading's pieces as a
// timesheet file's reading lets it: painting, timers and the screen reader, the user's input waiting.
std::function<void()> answeringWindow()
{
    auto sinceEvents = std::make_shared<QElapsedTimer>();
    sinceEvents->start();
    return [sinceEvents] {
        if (sinceEvents->elapsed() < AnswerIntervalMs)
            return;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        sinceEvents->restart();
    };
}

OpenOutcome outcomeOf(const storage::OpenedFile& opened)
{
    OpenOutcome outcome;
    outcome.opened = true;
    outcome.cancelled = !opened.complete;
    outcome.processFailure = opened.processFailure;
    return outcome;
}

// Commits what was written, or drops it when stopped; the outcome of the save.
SaveOutcome finishSave(storage::SafeSaveFile& file, const storage::WriteOutcome& written)
{
    SaveOutcome outcome;
    outcome.chosen = true;
    outcome.cancelled = written.cancelled;
    outcome.rowsWritten = written.rowsWritten;
    outcome.rowsSkipped = written.rowsSkipped;
    if (written.cancelled) {
        file.cancel();
        return outcome;
    }
    if (written.rowsWritten == 0 && written.rowsSkipped > 0) {
        // Nothing to keep: an existing file is worth more than an empty one.
        file.cancel();
        return outcome;
    }
    // The window keeps answering (painting, the clock) while the disk syncs, as before a progress dialog.
    file.commit([] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    outcome.committed = true;
    return outcome;
}

} // namespace

platform::FileDialogOptions openDialogOptions(const QString& directory)
{
    return {u"Открыть файл ведомости."_s, fileTypes(), directory};
}

platform::FileDialogOptions saveDialogOptions(const QString& directory)
{
    return {u"Сохранить таблицу-ведомость в файл"_s, fileTypes(), directory};
}

FileKind fileKindOf(const QString& fileName, int filterIndex)
{
    if (filterIndex == CsvFilterIndex || QFileInfo(fileName).suffix().compare(u"csv", Qt::CaseInsensitive) == 0)
        return FileKind::Csv;
    return FileKind::Timesheet;
}

OpenOutcome openTimesheet(Timesheet& sheet, platform::UserDialogs& dialogs, QStringView rateText,
                          platform::Progress& progress, qint64 availableMemory, const QString& directory,
                          const ProcessFailureShown& showWhere)
{
    const std::optional<platform::FileChoice> choice = dialogs.openFileName(openDialogOptions(directory));
    if (!choice)
        return {};
    const OpenOutcome outcome =
        openTimesheetFile(sheet, choice->fileName, fileKindOf(choice->fileName, choice->filterIndex), rateText,
                          progress, availableMemory);
    reportProcessFailure(outcome, dialogs, showWhere);
    return outcome;
}

void reportProcessFailure(const OpenOutcome& outcome, platform::UserDialogs& dialogs,
                          const ProcessFailureShown& showWhere)
{
    if (!outcome.processFailure)
        return;
    if (showWhere)
        showWhere(*outcome.processFailure);
    dialogs.showMessage(outcome.processFailure->message);
}

OpenOutcome openTimesheetFile(Timesheet& sheet, const QString& fileName, FileKind kind, QStringView rateText,
                              platform::Progress& progress, qint64 availableMemory)
{
    OpenOutcome outcome = outcomeOf(storage::openTables(sheet, fileName, tableFormat(kind), rateText, progress,
                                                        availableMemory, answeringWindow()));
    outcome.fileName = fileName;
    return outcome;
}

OpenOutcome readTimesheet(Timesheet& sheet, QIODevice& device, QStringView rateText, platform::Progress& progress,
                          qint64 availableMemory)
{
    return outcomeOf(
        storage::readTables(sheet, device, storage::TableFormat::Records, rateText, progress, availableMemory));
}

OpenOutcome readCsvTimesheet(Timesheet& sheet, QIODevice& device, QStringView rateText, platform::Progress& progress,
                             qint64 availableMemory)
{
    return outcomeOf(storage::readTables(sheet, device, storage::TableFormat::Csv, rateText, progress, availableMemory,
                                         answeringWindow()));
}

SaveOutcome saveTimesheet(const Timesheet& sheet, platform::UserDialogs& dialogs, const platform::Clock& clock,
                          platform::Progress& progress, const QString& directory, const BadCellShown& showBadCell)
{
    const std::optional<platform::FileChoice> choice = dialogs.saveFileName(saveDialogOptions(directory));
    if (!choice)
        return {};
    storage::SafeSaveFile file(choice->fileName);
    SaveOutcome outcome = fileKindOf(choice->fileName, choice->filterIndex) == FileKind::Csv
                              ? saveCsvTo(file, sheet, dialogs, progress)
                              : saveTimesheetTo(file, sheet, dialogs, clock.now().date().year(), progress, showBadCell);
    outcome.fileName = choice->fileName;
    return outcome;
}

SaveOutcome saveTimesheetTo(storage::SafeSaveFile& file, const Timesheet& sheet, platform::UserDialogs& dialogs,
                            int currentYear, platform::Progress& progress, const BadCellShown& showBadCell)
{
    // Until commit() the old file is not touched; leaving early drops the new one.
    file.create();
    const auto badRow = [&](int row, int column) {
        // The time the box is open is the user's, not the save's: no progress comes up over it.
        const platform::PausedProgress paused(progress);
        // The user sees which row the message is about.
        if (showBadCell)
            showBadCell({column, row});
        dialogs.showMessage(timesheet::BadDataMessage.toString());
    };
    const storage::WriteOutcome written = storage::writeRecords(file, sheet, currentYear, progress, badRow);
    const SaveOutcome outcome = finishSave(file, written);
    if (!outcome.cancelled)
        dialogs.showMessage(saveClosingMessage(outcome.rowsWritten, outcome.rowsSkipped));
    return outcome;
}

SaveOutcome saveCsvTo(storage::SafeSaveFile& file, const Timesheet& sheet, platform::UserDialogs& dialogs,
                      platform::Progress& progress)
{
    // Until commit() the old file is not touched; leaving early drops the new one.
    file.create();
    const SaveOutcome outcome = finishSave(file, storage::writeCsv(file, sheet, progress));
    if (outcome.committed)
        dialogs.showMessage(SaveSucceededMessage.toString());
    return outcome;
}

QString saveClosingMessage(qint64 written, qint64 skipped)
{
    if (skipped == 0)
        return SaveSucceededMessage.toString();
    if (written == 0)
        return u"Файл не записан: в таблице нет ни одной строки с корректными данными."_s;
    return u"В файл записано строк: %1 из %2. Строки с некорректными данными пропущены: %3."_s.arg(written)
        .arg(written + skipped)
        .arg(skipped);
}

} // namespace ui

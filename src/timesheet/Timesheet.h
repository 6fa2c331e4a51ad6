#pragma once

#include "platform/RegionalSettings.h"
#include "timesheet/TextGridModel.h"

#include <QObject>
#include <QString>
#include <QStringView>
#include <QUndoStack>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {
class Clock;
class Progress;
class RandomSource;
} // namespace platform

namespace timesheet {

// The answer to data that do not convert, from processing and from saving a row.
inline constexpr QStringView BadDataMessage = u"Некорректные данные в таблице!";

// A cell of a grid, as cell(col, row) addresses it.
struct CellPos
{
    int col = 1;
    int row = 1;
    bool operator==(const CellPos& o) const { return col == o.col && row == o.row; }
};

// Where processing stopped: the rate, or a cell of the timesheet.
struct ProcessFailure
{
    enum class Where
    {
        Rate,
        Cell
    };
    Where where = Where::Rate;
    CellPos cell;
    QString message = BadDataMessage.toString(); // what the window tells the user
};

// The two tables (the records and the weekend selection), RecordCount and the texts that show the two counts,
// with the row commands and processing. Knows no widget: the window observes it.
//
// Every change to the tables is one step of the undo history: a cell's edit, each row command, processing
// and an open (through OpenStep). Undoing or redoing a step brings back the tables, RecordCount,
// both labels and the current cell as they were before or after it.
class Timesheet : public QObject
{
    Q_OBJECT

    class Step;
    class CellStep;
    class AddRowStep;
    class DeleteRowStep;
    class TablesStep;
    class ProcessStep;
    struct ProcessPlan;
    class StepScope;
    class ResultWriter;

public:
    // An open, one step of the undo history: the tables are read (and processed) apart from the grids, in tables
    // no view knows, and take the grids' place in put(). While it lives the commands run make no steps of their
    // own; when it ends the step goes onto the history, its redo swapping the tables in and its undo out, unless
    // the tables, RecordCount and labels came out as before. The tables it replaces count in the history's
    // budget from the start, so that the oldest steps make room before the new tables are read.
    class OpenStep
    {
    public:
        explicit OpenStep(Timesheet& sheet);
        ~OpenStep();
        OpenStep(const OpenStep&) = delete;
        OpenStep& operator=(const OpenStep&) = delete;

        // The year two-digit years are read around, as processing reads them.
        int currentYear() const;
        // `records` and `selection` take the grids' place, RecordCount becomes `recordCount` and the selection's
        // label `selectionCount` (none: "..."). What runs until the step ends (processing) works on them there.
        void put(TextGridModel::Rows records, TextGridModel::Rows selection, std::int32_t recordCount,
                 std::optional<std::int32_t> selectionCount);
        // The step goes onto the history, its redo putting the tables in, and the views hear of the records and
        // then, once `between` has run (when the first took long), of the selection. Without it, when it ends.
        void finish(const std::function<void()>& between = {});
        // The header row and row 1 numbered "1", as a new table starts.
        static void writeStartRows(TextGridModel& grid);

    private:
        Timesheet& m_sheet;
        std::unique_ptr<StepScope> m_scope; // declared first: it ends after the batches have signalled
        std::optional<TextGridModel::BulkUpdate> m_batch1;
        std::optional<TextGridModel::BulkUpdate> m_batch2;
        std::optional<TextGridModel::Rows> m_old1; // the tables put() replaced
        std::optional<TextGridModel::Rows> m_old2;
    };

    // Everything done to the tables while it lives is one undo step that replaces them whole, as an open does:
    // an OpenStep that starts from the tables as clearTables() leaves them, filled meanwhile in the grids.
    //
    //     {
    //         Timesheet::ReplaceTablesStep step(sheet);
    //         ... fill rows 1..n, setRecordCount(n), process(rate) ...
    //     }
    class ReplaceTablesStep
    {
    public:
        explicit ReplaceTablesStep(Timesheet& sheet);
        ~ReplaceTablesStep();
        ReplaceTablesStep(const ReplaceTablesStep&) = delete;
        ReplaceTablesStep& operator=(const ReplaceTablesStep&) = delete;

    private:
        OpenStep m_open;
    };

    Timesheet(platform::Clock& clock, platform::RandomSource& random, QObject* parent = nullptr);
    ~Timesheet() override;

    TextGridModel& records();   // the timesheet
    TextGridModel& selection(); // the weekend selection
    const TextGridModel& records() const;
    const TextGridModel& selection() const;

    const platform::RegionalSettings& settings() const;
    void setSettings(const platform::RegionalSettings& settings);

    std::int32_t recordCount() const;
    // Also shows it: recordCountText() becomes its integer text.
    void setRecordCount(std::int32_t count);

    // "..." until the first count is shown.
    QString recordCountText() const;
    QString selectionCountText() const;

    // The row commands. Both grids start as a bare header row, RecordCount 0 and both labels "...",
    // until initTables() gives them their headers and row 1, with an empty undo history.
    void initTables();
    // RecordCount + 1, numbered in column 0 of row RecordCount; the grid grows only where that row is
    // not there yet (after opening an empty file the empty row 1 becomes record 1).
    void addRow();
    // Moves columns 1..5 of the rows below currentRow up one and drops the last row; RecordCount never
    // goes below 0. A currentRow that is no data row (none is left, say) changes nothing.
    void deleteRow(int currentRow);
    void clearTables();
    // Draws the hour (next(24)) and then the minute (next(60)) and writes the date-time text of
    // calendarValue plus that time into the current cell, if it is a data cell. Throws EConvertError when
    // the sum is no valid date-time.
    void putDateWithRandomTime(CellPos current, double calendarValue);
    // Every data row the grid shows is a record: a row below RecordCount (row 1 after an empty file, or
    // after an open that stopped at its first record) becomes one, with the rows above it, once something
    // is written into it. Called for the user's edits of the records and by putDateWithRandomTime.
    void adoptRow(int row);

    // Hours, pay and the weekend selection; on bad data returns where it stopped and the message for the
    // caller to show, with the work done before that kept. Bad data are a rate, start or end that does not read,
    // and a pay or doubled pay past the range of a double (the row's pay cell).
    // Hours are the difference of the moments in whole milliseconds: 9:00 to 17:30 is exactly 8.5, and
    // 29.12.1899 18:00 to 30.12.1899 06:00 is 12.
    // Each grid has signalled its views once when it returns, so that they show the tables under the message.
    // Long processing reports through the progress seam; stopped there, it keeps the rows done so far, as
    // when bad data stop it, and returns no failure.
    std::optional<ProcessFailure> process(QStringView rateText);

    // Where processing reports its progress (none: it reports nowhere). Asked once per processing.
    void setProgressSeam(std::function<std::unique_ptr<platform::Progress>()> progress);

    // The undo history. Steps go on it as the commands run; an edit through the records' setData (the view's
    // editor) is one step from the first change to endCellEdit(). A command, undo or redo meanwhile makes the
    // typing before it a step, which the rest of the typing joins when no other step, undo or redo came between.
    QUndoStack& undoStack();
    void undo();
    void redo();
    // The editor that wrote into the records closed.
    void endCellEdit();
    // The editor that wrote into the records was cancelled: its cell, RecordCount and the labels get back what
    // they held when its edit began, or when the last step since then ended, and nothing goes on the history.
    void cancelCellEdit();

    // The history keeps the newest steps whose bytes fit in budget(held), `held` being what it holds then
    // (-1: no limit, as without a budget); the oldest steps beyond it are dropped as each step is recorded,
    // and undo stops at the oldest step kept.
    void setHistoryBudget(std::function<qint64(qint64 held)> budget);
    // Heap bytes the steps of the history hold, dropped ones apart.
    qint64 historyBytes() const;

    // Where the window's current cell is, read when a step begins and ends; undo and redo put it back
    // through currentCellRestored.
    void setCurrentCellReader(std::function<std::optional<CellPos>()> reader);

signals:
    void recordCountTextChanged(const QString& text);
    void selectionCountTextChanged(const QString& text);
    void currentCellRestored(timesheet::CellPos cell);

private:
    // What a step brings back besides the tables.
    struct State
    {
        std::int32_t recordCount = 0;
        QString recordCountText;
        QString selectionCountText;
        std::optional<CellPos> current;
        bool sameCountAndLabels(const State& o) const
        {
            return recordCount == o.recordCount && recordCountText == o.recordCountText &&
                   selectionCountText == o.selectionCountText;
        }
    };
    // An edit through setData (one editor's session): the cell's text and the state when the history last saw
    // it, at the editor's opening or at the last step, undo or redo since.
    struct PendingEdit
    {
        CellPos cell;
        QString baseline;
        State before;
        int session = 0;
        bool joins = false; // the history's last move was this session's own step
    };

    void setRecordCountText(const QString& text);
    void setSelectionCountText(const QString& text);
    State state() const;
    // The state with RecordCount `count` (and its text), the current cell not yet known.
    State withRecordCount(std::int32_t count) const;
    void restore(const State& state);

    // The bodies of the commands, which each step's redo runs; `keep` receives what the step needs back.
    void appendRecordRow();
    void removeDataRow(int row, DeleteRowStep* keep);
    void startOver(TextGridModel::BulkUpdate::Signal signal, TextGridModel::Rows* keep1, TextGridModel::Rows* keep2);
    // Both tables replaced by `records` and `selection`, RecordCount and the labels as `after` says, as one step
    // named `text` whose first redo signals as `firstSignal`; no step when they would show what they show.
    void replaceTables(TextGridModel::Rows records, TextGridModel::Rows selection, State after, const QString& text,
                       TextGridModel::BulkUpdate::Signal firstSignal);

    // The command's step: pushed, which runs its work, unless the command is inside another one (then only the
    // work runs) or neither `tablesChange` nor RecordCount and the labels would change (then nothing runs).
    void commit(StepScope& scope, std::unique_ptr<Step> step, bool tablesChange,
                std::optional<CellPos> afterCurrent = std::nullopt);
    // Onto the history, its redo doing the work; `ownEdit`: the step of the edit in progress.
    void push(std::unique_ptr<Step> step, std::optional<CellPos> afterCurrent, bool ownEdit = false);
    // undo() or redo(): the history's step back or forward, when there is one and no step is running.
    void travel(bool (QUndoStack::*can)() const, void (QUndoStack::*step)());
    void noteCellEdit(int col, int row);
    // The typing since the history last saw the edit becomes a step.
    void pushCellEdit();
    // The edit in progress starts again from the cell and state as the history now leaves them.
    void followHistory(bool ownEdit);
    // process() without the message: the work, the undo step and the new selection.
    std::optional<ProcessFailure> processRecords(QStringView rateText);
    // processRecords() inside another step, which keeps the change: the results are written as they come.
    std::optional<ProcessFailure> processInside(QStringView rateText, const SettingsId& settings,
                                                platform::Progress& progress);
    // Hours and pay of every record and the rows of the selection, into `plan`; stops at bad data. With
    // `sideBySide` (nothing kept for undo) the rows may be computed and written through it at once.
    std::optional<ProcessFailure> computeRecords(QStringView rateText, const SettingsId& settings,
                                                 ResultWriter* sideBySide, ProcessPlan& plan,
                                                 platform::Progress& progress);
    // computeRecords() where nothing is kept for undo and no copy shares the rows: side by side, in rounds.
    std::optional<ProcessFailure> computeSideBySide(double rate, int currentYear, const SettingsId& settings,
                                                    ResultWriter& writer, std::vector<CopiedRow>& weekendRows,
                                                    platform::Progress& progress);
    // The header row and copies of `weekendRows` of the records as they stand, with their doubled pay.
    TextGridModel::Rows buildSelection(std::vector<CopiedRow> weekendRows, const SettingsId& settings,
                                       platform::Progress& progress) const;
    // The selection becomes buildSelection()'s; the old one goes into `step`.
    void replaceSelection(std::vector<CopiedRow> weekendRows, const SettingsId& settings, platform::Progress& progress,
                          ProcessStep* step);
    // `pending`: the bytes of the step being made, which joins the history when it ends.
    void keepHistoryInBudget(qint64 pending = 0);
    // The selections that copy rows of the records, the current one and those the history keeps, take cells of
    // their own: the records' rows are about to be rewritten in bulk, and would each copy their block.
    void unshareRecords();

    platform::Clock& m_clock;
    platform::RandomSource& m_random;
    platform::RegionalSettings m_settings;
    TextGridModel m_records{TextGridModel::Kind::Timesheet};
    TextGridModel m_selection{TextGridModel::Kind::Selection};
    std::int32_t m_recordCount = 0;
    QString m_recordCountText;
    QString m_selectionCountText;
    QUndoStack m_undoStack;
    std::optional<PendingEdit> m_edit;
    int m_editSessions = 0;
    int m_stepDepth = 0; // > 0 while a command or an undo runs: nothing inside records a step of its own
    std::function<std::optional<CellPos>()> m_currentCell;
    std::function<std::unique_ptr<platform::Progress>()> m_progress;
    std::function<qint64(qint64)> m_historyBudget;
    std::vector<ProcessStep*> m_processSteps; // alive, in the history or being made
};

} // namespace timesheet

#include "timesheet/Timesheet.h"

#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/Errors.h"
#include "platform/NumberText.h"
#include "platform/Progress.h"
#include "platform/UserDialogs.h"

#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;

namespace timesheet {

namespace {

const QString Dots = QStringLiteral("...");

// Header row and row 1 numbered "1": a grid as it starts.
void writeStartRows(TextGridModel& grid)
{
    static const QString headers[GridColumnCount] = {
        QStringLiteral("  №"),    QStringLiteral("  ФИО"),         QStringLiteral(" Начало"),
        QStringLiteral(" Конец"), QStringLiteral(" Кол-во часов"), QStringLiteral(" Начислено"),
    };
    TextGridModel::BulkUpdate batch(grid);
    grid.setGridRowCount(2);
    grid.setRowCells(0, 0, {headers[0], headers[1], headers[2], headers[3], headers[4], headers[5]});
    grid.setNumber(1, 1);
}

constexpr double MsPerHour = 3600000.0;

// Rows between two progress reports: coarse enough to cost nothing, fine enough for the clock to tick.
constexpr std::int32_t ProgressStep = 4096;

constexpr qint64 MsPerDay = 86400000;

// Writing a row whose cells a selection's copies share copies the row's block (4096 rows) first. For a few such
// rows that costs less than cells of their own for every copy; past these many, the copies get them instead.
constexpr int SharedWritesBeforeUnsharing = 64;

// (end - start) x 24 on the real time line, in whole milliseconds as the texts hold them: no binary noise of
// the day fractions, and before day zero, where the value's time of day counts backwards, no sign error.
double hoursBetween(qint64 startMs, qint64 endMs)
{
    return double(endMs - startMs) / MsPerHour;
}

// platform::dayOfWeek of the moment msecsSinceDayZero gave: its day is the whole days below it.
int dayOfWeek(qint64 ms)
{
    const qint64 day = ms >= 0 ? ms / MsPerDay : -((-ms + MsPerDay - 1) / MsPerDay);
    return int(((day + 6) % 7 + 7) % 7) + 1; // day 0 was a Saturday
}

} // namespace

// ---- Undo steps ----------------------------------------------------------------------------------------

// A command already done when it is pushed: the first redo() is the command itself and does nothing.
class Timesheet::Step : public QUndoCommand
{
public:
    Step(Timesheet& sheet, const QString& text) : QUndoCommand(text), m_sheet(sheet) {}

    void undo() final
    {
        revert();
        m_sheet.restore(before);
    }
    void redo() final
    {
        if (std::exchange(m_done, false))
            return;
        replay();
        m_sheet.restore(after);
    }
    // True when the tables came out as they were: then only RecordCount and the labels tell.
    virtual bool tablesUnchanged() const = 0;

    State before;
    State after;

protected:
    virtual void revert() = 0;
    virtual void replay() = 0;
    Timesheet& m_sheet;

private:
    bool m_done = true;
};

// One cell of the timesheet: the other text waits in the step.
class Timesheet::CellStep final : public Step
{
public:
    CellStep(Timesheet& sheet, CellPos cell, QString other)
        : Step(sheet, u"Изменение ячейки"_s), m_cell(cell), m_other(std::move(other))
    {}
    bool tablesUnchanged() const override { return m_sheet.m_records.cell(m_cell.col, m_cell.row) == m_other; }

protected:
    void revert() override { swap(); }
    void replay() override { swap(); }

private:
    void swap()
    {
        QString now = m_sheet.m_records.cell(m_cell.col, m_cell.row);
        m_sheet.m_records.setCell(m_cell.col, m_cell.row, m_other);
        m_other = std::move(now);
    }
    CellPos m_cell;
    QString m_other;
};

class Timesheet::AddRowStep final : public Step
{
public:
    AddRowStep(Timesheet& sheet, int row)
        : Step(sheet, u"Добавление строки"_s), m_row(row), m_oldGridRows(sheet.m_records.gridRowCount()),
          m_oldNumber(sheet.m_records.cell(0, row))
    {}
    bool tablesUnchanged() const override { return false; }

protected:
    void revert() override
    {
        TextGridModel& grid = m_sheet.m_records;
        TextGridModel::BulkUpdate batch(grid);
        if (m_row < m_oldGridRows)
            grid.setCell(0, m_row, m_oldNumber);
        grid.setGridRowCount(m_oldGridRows);
    }
    void replay() override { m_sheet.appendRecordRow(); }

private:
    int m_row;
    int m_oldGridRows;
    QString m_oldNumber;
};

// The deleted row's data cells wait in the step, moved, with the number of the grid's last row.
class Timesheet::DeleteRowStep final : public Step
{
public:
    DeleteRowStep(Timesheet& sheet, int row)
        : Step(sheet, u"Удаление строки"_s), m_row(row), m_oldGridRows(sheet.m_records.gridRowCount())
    {}
    bool tablesUnchanged() const override { return false; }

    TextGridModel::DataCells cells;
    QString lastNumber;

protected:
    void revert() override
    {
        TextGridModel& grid = m_sheet.m_records;
        TextGridModel::BulkUpdate batch(grid);
        grid.setGridRowCount(m_oldGridRows);
        grid.setCell(0, m_oldGridRows - 1, lastNumber);
        grid.moveDataCellsDown(m_row);
        grid.putDataCells(m_row, std::move(cells));
    }
    void replay() override { m_sheet.removeDataRow(m_row, this); }

private:
    int m_row;
    int m_oldGridRows;
};

// Both tables whole (clear, open): the other tables wait in the step; undo and redo swap them.
class Timesheet::TablesStep final : public Step
{
public:
    TablesStep(Timesheet& sheet, const QString& text) : Step(sheet, text) {}
    bool tablesUnchanged() const override
    {
        return m_sheet.m_records.sameTexts(rows1) && m_sheet.m_selection.sameTexts(rows2);
    }

    TextGridModel::Rows rows1;
    TextGridModel::Rows rows2;

protected:
    void revert() override { swap(); }
    void replay() override { swap(); }

private:
    void swap()
    {
        {
            TextGridModel::BulkUpdate batch(m_sheet.m_records, TextGridModel::BulkUpdate::Signal::Reset);
            rows1 = m_sheet.m_records.replaceRows(std::move(rows1));
        }
        TextGridModel::BulkUpdate batch(m_sheet.m_selection, TextGridModel::BulkUpdate::Signal::Reset);
        rows2 = m_sheet.m_selection.replaceRows(std::move(rows2));
    }
};

// Processing: the other hours and pay of each row it changed, and the other selection table whole (moved, not
// copied).
class Timesheet::ProcessStep final : public Step
{
public:
    explicit ProcessStep(Timesheet& sheet) : Step(sheet, u"Обработка"_s) { sheet.m_processSteps.push_back(this); }
    ~ProcessStep() override
    {
        auto& steps = m_sheet.m_processSteps;
        steps.erase(std::remove(steps.begin(), steps.end(), this), steps.end());
    }
    bool tablesUnchanged() const override { return m_results.empty() && !m_otherSelection; }

    // Before row `row`'s hours and pay change: its cells as they are.
    void keepResults(int row) { m_results.push_back({row, m_sheet.m_records.dataCells(row)}); }
    // The selection table that processing replaced, unless it showed the same texts.
    void keepSelection(TextGridModel::Rows rows)
    {
        if (!m_sheet.m_selection.sameTexts(rows))
            m_otherSelection = std::move(rows);
    }
    // The kept selection's copies take cells of their own.
    void ownSelection()
    {
        if (m_otherSelection)
            m_otherSelection->ownCopiedRows();
    }

protected:
    void revert() override { swap(); }
    void replay() override { swap(); }

private:
    struct Changed
    {
        int row;
        TextGridModel::DataCells cells;
    };
    void swap()
    {
        TextGridModel& records = m_sheet.m_records;
        TextGridModel::BulkUpdate batch1(records);
        TextGridModel::BulkUpdate batch2(m_sheet.m_selection);
        int shared = 0;
        for (const Changed& c : m_results) {
            if (records.rowIsShared(c.row) && ++shared == SharedWritesBeforeUnsharing) {
                m_sheet.unshareRecords();
                break;
            }
        }
        for (Changed& c : m_results) {
            TextGridModel::DataCells now = records.takeDataCells(c.row);
            records.putDataCells(c.row, std::move(c.cells));
            c.cells = std::move(now);
        }
        if (m_otherSelection)
            m_otherSelection = m_sheet.m_selection.replaceRows(std::move(*m_otherSelection));
    }

    std::vector<Changed> m_results;
    std::optional<TextGridModel::Rows> m_otherSelection;
};

// One command: flushes an edit in progress, notes the state before, and records the command's step when it
// ends (a command inside another one or inside an undo records none).
class Timesheet::StepScope
{
public:
    explicit StepScope(Timesheet& sheet) : m_sheet(sheet), m_outermost(sheet.m_stepDepth == 0)
    {
        if (m_outermost) {
            m_sheet.flushCellEdit();
            m_before = m_sheet.state();
        }
        ++m_sheet.m_stepDepth;
    }
    ~StepScope()
    {
        --m_sheet.m_stepDepth;
        if (m_outermost)
            m_sheet.record(std::move(m_step), m_before, m_afterCurrent);
    }
    StepScope(const StepScope&) = delete;
    StepScope& operator=(const StepScope&) = delete;

    // The step to fill, or nullptr inside another command.
    template <class S, class... Args>
    S* make(Args&&... args)
    {
        if (!m_outermost)
            return nullptr;
        auto step = std::make_unique<S>(m_sheet, std::forward<Args>(args)...);
        S* raw = step.get();
        m_step = std::move(step);
        return raw;
    }
    void setAfterCurrent(CellPos cell) { m_afterCurrent = cell; }

private:
    Timesheet& m_sheet;
    bool m_outermost;
    State m_before;
    std::unique_ptr<Step> m_step;
    std::optional<CellPos> m_afterCurrent;
};

Timesheet::ReplaceTablesStep::ReplaceTablesStep(Timesheet& sheet) : m_scope(std::make_unique<StepScope>(sheet))
{
    // The views hear of each new table once, when the step ends (or before a message box shows).
    m_batch1.emplace(sheet.m_records, TextGridModel::BulkUpdate::Signal::Reset);
    m_batch2.emplace(sheet.m_selection, TextGridModel::BulkUpdate::Signal::Reset);
    TablesStep* step = m_scope->make<TablesStep>(u"Открытие файла"_s);
    sheet.startOver(TextGridModel::BulkUpdate::Signal::Changes, step ? &step->rows1 : nullptr,
                    step ? &step->rows2 : nullptr);
}

Timesheet::ReplaceTablesStep::~ReplaceTablesStep() = default;

// ---- Timesheet -----------------------------------------------------------------------------------------

Timesheet::Timesheet(platform::Clock& clock, platform::RandomSource& random, platform::UserDialogs& dialogs,
                     QObject* parent)
    : QObject(parent), m_clock(clock), m_random(random), m_dialogs(dialogs), m_recordCountText(Dots),
      m_selectionCountText(Dots)
{
    connect(&m_records, &TextGridModel::cellAboutToBeEdited, this, &Timesheet::noteCellEdit);
    connect(&m_records, &TextGridModel::cellEdited, this, [this](int, int row) { adoptRow(row); });
}

Timesheet::~Timesheet()
{
    // The steps refer to the grids: they go first.
    m_undoStack.clear();
}

TextGridModel& Timesheet::records()
{
    return m_records;
}
TextGridModel& Timesheet::selection()
{
    return m_selection;
}
const TextGridModel& Timesheet::records() const
{
    return m_records;
}
const TextGridModel& Timesheet::selection() const
{
    return m_selection;
}

const platform::RegionalSettings& Timesheet::settings() const
{
    return m_settings;
}
void Timesheet::setSettings(const platform::RegionalSettings& settings)
{
    m_settings = settings;
}

std::int32_t Timesheet::recordCount() const
{
    return m_recordCount;
}
void Timesheet::setRecordCount(std::int32_t count)
{
    m_recordCount = count;
    setRecordCountText(platform::intToText(m_recordCount));
}

QString Timesheet::recordCountText() const
{
    return m_recordCountText;
}
QString Timesheet::selectionCountText() const
{
    return m_selectionCountText;
}

void Timesheet::setRecordCountText(const QString& text)
{
    if (text == m_recordCountText)
        return;
    m_recordCountText = text;
    emit recordCountTextChanged(m_recordCountText);
}

void Timesheet::setSelectionCountText(const QString& text)
{
    if (text == m_selectionCountText)
        return;
    m_selectionCountText = text;
    emit selectionCountTextChanged(m_selectionCountText);
}

void Timesheet::initTables()
{
    writeStartRows(m_records);
    writeStartRows(m_selection);
    setRecordCount(1);
    // The start state has no history.
    m_edit.reset();
    m_undoStack.clear();
}

void Timesheet::addRow()
{
    StepScope scope(*this);
    scope.make<AddRowStep>(m_recordCount + 1);
    appendRecordRow();
}

void Timesheet::appendRecordRow()
{
    // The grid grows only when row RecordCount is missing, so no unnumbered row is left below the
    // records (after an empty file the grid shows row 1 with RecordCount 0).
    const std::int32_t row = m_recordCount + 1;
    {
        TextGridModel::BulkUpdate batch(m_records); // the new row arrives with its number
        if (m_records.gridRowCount() <= row)
            m_records.setGridRowCount(row + 1);
        m_records.setNumber(row, row);
    }
    setRecordCount(row);
}

void Timesheet::deleteRow(int currentRow)
{
    // With no data row there is nothing to delete, and the count stops at 0.
    if (currentRow < 1 || currentRow >= m_records.gridRowCount())
        return;
    StepScope scope(*this);
    removeDataRow(currentRow, scope.make<DeleteRowStep>(currentRow));
}

void Timesheet::removeDataRow(int row, DeleteRowStep* keep)
{
    const int rows = m_records.gridRowCount();
    {
        TextGridModel::BulkUpdate batch(m_records);
        // Columns 1..5 of the rows below move up one, in ascending order; the row's own go into the step.
        TextGridModel::DataCells cells = m_records.takeDataCells(row);
        m_records.moveDataCellsUp(row);
        if (keep) {
            keep->cells = std::move(cells);
            keep->lastNumber = m_records.cell(0, rows - 1);
        }
        m_records.setGridRowCount(rows - 1);
    }
    setRecordCount(std::max(m_recordCount - 1, 0));
}

void Timesheet::startOver(TextGridModel::BulkUpdate::Signal signal, TextGridModel::Rows* keep1,
                          TextGridModel::Rows* keep2)
{
    // The old rows go into the step whole, or are dropped.
    for (auto [grid, keep] : {std::pair(&m_records, keep1), std::pair(&m_selection, keep2)}) {
        TextGridModel::BulkUpdate batch(*grid, signal);
        TextGridModel::Rows old = grid->takeRows();
        writeStartRows(*grid);
        if (keep)
            *keep = std::move(old);
    }
    setRecordCount(1);
    setSelectionCountText(Dots);
}

void Timesheet::clearTables()
{
    StepScope scope(*this);
    TablesStep* step = scope.make<TablesStep>(u"Очистка таблиц"_s);
    startOver(TextGridModel::BulkUpdate::Signal::Changes, step ? &step->rows1 : nullptr, step ? &step->rows2 : nullptr);
}

void Timesheet::putDateWithRandomTime(CellPos current, double calendarValue)
{
    const int hour = m_random.next(24);
    const int minute = m_random.next(60);
    // Before 30 December 1899 the time counts down from the day (-1.25 is 29.12.1899 06:00): a plain sum
    // would land on the wrong day.
    const QString text = platform::dateTimeToText(
        platform::combineDateTime(calendarValue, platform::encodeTime(hour, minute, 0, 0)), m_settings);
    if (current.col < 1 || current.col >= GridColumnCount || current.row < 1)
        return;
    StepScope scope(*this);
    if (CellStep* step = scope.make<CellStep>(current, m_records.cell(current.col, current.row)))
        step->setText(u"Дата и случайное время"_s);
    m_records.setCell(current.col, current.row, text);
    adoptRow(current.row);
}

void Timesheet::adoptRow(int row)
{
    if (row <= m_recordCount || row >= m_records.gridRowCount())
        return;
    setRecordCount(row);
}

void Timesheet::setProgressSeam(std::function<std::unique_ptr<platform::Progress>()> progress)
{
    m_progress = std::move(progress);
}

std::optional<ProcessFailure> Timesheet::process(QStringView rateText)
{
    std::optional<ProcessFailure> failure;
    {
        std::unique_ptr<platform::Progress> progress = m_progress ? m_progress() : nullptr;
        if (!progress)
            progress = std::make_unique<platform::NoProgress>();
        progress->begin(u"Обработка ведомости…"_s, std::max(m_recordCount, 0));
        // Gone before a message box shows, however processing ends.
        const auto endProgress = qScopeGuard([&] { progress->end(); });
        StepScope scope(*this);
        ProcessStep* step = scope.make<ProcessStep>();
        {
            TextGridModel::BulkUpdate batch1(m_records);
            TextGridModel::BulkUpdate batch2(m_selection);
            ProcessFailure at; // what is being read, for the report
            const SettingsId settings = settingsId(m_settings);
            // The new selection: the header row as it stands, then each weekend row as it now stands, with the
            // doubled pay of the unrounded pay in column 5. It takes the old one's place however processing ends.
            TextGridModel selection(TextGridModel::Kind::Selection);
            std::optional<TextGridModel::BulkUpdate> unseen(std::in_place, selection); // no view hears of it
            selection.copyRow(0, m_selection, 0);
            // The weekend rows as they are picked; the selection's rows share their cells once all are written.
            std::vector<TextGridModel::CopiedRow> picked;
            int sharedWrites = 0;
            const auto writeResults = [&](std::int32_t r, double hours, double pay) {
                // A run that rewrites many rows that copies share gives those copies cells of their own, once,
                // rather than copying every block it writes into.
                if (sharedWrites < SharedWritesBeforeUnsharing && m_records.rowIsShared(r) &&
                    ++sharedWrites == SharedWritesBeforeUnsharing)
                    unshareRecords();
                m_records.setResults(r, hours, pay, settings);
            };
            try {
                const double rate = platform::textToFloat(rateText, m_settings);
                const int currentYear = m_clock.now().date().year();
                bool stopped = false;
                at.where = ProcessFailure::Where::Cell;
                for (std::int32_t r = 1; r <= m_recordCount; ++r) {
                    // A date-time read from a text is always on the calendar: its moment throws nothing more.
                    at.cell = {2, r};
                    const qint64 startMs = m_records.readMoment(2, r, settings, currentYear);
                    at.cell = {3, r};
                    const qint64 endMs = m_records.readMoment(3, r, settings, currentYear);
                    const double hours = hoursBetween(startMs, endMs);
                    const double pay = rate * hours;
                    const int day = dayOfWeek(startMs);
                    const bool weekend = day == 1 || day == 7;
                    // A pay, or a doubled pay, past the range of a double is no pay: bad data, like a bad date.
                    // The steps before it stand: the hours are written (and a pay that fits), then the run stops.
                    at.cell = {5, r};
                    const bool payFits = std::isfinite(pay);
                    if (!payFits || (weekend && !std::isfinite(pay * 2))) {
                        if (step)
                            step->keepResults(r);
                        if (payFits)
                            writeResults(r, hours, pay);
                        else
                            m_records.setCell(4, r, platform::hoursToText(hours, m_settings));
                        throw platform::EConvertError(QStringLiteral("Invalid floating point operation"));
                    }
                    // A row that already shows these results is left as it is: a run that changes nothing keeps
                    // nothing for undo.
                    if (!step) {
                        writeResults(r, hours, pay);
                    } else if (!m_records.showsResults(r, hours, pay, settings)) {
                        step->keepResults(r);
                        writeResults(r, hours, pay);
                    }
                    if (weekend)
                        picked.push_back({r, pay * 2});
                    if (r % ProgressStep == 0 && !progress->advance(r)) {
                        stopped = true;
                        break;
                    }
                }
                if (!stopped)
                    setSelectionCountText(platform::intToText(std::int32_t(picked.size())));
            } catch (const platform::Exception&) {
                failure = at;
            }
            // Made a piece at a time, the window answering in between as during the rows.
            selection.setCopiedRows(m_records, picked, settings, [&] { progress->stillWorking(); });
            const bool none = picked.empty();
            picked = {};
            progress->stillWorking();
            // As after emptying the selection and adding the rows selected: row 1 numbered "1" when none was.
            if (none) {
                selection.setGridRowCount(2);
                selection.setNumber(1, 1);
            }
            TextGridModel::Rows rows = selection.takeRows();
            unseen.reset();
            TextGridModel::Rows old = m_selection.replaceRows(std::move(rows));
            if (step)
                step->keepSelection(std::move(old));
        }
        // Redo leaves the current cell where the failure put it.
        if (failure && failure->where == ProcessFailure::Where::Cell)
            scope.setAfterCurrent(failure->cell);
    }
    if (failure) {
        // Inside an open the views have not heard of the tables yet; they must show them under the box.
        m_records.signalPendingChanges();
        m_selection.signalPendingChanges();
        m_dialogs.showMessage(BadDataMessage.toString());
    }
    return failure;
}

void Timesheet::unshareRecords()
{
    m_selection.ownCopiedRows();
    for (ProcessStep* step : m_processSteps)
        step->ownSelection();
}

// ---- History -------------------------------------------------------------------------------------------

QUndoStack& Timesheet::undoStack()
{
    return m_undoStack;
}

void Timesheet::setCurrentCellReader(std::function<std::optional<CellPos>()> reader)
{
    m_currentCell = std::move(reader);
}

Timesheet::State Timesheet::state() const
{
    return {m_recordCount, m_recordCountText, m_selectionCountText, m_currentCell ? m_currentCell() : std::nullopt};
}

void Timesheet::restore(const State& state)
{
    m_recordCount = state.recordCount;
    setRecordCountText(state.recordCountText);
    setSelectionCountText(state.selectionCountText);
    if (state.current)
        emit currentCellRestored(*state.current);
}

void Timesheet::record(std::unique_ptr<Step> step, const State& before, std::optional<CellPos> afterCurrent)
{
    if (step) {
        step->before = before;
        step->after = state();
        if (afterCurrent)
            step->after.current = afterCurrent;
        if (step->tablesUnchanged() && before.sameCountAndLabels(step->after))
            step.reset();
    }
    try {
        if (step)
            m_undoStack.push(step.release());
    } catch (...) {
        // A change that is not in the history would make the older steps land on the wrong texts.
        m_undoStack.clear();
    }
    rebaseCellEdit();
}

void Timesheet::undo()
{
    travel(&QUndoStack::canUndo, &QUndoStack::undo);
}

void Timesheet::redo()
{
    travel(&QUndoStack::canRedo, &QUndoStack::redo);
}

void Timesheet::travel(bool (QUndoStack::*can)() const, void (QUndoStack::*step)())
{
    if (m_stepDepth > 0)
        return;
    flushCellEdit(); // typing since the editor opened is the last change; after it, nothing is left to redo
    if (!(m_undoStack.*can)())
        return;
    ++m_stepDepth;
    const auto done = qScopeGuard([this] {
        --m_stepDepth;
        rebaseCellEdit();
    });
    try {
        (m_undoStack.*step)();
    } catch (...) {
        m_undoStack.clear(); // the tables are neither before nor after the step
        throw;
    }
}

void Timesheet::noteCellEdit(int col, int row)
{
    const CellPos cell{col, row};
    if (m_edit && m_edit->cell == cell)
        return;
    endCellEdit();
    State before = state();
    before.current = cell;
    m_edit = PendingEdit{cell, m_records.cell(col, row), std::move(before)};
}

void Timesheet::flushCellEdit()
{
    if (!m_edit || m_stepDepth > 0 || m_records.cell(m_edit->cell.col, m_edit->cell.row) == m_edit->baseline)
        return;
    auto step = std::make_unique<CellStep>(*this, m_edit->cell, m_edit->baseline);
    record(std::move(step), m_edit->before, m_edit->cell);
}

void Timesheet::rebaseCellEdit()
{
    if (!m_edit)
        return;
    m_edit->baseline = m_records.cell(m_edit->cell.col, m_edit->cell.row);
    m_edit->before = state();
    m_edit->before.current = m_edit->cell;
}

void Timesheet::endCellEdit()
{
    flushCellEdit();
    m_edit.reset();
}

} // namespace timesheet

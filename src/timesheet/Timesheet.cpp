#include "timesheet/Timesheet.h"

#include "timesheet/TimesheetSteps.h"

#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/Errors.h"
#include "platform/NumberText.h"
#include "platform/Progress.h"
#include "platform/Releaser.h"

#include <QElapsedTimer>
#include <QScopeGuard>

#include <algorithm>
#include <utility>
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

// The rows of a grid as it starts, apart from any grid.
TextGridModel::Rows startRows(TextGridModel::Kind kind)
{
    TextGridModel grid(kind);
    TextGridModel::BulkUpdate unseen(grid); // no view hears of it
    writeStartRows(grid);
    return grid.takeRows();
}

} // namespace

Timesheet::ReplaceTablesStep::ReplaceTablesStep(Timesheet& sheet) : m_open(sheet)
{
    m_open.put(startRows(TextGridModel::Kind::Timesheet), startRows(TextGridModel::Kind::Selection), 1, std::nullopt);
}

Timesheet::ReplaceTablesStep::~ReplaceTablesStep() = default;

Timesheet::OpenStep::OpenStep(Timesheet& sheet) : m_sheet(sheet), m_scope(std::make_unique<StepScope>(sheet))
{
    // The tables to be replaced join the history now, before the new ones are read: the oldest steps make room.
    if (m_scope->outermost())
        sheet.keepHistoryInBudget(qint64(sheet.m_records.heldBytes() + sheet.m_selection.heldBytes()));
}

Timesheet::OpenStep::~OpenStep()
{
    try {
        finish();
    } catch (...) {
        // Its tables stand; only the history is gone.
    }
}

int Timesheet::OpenStep::currentYear() const
{
    return m_sheet.m_clock.now().date().year();
}

void Timesheet::OpenStep::put(TextGridModel::Rows records, TextGridModel::Rows selection, std::int32_t recordCount,
                              std::optional<std::int32_t> selectionCount)
{
    // The views hear of each new table once, when the step ends (or before a message box shows).
    if (!m_batch1)
        m_batch1.emplace(m_sheet.m_records, TextGridModel::BulkUpdate::Signal::Reset);
    if (!m_batch2)
        m_batch2.emplace(m_sheet.m_selection, TextGridModel::BulkUpdate::Signal::Reset);
    TextGridModel::Rows old1 = m_sheet.m_records.replaceRows(std::move(records));
    TextGridModel::Rows old2 = m_sheet.m_selection.replaceRows(std::move(selection));
    if (!m_old1) {
        m_old1 = std::move(old1);
        m_old2 = std::move(old2);
    }
    m_sheet.setRecordCount(recordCount);
    m_sheet.setSelectionCountText(selectionCount ? platform::intToText(*selectionCount) : Dots);
}

void Timesheet::OpenStep::finish(const std::function<void()>& between)
{
    if (!m_scope)
        return;
    bool pushed = false;
    if (m_old1 && m_scope->outermost()) {
        // The tables go back out, unseen under the batches, into the step, whose redo puts them in again.
        State after = m_sheet.state();
        after.current.reset();
        TextGridModel::Rows records = m_sheet.m_records.replaceRows(*std::exchange(m_old1, std::nullopt));
        TextGridModel::Rows selection = m_sheet.m_selection.replaceRows(*std::exchange(m_old2, std::nullopt));
        auto step = std::make_unique<TablesStep>(m_sheet, u"Открытие файла"_s, std::move(records), std::move(selection),
                                                 TextGridModel::BulkUpdate::Signal::Reset);
        step->after = std::move(after);
        const bool tablesChange = !step->tablesUnchanged(between);
        const int index = m_sheet.m_undoStack.index();
        m_sheet.commit(*m_scope, std::move(step), tablesChange);
        pushed = m_sheet.m_undoStack.index() > index;
    }
    QElapsedTimer signalling;
    signalling.start();
    m_batch1.reset();
    if (between && signalling.elapsed() >= 20)
        between();
    m_batch2.reset();
    // The current cell after the step is where the views left it once they heard of the new tables.
    if (pushed) {
        auto* top =
            const_cast<Step*>(static_cast<const Step*>(m_sheet.m_undoStack.command(m_sheet.m_undoStack.index() - 1)));
        top->after.current = m_sheet.state().current;
    }
    m_scope.reset();
}

void Timesheet::OpenStep::writeStartRows(TextGridModel& grid)
{
    timesheet::writeStartRows(grid);
}

// ---- Timesheet -----------------------------------------------------------------------------------------

Timesheet::Timesheet(platform::Clock& clock, platform::RandomSource& random, QObject* parent)
    : QObject(parent), m_clock(clock), m_random(random), m_recordCountText(Dots), m_selectionCountText(Dots)
{
    connect(&m_records, &TextGridModel::cellAboutToBeEdited, this, &Timesheet::noteCellEdit);
    connect(&m_records, &TextGridModel::cellEdited, this, [this](int, int row) { adoptRow(row); });
}

Timesheet::~Timesheet()
{
    // The steps refer to the grids: they go first, and what they held is freed before the window goes.
    m_undoStack.clear();
    platform::Releaser::shared().waitUntilIdle();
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
    auto step = std::make_unique<AddRowStep>(*this, m_recordCount + 1);
    step->after = withRecordCount(m_recordCount + 1);
    commit(scope, std::move(step), true);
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
    auto step = std::make_unique<DeleteRowStep>(*this, currentRow);
    step->after = withRecordCount(std::max(m_recordCount - 1, 0));
    commit(scope, std::move(step), true);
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
    // The old rows go into the open's step whole, or are dropped.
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
    State after = withRecordCount(1);
    after.selectionCountText = Dots;
    replaceTables(startRows(TextGridModel::Kind::Timesheet), startRows(TextGridModel::Kind::Selection),
                  std::move(after), u"Очистка таблиц"_s, TextGridModel::BulkUpdate::Signal::Changes);
}

void Timesheet::replaceTables(TextGridModel::Rows records, TextGridModel::Rows selection, State after,
                              const QString& text, TextGridModel::BulkUpdate::Signal firstSignal)
{
    StepScope scope(*this);
    auto step = std::make_unique<TablesStep>(*this, text, std::move(records), std::move(selection), firstSignal);
    step->after = std::move(after);
    const bool tablesChange = scope.outermost() && !step->tablesUnchanged();
    commit(scope, std::move(step), tablesChange);
}

void Timesheet::putDateWithRandomTime(CellPos current, double calendarValue)
{
    const int hour = m_random.next(24);
    const int minute = m_random.next(60);
    // Before 30 December 1899 the time counts down from the day (-1.25 is 29.12.1899 06:00): a plain sum
    // would land on the wrong day.
    QString text = platform::dateTimeToText(
        platform::combineDateTime(calendarValue, platform::encodeTime(hour, minute, 0, 0)), m_settings);
    if (current.col < 1 || current.col >= GridColumnCount || current.row < 1)
        return;
    StepScope scope(*this);
    if (current.row >= m_records.gridRowCount())
        return; // no cell to write into
    QString old = m_records.cell(current.col, current.row);
    const bool tablesChange = old != text;
    auto step = std::make_unique<CellStep>(*this, current, std::move(old), std::move(text));
    step->setText(u"Дата и случайное время"_s);
    // RecordCount as adoptRow() leaves it.
    step->after = withRecordCount(std::max(m_recordCount, current.row));
    if (current.row <= m_recordCount)
        step->after.recordCountText = m_recordCountText;
    commit(scope, std::move(step), tablesChange);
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

Timesheet::State Timesheet::withRecordCount(std::int32_t count) const
{
    return {count, platform::intToText(count), m_selectionCountText, std::nullopt};
}

void Timesheet::restore(const State& state)
{
    m_recordCount = state.recordCount;
    setRecordCountText(state.recordCountText);
    setSelectionCountText(state.selectionCountText);
    if (state.current)
        emit currentCellRestored(*state.current);
}

void Timesheet::commit(StepScope& scope, std::unique_ptr<Step> step, bool tablesChange,
                       std::optional<CellPos> afterCurrent)
{
    if (!scope.outermost()) {
        step->runInside();
        return;
    }
    // A command that changes nothing leaves the history, and what there is to redo, as they are.
    if (!tablesChange && scope.before().sameCountAndLabels(step->after))
        return;
    step->before = scope.before();
    push(std::move(step), afterCurrent);
}

void Timesheet::push(std::unique_ptr<Step> step, std::optional<CellPos> afterCurrent, bool ownEdit)
{
    // Nothing the work sets off records a step of its own.
    ++m_stepDepth;
    const auto done = qScopeGuard([this] { --m_stepDepth; });
    const int index = m_undoStack.index();
    try {
        // push() runs the step's redo and takes the step once that has returned: until then it is ours.
        m_undoStack.push(step.get());
        step.release();
    } catch (...) {
        // A change that is not in the history would make the older steps land on the wrong texts.
        m_undoStack.clear();
        followHistory(false);
        throw;
    }
    // On top: this step, or the one it joined; none when the two together changed nothing and went.
    const bool onTop = m_undoStack.index() >= index;
    if (onTop) {
        auto* top = const_cast<Step*>(static_cast<const Step*>(m_undoStack.command(m_undoStack.index() - 1)));
        top->after.current = afterCurrent ? afterCurrent : state().current;
    }
    keepHistoryInBudget();
    followHistory(ownEdit && onTop);
}

void Timesheet::setHistoryBudget(std::function<qint64(qint64 held)> budget)
{
    m_historyBudget = std::move(budget);
    keepHistoryInBudget();
}

qint64 Timesheet::historyBytes() const
{
    qint64 bytes = 0;
    for (int i = 0; i < m_undoStack.count(); ++i)
        bytes += qint64(static_cast<const Step*>(m_undoStack.command(i))->heldBytes());
    return bytes;
}

void Timesheet::keepHistoryInBudget(qint64 pending)
{
    if (!m_historyBudget)
        return;
    qint64 held = historyBytes() + pending;
    const qint64 budget = m_historyBudget(held);
    if (budget < 0)
        return;
    // From the oldest on: undo goes back through every step, so none may be skipped. The steps to redo go
    // with the next step recorded.
    for (int i = 0; i < m_undoStack.index() && held > budget; ++i) {
        auto* step = const_cast<Step*>(static_cast<const Step*>(m_undoStack.command(i)));
        held -= qint64(step->heldBytes());
        step->drop();
    }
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
    pushCellEdit(); // typing since the editor opened is the last change; after it, nothing is left to redo
    if (!(m_undoStack.*can)())
        return;
    // Past the oldest step kept, the tables are where the history now starts.
    const int index = m_undoStack.index();
    if (can == &QUndoStack::canUndo && static_cast<const Step*>(m_undoStack.command(index - 1))->dropped())
        return;
    ++m_stepDepth;
    const auto done = qScopeGuard([this] {
        --m_stepDepth;
        followHistory(false);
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
    m_edit = PendingEdit{cell, m_records.cell(col, row), std::move(before), ++m_editSessions};
}

void Timesheet::pushCellEdit()
{
    if (!m_edit || m_stepDepth > 0)
        return;
    const CellPos cell = m_edit->cell;
    QString text = m_records.cell(cell.col, cell.row);
    if (text == m_edit->baseline)
        return;
    // The text is in the cell and RecordCount as the typing left it: the first redo finds them there.
    auto step =
        std::make_unique<CellStep>(*this, cell, m_edit->baseline, std::move(text), m_edit->session, m_edit->joins);
    step->before = m_edit->before;
    step->after = state();
    step->after.current.reset();
    push(std::move(step), cell, true);
}

void Timesheet::followHistory(bool ownEdit)
{
    if (!m_edit)
        return;
    m_edit->baseline = m_records.cell(m_edit->cell.col, m_edit->cell.row);
    m_edit->before = state();
    m_edit->before.current = m_edit->cell;
    m_edit->joins = ownEdit;
}

void Timesheet::endCellEdit()
{
    pushCellEdit();
    m_edit.reset();
}

void Timesheet::cancelCellEdit()
{
    if (!m_edit || m_stepDepth > 0)
        return;
    const PendingEdit edit = *std::exchange(m_edit, std::nullopt);
    m_records.setCell(edit.cell.col, edit.cell.row, edit.baseline);
    restore(edit.before);
}

} // namespace timesheet

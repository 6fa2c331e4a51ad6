#pragma once

// The undo steps of Timesheet, one class a step; only Timesheet's own sources include this.
//
// A command builds its step with what it needs, decides before pushing whether it would change anything (a
// command that changes nothing leaves the history, and what there is to redo, as they are), and pushes it:
// QUndoStack::push() runs the step's redo(), which does the work, as every later redo does again.

#include "timesheet/Timesheet.h"

#include <QUndoCommand>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace timesheet {

class Timesheet::Step : public QUndoCommand
{
public:
    Step(Timesheet& sheet, const QString& text) : QUndoCommand(text), m_sheet(sheet) {}

    void undo() final
    {
        revert();
        m_undone = true;
        remeasure();
        m_sheet.restore(before);
    }
    void redo() final
    {
        replay();
        m_undone = false;
        remeasure();
        m_sheet.restore(after);
    }
    // The work alone, for a command inside another step: that step keeps the change.
    void runInside()
    {
        replay();
        m_sheet.restore(after);
    }
    // Heap bytes the step holds. Done, it holds what came before it; undone, what came after: each is
    // measured once, since walking a million rows takes longer than the undo itself.
    std::size_t heldBytes() const { return m_dropped ? 0 : m_held[m_undone]; }
    void remeasure()
    {
        if (!m_dropped && !m_measured[m_undone]) {
            m_held[m_undone] = measureHeld();
            m_measured[m_undone] = true;
        }
    }
    // What the step holds changed in place.
    void measureAgain()
    {
        m_measured = {false, false};
        remeasure();
    }
    // Frees what the step holds, for good: the history then stops above it.
    void drop()
    {
        release();
        m_dropped = true;
    }
    bool dropped() const { return m_dropped; }

    // RecordCount and the labels the command leaves are known before it runs; the current cell after it is
    // read once it has run.
    State before;
    State after;

protected:
    virtual void revert() = 0;
    virtual void replay() = 0;
    virtual void release() {}
    // The steps that keep tables or many rows say what they hold; the others hold little.
    virtual std::size_t measureHeld() const { return 0; }
    Timesheet& m_sheet;

private:
    bool m_undone = false;
    bool m_dropped = false;
    std::array<std::size_t, 2> m_held{};
    std::array<bool, 2> m_measured{};
};

// One cell of the timesheet, its text before and after. A typed edit's steps carry the number of the
// editor's session: pushed one right after the other, with no other step, undo or redo between, they join
// into one (the first step's text and state before, the last one's after), which goes if it changes nothing.
class Timesheet::CellStep final : public Step
{
public:
    static constexpr int TypedEditId = 1;

    CellStep(Timesheet& sheet, CellPos cell, QString oldText, QString newText, int session = 0, bool joins = false)
        : Step(sheet, QStringLiteral("Изменение ячейки")), m_cell(cell), m_old(std::move(oldText)),
          m_new(std::move(newText)), m_session(session), m_joins(joins)
    {}
    int id() const override { return m_session != 0 ? TypedEditId : -1; }
    bool mergeWith(const QUndoCommand* other) override
    {
        const auto* next = static_cast<const CellStep*>(other); // the same id: a CellStep
        if (dropped() || !next->m_joins || next->m_session != m_session || !(next->m_cell == m_cell))
            return false;
        m_new = next->m_new;
        after = next->after;
        // Typed back as it was: the step goes.
        setObsolete(m_new == m_old && before.sameCountAndLabels(after));
        return true;
    }

protected:
    void revert() override { show(m_old); }
    void replay() override { show(m_new); }

private:
    // A typed edit's text is in the cell already when the step is pushed: the editor, still open, is not to
    // hear of it again.
    void show(const QString& text)
    {
        if (m_sheet.m_records.cell(m_cell.col, m_cell.row) != text)
            m_sheet.m_records.setCell(m_cell.col, m_cell.row, text);
    }
    CellPos m_cell;
    QString m_old;
    QString m_new;
    int m_session; // 0: no typed edit, joins with nothing
    bool m_joins;  // pushed right after its session's last step
};

class Timesheet::AddRowStep final : public Step
{
public:
    AddRowStep(Timesheet& sheet, int row)
        : Step(sheet, QStringLiteral("Добавление строки")), m_row(row), m_oldGridRows(sheet.m_records.gridRowCount()),
          m_oldNumber(sheet.m_records.cell(0, row))
    {}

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
        : Step(sheet, QStringLiteral("Удаление строки")), m_row(row), m_oldGridRows(sheet.m_records.gridRowCount())
    {}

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

// Both tables whole (clear, open): the other tables wait in the step, and undo and redo swap them in.
class Timesheet::TablesStep final : public Step
{
public:
    using Signal = TextGridModel::BulkUpdate::Signal;

    // Its redo shows `records` and `selection`; the first one tells the views as `firstSignal` says (a
    // clear keeps the view's place as a change of rows), the others with a reset.
    TablesStep(Timesheet& sheet, const QString& text, TextGridModel::Rows records, TextGridModel::Rows selection,
               Signal firstSignal)
        : Step(sheet, text), rows1(std::move(records)), rows2(std::move(selection)), m_signal(firstSignal)
    {}

    // Whether the other tables show the very texts of the grids.
    bool tablesUnchanged(const std::function<void()>& between = {}) const
    {
        return m_sheet.m_records.sameTexts(rows1, between) && m_sheet.m_selection.sameTexts(rows2, between);
    }

    TextGridModel::Rows rows1;
    TextGridModel::Rows rows2;

protected:
    void revert() override { swap(Signal::Reset); }
    void replay() override { swap(std::exchange(m_signal, Signal::Reset)); }
    std::size_t measureHeld() const override { return rows1.heldBytes() + rows2.heldBytes(); }
    void release() override
    {
        rows1 = {};
        rows2 = {};
    }

private:
    void swap(Signal signal)
    {
        {
            TextGridModel::BulkUpdate batch(m_sheet.m_records, signal);
            rows1 = m_sheet.m_records.replaceRows(std::move(rows1));
        }
        TextGridModel::BulkUpdate batch(m_sheet.m_selection, signal);
        rows2 = m_sheet.m_selection.replaceRows(std::move(rows2));
    }

    Signal m_signal = Signal::Reset;
};

// One command: pushes an edit in progress first, notes the state before, and marks what runs inside it, so
// that a command inside another one or inside an undo records no step of its own.
class Timesheet::StepScope
{
public:
    explicit StepScope(Timesheet& sheet) : m_sheet(sheet), m_outermost(sheet.m_stepDepth == 0)
    {
        if (m_outermost) {
            m_sheet.pushCellEdit();
            m_before = m_sheet.state();
        }
        ++m_sheet.m_stepDepth;
    }
    ~StepScope() { --m_sheet.m_stepDepth; }
    StepScope(const StepScope&) = delete;
    StepScope& operator=(const StepScope&) = delete;

    bool outermost() const { return m_outermost; }
    const State& before() const { return m_before; }

private:
    Timesheet& m_sheet;
    bool m_outermost;
    State m_before;
};

} // namespace timesheet

#pragma once

// The undo steps of Timesheet, one class a step; only Timesheet's own sources include this.

#include "timesheet/Timesheet.h"

#include <QUndoCommand>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace timesheet {

// Writing a row whose cells a selection's copies share copies the row's block (4096 rows) first. For a few such
// rows that costs less than cells of their own for every copy; past these many, the copies get them instead.
inline constexpr int SharedWritesBeforeUnsharing = 64;

// A command already done when it is pushed: the first redo() is the command itself and does nothing.
// QUndoStack::push() runs redo() and drops the steps to redo before it can tell whether the command changed
// anything; a command that changes nothing must leave them, so the command runs first and only a step that
// changed something is pushed.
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
        if (std::exchange(m_done, false))
            return;
        replay();
        m_undone = false;
        remeasure();
        m_sheet.restore(after);
    }
    // True when the tables came out as they were: then only RecordCount and the labels tell.
    virtual bool tablesUnchanged() const = 0;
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
    bool m_done = true;
    bool m_undone = false;
    bool m_dropped = false;
    std::array<std::size_t, 2> m_held{};
    std::array<bool, 2> m_measured{};
};

// One cell of the timesheet: the other text waits in the step.
class Timesheet::CellStep final : public Step
{
public:
    CellStep(Timesheet& sheet, CellPos cell, QString other)
        : Step(sheet, QStringLiteral("Изменение ячейки")), m_cell(cell), m_other(std::move(other))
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
        : Step(sheet, QStringLiteral("Добавление строки")), m_row(row), m_oldGridRows(sheet.m_records.gridRowCount()),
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
        : Step(sheet, QStringLiteral("Удаление строки")), m_row(row), m_oldGridRows(sheet.m_records.gridRowCount())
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
    std::size_t measureHeld() const override { return rows1.heldBytes() + rows2.heldBytes(); }
    void release() override
    {
        rows1 = {};
        rows2 = {};
    }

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
    explicit ProcessStep(Timesheet& sheet) : Step(sheet, QStringLiteral("Обработка"))
    {
        sheet.m_processSteps.push_back(this);
    }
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
        if (m_otherSelection) {
            m_otherSelection->ownCopiedRows();
            measureAgain();
        }
    }

protected:
    void revert() override { swap(); }
    void replay() override { swap(); }
    std::size_t measureHeld() const override
    {
        std::size_t bytes = m_results.capacity() * sizeof(Changed);
        for (const Changed& c : m_results)
            bytes += c.cells.texts.blockBytes();
        return bytes + (m_otherSelection ? m_otherSelection->heldBytes() : 0);
    }
    void release() override
    {
        m_results = {};
        m_otherSelection.reset();
    }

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

} // namespace timesheet

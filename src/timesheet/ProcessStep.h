#pragma once

// Processing's undo step and what a run is to write; only Timesheet's own sources include this.

#include "timesheet/TimesheetSteps.h"

#include <optional>
#include <vector>

namespace platform {
class Progress;
} // namespace platform

namespace timesheet {

// Writing a row whose cells a selection's copies share copies the row's block (4096 rows) first. For a few such
// rows that costs less than cells of their own for every copy; past these many, the copies get them instead.
inline constexpr int SharedWritesBeforeUnsharing = 64;

// What one run writes, worked out before anything is written.
struct Timesheet::ProcessPlan
{
    struct Results
    {
        std::int32_t row = 0;
        double hours = 0;
        double pay = 0;
    };
    std::vector<Results> rows; // the rows whose hours and pay do not show their results yet
    // The row a pay past the range of a double stopped at, unless it shows what is written there: its hours,
    // and its pay when that fits.
    std::optional<Results> stopping;
    std::vector<CopiedRow> weekendRows;    // the new selection's rows, with their doubled pay
    std::optional<QString> selectionCount; // set by a run that went through

    bool rewritesRows() const { return !rows.empty() || stopping; }
};

// Processing. Its first redo writes the plan and builds the new selection from the rows as they then stand
// (the selection's copies share the records' blocks); it keeps the other hours and pay of each row it changed
// and the other selection table whole (moved, not copied), which undo and redo swap.
class Timesheet::ProcessStep final : public Step
{
public:
    // `progress` hears of the first redo's writes, which may take long; it outlives the push.
    ProcessStep(Timesheet& sheet, const SettingsId& settings, ProcessPlan plan, platform::Progress& progress);
    ~ProcessStep() override;

    // A run that rewrites no row: the selection built before the push (the records stay as they are) is what
    // the first redo shows, unless it shows the grid's very texts.
    void useSelection(TextGridModel::Rows rows);
    // The selection table that processing replaced, unless it showed the same texts.
    void keepSelection(TextGridModel::Rows rows);
    // The kept selection's copies take cells of their own.
    void ownSelection();

protected:
    void revert() override { swap(); }
    void replay() override;
    std::size_t measureHeld() const override;
    void release() override;

private:
    struct Changed
    {
        int row;
        TextGridModel::DataCells cells;
    };
    void write();
    void swap();
    // The rows' other results go, on the releaser's thread when there are many.
    void letGoResults();

    SettingsId m_settings;
    std::optional<ProcessPlan> m_plan; // until the first redo has written it
    platform::Progress* m_progress;
    std::vector<Changed> m_results;
    std::optional<TextGridModel::Rows> m_otherSelection;
};

} // namespace timesheet

// Timesheet::process and its parts: the rule for one row, the results written with what undo needs, and
// the new weekend selection.

#include "timesheet/Timesheet.h"

#include "timesheet/ProcessStep.h"
#include "timesheet/RowRule.h"

#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/Errors.h"
#include "platform/NumberText.h"
#include "platform/PageBuffer.h"
#include "platform/Parallel.h"
#include "platform/Progress.h"
#include "platform/Releaser.h"

#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace timesheet {

namespace processing {

// Rows between two progress reports: coarse enough to cost nothing, fine enough for the clock to tick.
constexpr std::int32_t ProgressStep = 4096;

// Row r's results; `at` names the cell being read, for the report when a read throws or the pay is bad.
inline RowResults computeRow(const TextGridModel& records, std::int32_t r, double rate, const SettingsId& settings,
                             int currentYear, ProcessFailure& at)
{
    // A date-time read from a text is always on the calendar: its moment throws nothing more.
    at.cell = {2, r};
    const qint64 startMs = records.readMoment(2, r, settings, currentYear);
    at.cell = {3, r};
    const qint64 endMs = records.readMoment(3, r, settings, currentYear);
    at.cell = {5, r};
    return resultsOf(startMs, endMs, rate);
}

} // namespace processing

using processing::RowResults;

// Writes results into the records. A run that rewrites many rows that copies share gives those copies cells of
// their own, once, rather than copying every block it writes into.
class Timesheet::ResultWriter
{
public:
    ResultWriter(Timesheet& sheet, const SettingsId& settings) : m_sheet(sheet), m_settings(settings) {}

    void write(std::int32_t r, double hours, double pay)
    {
        if (m_sharedWrites < SharedWritesBeforeUnsharing && m_sheet.m_records.rowIsShared(r) &&
            ++m_sharedWrites == SharedWritesBeforeUnsharing)
            m_sheet.unshareRecords();
        m_sheet.m_records.setResults(r, hours, pay, m_settings);
    }

    // The row that stops the run: the steps before the bad pay stand, so its hours are written, and its pay
    // when that fits.
    void writeStopping(std::int32_t r, const RowResults& results)
    {
        if (results.payFits())
            write(r, results.hours, results.pay);
        else
            m_sheet.m_records.setCell(4, r, platform::hoursToText(results.hours, m_sheet.m_settings));
    }

    // Every row of the plan, `beforeRow(r)` running before row r changes; between pieces the window may
    // answer, as the writes of a million rows take a while.
    template <class BeforeRow>
    void write(const ProcessPlan& plan, platform::Progress& progress, BeforeRow beforeRow)
    {
        std::int32_t done = 0;
        for (const ProcessPlan::Results& row : plan.rows) {
            beforeRow(row.row);
            write(row.row, row.hours, row.pay);
            if (++done % processing::ProgressStep == 0)
                progress.stillWorking();
        }
        if (const auto& stop = plan.stopping) {
            beforeRow(stop->row);
            writeStopping(stop->row, {stop->hours, stop->pay, false});
        }
    }

private:
    Timesheet& m_sheet;
    const SettingsId& m_settings;
    int m_sharedWrites = 0;
};

// ---- ProcessStep ---------------------------------------------------------------------------------------

Timesheet::ProcessStep::ProcessStep(Timesheet& sheet, const SettingsId& settings, ProcessPlan plan,
                                    platform::Progress& progress)
    : Step(sheet, u"Обработка"_s), m_settings(settings), m_plan(std::move(plan)), m_progress(&progress)
{
    sheet.m_processSteps.push_back(this);
}

Timesheet::ProcessStep::~ProcessStep()
{
    letGoResults();
    auto& steps = m_sheet.m_processSteps;
    steps.erase(std::remove(steps.begin(), steps.end(), this), steps.end());
}

void Timesheet::ProcessStep::useSelection(TextGridModel::Rows rows)
{
    m_plan.reset();
    keepSelection(std::move(rows));
}

void Timesheet::ProcessStep::keepSelection(TextGridModel::Rows rows)
{
    if (!m_sheet.m_selection.sameTexts(rows))
        m_otherSelection = std::move(rows);
}

void Timesheet::ProcessStep::ownSelection()
{
    if (m_otherSelection) {
        m_otherSelection->ownCopiedRows();
        measureAgain();
    }
}

void Timesheet::ProcessStep::replay()
{
    if (m_plan)
        write();
    else
        swap();
}

void Timesheet::ProcessStep::write()
{
    ProcessPlan plan = std::move(*m_plan);
    m_plan.reset();
    platform::Progress& progress = *std::exchange(m_progress, nullptr);
    TextGridModel& records = m_sheet.m_records;
    TextGridModel::BulkUpdate batch1(records);
    TextGridModel::BulkUpdate batch2(m_sheet.m_selection);
    m_results.reserve(plan.rows.size() + (plan.stopping ? 1 : 0));
    // What each row showed goes into the step before the row changes.
    ResultWriter(m_sheet, m_settings).write(plan, progress, [&](int r) {
        m_results.push_back({r, records.dataCells(r)});
    });
    plan.rows = std::vector<ProcessPlan::Results>(); // its room, before the selection takes more
    m_sheet.replaceSelection(std::move(plan.weekendRows), m_settings, progress, this);
}

void Timesheet::ProcessStep::swap()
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

std::size_t Timesheet::ProcessStep::measureHeld() const
{
    std::size_t bytes = m_results.capacity() * sizeof(Changed);
    for (const Changed& c : m_results)
        bytes += c.cells.texts.blockBytes();
    return bytes + (m_otherSelection ? m_otherSelection->heldBytes() : 0);
}

void Timesheet::ProcessStep::letGoResults()
{
    if (m_results.size() >= std::size_t(GridTable::ReleasedRows))
        platform::Releaser::shared().release(std::move(m_results));
    m_results = std::vector<Changed>();
}

void Timesheet::ProcessStep::release()
{
    letGoResults();
    m_otherSelection.reset();
}

// ---- Timesheet::process --------------------------------------------------------------------------------

std::optional<ProcessFailure> Timesheet::process(QStringView rateText)
{
    const std::optional<ProcessFailure> failure = processRecords(rateText);
    if (failure) {
        // Inside an open the views have not heard of the tables yet; they must show them under the caller's box.
        m_records.signalPendingChanges();
        m_selection.signalPendingChanges();
    }
    return failure;
}

std::optional<ProcessFailure> Timesheet::processRecords(QStringView rateText)
{
    std::unique_ptr<platform::Progress> progress = m_progress ? m_progress() : nullptr;
    if (!progress)
        progress = std::make_unique<platform::NoProgress>();
    progress->begin(u"Обработка ведомости…"_s, std::max(m_recordCount, 0));
    // Gone before a message box shows, however processing ends.
    const auto endProgress = qScopeGuard([&] { progress->end(); });
    StepScope scope(*this);
    const SettingsId settings = settingsId(m_settings);
    if (!scope.outermost())
        return processInside(rateText, settings, *progress);

    ProcessPlan plan;
    const std::optional<ProcessFailure> failure = computeRecords(rateText, settings, nullptr, plan, *progress);
    State after = state();
    after.current.reset();
    if (plan.selectionCount)
        after.selectionCountText = *plan.selectionCount;
    const bool rewritesRows = plan.rewritesRows();
    std::vector<CopiedRow> weekendRows;
    if (!rewritesRows)
        weekendRows = std::move(plan.weekendRows);
    auto step = std::make_unique<ProcessStep>(*this, settings, std::move(plan), *progress);
    step->after = after;
    bool tablesChange = rewritesRows;
    if (!rewritesRows) {
        // The records stay as they are: the new selection can be built now, and compared.
        TextGridModel::Rows selection = buildSelection(std::move(weekendRows), settings, *progress);
        tablesChange = !m_selection.sameTexts(selection);
        step->useSelection(std::move(selection));
    }
    // Redo leaves the current cell where the failure put it.
    std::optional<CellPos> afterCurrent;
    if (failure && failure->where == ProcessFailure::Where::Cell)
        afterCurrent = failure->cell;
    commit(scope, std::move(step), tablesChange, afterCurrent);
    return failure;
}

std::optional<ProcessFailure> Timesheet::processInside(QStringView rateText, const SettingsId& settings,
                                                       platform::Progress& progress)
{
    TextGridModel::BulkUpdate batch1(m_records);
    TextGridModel::BulkUpdate batch2(m_selection);
    ResultWriter writer(*this, settings);
    ProcessPlan plan;
    const std::optional<ProcessFailure> failure = computeRecords(rateText, settings, &writer, plan, progress);
    writer.write(plan, progress, [](int) {});
    if (plan.selectionCount)
        setSelectionCountText(*plan.selectionCount);
    // The new selection takes the old one's place however the rows ended.
    replaceSelection(std::move(plan.weekendRows), settings, progress, nullptr);
    return failure;
}

std::optional<ProcessFailure> Timesheet::computeRecords(QStringView rateText, const SettingsId& settings,
                                                        ResultWriter* sideBySide, ProcessPlan& plan,
                                                        platform::Progress& progress)
{
    ProcessFailure at; // what is being read, for the report
    try {
        const double rate = platform::textToFloat(rateText, m_settings);
        const int currentYear = m_clock.now().date().year();
        at.where = ProcessFailure::Where::Cell;
        // With nothing to keep for undo (inside an open) and no copy sharing the rows, the rows are computed
        // side by side, then written side by side.
        if (sideBySide && !m_records.anyRowShared())
            return computeSideBySide(rate, currentYear, settings, *sideBySide, plan.weekendRows, progress);
        for (std::int32_t r = 1; r <= m_recordCount; ++r) {
            const RowResults results = processing::computeRow(m_records, r, rate, settings, currentYear, at);
            if (!results.valid()) {
                const bool shows = results.payFits()
                                       ? m_records.showsResults(r, results.hours, results.pay, settings)
                                       : m_records.cell(4, r) == platform::hoursToText(results.hours, m_settings);
                if (!shows)
                    plan.stopping = ProcessPlan::Results{r, results.hours, results.pay};
                return at;
            }
            // A row that already shows these results is left as it is: a run that changes nothing keeps
            // nothing for undo.
            if (!m_records.showsResults(r, results.hours, results.pay, settings))
                plan.rows.push_back({r, results.hours, results.pay});
            // With the doubled pay of the unrounded pay.
            if (results.weekend)
                plan.weekendRows.push_back({r, results.pay * 2});
            // Stopped: the rows done so far stay, and only a complete run counts the selection.
            if (r % processing::ProgressStep == 0 && !progress.advance(r))
                return std::nullopt;
        }
        plan.selectionCount = platform::intToText(std::int32_t(plan.weekendRows.size()));
    } catch (const platform::Exception&) {
        return at;
    }
    return std::nullopt;
}

std::optional<ProcessFailure> Timesheet::computeSideBySide(double rate, int currentYear, const SettingsId& settings,
                                                           ResultWriter& writer, std::vector<CopiedRow>& weekendRows,
                                                           platform::Progress& progress)
{
    using processing::ProgressStep;
    // Where a piece of rows stopped: a read that threw, or a pay past the range of a double.
    struct Stop
    {
        std::int32_t row = 0; // 0: the piece went through
        CellPos cell;
        bool badPay = false;
        RowResults results;
    };
    m_records.prepareReads(settings, currentYear);
    const std::int32_t rows = m_recordCount;
    // A round of rows keeps every thread busy a few milliseconds; between rounds the progress is told of them.
    const std::int32_t round = platform::parallelThreads() * 4 * ProgressStep;
    const auto held = std::size_t(std::min(round, std::max(rows, 0)));
    platform::PageBuffer<double> hours(held), pay(held);
    platform::PageBuffer<char> weekend(held);
    for (std::int32_t first = 1; first <= rows; first += round) {
        const std::int32_t n = std::min(round, rows - first + 1);
        const int pieces = (n + ProgressStep - 1) / ProgressStep;
        std::vector<Stop> stops(static_cast<std::size_t>(pieces));
        platform::parallelFor(pieces, [&](int k) {
            ProcessFailure at;
            for (std::int32_t i = k * ProgressStep, end = std::min(n, i + ProgressStep); i < end; ++i) {
                const std::int32_t r = first + i;
                RowResults results;
                try {
                    results = processing::computeRow(m_records, r, rate, settings, currentYear, at);
                } catch (const platform::Exception&) {
                    stops[std::size_t(k)] = {r, at.cell, false, {}};
                    return;
                }
                if (!results.valid()) {
                    stops[std::size_t(k)] = {r, at.cell, true, results};
                    return;
                }
                hours[std::size_t(i)] = results.hours;
                pay[std::size_t(i)] = results.pay;
                weekend[std::size_t(i)] = results.weekend;
            }
        });
        const auto stop = std::find_if(stops.begin(), stops.end(), [](const Stop& s) { return s.row != 0; });
        // The rows of the round that stand, as one after another: up to the stop, or to a step the user stopped at.
        std::int32_t done = stop != stops.end() ? stop->row - first : n;
        bool stopped = false;
        for (std::int32_t r = ((first - 1) / ProgressStep + 1) * ProgressStep; r < first + done; r += ProgressStep) {
            if (!progress.advance(r)) {
                done = r - first + 1;
                stopped = true;
                break;
            }
        }
        m_records.setResultsOfRows(first, done, hours.data(), pay.data(), settings);
        for (std::int32_t i = 0; i < done; ++i)
            if (weekend[std::size_t(i)])
                weekendRows.push_back({first + i, pay[std::size_t(i)] * 2}); // the doubled unrounded pay
        if (stopped)
            return std::nullopt;
        if (stop != stops.end()) {
            if (stop->badPay)
                writer.writeStopping(stop->row, stop->results);
            ProcessFailure at;
            at.where = ProcessFailure::Where::Cell;
            at.cell = stop->cell;
            return at;
        }
    }
    setSelectionCountText(platform::intToText(std::int32_t(weekendRows.size())));
    return std::nullopt;
}

TextGridModel::Rows Timesheet::buildSelection(std::vector<CopiedRow> weekendRows, const SettingsId& settings,
                                              platform::Progress& progress) const
{
    // The header row as it stands, then each weekend row as it now stands with its doubled pay, sharing the
    // records' cells.
    TextGridModel selection(TextGridModel::Kind::Selection);
    TextGridModel::BulkUpdate unseen(selection); // no view hears of it
    selection.copyRow(0, m_selection, 0);
    // Made a piece at a time, the window answering in between as during the rows.
    selection.setCopiedRows(m_records, weekendRows, settings, [&] { progress.stillWorking(); });
    const bool none = weekendRows.empty();
    weekendRows = std::vector<CopiedRow>(); // "= {}" would keep the room
    progress.stillWorking();
    // As after emptying the selection and adding the rows selected: row 1 numbered "1" when none was.
    if (none) {
        selection.setGridRowCount(2);
        selection.setNumber(1, 1);
    }
    return selection.takeRows();
}

void Timesheet::replaceSelection(std::vector<CopiedRow> weekendRows, const SettingsId& settings,
                                 platform::Progress& progress, ProcessStep* step)
{
    TextGridModel::Rows old = m_selection.replaceRows(buildSelection(std::move(weekendRows), settings, progress));
    if (step)
        step->keepSelection(std::move(old));
}

void Timesheet::unshareRecords()
{
    m_selection.ownCopiedRows();
    for (ProcessStep* step : m_processSteps)
        step->ownSelection();
}

} // namespace timesheet

// Timesheet::process and its parts: the rule for one row, the results written with what undo needs, and
// the new weekend selection.

#include "timesheet/Timesheet.h"

#include "timesheet/RowRule.h"
#include "timesheet/TimesheetSteps.h"

#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/Errors.h"
#include "platform/NumberText.h"
#include "platform/PageBuffer.h"
#include "platform/Parallel.h"
#include "platform/Progress.h"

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

// Writes the results into the records, keeping in the undo step (when there is one) what each row showed.
class Timesheet::ResultWriter
{
public:
    ResultWriter(Timesheet& sheet, const SettingsId& settings, ProcessStep* step)
        : m_sheet(sheet), m_settings(settings), m_step(step)
    {}

    // Whether the writes keep anything for undo.
    bool keeps() const { return m_step != nullptr; }

    void write(std::int32_t r, const RowResults& results)
    {
        // A row that already shows these results is left as it is: a run that changes nothing keeps nothing
        // for undo.
        if (!m_step) {
            setResults(r, results);
        } else if (!m_sheet.m_records.showsResults(r, results.hours, results.pay, m_settings)) {
            m_step->keepResults(r);
            setResults(r, results);
        }
    }

    // The row that stops the run: the steps before the bad pay stand, so its hours are written, and its pay
    // when that fits.
    void writeStopping(std::int32_t r, const RowResults& results)
    {
        if (m_step)
            m_step->keepResults(r);
        if (results.payFits())
            setResults(r, results);
        else
            m_sheet.m_records.setCell(4, r, platform::hoursToText(results.hours, m_sheet.m_settings));
    }

private:
    void setResults(std::int32_t r, const RowResults& results)
    {
        // A run that rewrites many rows that copies share gives those copies cells of their own, once,
        // rather than copying every block it writes into.
        if (m_sharedWrites < SharedWritesBeforeUnsharing && m_sheet.m_records.rowIsShared(r) &&
            ++m_sharedWrites == SharedWritesBeforeUnsharing)
            m_sheet.unshareRecords();
        m_sheet.m_records.setResults(r, results.hours, results.pay, m_settings);
    }

    Timesheet& m_sheet;
    const SettingsId& m_settings;
    ProcessStep* m_step;
    int m_sharedWrites = 0;
};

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
    ProcessStep* step = scope.make<ProcessStep>();
    std::optional<ProcessFailure> failure;
    {
        TextGridModel::BulkUpdate batch1(m_records);
        TextGridModel::BulkUpdate batch2(m_selection);
        const SettingsId settings = settingsId(m_settings);
        ResultWriter writer(*this, settings, step);
        std::vector<CopiedRow> weekendRows;
        failure = computeRecords(rateText, settings, writer, weekendRows, *progress);
        // The new selection takes the old one's place however the rows ended.
        replaceSelection(std::move(weekendRows), settings, *progress, step);
    }
    // Redo leaves the current cell where the failure put it.
    if (failure && failure->where == ProcessFailure::Where::Cell)
        scope.setAfterCurrent(failure->cell);
    return failure;
}

std::optional<ProcessFailure> Timesheet::computeRecords(QStringView rateText, const SettingsId& settings,
                                                        ResultWriter& writer, std::vector<CopiedRow>& weekendRows,
                                                        platform::Progress& progress)
{
    ProcessFailure at; // what is being read, for the report
    try {
        const double rate = platform::textToFloat(rateText, m_settings);
        const int currentYear = m_clock.now().date().year();
        at.where = ProcessFailure::Where::Cell;
        // With nothing to keep for undo (inside an open) and no copy sharing the rows, the rows are computed
        // side by side, then written side by side.
        if (!writer.keeps() && !m_records.anyRowShared())
            return computeSideBySide(rate, currentYear, settings, writer, weekendRows, progress);
        for (std::int32_t r = 1; r <= m_recordCount; ++r) {
            const RowResults results = processing::computeRow(m_records, r, rate, settings, currentYear, at);
            if (!results.valid()) {
                writer.writeStopping(r, results);
                return at;
            }
            writer.write(r, results);
            // With the doubled pay of the unrounded pay.
            if (results.weekend)
                weekendRows.push_back({r, results.pay * 2});
            // Stopped: the rows done so far stay, and only a complete run counts the selection.
            if (r % processing::ProgressStep == 0 && !progress.advance(r))
                return std::nullopt;
        }
        setSelectionCountText(platform::intToText(std::int32_t(weekendRows.size())));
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

void Timesheet::replaceSelection(std::vector<CopiedRow> weekendRows, const SettingsId& settings,
                                 platform::Progress& progress, ProcessStep* step)
{
    // The header row as it stands, then each weekend row as it now stands with its doubled pay, sharing the
    // records' cells.
    TextGridModel selection(TextGridModel::Kind::Selection);
    std::optional<TextGridModel::BulkUpdate> unseen(std::in_place, selection); // no view hears of it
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
    TextGridModel::Rows rows = selection.takeRows();
    unseen.reset();
    TextGridModel::Rows old = m_selection.replaceRows(std::move(rows));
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

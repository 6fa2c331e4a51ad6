#include "timesheet/OpenedTables.h"

#include "platform/Errors.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <limits>

namespace timesheet {

OpenedTables::OpenedTables(Timesheet& sheet, QStringView rateText)
    : m_sheet(sheet), m_regional(sheet.settings()), m_rateText(rateText.toString()),
      m_settingsId(settingsId(sheet.settings()))
{
    m_step.emplace(sheet);
    m_unseen.emplace(m_records);
    Timesheet::OpenStep::writeStartRows(m_records);
    try {
        m_rate = platform::textToFloat(rateText, sheet.settings());
        m_reader.emplace(sheet.settings(), m_step->currentYear());
        m_computing = true;
    } catch (const platform::Exception&) {
        m_failure = ProcessFailure{};
    }
}

OpenedTables::~OpenedTables() = default;

void OpenedTables::beginRound(std::int32_t first, std::int32_t n)
{
    m_first = first;
    // One list a piece, each cleared with its room kept for the next round.
    m_pieceRows.resize(std::max(m_pieceRows.size(), std::size_t(n) / 4096 + 2));
    for (std::vector<CopiedRow>& rows : m_pieceRows)
        rows.clear();
    if (!m_computing)
        return;
    m_stopAt.store(std::numeric_limits<std::int32_t>::max());
    m_stop = {};
}

std::vector<CopiedRow>& OpenedTables::pieceRows(std::int32_t from)
{
    return m_pieceRows[(std::size_t(from) + 4095) / 4096];
}

void OpenedTables::noteStop(std::int32_t i, int col, bool badPay, const processing::RowResults& results)
{
    const std::lock_guard<std::mutex> lock(m_stopLock);
    if (i >= m_stopAt.load())
        return;
    m_stop = {i, col, badPay, results};
    m_stopAt.store(i);
}

void OpenedTables::endRound(std::int32_t kept, const std::function<void(std::int32_t, double&, double&)>& fileResults)
{
    if (!m_computing || kept <= 0)
        return;
    m_computedAny = true;
    const std::int32_t stop = std::min(m_stopAt.load(), kept);
    std::size_t weekend = 0;
    for (const std::vector<CopiedRow>& rows : m_pieceRows)
        weekend += rows.size();
    // Room for the weekend rows of the whole file, at the share the first round had, taken once.
    if (m_weekendRows.capacity() == 0 && m_expected > kept)
        m_weekendRows.reserve(std::size_t(double(weekend) / double(kept) * double(m_expected) * 1.05) + 4096);
    for (const std::vector<CopiedRow>& rows : m_pieceRows)
        for (const CopiedRow& row : rows)
            if (row.row < m_first + stop)
                m_weekendRows.push_back(row);
    if (stop == kept)
        return;
    // Processing stops at this row: the rows after it keep what they read, as processing never reached them.
    std::vector<double> hours, pay;
    for (std::int32_t i = stop + 1; i < kept; ++i) {
        double h, p;
        fileResults(i, h, p);
        hours.push_back(h);
        pay.push_back(p);
    }
    m_records.setResultsOfRows(m_first + stop + 1, int(hours.size()), hours.data(), pay.data(), m_settingsId);
    const std::int32_t row = m_first + stop;
    if (m_stop.badPay) {
        // The steps before the bad pay stand: its hours are written, and its pay when that fits.
        if (m_stop.results.payFits())
            m_records.setResults(row, m_stop.results.hours, m_stop.results.pay, m_settingsId);
        else
            m_records.setCell(4, row, platform::hoursToText(m_stop.results.hours, settings()));
    }
    ProcessFailure failure;
    failure.where = ProcessFailure::Where::Cell;
    failure.cell = {m_stop.col, row};
    m_failure = failure;
    m_computing = false;
}

void OpenedTables::putBack(std::int32_t first, std::int32_t n, const double* hours, const double* pay)
{
    m_records.setResultsOfRows(first, n, hours, pay, m_settingsId);
}

TextGridModel::Rows OpenedTables::newSelection()
{
    TextGridModel selection(TextGridModel::Kind::Selection);
    const TextGridModel::BulkUpdate unseen(selection);
    Timesheet::OpenStep::writeStartRows(selection);
    return selection.takeRows();
}

std::optional<ProcessFailure> OpenedTables::finish(std::int32_t recordCount, const std::function<void()>& between)
{
    try {
        if (!m_inPass) {
            m_unseen.reset();
            m_step->put(m_records.takeRows(), newSelection(), recordCount, std::nullopt);
            m_failure = m_sheet.process(m_rateText);
        } else {
            // The header row, then each weekend row with its doubled pay, sharing the records' cells.
            TextGridModel selection(TextGridModel::Kind::Selection);
            std::optional<TextGridModel::BulkUpdate> unseen(std::in_place, selection);
            Timesheet::OpenStep::writeStartRows(selection);
            selection.setCopiedRows(m_records, m_weekendRows, m_settingsId, between);
            const auto selected = std::int32_t(m_weekendRows.size());
            m_weekendRows = std::vector<CopiedRow>(); // "= {}" would keep the room
            // As after emptying the selection and adding the rows selected: row 1 numbered "1" when none was.
            if (selected == 0) {
                selection.setGridRowCount(2);
                selection.setNumber(1, 1);
            }
            TextGridModel::Rows rows = selection.takeRows();
            unseen.reset();
            m_unseen.reset();
            m_step->put(m_records.takeRows(), std::move(rows), recordCount,
                        m_failure ? std::nullopt : std::optional<std::int32_t>(selected));
        }
    } catch (...) {
        fail(recordCount);
        throw;
    }
    // The views hear of the new tables one at a time, the window answering in between when the first took long:
    // each costs its view a walk over its rows.
    m_step->finish(between);
    m_step.reset();
    return m_failure;
}

void OpenedTables::fail(std::int32_t recordCount)
{
    if (!m_step)
        return;
    m_unseen.reset();
    m_step->put(m_records.takeRows(), newSelection(), recordCount, std::nullopt);
    m_step.reset();
}

} // namespace timesheet

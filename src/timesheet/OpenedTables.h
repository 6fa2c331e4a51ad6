#pragma once

#include "platform/DateTime.h"
#include "platform/Errors.h"
#include "timesheet/RowRule.h"
#include "timesheet/Timesheet.h"

#include <QString>
#include <QStringView>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace timesheet {

// An open's tables, made apart from the grids where no view knows them, then put in the grids' place as one step
// of the undo history (Timesheet::OpenStep), processed as the window's processing would leave them.
//
// A reading that makes the rows in rounds processes them as it makes them: processInPass(), then for each round
// beginRound(), compute() for each row on the reading's threads, endRound(). Every other reading (a CSV table)
// fills records() alone; its rows are processed by Timesheet::process once they stand in the grids, inside the
// same step.
class OpenedTables
{
public:
    // Starts the open's step; `rateText` is the rate processing is to read.
    OpenedTables(Timesheet& sheet, QStringView rateText);
    ~OpenedTables();
    OpenedTables(const OpenedTables&) = delete;
    OpenedTables& operator=(const OpenedTables&) = delete;

    // The records as a new table starts: the header row and row 1 numbered "1".
    TextGridModel& records() { return m_records; }
    const platform::RegionalSettings& settings() const { return m_regional; }

    // About `records` rows are to be made in rounds.
    void processInPass(qint64 records)
    {
        m_inPass = true;
        m_expected = records;
    }
    // Rows first .. first + n - 1 are about to be made.
    void beginRound(std::int32_t first, std::int32_t n);
    // The weekend rows of the piece of the round from row first + from on, which compute() fills; a piece of
    // rows is made on one thread, and pieces begin at least 4096 rows apart but for the first.
    std::vector<CopiedRow>& pieceRows(std::int32_t from);
    // Row first + i of the round, made from `values` as read: its hours and pay become processing's, from its
    // start and end; `weekendRows` is its piece's (pieceRows()). Runs on several threads at once, for different
    // pieces.
    void compute(std::int32_t i, RowValues& values, std::vector<CopiedRow>& weekendRows)
    {
        if (!m_computing || i > m_stopAt.load(std::memory_order_relaxed))
            return;
        int col = 2;
        processing::RowResults results;
        try {
            const qint64 start = processing::momentAsShown(values.start, *m_reader, settings());
            col = 3;
            const qint64 end = processing::momentAsShown(values.end, *m_reader, settings());
            results = processing::resultsOf(start, end, m_rate);
        } catch (const platform::Exception&) {
            noteStop(i, col, false, {});
            return;
        }
        if (!results.valid()) {
            noteStop(i, 5, true, results);
            return;
        }
        values.hours = results.hours;
        values.pay = results.pay;
        if (results.weekend)
            weekendRows.push_back({m_first + i, results.pay * 2}); // the doubled unrounded pay
    }
    // The first `kept` rows of the round stand; fileResults(i, hours, pay) gives the hours and pay row first + i
    // holds in the file, for the rows that processing does not reach.
    void endRound(std::int32_t kept, const std::function<void(std::int32_t, double&, double&)>& fileResults);
    // Whether rows hold results of processing, which a failed reading puts back as read (putBack()).
    bool computedAny() const { return m_computedAny; }
    void putBack(std::int32_t first, std::int32_t n, const double* hours, const double* pay);

    // The reading ended with `recordCount` rows: the tables take the grids' place, processed; returns where
    // processing stopped, as Timesheet::process does. `between` runs between pieces of the work.
    std::optional<ProcessFailure> finish(std::int32_t recordCount, const std::function<void()>& between);
    // The reading failed with `recordCount` rows read: they take the grids' place as read, with the selection
    // of a new table.
    void fail(std::int32_t recordCount);

private:
    void noteStop(std::int32_t i, int col, bool badPay, const processing::RowResults& results);
    TextGridModel::Rows newSelection();
    void end();

    Timesheet& m_sheet;
    const platform::RegionalSettings m_regional; // the sheet's, asked for once: each row reads them
    QString m_rateText;
    std::optional<Timesheet::OpenStep> m_step;
    TextGridModel m_records{TextGridModel::Kind::Timesheet};
    std::optional<TextGridModel::BulkUpdate> m_unseen; // no view hears of the records being made
    SettingsId m_settingsId;

    bool m_inPass = false;
    bool m_computing = false; // the rate read and no row stopped processing yet
    bool m_computedAny = false;
    double m_rate = 0;
    std::optional<platform::DateTimeReader> m_reader;
    std::optional<ProcessFailure> m_failure;
    std::vector<CopiedRow> m_weekendRows;

    // The round being made.
    std::int32_t m_first = 1;
    qint64 m_expected = 0;
    std::vector<std::vector<CopiedRow>> m_pieceRows;
    struct Stop
    {
        std::int32_t i = 0;
        int col = 0;
        bool badPay = false;
        processing::RowResults results;
    };
    std::atomic<std::int32_t> m_stopAt{0};
    std::mutex m_stopLock;
    Stop m_stop;
};

} // namespace timesheet

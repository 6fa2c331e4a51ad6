/*
 * Runs Timesheet::process() on small hand-computed tables and on long ones, and compares the texts
 * of both grids, the returned failure, the model signals and the progress reports with what is
 * expected. The tests build the timesheet afresh in init(), put texts into the records grid, run
 * process() with a rate and read the results from the records and the selection. Grid row 0 holds
 * the headers, so data rows count from 1; cells are addressed column first, with hours in column 4
 * and pay in column 5. The fixed clock matters where a year has two digits.
 */
#include "platform/Progress.h"
#include "support/FailureMessages.h"
#include "support/Fakes.h"
#include "support/GridTexts.h"
#include "support/TestSettings.h"
#include "timesheet/Timesheet.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace gridtexts;
using namespace Qt::StringLiterals;
using timesheet::ProcessFailure;
using timesheet::TextGridModel;
using timesheet::Timesheet;

namespace {

// Expected for a bad rate, an unreadable cell and an overflowing pay alike: the message does not
// tell them apart, so the tests also compare where the failure lies.
const QString BadData = u"Некорректные данные в таблице!"_s;

// Where a run is expected to stop: col -1 for no failure, 0 for the rate, 2 or 3 for a cell.
std::optional<ProcessFailure> failureAt(int col, int row)
{
    // Tested before column 0, since a negative column means success and must not end up as a cell.
    // The row is ignored here and for the rate, so those data rows may pass 0 for it.
    if (col < 0)
        return std::nullopt;
    if (col == 0)
        return ProcessFailure{ProcessFailure::Where::Rate, {}};
    // The column is taken as given: besides the start (2) and the end (3), the overflow cases pass
    // 5, the pay.
    return ProcessFailure{ProcessFailure::Where::Cell, {col, row}};
}

// Records the reports; says stop at the report numbered `stopAt` (1 the first; 0: never).
struct ProgressLog
{
    QStringList labels;
    QList<qint64> totals;
    QList<qint64> steps;
    // Begins less ends: 0 after a run means that each begin() was matched by an end(), on a
    // stopped or failed run too.
    int open = 0;
    int stopAt = 0;
};

// Keeps its records in a log outside itself, because the test hands the object over as a
// unique_ptr and can't count on it still existing after the run. The log must outlive it.
class LoggedProgress final : public platform::Progress
{
public:
    explicit LoggedProgress(ProgressLog& log) : m_log(log) {}
    void begin(const QString& label, qint64 total) override
    {
        m_log.labels.append(label);
        m_log.totals.append(total);
        ++m_log.open;
    }
    bool advance(qint64 done) override
    {
        // Appended before the answer is worked out, so the size is the number of this very report.
        // With stopAt 1 the first call finds size 1, and 1 < 1 is false: the run is told to stop
        // at once.
        m_log.steps.append(done);
        return m_log.stopAt == 0 || m_log.steps.size() < m_log.stopAt;
    }
    void end() override { --m_log.open; }

private:
    ProgressLog& m_log;
};

// Turns a failure into text, so that a failed comparison prints the place, such as "cell 3,4" for
// column 3 of row 4, and so that no failure can be compared in the same way.
QString describe(const std::optional<ProcessFailure>& f)
{
    if (!f)
        return u"none"_s;
    if (f->where == ProcessFailure::Where::Rate)
        return u"rate"_s;
    return u"cell %1,%2"_s.arg(f->cell.col).arg(f->cell.row);
}

// A timesheet of these rows (all six columns) with RecordCount their number, after the start state.
void fill(Timesheet& ts, const QList<QStringList>& rows)
{
    ts.initTables();
    auto& grid = ts.records();
    // One more than the data rows, for the header in row 0: five rows make a grid of six.
    // RecordCount is set on its own at the end, since the number of grid rows does not set how
    // many rows process() reads.
    grid.setGridRowCount(int(rows.size()) + 1);
    for (int r = 1; r <= rows.size(); ++r) {
        // Each row must have all six texts; a shorter list would be indexed past its end.
        const QStringList& t = rows[r - 1];
        grid.setRowCells(r, 0, {t[0], t[1], t[2], t[3], t[4], t[5]});
    }
    ts.setRecordCount(std::int32_t(rows.size()));
}

QStringList row(const QString& n, const QString& name, const QString& start, const QString& end,
                const QString& hours = {}, const QString& pay = {})
{
    return {n, name, start, end, hours, pay};
}

// Monday 21 December 2026 to Monday 28 December; the 26th is a Saturday, the 27th a Sunday.
const QList<QStringList> FiveRows = {
    row(u"1"_s, u"Понедельник"_s, u"21.12.2026 09:00:00"_s, u"21.12.2026 17:00:00"_s),
    row(u"2"_s, u"Суббота"_s, u"26.12.2026 10:00:00"_s, u"26.12.2026 14:00:00"_s),
    row(u"3"_s, u"Среда"_s, u"23.12.2026 9:00"_s, u"23.12.2026 10:00"_s),
    row(u"4"_s, u"Воскресенье"_s, u"27.12.2026 22:00:00"_s, u"28.12.2026 06:00:00"_s),
    row(u"5"_s, u"Четверг"_s, u"24.12.2026 09:00:00"_s, u"24.12.2026 09:30:00"_s),
};

// Takes the rows by value, so the caller's input stays as it was and can serve as the "before" of
// the same case. The two lists must be equally long and no longer than the rows; rows past them
// keep their old results.
QList<QStringList> withResults(QList<QStringList> rows, const QStringList& hours, const QStringList& pay)
{
    for (int i = 0; i < hours.size(); ++i) {
        rows[i][4] = hours[i];
        rows[i][5] = pay[i];
    }
    return rows;
}

// The row expected in the selection is the processed row, with its number and hours, and only the
// pay replaced. The doubled pay is passed in as text because it can't be had by doubling the
// rounded one shown.
QStringList selected(QStringList processedRow, const QString& doubledPay)
{
    processedRow[5] = doubledPay;
    return processedRow;
}

} // namespace

// QtTest calls init() and cleanup() around each test function, and around each data row of those
// that have a _data() function, so no case sees the tables or the undo history of another.
class TestProcessing : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void process_data();
    void process();
    void processTwice_givesTheSameTables();
    void twoDigitYear_fallsNearTheClocksYear_data();
    void twoDigitYear_fallsNearTheClocksYear();
    void rowsPastRecordCount_areNotProcessed();
    void failure_viewsHearOfChangesBeforeTheMessage();
    void success_signalsEachGridOnce();
    void progress_reportsInCoarseSteps_stopKeepsRowsDone_data();
    void progress_reportsInCoarseSteps_stopKeepsRowsDone();

private:
    // The clock and the random source are handed to the timesheet, so they are declared before it
    // and are destroyed after it.
    testsupport::FixedClock m_clock;
    testsupport::ScriptedRandom m_random;
    std::unique_ptr<Timesheet> m_ts;
    std::unique_ptr<QAbstractItemModelTester> m_tester1, m_tester2;
};

void TestProcessing::init()
{
    m_clock.set(QDateTime(QDate(2026, 12, 22), QTime(10, 30, 15)));
    m_ts = std::make_unique<Timesheet>(m_clock, m_random);
    m_ts->setSettings(testsettings::ru());
    using Mode = QAbstractItemModelTester::FailureReportingMode;
    // The testers listen to the models' signals during every test and report a breach of the item
    // model's rules as a test failure, even where the test itself looks only at texts.
    m_tester1 = std::make_unique<QAbstractItemModelTester>(&m_ts->records(), Mode::QtTest);
    m_tester2 = std::make_unique<QAbstractItemModelTester>(&m_ts->selection(), Mode::QtTest);
}

void TestProcessing::cleanup()
{
    // The testers watch models that belong to the timesheet, so they go first.
    m_tester1.reset();
    m_tester2.reset();
    m_ts.reset();
}

void TestProcessing::process_data()
{
    // The order and the types of these columns must match the values streamed into each newRow()
    // below; process() fetches them by name.
    QTest::addColumn<bool>("dotDecimals");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<QList<QStringList>>("expectedRows");
    QTest::addColumn<QList<QStringList>>("expectedSelection");
    QTest::addColumn<QString>("expectedSelectionCount");
    QTest::addColumn<int>("failCol");
    QTest::addColumn<int>("failRow");

    const QStringList noSelection = numberedEmptyRow(u"1"_s);

    {
        const QList<QStringList> rows = {
            row(u"1"_s, u"Иванов"_s, u"21.12.2026 09:00:00"_s, u"21.12.2026 17:00:00"_s),
            row(u"2"_s, u"Петров"_s, u"22.12.2026 08:00:00"_s, u"22.12.2026 12:15:00"_s),
            // Starts on a Friday night, ends on Saturday: only the start counts.
            row(u"3"_s, u"Сидоров"_s, u"25.12.2026 22:00:00"_s, u"26.12.2026 06:00:00"_s),
        };
        // The pay is hours times rate: 08:00 to 12:15 is 4.25 hours, and 4.25 x 12000 is 51000.
        // With nothing selected, the selection still shows one empty numbered row, while its count
        // is 0.
        QTest::newRow("no weekend row") << false << u"12000"_s << rows
                                        << withResults(rows, {u"8,00"_s, u"4,25"_s, u"8,00"_s},
                                                       {u"96000"_s, u"51000"_s, u"96000"_s})
                                        << QList<QStringList>{noSelection} << u"0"_s << -1 << 0;
    }
    {
        const auto done = withResults(FiveRows, {u"8,00"_s, u"4,00"_s, u"1,00"_s, u"8,00"_s, u"0,50"_s},
                                      {u"96000"_s, u"48000"_s, u"12000"_s, u"96000"_s, u"6000"_s});
        QTest::newRow("two weekend rows of five")
            << false << u"12000"_s << FiveRows << done
            << QList<QStringList>{selected(done[1], u"96000"_s), selected(done[3], u"192000"_s)} << u"2"_s << -1 << 0;

        // Numbers that came from a file stay, and the selection copies them.
        QList<QStringList> fromFile = FiveRows;
        // Numbers 7 to 11, so the selected rows must carry 8 and 10; a selection that numbered its
        // own rows would show 1 and 2.
        for (int i = 0; i < 5; ++i)
            fromFile[i][0] = QString::number(7 + i);
        const auto doneFromFile = withResults(fromFile, {u"8,00"_s, u"4,00"_s, u"1,00"_s, u"8,00"_s, u"0,50"_s},
                                              {u"96000"_s, u"48000"_s, u"12000"_s, u"96000"_s, u"6000"_s});
        QTest::newRow("numbers from a file are kept")
            << false << u"12000"_s << fromFile << doneFromFile
            << QList<QStringList>{selected(doneFromFile[1], u"96000"_s), selected(doneFromFile[3], u"192000"_s)}
            << u"2"_s << -1 << 0;
    }
    {
        const QList<QStringList> rows = {row(u"1"_s, u"Иванов"_s, u"26.12.2026 09:00:00"_s, u"26.12.2026 17:30:00"_s)};
        const auto done = withResults(rows, {u"8,50"_s}, {u"102000"_s});
        QTest::newRow("9:00 to 17:30 on a Saturday")
            << false << u"12000"_s << rows << done << QList<QStringList>{selected(done[0], u"204000"_s)} << u"1"_s << -1
            << 0;
        // 8.5 hours exactly, so half a ruble rounds up; the bare day difference would give 8.4999999999 and "8".
        const auto atOne = withResults(rows, {u"8,50"_s}, {u"9"_s});
        QTest::newRow("9:00 to 17:30 at a rate of 1")
            << false << u"1"_s << rows << atOne << QList<QStringList>{selected(atOne[0], u"17"_s)} << u"1"_s << -1 << 0;
    }
    {
        // 128.2 x 7.5 is 961.4999999999999 as a double, and twice that 1922.9999999999998: halves all the same.
        const QList<QStringList> rows = {row(u"1"_s, u"Иванов"_s, u"05.11.2011 9:00"_s, u"05.11.2011 16:30"_s)};
        const auto done = withResults(rows, {u"7,50"_s}, {u"962"_s});
        QTest::newRow("a half ruble just below in binary")
            << false << u"128,2"_s << rows << done << QList<QStringList>{selected(done[0], u"1923"_s)} << u"1"_s << -1
            << 0;
    }
    {
        const QList<QStringList> rows = {row(u"1"_s, u"Иванов"_s, u"22.12.2026 17:30:00"_s, u"22.12.2026 09:00:00"_s)};
        // A negative span is no failure: -8.5 hours x 12000 gives a pay of -102000, and the run
        // goes on.
        QTest::newRow("end before start")
            << false << u"12000"_s << rows << withResults(rows, {u"-8,50"_s}, {u"-102000"_s})
            << QList<QStringList>{noSelection} << u"0"_s << -1 << 0;
    }
    {
        const QList<QStringList> rows = {row(u"1"_s, u"Иванов"_s, u"26.12.2026"_s, u"26.12.2026 12:00:00"_s)};
        // A date without a time counts as midnight, so the span up to 12:00 is 12 hours.
        const auto done = withResults(rows, {u"12,00"_s}, {u"144000"_s});
        QTest::newRow("a date alone on a Saturday")
            << false << u"12000"_s << rows << done << QList<QStringList>{selected(done[0], u"288000"_s)} << u"1"_s << -1
            << 0;
    }
    {
        const QList<QStringList> rows = {row(u"1"_s, u"Иванов"_s, u"27.12.2026 09:00:00"_s, u"27.12.2026 10:00:00"_s)};
        const auto done = withResults(rows, {u"1,00"_s}, {u"1"_s});
        // The doubling comes before the rounding: 1.4 shows as 1, while 2.8 shows as 3. Doubling
        // the shown pay would give 2.
        QTest::newRow("pay 1.4 shows 1, doubled 3")
            << false << u"1,4"_s << rows << done << QList<QStringList>{selected(done[0], u"3"_s)} << u"1"_s << -1 << 0;
    }
    {
        // A time alone is that time on day zero, 30 December 1899, a Saturday.
        const QList<QStringList> rows = {row(u"1"_s, u"Иванов"_s, u"10"_s, u"12"_s)};
        const auto done = withResults(rows, {u"2,00"_s}, {u"24000"_s});
        QTest::newRow("times alone fall on a Saturday")
            << false << u"12000"_s << rows << done << QList<QStringList>{selected(done[0], u"48000"_s)} << u"1"_s << -1
            << 0;
    }
    {
        const QList<QStringList> rows = {
            row(u"1"_s, u"Smith"_s, u"12/26/2026 9:00 AM"_s, u"12/26/2026 5:30 PM"_s),
            row(u"2"_s, u"Jones"_s, u"12/21/2026 9:00:00 AM"_s, u"12/21/2026 9:15:00 AM"_s),
        };
        const auto done = withResults(rows, {u"8.50"_s, u"0.25"_s}, {u"854"_s, u"25"_s});
        // The separator of the settings is used both to read the rate and to write the results.
        // 8.5 x 100.5 is 854.25, shown as 854; twice that is 1708.5, shown as 1709.
        QTest::newRow("dot decimals, month first, 12-hour clock")
            << true << u"100.5"_s << rows << done << QList<QStringList>{selected(done[0], u"1709"_s)} << u"1"_s << -1
            << 0;
    }

    {
        // Before day zero a value counts its time of day backwards (-1.25 is 29.12.1899 06:00); hours follow
        // the clock. 28 and 29.12.1899 are a Thursday and a Friday, 30.12.1899 a Saturday.
        const QList<QStringList> rows = {
            row(u"1"_s, u"до нуля"_s, u"29.12.1899 06:00"_s, u"29.12.1899 18:00"_s),
            row(u"2"_s, u"через ноль"_s, u"29.12.1899 18:00"_s, u"30.12.1899 06:00"_s),
            row(u"3"_s, u"через полночь"_s, u"28.12.1899 20:00"_s, u"29.12.1899 04:00"_s),
            row(u"4"_s, u"назад через ноль"_s, u"30.12.1899 06:00"_s, u"29.12.1899 18:00"_s),
        };
        const auto done = withResults(rows, {u"12,00"_s, u"12,00"_s, u"8,00"_s, u"-12,00"_s},
                                      {u"144000"_s, u"144000"_s, u"96000"_s, u"-144000"_s});
        // Only row 4 starts on the Saturday, so it alone is selected, with its negative pay
        // doubled. Row 2 ends on that Saturday but starts on a Friday.
        QTest::newRow("before 30.12.1899") << false << u"12000"_s << rows << done
                                           << QList<QStringList>{selected(done[3], u"-288000"_s)} << u"1"_s << -1 << 0;
    }

    // Failures: the message, and what was done before it stays.
    {
        // Old results in columns 4 and 5 show which rows were reached.
        QList<QStringList> rows = FiveRows;
        for (auto& r : rows) {
            r[4] = u"?"_s;
            r[5] = u"?"_s;
        }
        // The rate is read before any row is touched, so all the question marks stay. The old
        // selection is emptied all the same, and its count keeps the text of the start state.
        QTest::newRow("a rate that does not read")
            << false << u"12 000"_s << rows << rows << QList<QStringList>{noSelection} << u"..."_s << 0 << 0;
        QTest::newRow("an empty rate") << false << QString() << rows << rows << QList<QStringList>{noSelection}
                                       << u"..."_s << 0 << 0;

        // Row 1 is a Monday; make row 2 (Saturday) processed and row 3 bad.
        QList<QStringList> badStart = rows;
        badStart[2][2] = u"32.12.2026 09:00:00"_s;
        QList<QStringList> expected = badStart;
        expected[0][4] = u"8,00"_s, expected[0][5] = u"96000"_s;
        expected[1][4] = u"4,00"_s, expected[1][5] = u"48000"_s;
        QTest::newRow("a bad start in row 3 of 5")
            << false << u"12000"_s << badStart << expected << QList<QStringList>{selected(expected[1], u"96000"_s)}
            << u"..."_s << 2 << 3;

        QList<QStringList> badEnd = rows;
        // Row 2 starts on a Saturday, but its end can't be read: it gets no hours, keeps both
        // question marks and does not reach the selection.
        badEnd[1][3] = u"26.12.2026 25:00:00"_s;
        QList<QStringList> expectedEnd = badEnd;
        expectedEnd[0][4] = u"8,00"_s, expectedEnd[0][5] = u"96000"_s;
        QTest::newRow("a bad end in row 2 of 5")
            << false << u"12000"_s << badEnd << expectedEnd << QList<QStringList>{noSelection} << u"..."_s << 3 << 2;

        // A pay past the range of a double stops the run at its row's pay: the hours written before it stand,
        // the pay keeps its old text.
        QList<QStringList> overflow = rows;
        overflow[0][3] = u"21.12.2026 10:00:00"_s; // 1 hour on a Monday: the pay is 1E308
        QList<QStringList> expectedOverflow = overflow;
        expectedOverflow[0][4] = u"1,00"_s, expectedOverflow[0][5] = u"1E308"_s;
        expectedOverflow[1][4] = u"4,00"_s; // 4 hours: 4E308
        QTest::newRow("a pay past the range of a double") << false << u"1E308"_s << overflow << expectedOverflow
                                                          << QList<QStringList>{noSelection} << u"..."_s << 5 << 2;
        QList<QStringList> firstRow = rows;
        firstRow[0][3] = u"21.12.2026 11:00:00"_s; // 2 hours: 2E308
        QList<QStringList> expectedFirst = firstRow;
        expectedFirst[0][4] = u"2,00"_s;
        QTest::newRow("a pay past the range of a double in row 1")
            << false << u"1E308"_s << firstRow << expectedFirst << QList<QStringList>{noSelection} << u"..."_s << 5
            << 1;
        // 1,5 hours on a Saturday: the pay fits and is written, only the doubled pay is too large.
        overflow[1][3] = expectedOverflow[1][3] = u"26.12.2026 11:30:00"_s;
        // 1.5 x 1E308 is still below the largest double, about 1.8E308, but 3E308 is not. The row
        // therefore has its hours and pay written and is still missing from the selection; the
        // failure names the pay's column.
        expectedOverflow[1][4] = u"1,50"_s, expectedOverflow[1][5] = u"1,5E308"_s;
        QTest::newRow("a doubled pay past the range of a double")
            << false << u"1E308"_s << overflow << expectedOverflow << QList<QStringList>{noSelection} << u"..."_s << 5
            << 2;
    }
    // The start state counts its one empty row as a record, so the run fails at that row's empty
    // start, column 2 of row 1.
    QTest::newRow("the start state") << false << u"12000"_s << QList<QStringList>{noSelection}
                                     << QList<QStringList>{noSelection} << QList<QStringList>{noSelection} << u"..."_s
                                     << 2 << 1;
}

void TestProcessing::process()
{
    QFETCH(bool, dotDecimals);
    QFETCH(QString, rate);
    QFETCH(QList<QStringList>, rows);
    QFETCH(QList<QStringList>, expectedRows);
    QFETCH(QList<QStringList>, expectedSelection);
    QFETCH(QString, expectedSelectionCount);
    QFETCH(int, failCol);
    QFETCH(int, failRow);

    m_ts->setSettings(dotDecimals ? testsettings::usLongYear() : testsettings::ru());
    fill(*m_ts, rows);
    // A selection left from before must go whatever happens.
    m_ts->selection().setGridRowCount(4);
    m_ts->selection().setCell(1, 3, u"старое"_s);
    // Made after fill(), so that only what process() itself changes is counted.
    QSignalSpy selectionCountChanges(m_ts.get(), &Timesheet::selectionCountTextChanged);

    const auto failure = m_ts->process(rate);

    QCOMPARE(describe(failure), describe(failureAt(failCol, failRow)));
    QCOMPARE(testsupport::messagesOf(failure), failCol < 0 ? QStringList() : QStringList{BadData});
    QCOMPARE(dataRows(m_ts->records()), expectedRows);
    QCOMPARE(dataRows(m_ts->selection()), expectedSelection);
    QCOMPARE(rowTexts(m_ts->records(), 0), headerTexts());
    QCOMPARE(rowTexts(m_ts->selection(), 0), headerTexts());
    QCOMPARE(m_ts->selectionCountText(), expectedSelectionCount);
    // The count's text changes once on success, "0" included, as it replaces the dots of the start
    // state; a failed run leaves it alone.
    QCOMPARE(selectionCountChanges.count(), failCol < 0 ? 1 : 0);
    QCOMPARE(m_ts->recordCount(), std::int32_t(rows.size()));
    QCOMPARE(m_ts->recordCountText(), QString::number(rows.size()));
    // Undo gives every row its texts back, those of a row that stopped the run included.
    m_ts->undo();
    QCOMPARE(dataRows(m_ts->records()), rows);
}

void TestProcessing::processTwice_givesTheSameTables()
{
    fill(*m_ts, FiveRows);
    QVERIFY(!m_ts->process(u"12000"_s));
    const auto records = dataRows(m_ts->records());
    const auto selection = dataRows(m_ts->selection());
    QCOMPARE(selection.size(), 2);

    // The second run meets rows that already have results. It must write over them and start the
    // selection anew: appending would give four rows instead of two.
    QVERIFY(!m_ts->process(u"12000"_s));
    QCOMPARE(dataRows(m_ts->records()), records);
    QCOMPARE(dataRows(m_ts->selection()), selection);
    QCOMPARE(m_ts->selectionCountText(), u"2"_s);
}

void TestProcessing::twoDigitYear_fallsNearTheClocksYear_data()
{
    QTest::addColumn<int>("clockYear");
    QTest::addColumn<QString>("selectionCount");

    // 26.12.2026 is a Saturday, 26.12.2126 a Thursday.
    QTest::newRow("clock in 2026") << 2026 << u"1"_s;
    // From 2080 the year 26 is nearer to 2126 (46 years ahead) than to 2026 (54 years back), so
    // the row falls on a Thursday and is not selected.
    QTest::newRow("clock in 2080") << 2080 << u"0"_s;
}

void TestProcessing::twoDigitYear_fallsNearTheClocksYear()
{
    QFETCH(int, clockYear);
    QFETCH(QString, selectionCount);

    m_clock.set(QDateTime(QDate(clockYear, 6, 1), QTime(12, 0)));
    fill(*m_ts, {row(u"1"_s, u"Иванов"_s, u"26.12.26 09:00:00"_s, u"26.12.26 17:00:00"_s)});
    QVERIFY(!m_ts->process(u"12000"_s));
    QCOMPARE(m_ts->selectionCountText(), selectionCount);
    // Both ends of the span take the same century, so the hours are 8 whichever year is chosen.
    QCOMPARE(m_ts->records().cell(4, 1), u"8,00"_s);
}

void TestProcessing::rowsPastRecordCount_areNotProcessed()
{
    // As after opening an empty file: one row on show, RecordCount 0.
    m_ts->initTables();
    m_ts->clearTables();
    m_ts->setRecordCount(0);
    // The row on show has an empty start, which would stop the run if it were read, as in "the
    // start state" above. With RecordCount 0 no row is read and the run succeeds.
    QVERIFY(!m_ts->process(u"12000"_s));
    QCOMPARE(m_ts->selectionCountText(), u"0"_s);
    QCOMPARE(dataRows(m_ts->records()), QList<QStringList>{numberedEmptyRow(u"1"_s)});
}

void TestProcessing::failure_viewsHearOfChangesBeforeTheMessage()
{
    QList<QStringList> rows = FiveRows;
    rows[3][3] = u"вчера"_s;
    fill(*m_ts, rows);
    QSignalSpy changed1(&m_ts->records(), &QAbstractItemModel::dataChanged);
    QSignalSpy inserted2(&m_ts->selection(), &QAbstractItemModel::rowsInserted);
    QSignalSpy changed2(&m_ts->selection(), &QAbstractItemModel::dataChanged);

    // The caller shows the message once processing returns: the views have heard by then.
    const auto failure = m_ts->process(u"12000"_s);
    const qsizetype seen1 = changed1.count();
    const qsizetype seen2 = changed2.count() + inserted2.count();

    QCOMPARE(describe(failure), u"cell 3,4"_s);
    QCOMPARE(seen1, 1);
    QCOMPARE(changed1.first().at(0).toModelIndex(), m_ts->records().index(0, 3));
    // Model indexes leave out the header row and the number column, so each is one less than the
    // grid's: rows 0 to 2 and columns 3 to 4 are the hours and pay of grid rows 1 to 3, those
    // before the bad row 4.
    QCOMPARE(changed1.first().at(1).toModelIndex(), m_ts->records().index(2, 4));
    QVERIFY(seen2 >= 1);
    QCOMPARE(changed1.count(), 1);
}

void TestProcessing::success_signalsEachGridOnce()
{
    const int n = 500;
    m_ts->initTables();
    auto& grid = m_ts->records();
    {
        // The batch closes with this block, before the spies are made, so filling the grid adds
        // nothing to their counts.
        TextGridModel::BulkUpdate batch(grid);
        grid.setGridRowCount(n + 1);
        for (int r = 1; r <= n; ++r)
            grid.setRowCells(r, 0,
                             {QString::number(r), u"Иванов"_s,
                              r % 2 ? u"26.12.2026 09:00:00"_s : u"21.12.2026 09:00:00"_s,
                              r % 2 ? u"26.12.2026 17:30:00"_s : u"21.12.2026 17:30:00"_s});
    }
    m_ts->setRecordCount(n);

    QSignalSpy changed1(&grid, &QAbstractItemModel::dataChanged);
    QSignalSpy header1(&grid, &QAbstractItemModel::headerDataChanged);
    QSignalSpy inserted2(&m_ts->selection(), &QAbstractItemModel::rowsInserted);
    QSignalSpy changed2(&m_ts->selection(), &QAbstractItemModel::dataChanged);
    QSignalSpy removed2(&m_ts->selection(), &QAbstractItemModel::rowsRemoved);

    QVERIFY(!m_ts->process(u"12000"_s));

    QCOMPARE(changed1.count(), 1);
    QCOMPARE(changed1.first().at(0).toModelIndex(), grid.index(0, 3));
    QCOMPARE(changed1.first().at(1).toModelIndex(), grid.index(n - 1, 4));
    QCOMPARE(header1.count(), 0);
    QCOMPARE(inserted2.count(), 1);
    // Argument 2 of rowsInserted is the last row inserted. The odd rows, 250 of 500, fall on a
    // Saturday, so the last model row is 249.
    QCOMPARE(inserted2.first().at(2).toInt(), n / 2 - 1);
    QCOMPARE(removed2.count(), 0);
    QVERIFY(changed2.count() <= 1);
    QCOMPARE(m_ts->selectionCountText(), QString::number(n / 2));
    // The last odd row is 499, and it must stand in the last row of the selection with its own
    // number.
    QCOMPARE(m_ts->selection().cell(0, n / 2), QString::number(n - 1));
}

void TestProcessing::progress_reportsInCoarseSteps_stopKeepsRowsDone_data()
{
    QTest::addColumn<int>("stopAt");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QList<qint64>>("steps");
    QTest::addColumn<int>("rowsDone");
    // Reports come at multiples of 4096 rows. The 1808 rows after the second one are processed
    // without a further report, so 10000 itself is not in the list.
    QTest::newRow("to the end") << 0 << u"12000"_s << QList<qint64>{4096, 8192} << 10000;
    QTest::newRow("stopped at the first report") << 1 << u"12000"_s << QList<qint64>{4096} << 4096;
    // The progress is begun with its label and total before the rate is found bad, so the test
    // still expects one begin and a matching end, with no report between them.
    QTest::newRow("bad rate: no row") << 0 << u"x"_s << QList<qint64>{} << 0;
}

void TestProcessing::progress_reportsInCoarseSteps_stopKeepsRowsDone()
{
    QFETCH(int, stopAt);
    QFETCH(QString, rate);
    QFETCH(QList<qint64>, steps);
    QFETCH(int, rowsDone);
    const int n = 10000;
    m_ts->initTables();
    auto& grid = m_ts->records();
    {
        TextGridModel::BulkUpdate batch(grid);
        grid.setGridRowCount(n + 1);
        for (int r = 1; r <= n; ++r)
            grid.setRowCells(r, 0,
                             {QString::number(r), u"Иванов"_s, u"26.12.2026 09:00:00"_s, u"26.12.2026 17:30:00"_s});
    }
    m_ts->setRecordCount(n);
    ProgressLog log;
    log.stopAt = stopAt;
    int asked = 0;
    // The function keeps references to locals of this test, while the timesheet lives on until
    // cleanup(): nothing may run process() after this function returns.
    m_ts->setProgressSeam([&] {
        ++asked;
        return std::make_unique<LoggedProgress>(log);
    });

    const auto failure = m_ts->process(rate);

    QCOMPARE(asked, 1);
    QCOMPARE(log.labels, QStringList{u"Обработка ведомости…"_s});
    QCOMPARE(log.totals, QList<qint64>{n});
    QCOMPARE(log.steps, steps);
    QCOMPARE(log.open, 0);
    // With no row done, the row to look at would be the header.
    if (rowsDone > 0)
        QCOMPARE(grid.cell(4, rowsDone), u"8,50"_s);
    // The first row not reached has no hours. In the run to the end this is row 10001, past the
    // grid, where cell() is expected to give an empty text.
    QCOMPARE(grid.cell(4, rowsDone + 1), QString());
    // Stopped by the user: no message, the selection count as before; bad data as ever.
    QCOMPARE(testsupport::messagesOf(failure).size(), rate == u"x" ? 1 : 0);
    QCOMPARE(m_ts->selectionCountText(), stopAt == 0 && rowsDone == n ? QString::number(n) : u"..."_s);
    // Every row here is a Saturday, so the selection has as many rows as were done, plus the
    // header: 4097 after the stop at 4096. It never shrinks below 2, the header and one empty row.
    QCOMPARE(m_ts->selection().gridRowCount(), rowsDone + 1 > 2 ? rowsDone + 1 : 2);
}

// Item models need no window, so a core application is enough and the tests run without a display.
QTEST_GUILESS_MAIN(TestProcessing)
#include "tst_processing.moc"

/*
 * Drives a Timesheet through its row commands and its random date-time command, then compares the
 * two grids, the record count and the count texts with what each command should leave. Cells are
 * addressed as (column, row), where row 0 holds the headers and column 0 the row numbers, so data
 * starts at (1, 1). init() hands every test a new Timesheet that has settings but no filled
 * tables, so a test calls initTables() itself before it uses rows. The signal spies are made after
 * the set-up steps whose signals should not count. A function ending in _data supplies the rows
 * with which the function of the same name is run.
 */
#include "support/Fakes.h"
#include "support/GridTexts.h"
#include "support/TestSettings.h"
#include "timesheet/Timesheet.h"

#include <QDate>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace gridtexts;
using namespace Qt::StringLiterals;
using timesheet::CellPos;
using timesheet::Timesheet;

namespace {

// The calendar's value of a day at midnight.
double dayValue(QDate date)
{
    // Counts whole days from 30.12.1899, so that day itself is 0, 31.12.1899 is 1 and 29.12.1899
    // is -1. Callers add a time of day as a fraction of a day.
    return double(QDate(1899, 12, 30).daysTo(date));
}

QStringList names(const timesheet::TextGridModel& grid)
{
    // Starts at row 1 to pass over the header. A grid that has no more than its header gives an
    // empty list.
    QStringList result;
    for (int r = 1; r < grid.gridRowCount(); ++r)
        result << grid.cell(1, r);
    return result;
}

QStringList numbers(const timesheet::TextGridModel& grid)
{
    // Reads column 0 as it is stored, so a row whose number was not kept in step shows up here
    // even when its data cells are right.
    QStringList result;
    for (int r = 1; r < grid.gridRowCount(); ++r)
        result << grid.cell(0, r);
    return result;
}

QStringList recordCountTexts(const QSignalSpy& spy)
{
    // A spy keeps one argument list per emission, in the order sent. Comparing the whole list
    // therefore checks the number of signals as well as their texts.
    QStringList values;
    for (const auto& args : spy)
        values << args.at(0).toString();
    return values;
}

} // namespace

class TestRowCommands : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before and cleanup() after each run of a test function, once per data
    // row, so no row sees the records of the one before.
    void init();
    void cleanup();

    void beforeInit_bareGridsAndDots();
    void initTables_headersRowOneAndCountOne();
    void addRow_numbersNewEmptyRows_data();
    void addRow_numbersNewEmptyRows();
    void deleteRow_movesDataCellsUpKeepsNumbers_data();
    void deleteRow_movesDataCellsUpKeepsNumbers();
    void deleteOnlyRow_stopsAtZeroAndHeaderStays();
    void deleteRow_outsideDataRows_changesNothing_data();
    void deleteRow_outsideDataRows_changesNothing();
    void addAfterEmptyOpen_leavesNoRowOutsideTheCount();
    void rowShownAfterEmptyOpen_becomesRecordOnceWritten_data();
    void rowShownAfterEmptyOpen_becomesRecordOnceWritten();
    void clearTables_afterEdits_backToStart();
    void randomTime_writesDateTimeIntoCurrentCell_data();
    void randomTime_writesDateTimeIntoCurrentCell();
    void randomTime_outsideDataCells_drawsButWritesNothing_data();
    void randomTime_outsideDataCells_drawsButWritesNothing();

private:
    // The clock and the random source are declared before m_ts, so they are destroyed after the
    // Timesheet that was built from them.
    testsupport::FixedClock m_clock;
    testsupport::ScriptedRandom m_random;
    std::unique_ptr<Timesheet> m_ts;
};

void TestRowCommands::init()
{
    // Drops the pushed draws and the recorded ranges of the previous run. Without it the
    // comparisons of m_random.ranges with {24, 60} would also see earlier draws.
    m_random = testsupport::ScriptedRandom();
    m_ts = std::make_unique<Timesheet>(m_clock, m_random);
    m_ts->setSettings(testsettings::ru());
}

void TestRowCommands::cleanup()
{
    // Lets the Timesheet go before the next init() assigns a new state to m_random.
    m_ts.reset();
}

void TestRowCommands::beforeInit_bareGridsAndDots()
{
    // Until initTables() has run, the count texts are dots although recordCount() is already 0,
    // and both grids have the header row and no data row.
    QCOMPARE(m_ts->recordCountText(), QStringLiteral("..."));
    QCOMPARE(m_ts->selectionCountText(), QStringLiteral("..."));
    QCOMPARE(m_ts->recordCount(), 0);
    QCOMPARE(m_ts->records().gridRowCount(), 1);
    QCOMPARE(m_ts->selection().gridRowCount(), 1);
}

void TestRowCommands::initTables_headersRowOneAndCountOne()
{
    // Both spies must exist before initTables(), since the signal it sends for the text "1" is
    // part of what is checked.
    QSignalSpy recordCountChanges(m_ts.get(), &Timesheet::recordCountTextChanged);
    QSignalSpy selectionCountChanges(m_ts.get(), &Timesheet::selectionCountTextChanged);
    m_ts->initTables();

    for (const auto* grid : {&m_ts->records(), &m_ts->selection()}) {
        QCOMPARE(rowTexts(*grid, 0), headerTexts());
        // The grids start with one numbered empty row, not with none, and in the records grid that
        // row already counts as a record.
        QCOMPARE(dataRows(*grid), QList<QStringList>{numberedEmptyRow(QStringLiteral("1"))});
    }
    QCOMPARE(m_ts->recordCount(), 1);
    QCOMPARE(m_ts->recordCountText(), QStringLiteral("1"));
    QCOMPARE(recordCountTexts(recordCountChanges), QStringList{QStringLiteral("1")});
    QCOMPARE(m_ts->selectionCountText(), QStringLiteral("..."));
    // The selection gets its row "1" too, but its count text stays at the dots and no signal is
    // sent for it.
    QCOMPARE(selectionCountChanges.count(), 0);
}

void TestRowCommands::addRow_numbersNewEmptyRows_data()
{
    QTest::addColumn<int>("times");
    // initTables() leaves a count of 1, so the first text seen after an added row is "2"; three
    // additions give "2", "3", "4".
    QTest::addColumn<QStringList>("recordCountsSeen");

    QTest::newRow("once") << 1 << QStringList{QStringLiteral("2")};
    QTest::newRow("three times") << 3 << QStringList{QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")};
}

void TestRowCommands::addRow_numbersNewEmptyRows()
{
    QFETCH(int, times);
    QFETCH(QStringList, recordCountsSeen);

    m_ts->initTables();
    // A name in row 1 shows that adding rows leaves the rows already there alone.
    m_ts->records().setCell(1, 1, QStringLiteral("Иванов"));
    QSignalSpy recordCountChanges(m_ts.get(), &Timesheet::recordCountTextChanged);
    for (int i = 0; i < times; ++i)
        m_ts->addRow();

    QList<QStringList> expected{{QStringLiteral("1"), QStringLiteral("Иванов"), {}, {}, {}, {}}};
    // With times = 3 this expects the empty rows 2, 3 and 4 below the named one, four records in
    // all.
    for (int r = 2; r <= times + 1; ++r)
        expected << numberedEmptyRow(QString::number(r));
    QCOMPARE(dataRows(m_ts->records()), expected);
    QCOMPARE(m_ts->recordCount(), times + 1);
    QCOMPARE(recordCountTexts(recordCountChanges), recordCountsSeen);
    QCOMPARE(m_ts->selection().gridRowCount(), 2); // the selection is not touched
}

void TestRowCommands::deleteRow_movesDataCellsUpKeepsNumbers_data()
{
    QTest::addColumn<int>("current");
    // The rows start as А, Б, В, Г. Deleting row 2 takes Б away and leaves А, В, Г, which then
    // stand in rows 1 to 3.
    QTest::addColumn<QStringList>("namesLeft");

    QTest::newRow("first") << 1 << QStringList{QStringLiteral("Б"), QStringLiteral("В"), QStringLiteral("Г")};
    QTest::newRow("middle") << 2 << QStringList{QStringLiteral("А"), QStringLiteral("В"), QStringLiteral("Г")};
    QTest::newRow("last") << 4 << QStringList{QStringLiteral("А"), QStringLiteral("Б"), QStringLiteral("В")};
}

void TestRowCommands::deleteRow_movesDataCellsUpKeepsNumbers()
{
    QFETCH(int, current);
    QFETCH(QStringList, namesLeft);

    m_ts->initTables();
    for (int i = 0; i < 3; ++i)
        m_ts->addRow();
    auto& grid = m_ts->records();
    // Every data column carries its row's letter, so a column left behind shows.
    const QStringList letters{QStringLiteral("А"), QStringLiteral("Б"), QStringLiteral("В"), QStringLiteral("Г")};
    // Column 1 gets the bare letter and the others the letter with the column number, so cell (3,
    // 2) holds "Б3" and a text that lands in a wrong row or column is recognised.
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 5; ++c)
            grid.setCell(c, r, c == 1 ? letters[r - 1] : letters[r - 1] + QString::number(c));

    m_ts->deleteRow(current);

    QCOMPARE(grid.gridRowCount(), 4);
    // The numbers do not travel with the cells: after row 1 is deleted, Б stands beside number 1.
    QCOMPARE(numbers(grid), (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    QCOMPARE(names(grid), namesLeft);
    for (int r = 1; r <= 3; ++r)
        for (int c = 2; c <= 5; ++c)
            QCOMPARE(grid.cell(c, r), namesLeft[r - 1] + QString::number(c));
    QCOMPARE(m_ts->recordCount(), 3);
    QCOMPARE(m_ts->recordCountText(), QStringLiteral("3"));

    // The row that went took its cells: a new row 4 is empty but for its number.
    m_ts->addRow();
    QCOMPARE(rowTexts(grid, 4), numberedEmptyRow(QStringLiteral("4")));
}

void TestRowCommands::deleteOnlyRow_stopsAtZeroAndHeaderStays()
{
    m_ts->initTables();
    m_ts->records().setCell(1, 1, QStringLiteral("Иванов"));
    // Made after initTables(), so the list compared below holds what the two deletions send: a
    // single "0", since the second one has nothing to delete.
    QSignalSpy recordCountChanges(m_ts.get(), &Timesheet::recordCountTextChanged);

    m_ts->deleteRow(1);
    QCOMPARE(m_ts->records().gridRowCount(), 1);
    QCOMPARE(m_ts->records().rowCount(), 0);
    QCOMPARE(m_ts->recordCount(), 0);
    QCOMPARE(m_ts->recordCountText(), QStringLiteral("0"));

    // Once more: no data row is left, so nothing changes and the count does not go below 0.
    m_ts->deleteRow(1);
    QCOMPARE(m_ts->records().gridRowCount(), 1);
    QCOMPARE(m_ts->recordCount(), 0);
    QCOMPARE(recordCountTexts(recordCountChanges), QStringList{QStringLiteral("0")});

    // Adding again numbers row 1, never the header row.
    m_ts->addRow();
    QCOMPARE(rowTexts(m_ts->records(), 0), headerTexts());
    QCOMPARE(dataRows(m_ts->records()), QList<QStringList>{numberedEmptyRow(QStringLiteral("1"))});
    QCOMPARE(m_ts->recordCount(), 1);
    QCOMPARE(m_ts->recordCountText(), QStringLiteral("1"));
}

void TestRowCommands::deleteRow_outsideDataRows_changesNothing_data()
{
    QTest::addColumn<int>("current");

    // The test has two data rows, so 3 is the first row below them. Row 0 exists in the grid but
    // is the header and must not be deleted.
    QTest::newRow("header row") << 0;
    QTest::newRow("negative") << -1;
    QTest::newRow("below the last") << 3;
}

void TestRowCommands::deleteRow_outsideDataRows_changesNothing()
{
    QFETCH(int, current);

    m_ts->initTables();
    m_ts->addRow();
    m_ts->records().setCell(1, 2, QStringLiteral("Петров"));
    // Taken after the name is typed, so the comparison covers a filled row as well as an empty
    // one.
    const QList<QStringList> before = dataRows(m_ts->records());
    m_ts->deleteRow(current);
    QCOMPARE(dataRows(m_ts->records()), before);
    QCOMPARE(rowTexts(m_ts->records(), 0), headerTexts());
    QCOMPARE(m_ts->recordCount(), 2);
    QCOMPARE(m_ts->recordCountText(), QStringLiteral("2"));
}

// What opening a file of no records leaves: one row numbered "1", RecordCount 0.
static void leaveAsAfterEmptyOpen(Timesheet& ts)
{
    ts.initTables();
    ts.clearTables();
    // Must come last: clearTables() brings the count back to 1, and only then can it be set to 0
    // while the row numbered "1" stays in the grid.
    ts.setRecordCount(0);
}

void TestRowCommands::addAfterEmptyOpen_leavesNoRowOutsideTheCount()
{
    leaveAsAfterEmptyOpen(*m_ts);

    // The count goes from 0 to 1 but the grid keeps its two rows, header included. The second
    // addition below finds count and rows in step and grows the grid to three.
    m_ts->addRow();
    QCOMPARE(m_ts->recordCount(), 1);
    QCOMPARE(m_ts->records().gridRowCount(), 2); // the row shown is now record 1, no empty row below it
    QCOMPARE(dataRows(m_ts->records()), QList<QStringList>{numberedEmptyRow(QStringLiteral("1"))});
    QCOMPARE(m_ts->recordCountText(), QStringLiteral("1"));

    m_ts->addRow();
    QCOMPARE(m_ts->records().gridRowCount(), 3);
    QCOMPARE(numbers(m_ts->records()), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    QCOMPARE(m_ts->recordCount(), 2);
}

void TestRowCommands::rowShownAfterEmptyOpen_becomesRecordOnceWritten_data()
{
    // The text picks the branch of the test that writes the cell. The last one, "a command's own
    // write", is reached through the final else, so a new kind needs a branch of its own before
    // that.
    QTest::addColumn<QString>("write");
    QTest::addColumn<int>("count");

    QTest::newRow("typed name") << "typed name" << 1;
    QTest::newRow("typed start and end") << "typed start and end" << 1;
    QTest::newRow("date with random time") << "date with random time" << 1;
    QTest::newRow("editor closed unchanged") << "editor closed unchanged" << 0;
    QTest::newRow("a command's own write") << "a command's own write" << 0;
}

void TestRowCommands::rowShownAfterEmptyOpen_becomesRecordOnceWritten()
{
    QFETCH(QString, write);
    QFETCH(int, count);

    leaveAsAfterEmptyOpen(*m_ts);
    auto& grid = m_ts->records();
    QSignalSpy recordCountChanges(m_ts.get(), &Timesheet::recordCountTextChanged);
    // Item (r - 1, c - 1) is cell(c, r), as a view's editor writes it.
    if (write == u"typed name") {
        QVERIFY(grid.setData(grid.index(0, 0), u"Иванов"_s));
    } else if (write == u"typed start and end") {
        // The first of the two edits turns the row into a record and the second finds it counted
        // already, which is why one signal with "1" is expected for both.
        QVERIFY(grid.setData(grid.index(0, 1), u"05.11.2011 9:00"_s));
        QVERIFY(grid.setData(grid.index(0, 2), u"05.11.2011 17:30"_s));
    } else if (write == u"date with random time") {
        // Cell (2, 1) gets a drawn time. The text is not checked here, as only the effect on the
        // count matters.
        m_ts->putDateWithRandomTime({2, 1}, dayValue(QDate(2011, 11, 5)));
    } else if (write == u"editor closed unchanged") {
        // Writing an empty text over an empty cell is accepted, yet it changes nothing and so
        // makes no record.
        QVERIFY(grid.setData(grid.index(0, 0), QString()));
    } else {
        // setCell() goes past the item interface that editors use, so the name is stored but the
        // count stays 0.
        grid.setCell(1, 1, u"Иванов"_s);
    }

    QCOMPARE(m_ts->recordCount(), count);
    QCOMPARE(m_ts->recordCountText(), QString::number(count));
    QCOMPARE(recordCountTexts(recordCountChanges), count ? QStringList{u"1"_s} : QStringList());
    QCOMPARE(grid.gridRowCount(), 2);
    QCOMPARE(grid.cell(0, 1), u"1"_s);
    // Processing walks it as any record.
    if (write == u"typed start and end") {
        QVERIFY(!m_ts->process(u"100"));
        // From 9:00 to 17:30 is 8.5 hours, shown with the decimal comma of the settings given in
        // init(). The row is reached because the edits raised the count to 1.
        QCOMPARE(grid.cell(4, 1), u"8,50"_s);
        QCOMPARE(m_ts->selectionCountText(), u"1"_s);
    }
}

void TestRowCommands::clearTables_afterEdits_backToStart()
{
    m_ts->initTables();
    for (int i = 0; i < 4; ++i)
        m_ts->addRow();
    auto& records = m_ts->records();
    // Writing starts at column 1, so the row keeps its number in column 0.
    records.setRowCells(1, 1, {u"Иванов", u"26.12.2026 09:00:00", u"26.12.2026 17:30:00"});
    for (int r = 2; r <= 5; ++r)
        records.setRowCells(r, 1, {u"Петров", u"21.12.2026 09:00:00", u"21.12.2026 10:00:00"});
    // Processing fills the selection and its count text, so that clearTables() has both to undo.
    // One of the five rows is selected with these dates.
    QVERIFY(!m_ts->process(u"12000"));
    QCOMPARE(m_ts->selectionCountText(), QStringLiteral("1"));
    m_ts->deleteRow(3);

    m_ts->clearTables();

    for (const auto* grid : {&m_ts->records(), &m_ts->selection()}) {
        QCOMPARE(rowTexts(*grid, 0), headerTexts());
        QCOMPARE(dataRows(*grid), QList<QStringList>{numberedEmptyRow(QStringLiteral("1"))});
    }
    QCOMPARE(m_ts->recordCount(), 1);
    QCOMPARE(m_ts->recordCountText(), QStringLiteral("1"));
    QCOMPARE(m_ts->selectionCountText(), QStringLiteral("..."));
    m_ts->addRow();
    // The new row 2 must come back empty, although a row 2 with a name and dates existed before
    // the tables were cleared.
    QCOMPARE(rowTexts(records, 2), numberedEmptyRow(QStringLiteral("2")));
}

void TestRowCommands::randomTime_writesDateTimeIntoCurrentCell_data()
{
    QTest::addColumn<bool>("twelveHour");
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    // The calendar value may carry a time, and the drawn hour and minute are added to it: 15:10:42
    // plus 12:30 is 27:40:42, so the text reads 03:40:42 on the next day, 23.12.2026.
    QTest::addColumn<double>("calendar");
    QTest::addColumn<QString>("expected");

    const double day = dayValue(QDate(2026, 12, 22));
    QTest::newRow("0 h 0 min on a whole day: the date alone") << false << 2 << 0 << 0 << day << u"22.12.2026"_s;
    QTest::newRow("start column") << false << 2 << 9 << 5 << day << u"22.12.2026 09:05:00"_s;
    QTest::newRow("name column gets it too") << false << 1 << 23 << 59 << day << u"22.12.2026 23:59:00"_s;
    QTest::newRow("pay column gets it too") << false << 5 << 0 << 1 << day << u"22.12.2026 00:01:00"_s;
    // A calendar that keeps the time of start-up: the seconds show, and the sum may pass midnight.
    QTest::newRow("calendar with a time of day")
        << false << 3 << 12 << 30 << day + (15 * 3600 + 10 * 60 + 42) / 86400.0 << u"23.12.2026 03:40:42"_s;
    // The day value is -1 here. Six hours must still read as 06:00 of that same day and not count
    // backwards from it.
    QTest::newRow("a day before 30.12.1899")
        << false << 2 << 6 << 0 << dayValue(QDate(1899, 12, 29)) << u"29.12.1899 06:00:00"_s;
    QTest::newRow("12-hour clock, month first") << true << 2 << 21 << 7 << day << u"12/22/2026 9:07:00 PM"_s;
}

void TestRowCommands::randomTime_writesDateTimeIntoCurrentCell()
{
    QFETCH(bool, twelveHour);
    QFETCH(int, col);
    QFETCH(int, hour);
    QFETCH(int, minute);
    QFETCH(double, calendar);
    QFETCH(QString, expected);

    // Replaces the settings from init() before the tables are made, so the 12-hour row is written
    // month first with AM or PM.
    m_ts->setSettings(twelveHour ? testsettings::usLongYear() : testsettings::ru());
    m_ts->initTables();
    m_ts->addRow();
    // The draws are handed out in the order pushed, so the hour has to go in before the minute.
    m_random.push(hour);
    m_random.push(minute);

    m_ts->putDateWithRandomTime(CellPos{col, 2}, calendar);

    QCOMPARE(m_random.ranges, (QList<int>{24, 60})); // hour first, then minute
    // The whole row is compared with an empty one in which just the target cell is replaced, so a
    // write to a second cell fails the test too.
    QStringList row = numberedEmptyRow(QStringLiteral("2"));
    row[col] = expected;
    QCOMPARE(rowTexts(m_ts->records(), 2), row);
    QCOMPARE(rowTexts(m_ts->records(), 1), numberedEmptyRow(QStringLiteral("1")));
}

void TestRowCommands::randomTime_outsideDataCells_drawsButWritesNothing_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("row");

    // After initTables() the grid has rows 0 and 1, so row 2 is the first one below the last.
    QTest::newRow("number column") << 0 << 1;
    QTest::newRow("header row") << 2 << 0;
    QTest::newRow("below the last row") << 2 << 2;
}

void TestRowCommands::randomTime_outsideDataCells_drawsButWritesNothing()
{
    QFETCH(int, col);
    QFETCH(int, row);

    m_ts->initTables();
    m_ts->putDateWithRandomTime(CellPos{col, row}, dayValue(QDate(2026, 12, 22)));
    // Both draws are made even when the cell is refused, so the random sequence moves on by the
    // same two steps wherever the current cell is.
    QCOMPARE(m_random.ranges, (QList<int>{24, 60}));
    QCOMPARE(rowTexts(m_ts->records(), 0), headerTexts());
    QCOMPARE(dataRows(m_ts->records()), QList<QStringList>{numberedEmptyRow(QStringLiteral("1"))});
}

// Runs the tests with a core application and no GUI. The moc output is included after it because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestRowCommands)
#include "tst_rowcommands.moc"

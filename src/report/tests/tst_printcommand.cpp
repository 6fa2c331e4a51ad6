/*
 * Checks the print command against a fake dialog and a fake channel that write what happens into
 * one log. The dialog is owned by the command and hands out a channel per print, while the log
 * lives in the dialog, so it can still be read after the channel is gone. The tests compare that
 * log with a report written out by hand, for an accepted, a cancelled, a failing and a nested
 * print, and for grids that change during the job.
 */
#include "report/PrintCommand.h"

#include "report/EPrinter.h"
#include "report/LineChannel.h"
#include "support/Throws.h"
#include "timesheet/TextGridModel.h"

#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;

using report::EPrinter;
using report::PrintCommand;
using timesheet::TextGridModel;

namespace {

// Short texts that keep the expected lines readable: the rate line comes out as "     Rate:
// 12000".
const report::ReportCaptions Captions{u"Title"_s, u"Rate:"_s, u"Selection:"_s};

// Records what the command does with it, in order; `onWrite` runs before each line is taken, as a
// command dispatched while pages are handed over would.
class RecordingChannel final : public report::LineChannel
{
public:
    // Both lists are the dialog's and are held by reference, because run() destroys the channel
    // before a test looks at the result.
    RecordingChannel(QStringList& log, QStringList& prepared) : m_log(log), m_prepared(prepared) {}
    void prepare(const QStringList& lines) override
    {
        m_log.append(u"<prepare>"_s);
        // Kept apart from the log, so that the lines announced can be compared with the lines
        // written.
        m_prepared = lines;
    }
    void open() override
    {
        // Throws before logging, so a failed open leaves "<prepare>" as the last entry.
        if (failOpen)
            throw EPrinter(EPrinter::invalidPrinterText());
        m_log.append(u"<open>"_s);
    }
    void writeLine(QStringView line) override
    {
        // Runs ahead of the logging, so a grid changed here would already affect later lines if
        // the command read them from the grid one by one.
        if (onWrite)
            onWrite();
        m_log.append(line.toString());
    }
    void close() override { m_log.append(u"<close>"_s); }

    bool failOpen = false;
    std::function<void()> onWrite;

private:
    QStringList& m_log;
    QStringList& m_prepared;
};

// Plays the user's answer set in `answer`. A test sets it, and `onWrite`, before run(), as
// execute() copies both into the new channel.
class ScriptedPrintDialog final : public report::PrintDialog
{
public:
    // Ok and InvalidPrinter both yield a channel and differ in whether its open() throws; the
    // other two end inside execute().
    enum class Answer
    {
        Ok,
        Cancel,
        NoPrinter,
        InvalidPrinter
    };

    std::unique_ptr<report::LineChannel> execute() override
    {
        // Counted ahead of the answer, so a cancelled dialog and a missing printer count as well.
        ++shown;
        switch (answer) {
        case Answer::Cancel:
            return nullptr;
        case Answer::NoPrinter:
            throw EPrinter(EPrinter::noDefaultPrinterText());
        case Answer::Ok:
        case Answer::InvalidPrinter:
            break;
        }
        auto channel = std::make_unique<RecordingChannel>(log, prepared);
        channel->failOpen = answer == Answer::InvalidPrinter;
        channel->onWrite = onWrite;
        return channel;
    }

    Answer answer = Answer::Ok;
    int shown = 0;
    QStringList log;
    QStringList prepared;
    std::function<void()> onWrite;
};

// The report of the fixture's tables, written out: the margin of 5 blanks, 10 blanks after every cell.
const QStringList FixtureReport = {
    u""_s,
    u""_s,
    u""_s,
    u""_s,
    u"     Title"_s,
    u"     Rate:  12000"_s,
    u"     a00          a10          a20          a30          a40          a50          "_s,
    u"     a01          a11          a21          a31          a41          a51          "_s,
    u"     a02          a12          a22          a32          a42          a52          "_s,
    u"     a03          a13          a23          a33          a43          a53          "_s,
    u""_s,
    u""_s,
    u""_s,
    u""_s,
    u"     Selection:"_s,
    u"                                                                 "_s,
    u"     1                                                            "_s,
};

// Flattens a grid row by row, header row included, so that two states of it compare as plain
// lists.
QStringList cells(const TextGridModel& grid)
{
    QStringList all;
    for (int row = 0; row < grid.gridRowCount(); ++row)
        for (int col = 0; col < timesheet::GridColumnCount; ++col)
            all.append(grid.cell(col, row));
    return all;
}

} // namespace

// Lets the enum be a column type of the test data table, where values are stored as QVariant.
Q_DECLARE_METATYPE(ScriptedPrintDialog::Answer)

class TestPrintCommand : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void run_accepted_printsReportBetweenOpenAndClose();
    void run_cancelled_printsNothing();
    void run_failures_reachTheCaller_data();
    void run_failures_reachTheCaller();
    void run_whilePrinting_isRefused();
    void run_tablesShrunkWhilePrinting_printsTheTakenLines();

private:
    std::unique_ptr<TextGridModel> m_records;
    std::unique_ptr<TextGridModel> m_selection;
};

// QtTest calls this before each test function and each data row, so a test that shrinks the grids
// leaves nothing behind for the next.
void TestPrintCommand::init()
{
    m_records = std::make_unique<TextGridModel>(TextGridModel::Kind::Timesheet);
    m_selection = std::make_unique<TextGridModel>(TextGridModel::Kind::Selection);
    m_records->setGridRowCount(4);
    m_selection->setGridRowCount(2);
    // The text names the column first, then the row: column 1 of row 2 holds "a12". A swapped
    // index would show in the report.
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < timesheet::GridColumnCount; ++col)
            m_records->setCell(col, row, QStringLiteral("a%1%2").arg(col).arg(row));
    // The one filled cell of the selection. Its header row stays empty and prints as 65 blanks,
    // the row below as the margin, "1" and 60 blanks.
    m_selection->setCell(0, 1, u"1"_s);
}

void TestPrintCommand::run_accepted_printsReportBetweenOpenAndClose()
{
    auto owned = std::make_unique<ScriptedPrintDialog>();
    // Taken before the move, since the command owns the dialog from then on; valid as long as the
    // command lives.
    ScriptedPrintDialog& dialog = *owned;
    PrintCommand command(std::move(owned));
    // Snapshots for the end of the test, where they show that printing altered neither grid.
    const QStringList before1 = cells(*m_records);
    const QStringList before2 = cells(*m_selection);

    command.run(*m_records, *m_selection, Captions, u"12000"_s);

    QCOMPARE(dialog.shown, 1);
    // The order is part of the check: prepare comes before open, then the 17 report lines, then
    // close.
    QCOMPARE(dialog.log, QStringList({u"<prepare>"_s, u"<open>"_s}) + FixtureReport + QStringList{u"<close>"_s});
    QCOMPARE(dialog.prepared, FixtureReport);
    QCOMPARE(cells(*m_records), before1);
    QCOMPARE(cells(*m_selection), before2);
    QVERIFY(!command.isPrinting());
}

void TestPrintCommand::run_cancelled_printsNothing()
{
    auto owned = std::make_unique<ScriptedPrintDialog>();
    ScriptedPrintDialog& dialog = *owned;
    dialog.answer = ScriptedPrintDialog::Answer::Cancel;
    PrintCommand command(std::move(owned));

    command.run(*m_records, *m_selection, Captions, u"12000"_s);

    // The dialog was shown, but no channel came of it, so nothing was logged; the flag must be
    // down again after the early return.
    QCOMPARE(dialog.shown, 1);
    QVERIFY(dialog.log.isEmpty());
    QVERIFY(!command.isPrinting());
}

void TestPrintCommand::run_failures_reachTheCaller_data()
{
    QTest::addColumn<ScriptedPrintDialog::Answer>("answer");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("log");
    // The error leaves execute() before there is a channel, hence the empty log.
    QTest::newRow("no printer") << ScriptedPrintDialog::Answer::NoPrinter
                                << u"There is no default printer currently selected"_s << QStringList();
    // The lines are prepared before open() throws, so that one entry is expected and no "<close>"
    // follows.
    QTest::newRow("printer cannot print") << ScriptedPrintDialog::Answer::InvalidPrinter
                                          << u"Printer selected is not valid"_s << QStringList{u"<prepare>"_s};
}

void TestPrintCommand::run_failures_reachTheCaller()
{
    QFETCH(ScriptedPrintDialog::Answer, answer);
    QFETCH(QString, message);
    QFETCH(QStringList, log);
    auto owned = std::make_unique<ScriptedPrintDialog>();
    ScriptedPrintDialog& dialog = *owned;
    dialog.answer = answer;
    PrintCommand command(std::move(owned));

    QCOMPARE(testsupport::thrownMessage<EPrinter>([&] { command.run(*m_records, *m_selection, Captions, u"12000"_s); }),
             message);
    QCOMPARE(dialog.log, log);
    // The log outlives the failed run; without clearing it the checks below would see the old
    // entries first.
    dialog.log.clear();

    // The failed run leaves the command free for the next one.
    dialog.answer = ScriptedPrintDialog::Answer::Ok;
    command.run(*m_records, *m_selection, Captions, u"12000"_s);
    QCOMPARE(dialog.log.first(), u"<prepare>"_s);
    QCOMPARE(dialog.log.last(), u"<close>"_s);
}

void TestPrintCommand::run_whilePrinting_isRefused()
{
    auto owned = std::make_unique<ScriptedPrintDialog>();
    ScriptedPrintDialog& dialog = *owned;
    PrintCommand command(std::move(owned));
    QStringList refusals;
    bool once = false;
    dialog.onWrite = [&] {
        // exchange() returns the old value: false at the first line, true at the other 16. The
        // second print is thus tried once and one refusal is expected.
        if (std::exchange(once, true))
            return;
        QVERIFY(command.isPrinting());
        // The nested call comes from inside the outer run's writeLine(), as a click handled during
        // printing would. The refusal is caught here, so the outer job goes on.
        refusals.append(
            testsupport::thrownMessage<EPrinter>([&] { command.run(*m_records, *m_selection, Captions, u"12000"_s); }));
    };

    command.run(*m_records, *m_selection, Captions, u"12000"_s);

    QCOMPARE(refusals, QStringList{u"Printing in progress"_s});
    QCOMPARE(dialog.shown, 1); // the second print did not even show the dialog
    // One "<open>" with "<close>" at the end shows that the refused call neither started a job nor
    // cut the running one short.
    QCOMPARE(dialog.log.count(u"<open>"_s), 1);
    QCOMPARE(dialog.log.last(), u"<close>"_s);
    // The flag was still up after the refusal and goes down with the outer run.
    QVERIFY(!command.isPrinting());
}

void TestPrintCommand::run_tablesShrunkWhilePrinting_printsTheTakenLines()
{
    auto owned = std::make_unique<ScriptedPrintDialog>();
    ScriptedPrintDialog& dialog = *owned;
    PrintCommand command(std::move(owned));
    // Fires from the first line on, before it is logged. The grids drop from 4 and 2 rows to 1
    // each, yet the full 17 lines are expected, as they were built before open().
    dialog.onWrite = [&] {
        // What clearing the tables does to the grids, halfway through the job.
        m_records->setGridRowCount(1);
        m_selection->setGridRowCount(1);
    };

    command.run(*m_records, *m_selection, Captions, u"12000"_s);

    QCOMPARE(dialog.log, QStringList({u"<prepare>"_s, u"<open>"_s}) + FixtureReport + QStringList{u"<close>"_s});
}

// Runs on a QCoreApplication, so the tests need no display; the moc include below is needed
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestPrintCommand)
#include "tst_printcommand.moc"

/*
 * Fills a records grid and a selection grid, has reportLines() turn them into the printed lines
 * and compares these with lines put together by hand. The expected report is joined from
 * titleBlock(), the record rows, selectionBlock() and the selection rows, with each gap spelled
 * out through blanks(). The table-driven test sets the grids cell by cell; the last two let a
 * Timesheet fill them, so they also cover what its commands leave in the cells.
 */
#include "report/ReportLines.h"

#include "support/Fakes.h"
#include "timesheet/TextGridModel.h"
#include "timesheet/Timesheet.h"

#include <QList>
#include <QTest>

using namespace Qt::StringLiterals;

using report::ReportCaptions;
using report::reportLines;
using timesheet::TextGridModel;

using Rows = QList<QStringList>;

namespace {

QString blanks(int n)
{
    return QString(n, u' ');
}

const ReportCaptions WindowCaptions{
    u"Ведомость почасовой оплаты труда."_s,
    u"Тариф оплаты за 1 час (руб/час):"_s,
    u"Выборка записей: начало работы в субботу, или воскресенье (оплата по двойному тарифу):"_s,
};

// The captions carry leading blanks of their own, which add to the margin and the gaps: 5 + 2 = 7
// before the first, 10 + 2 = 12 before the second, 10 + 1 = 11 before the others.
const QStringList Header{u"  №"_s, u"  ФИО"_s, u" Начало"_s, u" Конец"_s, u" Кол-во часов"_s, u" Начислено"_s};

// The header row as printed: written out by hand, blank by blank.
const QString HeaderLine = blanks(7) + u"№"_s + blanks(12) + u"ФИО"_s + blanks(11) + u"Начало"_s + blanks(11) +
                           u"Конец"_s + blanks(11) + u"Кол-во часов"_s + blanks(11) + u"Начислено"_s + blanks(10);

void fill(TextGridModel& grid, const Rows& rows)
{
    // The row count comes first so that the cells have rows to go to. A short or empty list leaves
    // the rest of its row unset, and those cells print as empty ones.
    grid.setGridRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row)
        for (int col = 0; col < rows[row].size(); ++col)
            grid.setCell(col, row, rows[row][col]);
}

// Six lines, so the records' header row has index 6 in the report. The rate stands two blanks
// after its caption, exactly as passed in.
QStringList titleBlock(const QString& rate)
{
    return {QString(),
            QString(),
            QString(),
            QString(),
            blanks(5) + WindowCaptions.title,
            blanks(5) + WindowCaptions.rate + blanks(2) + rate};
}

// Follows the last record row directly; the selection's own header row comes after it.
QStringList selectionBlock()
{
    return {QString(), QString(), QString(), QString(), blanks(5) + WindowCaptions.selection};
}

} // namespace

class TestReportLines : public QObject
{
    Q_OBJECT

private slots:
    // The rows made in the _data slot reach the test by column name and type, so a renamed or
    // retyped column has to change in both.
    void reportLines_fromGrids_data();
    void reportLines_fromGrids();
    void reportLines_ofStartState();
    void reportLines_afterProcessing_selectionHasDoubledPay();
};

void TestReportLines::reportLines_fromGrids_data()
{
    QTest::addColumn<Rows>("grid1");
    QTest::addColumn<Rows>("grid2");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QStringList>("expected");

    // Six cells each bring 10 blanks even when empty: the margin of 5, the "1", then 6 * 10 = 60
    // blanks, 66 characters in all.
    const QString emptyRow1 = blanks(5) + u"1"_s + blanks(60);

    QTest::newRow("start state") << Rows{Header, {u"1"_s}} << Rows{Header, {u"1"_s}} << u"12000"_s
                                 << titleBlock(u"12000"_s) + QStringList{HeaderLine, emptyRow1} + selectionBlock() +
                                        QStringList{HeaderLine, emptyRow1};

    const QStringList monday{u"1"_s,    u"Иванов И.И."_s, u"21.12.2026 9:00:00"_s, u"21.12.2026 17:30:00"_s,
                             u"8,50"_s, u"102000"_s};
    const QStringList saturday{u"2"_s, u"Петров"_s, u"19.12.2026"_s, u"19.12.2026 1:00:00"_s, u"1,00"_s, u"12000"_s};
    // The same record with only its pay changed, 12000 to 24000. It keeps the number 2 although it
    // is the first row of the selection, so a report that took the row from the records or
    // numbered rows itself would fail.
    QStringList saturdayDoubled = saturday;
    saturdayDoubled[5] = u"24000"_s;
    QTest::newRow("processed: selection prints grid2's own rows")
        << Rows{Header, monday, saturday} << Rows{Header, saturdayDoubled} << u"12000"_s
        << titleBlock(u"12000"_s) +
               QStringList{HeaderLine,
                           blanks(5) + u"1"_s + blanks(10) + u"Иванов И.И."_s + blanks(10) + u"21.12.2026 9:00:00"_s +
                               blanks(10) + u"21.12.2026 17:30:00"_s + blanks(10) + u"8,50"_s + blanks(10) +
                               u"102000"_s + blanks(10),
                           blanks(5) + u"2"_s + blanks(10) + u"Петров"_s + blanks(10) + u"19.12.2026"_s + blanks(10) +
                               u"19.12.2026 1:00:00"_s + blanks(10) + u"1,00"_s + blanks(10) + u"12000"_s +
                               blanks(10)} +
               selectionBlock() +
               QStringList{HeaderLine, blanks(5) + u"2"_s + blanks(10) + u"Петров"_s + blanks(10) + u"19.12.2026"_s +
                                           blanks(10) + u"19.12.2026 1:00:00"_s + blanks(10) + u"1,00"_s + blanks(10) +
                                           u"24000"_s + blanks(10)};

    // The rate's own leading blank is kept, so three blanks stand between the caption and the 12.
    QTest::newRow("rate as typed, not parsed") << Rows{Header, {u"1"_s}} << Rows{Header, {u"1"_s}} << u" 12 000,50x"_s
                                               << titleBlock(u" 12 000,50x"_s) + QStringList{HeaderLine, emptyRow1} +
                                                      selectionBlock() + QStringList{HeaderLine, emptyRow1};

    // The number 77 is printed as it stands in the third grid row. The gaps follow from the unset
    // cells: after "А" come 10 + 4 * 10 = 50 blanks, and the row without cells is 5 + 60 = 65
    // blanks.
    QTest::newRow("every row, an empty last row and odd numbers included")
        << Rows{Header, {u"1"_s, u"А"_s}, {u"77"_s}, {}} << Rows{Header} << u""_s
        << titleBlock(QString()) +
               QStringList{HeaderLine, blanks(5) + u"1"_s + blanks(10) + u"А"_s + blanks(50),
                           blanks(5) + u"77"_s + blanks(60), blanks(65)} +
               selectionBlock() + QStringList{HeaderLine};

    QTest::newRow("header row alone") << Rows{Header} << Rows{Header, {u"1"_s}} << u"1"_s
                                      << titleBlock(u"1"_s) + QStringList{HeaderLine} + selectionBlock() +
                                             QStringList{HeaderLine, emptyRow1};

    // The name keeps its outer blanks, which add to the 10-blank gaps; after "x" come 10 + 3 * 10
    // = 40.
    QTest::newRow("cells are not padded or trimmed")
        << Rows{Header, {u" 1 "_s, u"  Длинное имя с пробелами  "_s, u"x"_s}} << Rows{Header} << u"5"_s
        << titleBlock(u"5"_s) +
               QStringList{HeaderLine, blanks(5) + u" 1 "_s + blanks(10) + u"  Длинное имя с пробелами  "_s +
                                           blanks(10) + u"x"_s + blanks(40)} +
               selectionBlock() + QStringList{HeaderLine};
}

void TestReportLines::reportLines_fromGrids()
{
    QFETCH(Rows, grid1);
    QFETCH(Rows, grid2);
    QFETCH(QString, rate);
    QFETCH(QStringList, expected);

    TextGridModel g1(TextGridModel::Kind::Timesheet);
    TextGridModel g2(TextGridModel::Kind::Selection);
    fill(g1, grid1);
    fill(g2, grid2);

    const QStringList lines = reportLines(g1, g2, WindowCaptions, rate);
    QCOMPARE(lines, expected);
}

// The grids as the row commands leave them at start-up.
void TestReportLines::reportLines_ofStartState()
{
    // Clock and random source are declared before the sheet that is given them, so they are
    // destroyed after it.
    testsupport::FixedClock clock;
    testsupport::ScriptedRandom random;
    timesheet::Timesheet sheet(clock, random);
    sheet.initTables();

    const QStringList lines = reportLines(sheet.records(), sheet.selection(), WindowCaptions, u"12000"_s);

    const QString emptyRow1 = blanks(5) + u"1"_s + blanks(60);
    const QStringList expected = titleBlock(u"12000"_s) + QStringList{HeaderLine, emptyRow1} + selectionBlock() +
                                 QStringList{HeaderLine, emptyRow1};
    QCOMPARE(lines, expected);
    // Index 6 is the records' header row, after four empty lines, the title and the rate line.
    QVERIFY(lines[6].startsWith(blanks(7) + u"№"_s));
}

// Processing fills hours and pay; the selection part shows the Saturday record with doubled pay.
void TestReportLines::reportLines_afterProcessing_selectionHasDoubledPay()
{
    testsupport::FixedClock clock;
    testsupport::ScriptedRandom random;
    timesheet::Timesheet sheet(clock, random);
    sheet.setSettings(platform::RegionalSettings{}); // dd.MM.yyyy, ':' and a decimal comma
    sheet.initTables();
    // initTables() leaves one row under the header and this adds the second. Column 0 is not set
    // below: the numbers 1 and 2 in the expected lines come from these two calls.
    sheet.addRow();
    TextGridModel& g1 = sheet.records();
    g1.setCell(1, 1, u"Иванов"_s);
    g1.setCell(2, 1, u"21.12.2026 09:00:00"_s); // Monday
    g1.setCell(3, 1, u"21.12.2026 17:30:00"_s);
    g1.setCell(1, 2, u"Петров"_s);
    g1.setCell(2, 2, u"19.12.2026 09:00:00"_s); // Saturday
    g1.setCell(3, 2, u"19.12.2026 17:30:00"_s);
    // An empty result means that processing went through; the hours, the pay and the selection are
    // not there before it. From 9:00 to 17:30 is 8.5 hours, so the pay is 8.5 * 12000 = 102000,
    // and 204000 for Saturday in the selection.
    QVERIFY(!sheet.process(u"12000"_s).has_value());

    const QStringList lines = reportLines(sheet.records(), sheet.selection(), WindowCaptions, u"12000"_s);

    const QString ivanov = blanks(5) + u"1"_s + blanks(10) + u"Иванов"_s + blanks(10) + u"21.12.2026 09:00:00"_s +
                           blanks(10) + u"21.12.2026 17:30:00"_s + blanks(10) + u"8,50"_s + blanks(10) + u"102000"_s +
                           blanks(10);
    // Stops before the pay cell, the one place where the record and its copy in the selection
    // differ; each table adds its own amount and the closing 10 blanks.
    const QString petrov = blanks(5) + u"2"_s + blanks(10) + u"Петров"_s + blanks(10) + u"19.12.2026 09:00:00"_s +
                           blanks(10) + u"19.12.2026 17:30:00"_s + blanks(10) + u"8,50"_s + blanks(10);
    const QStringList expected = titleBlock(u"12000"_s) +
                                 QStringList{HeaderLine, ivanov, petrov + u"102000"_s + blanks(10)} + selectionBlock() +
                                 QStringList{HeaderLine, petrov + u"204000"_s + blanks(10)};
    QCOMPARE(lines, expected);
}

// Needs no GUI application, as the test handles text and grids without fonts or a printer.
QTEST_GUILESS_MAIN(TestReportLines)
#include "tst_reportlines.moc"

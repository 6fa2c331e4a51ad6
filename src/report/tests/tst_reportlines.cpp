#include "report/ReportLines.h"

#include "support/Fakes.h"
#include "timesheet/TextGridModel.h"
#include "timesheet/Timesheet.h"

#include <QList>
#include <QTest>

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
    u"Ведомость почасовой оплаты труда."_qs,
    u"Тариф оплаты за 1 час (руб/час):"_qs,
    u"Выборка записей: начало работы в субботу, или воскресенье (оплата по двойному тарифу):"_qs,
};

const QStringList Header{u"  №"_qs, u"  ФИО"_qs, u" Начало"_qs, u" Конец"_qs, u" Кол-во часов"_qs, u" Начислено"_qs};

// The header row as printed: written out by hand, blank by blank.
const QString HeaderLine = blanks(7) + u"№"_qs + blanks(12) + u"ФИО"_qs + blanks(11) + u"Начало"_qs + blanks(11) +
                           u"Конец"_qs + blanks(11) + u"Кол-во часов"_qs + blanks(11) + u"Начислено"_qs + blanks(10);

void fill(TextGridModel& grid, const Rows& rows)
{
    grid.setGridRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row)
        for (int col = 0; col < rows[row].size(); ++col)
            grid.setCell(col, row, rows[row][col]);
}

QStringList titleBlock(const QString& rate)
{
    return {QString(),
            QString(),
            QString(),
            QString(),
            blanks(5) + WindowCaptions.title,
            blanks(5) + WindowCaptions.rate + blanks(2) + rate};
}

QStringList selectionBlock()
{
    return {QString(), QString(), QString(), QString(), blanks(5) + WindowCaptions.selection};
}

} // namespace

class tst_ReportLines : public QObject
{
    Q_OBJECT

private slots:
    void reportLines_fromGrids_data();
    void reportLines_fromGrids();
    void reportLines_ofStartState();
    void reportLines_afterProcessing_selectionHasDoubledPay();
};

void tst_ReportLines::reportLines_fromGrids_data()
{
    QTest::addColumn<Rows>("grid1");
    QTest::addColumn<Rows>("grid2");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QStringList>("expected");

    const QString emptyRow1 = blanks(5) + u"1"_qs + blanks(60);

    QTest::newRow("start state") << Rows{Header, {u"1"_qs}} << Rows{Header, {u"1"_qs}} << u"12000"_qs
                                 << titleBlock(u"12000"_qs) + QStringList{HeaderLine, emptyRow1} + selectionBlock() +
                                        QStringList{HeaderLine, emptyRow1};

    const QStringList monday{u"1"_qs,    u"Иванов И.И."_qs, u"21.12.2026 9:00:00"_qs, u"21.12.2026 17:30:00"_qs,
                             u"8,50"_qs, u"102000"_qs};
    const QStringList saturday{u"2"_qs,    u"Петров"_qs, u"19.12.2026"_qs, u"19.12.2026 1:00:00"_qs,
                               u"1,00"_qs, u"12000"_qs};
    QStringList saturdayDoubled = saturday;
    saturdayDoubled[5] = u"24000"_qs;
    QTest::newRow("processed: selection prints grid2's own rows")
        << Rows{Header, monday, saturday} << Rows{Header, saturdayDoubled} << u"12000"_qs
        << titleBlock(u"12000"_qs) +
               QStringList{HeaderLine,
                           blanks(5) + u"1"_qs + blanks(10) + u"Иванов И.И."_qs + blanks(10) +
                               u"21.12.2026 9:00:00"_qs + blanks(10) + u"21.12.2026 17:30:00"_qs + blanks(10) +
                               u"8,50"_qs + blanks(10) + u"102000"_qs + blanks(10),
                           blanks(5) + u"2"_qs + blanks(10) + u"Петров"_qs + blanks(10) + u"19.12.2026"_qs +
                               blanks(10) + u"19.12.2026 1:00:00"_qs + blanks(10) + u"1,00"_qs + blanks(10) +
                               u"12000"_qs + blanks(10)} +
               selectionBlock() +
               QStringList{HeaderLine, blanks(5) + u"2"_qs + blanks(10) + u"Петров"_qs + blanks(10) + u"19.12.2026"_qs +
                                           blanks(10) + u"19.12.2026 1:00:00"_qs + blanks(10) + u"1,00"_qs +
                                           blanks(10) + u"24000"_qs + blanks(10)};

    QTest::newRow("rate as typed, not parsed")
        << Rows{Header, {u"1"_qs}} << Rows{Header, {u"1"_qs}} << u" 12 000,50x"_qs
        << titleBlock(u" 12 000,50x"_qs) + QStringList{HeaderLine, emptyRow1} + selectionBlock() +
               QStringList{HeaderLine, emptyRow1};

    QTest::newRow("every row, an empty last row and odd numbers included")
        << Rows{Header, {u"1"_qs, u"А"_qs}, {u"77"_qs}, {}} << Rows{Header} << u""_qs
        << titleBlock(QString()) +
               QStringList{HeaderLine, blanks(5) + u"1"_qs + blanks(10) + u"А"_qs + blanks(50),
                           blanks(5) + u"77"_qs + blanks(60), blanks(65)} +
               selectionBlock() + QStringList{HeaderLine};

    QTest::newRow("header row alone") << Rows{Header} << Rows{Header, {u"1"_qs}} << u"1"_qs
                                      << titleBlock(u"1"_qs) + QStringList{HeaderLine} + selectionBlock() +
                                             QStringList{HeaderLine, emptyRow1};

    QTest::newRow("cells are not padded or trimmed")
        << Rows{Header, {u" 1 "_qs, u"  Длинное имя с пробелами  "_qs, u"x"_qs}} << Rows{Header} << u"5"_qs
        << titleBlock(u"5"_qs) +
               QStringList{HeaderLine, blanks(5) + u" 1 "_qs + blanks(10) + u"  Длинное имя с пробелами  "_qs +
                                           blanks(10) + u"x"_qs + blanks(40)} +
               selectionBlock() + QStringList{HeaderLine};
}

void tst_ReportLines::reportLines_fromGrids()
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
void tst_ReportLines::reportLines_ofStartState()
{
    testsupport::FixedClock clock;
    testsupport::ScriptedRandom random;
    testsupport::ScriptedDialogs dialogs;
    timesheet::Timesheet sheet(clock, random, dialogs);
    sheet.initTables();

    const QStringList lines = reportLines(sheet.grid1(), sheet.grid2(), WindowCaptions, u"12000"_qs);

    const QString emptyRow1 = blanks(5) + u"1"_qs + blanks(60);
    const QStringList expected = titleBlock(u"12000"_qs) + QStringList{HeaderLine, emptyRow1} + selectionBlock() +
                                 QStringList{HeaderLine, emptyRow1};
    QCOMPARE(lines, expected);
    QVERIFY(lines[6].startsWith(blanks(7) + u"№"_qs));
}

// Processing fills hours and pay; the selection part shows the Saturday record with doubled pay.
void tst_ReportLines::reportLines_afterProcessing_selectionHasDoubledPay()
{
    testsupport::FixedClock clock;
    testsupport::ScriptedRandom random;
    testsupport::ScriptedDialogs dialogs;
    timesheet::Timesheet sheet(clock, random, dialogs);
    sheet.setSettings(platform::RegionalSettings{}); // dd.MM.yyyy, ':' and a decimal comma
    sheet.initTables();
    sheet.addRow();
    TextGridModel& g1 = sheet.grid1();
    g1.setCell(1, 1, u"Иванов"_qs);
    g1.setCell(2, 1, u"21.12.2026 09:00:00"_qs); // Monday
    g1.setCell(3, 1, u"21.12.2026 17:30:00"_qs);
    g1.setCell(1, 2, u"Петров"_qs);
    g1.setCell(2, 2, u"19.12.2026 09:00:00"_qs); // Saturday
    g1.setCell(3, 2, u"19.12.2026 17:30:00"_qs);
    QVERIFY(!sheet.process(u"12000"_qs).has_value());

    const QStringList lines = reportLines(sheet.grid1(), sheet.grid2(), WindowCaptions, u"12000"_qs);

    const QString ivanov = blanks(5) + u"1"_qs + blanks(10) + u"Иванов"_qs + blanks(10) + u"21.12.2026 09:00:00"_qs +
                           blanks(10) + u"21.12.2026 17:30:00"_qs + blanks(10) + u"8,50"_qs + blanks(10) +
                           u"102000"_qs + blanks(10);
    const QString petrov = blanks(5) + u"2"_qs + blanks(10) + u"Петров"_qs + blanks(10) + u"19.12.2026 09:00:00"_qs +
                           blanks(10) + u"19.12.2026 17:30:00"_qs + blanks(10) + u"8,50"_qs + blanks(10);
    const QStringList expected = titleBlock(u"12000"_qs) +
                                 QStringList{HeaderLine, ivanov, petrov + u"102000"_qs + blanks(10)} +
                                 selectionBlock() + QStringList{HeaderLine, petrov + u"204000"_qs + blanks(10)};
    QCOMPARE(lines, expected);
}

QTEST_GUILESS_MAIN(tst_ReportLines)
#include "tst_reportlines.moc"

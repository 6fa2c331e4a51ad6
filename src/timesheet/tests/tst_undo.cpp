// The undo history of the timesheet: each command is one step that undo and redo take back and forth.
#include "platform/Errors.h"
#include "support/FailureMessages.h"
#include "support/Fakes.h"
#include "support/GridTexts.h"
#include "support/TestSettings.h"
#include "timesheet/Timesheet.h"

#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

using namespace gridtexts;
using namespace Qt::StringLiterals;
using timesheet::CellPos;
using timesheet::TextGridModel;
using timesheet::Timesheet;

namespace {

// Everything a step must bring back.
struct Snapshot
{
    // Indexed as [grid row][column], with the header at row 0, so records[1][5] is column 5 of the
    // first record. The tests below count on this numbering.
    QList<QStringList> records, selection; // header rows included
    std::int32_t recordCount = 0;
    // Compared apart from the rows because the texts can change by themselves: processing an empty
    // table alters just the selection's count text, and that must still be undoable.
    QString recordCountText, selectionCountText;

    bool operator==(const Snapshot& o) const
    {
        return records == o.records && selection == o.selection && recordCount == o.recordCount &&
               recordCountText == o.recordCountText && selectionCountText == o.selectionCountText;
    }
    bool operator!=(const Snapshot& o) const { return !(*this == o); }
};

QList<QStringList> allRows(const TextGridModel& grid)
{
    // The header goes in front of the data rows, so that an index into the result equals the
    // grid's own row number.
    return QList<QStringList>{rowTexts(grid, 0)} + dataRows(grid);
}

Snapshot snapshot(const Timesheet& ts)
{
    // Takes the texts by value, so a later change to the grids leaves an earlier snapshot as it
    // was. The order must follow the order of Snapshot's fields, as this is aggregate
    // initialisation.
    return {allRows(ts.records()), allRows(ts.selection()), ts.recordCount(), ts.recordCountText(),
            ts.selectionCountText()};
}

QString describe(const Snapshot& s)
{
    // The two texts go in through a single arg call with two arguments, which replaces %2 and %3
    // in one pass. A percent sign inside the first text is thus not taken for a placeholder.
    QStringList lines{u"RecordCount %1, record count text %2, selection count text %3"_s.arg(s.recordCount)
                          .arg(s.recordCountText, s.selectionCountText)};
    for (const auto* grid : {&s.records, &s.selection})
        for (const QStringList& row : *grid)
            lines << row.join(u'|');
    return lines.join(u'\n');
}

// Three records, the second on a Saturday, processed: both tables and both count texts hold something.
void fillThree(Timesheet& ts)
{
    // Must come before the cells are written, as it resets the tables.
    ts.initTables();
    TextGridModel& grid = ts.records();
    // The grid's row count includes the header: 4 rows hold 3 records. The record count is kept
    // separately and has to be set to match, as is done after the rows are filled.
    grid.setGridRowCount(4);
    // 14.12.2026 is a Monday, so this row stays out of the selection. It lasts 8.5 hours, which
    // makes 850 at the rate of 100 and 2125 at 250.
    grid.setRowCells(1, 0, {u"1", u"Иванов", u"14.12.2026 09:00:00", u"14.12.2026 17:30:00"});
    // The Saturday row, the one record that processing puts into the selection. Tests that want
    // another selection change the dates of this row or the next.
    grid.setRowCells(2, 0, {u"2", u"Петров", u"19.12.2026 10:00:00", u"19.12.2026 12:00:00"});
    grid.setRowCells(3, 0, {u"3", u"Сидоров", u"15.12.2026 08:00:00", u"15.12.2026 09:00:00"});
    ts.setRecordCount(3);
    ts.process(u"100");
    ts.undoStack().clear(); // the table is where the history starts
}

// Types `text` into a cell as the view's editor does: one setData per keystroke.
void typeInto(Timesheet& ts, CellPos cell, const QString& text)
{
    // Model indexes leave out the header row and the number column, so both coordinates drop by
    // one: cell {1, 3} has the index (2, 0).
    const QModelIndex index = ts.records().index(cell.row - 1, cell.col - 1);
    // For "Ив" this calls setData twice, with "И" and then "Ив". Nothing here ends the edit: the
    // typing stays pending until endCellEdit or the next command, and callers rely on that to test
    // an open editor.
    for (qsizetype n = 1; n <= text.size(); ++n)
        ts.records().setData(index, text.left(n));
}

// `rows` records on a Saturday, not processed.
void fillSaturdays(Timesheet& ts, int rows)
{
    TextGridModel& grid = ts.records();
    grid.setGridRowCount(rows + 1);
    // 19.12.2026 is a Saturday, so processing would select these rows. The pay column is not
    // filled, which lets a run that stops early leave a visible difference in the rows it reached.
    for (int r = 1; r <= rows; ++r)
        grid.setRowCells(r, 0, {QString::number(r), u"Орлов"_s, u"19.12.2026 10:00:00"_s, u"19.12.2026 12:00:00"_s});
    ts.setRecordCount(rows);
}

using Action = std::function<void(Timesheet&)>;

} // namespace

// QTest data columns need their types known to the meta-type system. The macro specialises a Qt
// template, so it has to stand at global scope, outside the unnamed namespace that holds Action.
Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(timesheet::CellPos)

class TestUndo : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void step_undoRedo_data();
    void step_undoRedo();
    void unchangedTables_makeNoStep_data();
    void unchangedTables_makeNoStep();
    void failedProcessing_isOneStepAmongOthers();
    void editInProgress_isAStepBeforeTheNextCommand();
    void typedEdit_joinsItsSessionsStepsWithNothingBetween_data();
    void typedEdit_joinsItsSessionsStepsWithNothingBetween();
    void newStepAfterUndo_dropsRedo();
    void replacedTable_comesBackWithoutCopy();
    void deletedRow_comesBackWithoutCopy();
    void failedOpen_isOneStep();
    void initTables_startsWithNoHistory();
    void selection_keepsWhatItShowedAsTheRecordsChange();
    void selection_keepsWhatItShowedWhenManyBlocksAreRewritten();
    void history_keepsTheNewestStepsThatFitItsBudget();
    void history_budgetOfNothing_keepsNoStep();

private:
    testsupport::FixedClock m_clock;
    // Tests push numbers here after the Timesheet exists and expect it to draw them, so the
    // Timesheet must work on this very object.
    testsupport::ScriptedRandom m_random;
    QStringList m_messages; // the boxes processing's caller shows
    // As the window does: the failure's message, if any.
    void show(const std::optional<timesheet::ProcessFailure>& failure)
    {
        m_messages += testsupport::messagesOf(failure);
    }
    // Declared after the clock and the random source it is built on. Members are destroyed in
    // reverse order, so it goes before them.
    std::unique_ptr<Timesheet> m_ts;
    std::optional<CellPos> m_current; // the window's current cell
};

// An open of `rows` records named after `tag`, processed: the step keeps the table it replaced.
void openNamed(Timesheet& ts, int rows, const QString& tag)
{
    // Constructed before the first change, so that the step covers the whole replacement. The step
    // ends when the function returns, after process, and the processing belongs to it too.
    Timesheet::ReplaceTablesStep open(ts);
    TextGridModel& grid = ts.records();
    grid.setGridRowCount(rows + 1);
    for (int r = 1; r <= rows; ++r) {
        // The tag goes in first and the number second, so a tag must not hold a placeholder such
        // as %1: the second arg would replace that one as well. "Шаг 1" and row 2 give "Шаг 1 2".
        const QString name = u"%1 %2"_s.arg(tag).arg(r);
        grid.setRowCells(r, 0, {QString::number(r), name, u"19.12.2026 10:00:00", u"19.12.2026 12:00:00"});
    }
    ts.setRecordCount(rows);
    ts.process(u"100");
}

void TestUndo::init()
{
    // A fresh source drops numbers an earlier test pushed but did not use. It is replaced before
    // the Timesheet is built on it.
    m_random = testsupport::ScriptedRandom();
    m_messages.clear();
    m_ts = std::make_unique<Timesheet>(m_clock, m_random);
    // The settings are in place before fillThree processes the table, whose dates are written as
    // day.month.year.
    m_ts->setSettings(testsettings::ru());
    m_current = CellPos{1, 1};
    // The reader and the signal below stand in for the window: steps take the current cell from
    // m_current, and undo and redo write the cell they restore back into it. Tests can move the
    // cell by assigning m_current.
    m_ts->setCurrentCellReader([this] { return m_current; });
    connect(m_ts.get(), &Timesheet::currentCellRestored, this, [this](CellPos cell) { m_current = cell; });
    fillThree(*m_ts);
}

void TestUndo::cleanup()
{
    m_ts.reset();
}

void TestUndo::step_undoRedo_data()
{
    // `prepare` builds the starting tables outside the history, `step` must make exactly one undo
    // step, and `currentAfter` is the cell expected after redo, which differs from `current` where
    // processing stops at a cell.
    QTest::addColumn<Action>("prepare");
    QTest::addColumn<CellPos>("current");
    QTest::addColumn<Action>("step");
    QTest::addColumn<CellPos>("currentAfter");
    QTest::addColumn<QStringList>("messages");

    const Action none = [](Timesheet&) {};
    const CellPos c{2, 2};
    QTest::newRow("cell edit") << none << CellPos{1, 3} << Action([](Timesheet& ts) {
        typeInto(ts, {1, 3}, u"Кузнецов"_s);
        // Closes the edit, which turns six setData calls for "Кузнецов"'s first letters and the
        // two after them into one step.
        ts.endCellEdit();
    }) << CellPos{1, 3} << QStringList();
    QTest::newRow("add row") << none << c << Action([](Timesheet& ts) { ts.addRow(); }) << c << QStringList();
    QTest::newRow("add row onto row 1 after an empty open") << Action([](Timesheet& ts) {
        // The guard makes the replacement a step when the lambda returns. step_undoRedo clears the
        // history after `prepare`, so this step is not counted with the one under test.
        Timesheet::ReplaceTablesStep open(ts);
        ts.setRecordCount(0);
    }) << c << Action([](Timesheet& ts) { ts.addRow(); }) << c
                                                            << QStringList();
    QTest::newRow("typing into the row left after an empty open") << Action([](Timesheet& ts) {
        Timesheet::ReplaceTablesStep open(ts);
        ts.setRecordCount(0);
    }) << CellPos{1, 1} << Action([](Timesheet& ts) {
        typeInto(ts, {1, 1}, u"Орлова"_s); // the row becomes record 1
        ts.endCellEdit();
    }) << CellPos{1, 1} << QStringList();
    QTest::newRow("delete first row") << none << c << Action([](Timesheet& ts) { ts.deleteRow(1); }) << c
                                      << QStringList();
    QTest::newRow("delete middle row") << none << c << Action([](Timesheet& ts) { ts.deleteRow(2); }) << c
                                       << QStringList();
    QTest::newRow("delete last row") << none << c << Action([](Timesheet& ts) { ts.deleteRow(3); }) << c
                                     << QStringList();
    // Starts from freshly initialised tables with one cell written, so the deletion meets the last
    // data row there is rather than one of three.
    QTest::newRow("delete only row") << Action([](Timesheet& ts) {
        ts.initTables();
        ts.records().setCell(1, 1, u"Один"_s);
    }) << c << Action([](Timesheet& ts) { ts.deleteRow(1); })
                                     << c << QStringList();
    QTest::newRow("clear tables") << none << c << Action([](Timesheet& ts) { ts.clearTables(); }) << c << QStringList();
    QTest::newRow("date with random time") << none << c << Action([this](Timesheet& ts) {
        // The two numbers must be queued before the call, which draws its random time from them.
        m_random.push(7);
        m_random.push(45);
        // The date is passed as a count of days from 30.12.1899: 09.01.2027 is day 46396. Cell {3,
        // 2} is column 3 of row 2.
        ts.putDateWithRandomTime({3, 2}, double(QDate(1899, 12, 30).daysTo(QDate(2027, 1, 9))));
    }) << c << QStringList();
    // The rate changes from 100 to 250, so the pays differ from those fillThree left. Processing
    // at 100 would change nothing and make no step.
    QTest::newRow("processing") << none << c << Action([this](Timesheet& ts) { show(ts.process(u"250")); }) << c
                                << QStringList();
    QTest::newRow("processing that selects one row more") << Action([](Timesheet& ts) {
        // Moves the third record from a Tuesday to Sunday 20.12.2026, so two rows are selected
        // instead of one. The cells are written from column 2 on, and number and name stay.
        ts.records().setRowCells(3, 2, {u"20.12.2026 08:00:00", u"20.12.2026 09:00:00"});
    }) << c << Action([this](Timesheet& ts) { show(ts.process(u"100")); })
                                                          << c << QStringList();
    QTest::newRow("processing that selects no row") << Action([](Timesheet& ts) {
        // Moves the one weekend record to a Monday, so the new selection is empty while the old
        // one still has a row to bring back.
        ts.records().setRowCells(2, 2, {u"21.12.2026 10:00:00", u"21.12.2026 12:00:00"});
    }) << c << Action([this](Timesheet& ts) { show(ts.process(u"100")); })
                                                    << c << QStringList();
    QTest::newRow("processing that changes only the selection's count") << Action([](Timesheet& ts) {
        Timesheet::ReplaceTablesStep open(ts);
        ts.setRecordCount(0);
    }) << c << Action([this](Timesheet& ts) { show(ts.process(u"100")); })
                                                                        << c << QStringList();
    // The bad date is in row 3, so rows 1 and 2 are already rewritten when processing stops. The
    // step has to cover that partial result, and redo has to lead to the bad cell {2, 3}.
    QTest::newRow("processing stopped at a bad cell")
        << Action([](Timesheet& ts) { ts.records().setCell(2, 3, u"вчера"_s); }) << c
        << Action([this](Timesheet& ts) { show(ts.process(u"250")); }) << CellPos{2, 3}
        << QStringList{u"Некорректные данные в таблице!"_s};
    // Row 1 lasts 8.5 hours, and 8.5 times 1E308 is past the largest double, about 1.8E308.
    // Processing therefore stops at the pay cell of the first record, {5, 1}.
    QTest::newRow("processing stopped at a pay past the range")
        << none << c << Action([this](Timesheet& ts) { show(ts.process(u"1E308")); }) << CellPos{5, 1}
        << QStringList{u"Некорректные данные в таблице!"_s};
    // A stopped run must still have written something, since step_undoRedo requires the tables to
    // differ afterwards. The result of process is not shown here, and no message is expected.
    QTest::newRow("processing stopped by the user")
        << Action([](Timesheet& ts) { fillSaturdays(ts, 5000); }) << c << Action([](Timesheet& ts) {
               ts.setProgressSeam([] { return std::make_unique<testsupport::ScriptedProgress>(1); });
               ts.process(u"100");
           })
        << c << QStringList();
    QTest::newRow("open") << none << c << Action([this](Timesheet& ts) {
        // clearTables and process are steps of their own when called alone. While this guard lives
        // they become part of the one step that replaces the tables.
        Timesheet::ReplaceTablesStep open(ts);
        ts.clearTables();
        ts.setRecordCount(0);
        TextGridModel& grid = ts.records();
        grid.setRowCells(1, 0, {u"7", u"Орлова", u"20.12.2026 09:00:00", u"20.12.2026 10:30:00"});
        grid.setGridRowCount(3);
        grid.setRowCells(2, 0, {u"8", u"Зайцев", u"21.12.2026 09:00:00", u"21.12.2026 10:00:00"});
        ts.setRecordCount(2);
        show(ts.process(u"100"));
    }) << c << QStringList();
}

void TestUndo::step_undoRedo()
{
    QFETCH(Action, prepare);
    QFETCH(CellPos, current);
    QFETCH(Action, step);
    QFETCH(CellPos, currentAfter);
    QFETCH(QStringList, messages);

    prepare(*m_ts);
    // Drops the steps `prepare` made, so that the count of 1 below is the tested step alone.
    m_ts->undoStack().clear();
    m_current = current;
    const Snapshot before = snapshot(*m_ts);
    step(*m_ts);
    const Snapshot after = snapshot(*m_ts);
    QCOMPARE(m_messages, messages);
    // Guards the test itself: if the step changed nothing, the comparisons after undo and redo
    // would pass without proving anything.
    QVERIFY2(after != before, qPrintable(describe(after)));
    QCOMPARE(m_ts->undoStack().count(), 1);

    // Twice there and back: a step must work again after it was undone and redone.
    for (int round = 0; round < 2; ++round) {
        // No data row starts at {5, 1}, so finding `current` again after undo shows that the step
        // restored it.
        m_current = CellPos{5, 1};
        m_ts->undo();
        QVERIFY2(snapshot(*m_ts) == before, qPrintable(describe(snapshot(*m_ts))));
        QVERIFY(m_current == current);
        m_current = CellPos{5, 1};
        m_ts->redo();
        QVERIFY2(snapshot(*m_ts) == after, qPrintable(describe(snapshot(*m_ts))));
        QVERIFY(m_current == currentAfter);
    }
    QCOMPARE(m_messages, messages); // undo and redo show nothing
}

void TestUndo::unchangedTables_makeNoStep_data()
{
    QTest::addColumn<Action>("prepare");
    QTest::addColumn<Action>("action");
    const Action none = [](Timesheet&) {};
    // Used both to prepare and to act: the first clear changes the tables, and the second finds
    // them cleared already.
    const Action clear = [](Timesheet& ts) { ts.clearTables(); };
    QTest::newRow("processing again") << none << Action([](Timesheet& ts) { ts.process(u"100"); });
    // The cell passes through "И", "Ив" and so on before it reads "Иванов" again. The comparison
    // has to be between the text before the edit and the text at its end, not between keystrokes.
    QTest::newRow("typing the same text") << none << Action([](Timesheet& ts) {
        typeInto(ts, {1, 1}, u"Иванов"_s);
        ts.endCellEdit();
    });
    QTest::newRow("typing and taking it back") << none << Action([](Timesheet& ts) {
        typeInto(ts, {1, 1}, u"Иванова"_s);
        typeInto(ts, {1, 1}, u"Иванов"_s);
        ts.endCellEdit();
    });
    QTest::newRow("processing stopped at the same pay past the range again")
        << Action([](Timesheet& ts) { ts.process(u"1E308"); }) << Action([](Timesheet& ts) { ts.process(u"1E308"); });
    // Pushes the same two numbers on every call, so the second call works out the very text the
    // cell already shows.
    const auto date = [this](Timesheet& ts) {
        m_random.push(7);
        m_random.push(45);
        ts.putDateWithRandomTime({3, 2}, double(QDate(1899, 12, 30).daysTo(QDate(2027, 1, 9))));
    };
    QTest::newRow("date with random time the cell shows") << Action(date) << Action(date);
    // The grid holds the header and rows 1 to 3, so row 4 is just past the end.
    QTest::newRow("delete outside the data rows") << none << Action([](Timesheet& ts) { ts.deleteRow(4); });
    QTest::newRow("clear of cleared tables") << clear << clear;
    QTest::newRow("bad rate on cleared tables") << clear << Action([](Timesheet& ts) { ts.process(u"x"); });
}

void TestUndo::unchangedTables_makeNoStep()
{
    QFETCH(Action, prepare);
    QFETCH(Action, action);
    prepare(*m_ts);
    m_ts->addRow();
    m_ts->undo(); // something to redo, which a step that changes nothing must leave
    // With no steps from `prepare`, the index is 0 and the count 1 here. A wrongly pushed step
    // would replace the one to redo and leave the count at 1, but move the index to 1, so both
    // values are compared.
    const int index = m_ts->undoStack().index();
    const int count = m_ts->undoStack().count();
    action(*m_ts);
    QCOMPARE(m_ts->undoStack().index(), index);
    QCOMPARE(m_ts->undoStack().count(), count);
}

void TestUndo::failedProcessing_isOneStepAmongOthers()
{
    // Written straight to the grid, which records no step: the count of 3 below is the failed run,
    // the typing and the complete run.
    m_ts->records().setCell(2, 3, u"вчера"_s);
    const Snapshot start = snapshot(*m_ts);
    // process returns the failure, so a filled result, true in QVERIFY, means that it stopped.
    QVERIFY(m_ts->process(u"250")); // rows 1 and 2 rewritten, then stopped at row 3
    const Snapshot partial = snapshot(*m_ts);
    QCOMPARE(partial.records[1][5], u"2125"_s);
    QCOMPARE(partial.selectionCountText, start.selectionCountText); // only a complete run counts the selection
    typeInto(*m_ts, {2, 3}, u"15.12.2026 07:00:00"_s);
    m_ts->endCellEdit();
    const Snapshot mended = snapshot(*m_ts);
    QVERIFY(!m_ts->process(u"250"));
    const Snapshot done = snapshot(*m_ts);
    // The mended record runs from 07:00 to 09:00, two hours at 250.
    QCOMPARE(done.records[3][5], u"500"_s);
    QCOMPARE(m_ts->undoStack().count(), 3);

    // The newest state comes first, as undo walks back; the state after the last run is where the
    // walk starts and is not in the list.
    for (const Snapshot* expected : {&mended, &partial, &start}) {
        m_ts->undo();
        QVERIFY2(snapshot(*m_ts) == *expected, qPrintable(describe(snapshot(*m_ts))));
    }
    for (const Snapshot* expected : {&partial, &mended, &done}) {
        m_ts->redo();
        QVERIFY2(snapshot(*m_ts) == *expected, qPrintable(describe(snapshot(*m_ts))));
    }
}

void TestUndo::editInProgress_isAStepBeforeTheNextCommand()
{
    typeInto(*m_ts, {1, 1}, u"Ив"_s); // the editor is still open
    m_ts->addRow();
    typeInto(*m_ts, {1, 1}, u"Иванова"_s);
    // Two and not three: addRow pushed the typing of "Ив" as a step before its own, while
    // "Иванова" is still pending.
    QCOMPARE(m_ts->undoStack().count(), 2);
    // undo first pushes the pending typing as a third step and then takes that step back, so the
    // added row is still there.
    m_ts->undo(); // the typing since the row was added comes first
    QCOMPARE(m_ts->records().cell(1, 1), u"Ив"_s);
    QCOMPARE(m_ts->recordCount(), 4);
    m_ts->undo();
    QCOMPARE(m_ts->recordCount(), 3);
    m_ts->undo();
    QCOMPARE(m_ts->records().cell(1, 1), u"Иванов"_s);
    m_ts->endCellEdit(); // the editor closes on the old text: nothing new
    QCOMPARE(m_ts->undoStack().index(), 0);
    // The three steps are still there to redo. Pushing a step when the editor closed would have
    // dropped them.
    QCOMPARE(m_ts->undoStack().count(), 3);
}

// The typing of one editor is pushed as a step whenever a command, undo or redo comes; two such steps with
// nothing between them are one.
void TestUndo::typedEdit_joinsItsSessionsStepsWithNothingBetween_data()
{
    QTest::addColumn<Action>("between");             // while the editor is open, after "Ив" is typed
    QTest::addColumn<QStringList>("undone");         // the cell after each undo
    QTest::addColumn<QList<std::int32_t>>("counts"); // RecordCount after each undo
    // process pushes the typing of "Ив" but adds no step itself, as row 1 is a weekday record and
    // its pay stays the same. The later typing joins that step, and one undo goes back to
    // "Иванов".
    QTest::newRow("a command that changes nothing")
        << Action([](Timesheet& ts) { ts.process(u"100"); }) << QStringList{u"Иванов"_s} << QList<std::int32_t>{3};
    // The second typing takes back the first, so the joined step changes nothing and goes away.
    // What remains is the added row and the typing after it, two steps.
    QTest::newRow("typed back before a command") << Action([](Timesheet& ts) {
        ts.process(u"100");
        typeInto(ts, {1, 1}, u"Иванов"_s);
        ts.addRow();
    }) << QStringList{u"Иванов"_s, u"Иванов"_s} << QList<std::int32_t>{4, 3};
    QTest::newRow("a command") << Action([](Timesheet& ts) { ts.addRow(); })
                               << QStringList{u"Ив"_s, u"Ив"_s, u"Иванов"_s} << QList<std::int32_t>{4, 3, 3};
    QTest::newRow("a command undone") << Action([](Timesheet& ts) {
        ts.addRow();
        ts.undo();
    }) << QStringList{u"Ив"_s, u"Иванов"_s}
                                      << QList<std::int32_t>{3, 3};
    // undo pushes "Ив" as a step and takes it back, and redo restores it. The history has moved in
    // between, so the typing that follows is a separate step.
    QTest::newRow("an undo and a redo") << Action([](Timesheet& ts) {
        ts.undo();
        ts.redo();
    }) << QStringList{u"Ив"_s, u"Иванов"_s}
                                        << QList<std::int32_t>{3, 3};
    // The same text is typed in the new editor, which makes no step; "Иванова" then starts from
    // "Ив" and must not join the step of the closed editor.
    QTest::newRow("the editor closed and opened again") << Action([](Timesheet& ts) {
        ts.endCellEdit();
        typeInto(ts, {1, 1}, u"Ив"_s);
    }) << QStringList{u"Ив"_s, u"Иванов"_s} << QList<std::int32_t>{3, 3};
}

void TestUndo::typedEdit_joinsItsSessionsStepsWithNothingBetween()
{
    QFETCH(Action, between);
    QFETCH(QStringList, undone);
    QFETCH(QList<std::int32_t>, counts);
    typeInto(*m_ts, {1, 1}, u"Ив"_s);
    between(*m_ts);
    typeInto(*m_ts, {1, 1}, u"Иванова"_s);
    m_ts->endCellEdit();
    const Snapshot after = snapshot(*m_ts);
    QCOMPARE(m_ts->undoStack().count(), int(undone.size()));
    for (qsizetype k = 0; k < undone.size(); ++k) {
        m_ts->undo();
        QCOMPARE(m_ts->records().cell(1, 1), undone[k]);
        QCOMPARE(m_ts->recordCount(), counts[k]);
    }
    // Every expected undo has been used, so nothing may be left. The redos below then have to
    // rebuild the final state from the very start.
    QVERIFY(!m_ts->undoStack().canUndo());
    for (qsizetype k = 0; k < undone.size(); ++k)
        m_ts->redo();
    QVERIFY2(snapshot(*m_ts) == after, qPrintable(describe(snapshot(*m_ts))));
}

void TestUndo::newStepAfterUndo_dropsRedo()
{
    m_ts->addRow();
    m_ts->addRow();
    m_ts->undo();
    // The rows go 3, 4, 5, back to 4 and now to 3. The deletion takes the place of the undone
    // second addition, which leaves two steps: one addition and one deletion.
    m_ts->deleteRow(1);
    QCOMPARE(m_ts->undoStack().count(), 2);
    QVERIFY(!m_ts->undoStack().canRedo());
    m_ts->redo(); // nothing to redo: nothing happens
    QCOMPARE(m_ts->recordCount(), 3);
    m_ts->undo();
    m_ts->undo();
    QCOMPARE(m_ts->recordCount(), 3);
    // The header and three records: the grid has to shrink together with the record count.
    QCOMPARE(m_ts->records().gridRowCount(), 4);
    m_ts->undo(); // nothing left to undo
    QCOMPARE(m_ts->recordCount(), 3);
}

void TestUndo::replacedTable_comesBackWithoutCopy()
{
    const QString name = m_ts->records().cell(1, 2);
    const QString selected = m_ts->selection().cell(1, 1);
    const std::size_t bytes = m_ts->records().textBytes();
    m_ts->clearTables();
    {
        // The inner block ends the step before undo is called. The clear before it is a step of
        // its own, hence the two undos.
        Timesheet::ReplaceTablesStep open(*m_ts);
        m_ts->records().setCell(1, 1, u"Новая"_s);
    }
    m_ts->undo();
    m_ts->undo();
    // The very cells are back, not copies of them.
    QCOMPARE(m_ts->records().cell(1, 2), name);
    QCOMPARE(m_ts->selection().cell(1, 1), selected);
    // The text storage must be back at its former size as well: text left over from "Новая" or a
    // second copy of the names would change the number.
    QCOMPARE(m_ts->records().textBytes(), bytes);
}

void TestUndo::deletedRow_comesBackWithoutCopy()
{
    const QString name = m_ts->records().cell(1, 1);
    const QString below = m_ts->records().cell(1, 2);
    const std::size_t bytes = m_ts->records().textBytes();
    m_ts->deleteRow(1);
    QCOMPARE(m_ts->records().cell(1, 1), below);
    m_ts->undo();
    QCOMPARE(m_ts->records().cell(1, 1), name);
    QCOMPARE(m_ts->records().cell(1, 2), below);
    QCOMPARE(m_ts->records().textBytes(), bytes);
}

void TestUndo::failedOpen_isOneStep()
{
    const Snapshot before = snapshot(*m_ts);
    try {
        // Lives inside the try block, so leaving it by the exception destroys the guard and
        // records what was changed up to then as one step.
        Timesheet::ReplaceTablesStep open(*m_ts);
        m_ts->setRecordCount(1);
        m_ts->records().setRowCells(1, 0, {u"1", u"Прочитан"});
        throw platform::EInOutError(100, u"Read beyond end of file"_s);
    } catch (const platform::EInOutError&) {
    }
    const Snapshot partial = snapshot(*m_ts);
    QCOMPARE(partial.records[1][1], u"Прочитан"_s);
    QCOMPARE(m_ts->undoStack().count(), 1);
    m_ts->undo();
    QVERIFY2(snapshot(*m_ts) == before, qPrintable(describe(snapshot(*m_ts))));
    m_ts->redo();
    QVERIFY2(snapshot(*m_ts) == partial, qPrintable(describe(snapshot(*m_ts))));
}

void TestUndo::initTables_startsWithNoHistory()
{
    m_ts->addRow();
    // Left without endCellEdit on purpose: initTables has to drop the pending typing along with
    // the recorded steps.
    typeInto(*m_ts, {1, 1}, u"x"_s);
    m_ts->initTables();
    m_ts->endCellEdit(); // an editor that was open before: no step either
    QCOMPARE(m_ts->undoStack().count(), 0);
}

namespace {

// `rows` opened records, two in eleven on weekends, processed at 100: the selection copies them.
void openAndProcess(Timesheet& ts, int rows)
{
    ts.initTables();
    TextGridModel& grid = ts.records();
    // Rows are written as values here and not as texts, and the grid is given the settings they
    // belong to.
    const timesheet::SettingsId settings = timesheet::settingsId(ts.settings());
    grid.setGridRowCount(rows + 1);
    for (int r = 1; r <= rows; ++r) {
        timesheet::RowValues v;
        v.number = r;
        v.nameLength = 4;
        std::copy_n("Ivan", 4, v.name.begin());
        // Day 46000 is Tuesday 09.12.2025, so remainders 4 and 5 of r by 11 fall on Saturday and
        // Sunday. The fraction 0.375 is 09:00, and the 0.25 added below makes six hours, a pay of
        // 600 at the rate of 100.
        v.start = 46000 + r % 11 + 0.375;
        v.end = v.start + 0.25;
        grid.setRowValues(r, v, settings);
    }
    ts.setRecordCount(rows);
    ts.process(u"100");
    // Drops the step of the processing, so that tests count from the filled table.
    ts.undoStack().clear();
}

} // namespace

void TestUndo::selection_keepsWhatItShowedAsTheRecordsChange()
{
    openAndProcess(*m_ts, 9000);                    // rows of three blocks
    QCOMPARE(m_ts->selection().cell(0, 1), u"4"_s); // the first weekend row

    // Each command changes the records under the selection; processing makes a new one.
    const QList<std::pair<QString, Action>> commands{
        {u"typed into a weekend row"_s,
         [](Timesheet& ts) {
             // Row 4 is the first selected row, so this edit hits a row that the selection still
             // shows with its old name.
             typeInto(ts, {1, 4}, u"Сидоров"_s);
             ts.endCellEdit();
         }},
        {u"first row deleted"_s, [](Timesheet& ts) { ts.deleteRow(1); }},
        {u"last row deleted"_s, [](Timesheet& ts) { ts.deleteRow(ts.recordCount()); }},
        {u"row added"_s, [](Timesheet& ts) { ts.addRow(); }},
        {u"processed after the edits"_s, [](Timesheet& ts) { ts.process(u"100"); }},
        {u"typed into again"_s,
         [](Timesheet& ts) {
             typeInto(ts, {3, 4999}, u"27.12.2026 18:00:00"_s);
             ts.endCellEdit();
         }},
        {u"processed at another rate"_s, [](Timesheet& ts) { ts.process(u"150"); }},
        {u"processed at the first rate"_s, [](Timesheet& ts) { ts.process(u"100"); }},
        {u"cleared"_s, [](Timesheet& ts) { ts.clearTables(); }},
    };
    QList<Snapshot> states{snapshot(*m_ts)};
    for (const auto& [name, command] : commands) {
        // A copy, not a reference: the append below can move the list's elements.
        const Snapshot before = states.last();
        command(*m_ts);
        states.append(snapshot(*m_ts));
        // Edits of the records must leave the selection's rows alone. Processing and clearing are
        // left out, as they are meant to change them.
        if (!name.startsWith(u"processed") && name != u"cleared")
            QVERIFY2(states.last().selection == before.selection, qPrintable(name));
    }
    // Nine commands, nine steps and ten states: undoing commands[k] must give states[k], and
    // redoing commands[k - 1] must give states[k].
    QCOMPARE(m_ts->undoStack().count(), int(commands.size()));
    // Back through the history and forward again: each state as it was.
    for (qsizetype k = states.size() - 2; k >= 0; --k) {
        m_ts->undo();
        QVERIFY2(snapshot(*m_ts) == states[k], qPrintable(commands[k].first));
    }
    for (qsizetype k = 1; k < states.size(); ++k) {
        m_ts->redo();
        QVERIFY2(snapshot(*m_ts) == states[k], qPrintable(commands[k - 1].first));
    }
}

void TestUndo::selection_keepsWhatItShowedWhenManyBlocksAreRewritten()
{
    // Processing at another rate rewrites rows of more blocks than are copied one by one.
    constexpr int Rows = 270000;
    openAndProcess(*m_ts, Rows);
    const QList<QStringList> first = dataRows(m_ts->selection());
    m_ts->process(u"150");
    const QList<QStringList> second = dataRows(m_ts->selection());
    QCOMPARE(second.size(), first.size());
    QCOMPARE_NE(second.first(), first.first());
    m_ts->undo();
    QCOMPARE(dataRows(m_ts->selection()), first);
    // 270000 leaves remainder 5 by 11, so the last row is a Sunday. Its six hours make 600 at 100
    // and 900 at 150.
    QCOMPARE(m_ts->records().cell(5, Rows), u"600"_s);
    m_ts->redo();
    QCOMPARE(dataRows(m_ts->selection()), second);
    QCOMPARE(m_ts->records().cell(5, Rows), u"900"_s);
}

// Each open keeps the table it replaced; past the budget the oldest steps go, and undo still brings back
// exactly the tables of the steps kept, then stops.
void TestUndo::history_keepsTheNewestStepsThatFitItsBudget()
{
    constexpr int Rows = 1000;
    // The budget function reads this variable by reference, so changing it later affects the next
    // steps. With -1 the first two opens both stay in the history.
    qint64 limit = -1;
    QList<qint64> heldSeen;
    m_ts->setHistoryBudget([&](qint64 held) {
        heldSeen.append(held);
        return limit;
    });
    QList<Snapshot> before;
    before.append(snapshot(*m_ts));
    openNamed(*m_ts, Rows, u"Шаг 1"_s);
    const qint64 small = m_ts->historyBytes(); // the three records
    before.append(snapshot(*m_ts));
    openNamed(*m_ts, Rows, u"Шаг 2"_s);
    const qint64 table = m_ts->historyBytes() - small; // a table of Rows records
    QVERIFY2(table > qint64(Rows) * 64, qPrintable(QString::number(table)));
    // The budget is asked with the bytes held after the step is added, and no step was dropped
    // here, so the two numbers agree.
    QCOMPARE(heldSeen.constLast(), m_ts->historyBytes());

    // Room for the newest two tables, not three.
    limit = table * 5 / 2;
    for (const QString& tag : {u"Шаг 3"_s, u"Шаг 4"_s, u"Шаг 5"_s}) {
        before.append(snapshot(*m_ts));
        openNamed(*m_ts, Rows, tag);
        QVERIFY2(m_ts->historyBytes() <= limit, qPrintable(QString::number(m_ts->historyBytes())));
    }
    QCOMPARE(m_ts->historyBytes(), 2 * table);
    const Snapshot last = snapshot(*m_ts);

    for (int back = 1; back <= 2; ++back) {
        // The first undo gives the table before the fifth open, the second the one before the
        // fourth, which are the last two entries of `before`.
        m_ts->undo();
        QVERIFY2(snapshot(*m_ts) == before[before.size() - back], qPrintable(describe(snapshot(*m_ts))));
    }
    const int index = m_ts->undoStack().index();
    m_ts->undo(); // the table the third open replaced is gone: the history starts here
    QCOMPARE(m_ts->undoStack().index(), index);
    QVERIFY(snapshot(*m_ts) == before[before.size() - 2]);
    m_ts->redo();
    m_ts->redo();
    QVERIFY2(snapshot(*m_ts) == last, qPrintable(describe(snapshot(*m_ts))));

    // A step recorded after undo drops the ones to redo, and what is kept still fits.
    m_ts->undo();
    // The step to redo, the fifth open, is dropped in favour of the added row. One undo takes the
    // row back, and the next returns to the table before the fourth open.
    m_ts->addRow();
    QVERIFY(m_ts->historyBytes() <= limit);
    m_ts->undo();
    m_ts->undo();
    QVERIFY2(snapshot(*m_ts) == before[before.size() - 2], qPrintable(describe(snapshot(*m_ts))));
}

void TestUndo::history_budgetOfNothing_keepsNoStep()
{
    m_ts->setHistoryBudget([](qint64) { return qint64(0); });
    openNamed(*m_ts, 100, u"Новый"_s);
    const Snapshot opened = snapshot(*m_ts);
    // The step of the open holds the table it replaced, which does not fit into 0 bytes, so even
    // the newest step is dropped.
    QCOMPARE(m_ts->historyBytes(), 0);
    m_ts->undo();
    QVERIFY(snapshot(*m_ts) == opened);
    // Steps that hold nothing stay: a row added is undone, then undo stops at the open.
    m_ts->addRow();
    m_ts->undo();
    QVERIFY(snapshot(*m_ts) == opened);
    m_ts->undo();
    QVERIFY(snapshot(*m_ts) == opened);
}

// Runs the tests with a QCoreApplication and no GUI, so they work on the grid models without a
// view. The moc file included below is needed because the Q_OBJECT class is declared in a source
// file.
QTEST_GUILESS_MAIN(TestUndo)
#include "tst_undo.moc"

/*
 * Checks TextGridModel both as a grid of texts and as a Qt item model: which cells a change
 * touches, which signals views receive, and whether rows kept as values or shared copies show and
 * read like plain texts. Grid coordinates are (column, row) with a header row 0 and a number
 * column 0, whereas item (r, c) stands for cell (c + 1, r + 1). Signals are counted by a SignalLog
 * made after the set-up, and BulkUpdate guards live in inner blocks so that their end, which sends
 * the pending signals, falls before the checks. The global operators new and delete are replaced
 * for this whole program, which lets one test refuse large blocks. The later tests build the same
 * content in two ways and compare the grids, before and after a change and, for large tables, once
 * the rows let go have been freed.
 */
#include "platform/Cp1251.h"
#include "platform/DateTime.h"
#include "platform/Errors.h"
#include "platform/NumberText.h"
#include "platform/Releaser.h"
#include "support/TestSettings.h"
#include "support/Throws.h"
#include "timesheet/TextGridModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <limits>
#include <new>
#include <vector>

using namespace Qt::StringLiterals;
using testsupport::describeRead;
using timesheet::GridColumnCount;
using timesheet::TextGridModel;

namespace {

// Reads all columns, the number in column 0 included, so a comparison of two such lists covers a
// whole grid row.
QStringList rowTexts(const TextGridModel& grid, int row)
{
    QStringList texts;
    for (int c = 0; c < GridColumnCount; ++c)
        texts << grid.cell(c, row);
    return texts;
}

// Every structural or cell signal the model sends, in order.
struct SignalLog
{
    // The spies listen from construction on, so a log is made after the grid has been filled and
    // counts what follows.
    explicit SignalLog(TextGridModel& m)
        : inserted(&m, &QAbstractItemModel::rowsInserted), removed(&m, &QAbstractItemModel::rowsRemoved),
          reset(&m, &QAbstractItemModel::modelReset), changed(&m, &QAbstractItemModel::dataChanged),
          header(&m, &QAbstractItemModel::headerDataChanged)
    {}
    // The sum is compared with 0 or 1 to show that no signal of another of these kinds came along
    // with the expected one.
    int total() const
    {
        return int(inserted.count() + removed.count() + reset.count() + changed.count() + header.count());
    }
    QSignalSpy inserted, removed, reset, changed, header;
};

// Operator new refuses blocks above this size while a NewLimit lives, as when memory has run out.
std::size_t newLimit = std::numeric_limits<std::size_t>::max();

// Holds the limit for as long as it is in scope. The limit is one global value, so it also applies
// to blocks that Qt and the test itself allocate through operator new meanwhile; keep the scope
// short.
struct NewLimit
{
    explicit NewLimit(std::size_t bytes) { newLimit = bytes; }
    // Goes back to no limit, not to an earlier value, so one NewLimit must not be placed inside
    // the scope of another.
    ~NewLimit() { newLimit = std::numeric_limits<std::size_t>::max(); }
    // A copy would lift the limit when it was destroyed, while the first object was still alive.
    NewLimit(const NewLimit&) = delete;
    NewLimit& operator=(const NewLimit&) = delete;
};

} // namespace

// The whole family of the program's operators new and delete, on malloc, so that the limit can bite.
void* operator new(std::size_t size)
{
    // newLimit is initialised with a constant, so allocations made before main() already see the
    // maximum. A size of 0 becomes 1 because malloc(0) may return null, which operator new must
    // not do.
    if (size <= newLimit)
        if (void* p = std::malloc(size ? size : 1))
            return p;
    // Reached in two cases, a block above the limit and a malloc() that failed. Code under test
    // cannot tell them apart.
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    // Goes through the single-object form so that arrays meet the same limit.
    return ::operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // The non-throwing form reports a refused block as null. The size 0 is handled as in the
    // throwing form.
    return size <= newLimit ? std::malloc(size ? size : 1) : nullptr;
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return ::operator new(size, tag);
}
void operator delete(void* p) noexcept
{
    // Blocks from all the forms above come from malloc(), so each form of delete must give them
    // back with free(). Null is allowed and does nothing.
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    // The size is not needed, since free() knows the block. This form is there so that a sized
    // delete does not end up in a different allocator.
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    // The language calls this form when a constructor throws after a non-throwing new.
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

class TestTextGridModel : public QObject
{
    Q_OBJECT

private slots:
    // The class has no members; each test builds its own grids. Qt Test finds these slots through
    // moc and pairs a test with its data function by the _data suffix.
    void newGrid_isOneEmptyHeaderRow();
    void setGridRowCount_growsEmptyAndShrinksWithCells_data();
    void setGridRowCount_growsEmptyAndShrinksWithCells();
    void setCell_changesThatCellOnly_data();
    void setCell_changesThatCellOnly();
    void setRowCells_fromOwnCells_data();
    void setRowCells_fromOwnCells();
    void outsideGrid_readsEmptyAndIgnoresWrites_data();
    void outsideGrid_readsEmptyAndIgnoresWrites();
    void items_mapToDataCellsAndHeaders();
    void setData_editsTimesheetDataCellsOnly_data();
    void setData_editsTimesheetDataCellsOnly();
    void singleChange_signalsItsOwnPlace_data();
    void singleChange_signalsItsOwnPlace();
    void bulkFill_signalsOneInsertAndOneChange();
    void outOfMemoryInAStep_closesTheBatch();
    void bulkShrinkAndGrow_signalsNetChange_data();
    void bulkShrinkAndGrow_signalsNetChange();
    void bulkRowsAndNumber_signalOnlyTheirHeaders_data();
    void bulkRowsAndNumber_signalOnlyTheirHeaders();
    void bulkReset_signalsOneReset();
    void nestedBulk_signalsAtOutermostOnly();
    void moveDataCellsUp_leavesNumbersAndEmptiesLast_data();
    void moveDataCellsUp_leavesNumbersAndEmptiesLast();
    void moveDataCellsDown_undoesMoveUp_data();
    void moveDataCellsDown_undoesMoveUp();
    void replaceRows_swapsWholeTablesAndSignals();
    void sameTexts_comparesEveryRowOfALargeTable_data();
    void sameTexts_comparesEveryRowOfALargeTable();
    void signalPendingChanges_letsViewsCatchUpInsideBulk();
    void setData_announcesTheCellBeforeWriting();
    void emptyCells_holdNoText();
    void modelTester_acceptsEveryOperation();
    void valueRows_showAndReadAsTheirTexts_data();
    void valueRows_showAndReadAsTheirTexts();
    void valueRow_keepsItsTextsUnderOtherSettings();
    void typedText_replacesTheValueOfItsCellOnly();
    void copiedRows_showAndReadAsCopiedRows_data();
    void copiedRows_showAndReadAsCopiedRows();
    void largeTableLetGo_leavesWhatStaysAsItWas_data();
    void largeTableLetGo_leavesWhatStaysAsItWas();
};

void TestTextGridModel::newGrid_isOneEmptyHeaderRow()
{
    TextGridModel grid(TextGridModel::Kind::Timesheet);
    // gridRowCount() counts the header row and rowCount() does not. In the same way columnCount()
    // is 5 because the number column is not an item column.
    QCOMPARE(grid.gridRowCount(), 1);
    QCOMPARE(grid.rowCount(), 0);
    QCOMPARE(grid.columnCount(), 5);
    QCOMPARE(rowTexts(grid, 0), QStringList(GridColumnCount, QString()));
}

void TestTextGridModel::setGridRowCount_growsEmptyAndShrinksWithCells_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    // The expected counts differ from the requested ones where the request would remove the header
    // row: 0 and -4 both end at 1.
    QTest::addColumn<int>("expectedFirst");
    QTest::addColumn<int>("expectedSecond");

    QTest::newRow("grow") << 3 << 6 << 3 << 6;
    QTest::newRow("shrink then grow back") << 5 << 2 << 5 << 2;
    QTest::newRow("never below the header row") << 0 << -4 << 1 << 1;
}

void TestTextGridModel::setGridRowCount_growsEmptyAndShrinksWithCells()
{
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(int, expectedFirst);
    QFETCH(int, expectedSecond);

    TextGridModel grid(TextGridModel::Kind::Timesheet);
    grid.setGridRowCount(first);
    QCOMPARE(grid.gridRowCount(), expectedFirst);
    // Fills the header row as well, so each cell holds a text that names its place, such as "r2c3"
    // for column 3 of row 2.
    for (int r = 0; r < grid.gridRowCount(); ++r)
        for (int c = 0; c < GridColumnCount; ++c)
            grid.setCell(c, r, QStringLiteral("r%1c%2").arg(r).arg(c));

    grid.setGridRowCount(second);
    QCOMPARE(grid.gridRowCount(), expectedSecond);
    QCOMPARE(grid.rowCount(), expectedSecond - 1);
    // Rows that stayed keep their texts; after growing back to the old size the rows come back empty.
    grid.setGridRowCount(std::max(expectedFirst, expectedSecond));
    // For 5 rows cut to 2 and grown back to 5, rows 0 and 1 keep their texts and rows 2 to 4 are
    // empty. For 3 grown to 6, rows 0 to 2 keep theirs.
    for (int r = 0; r < grid.gridRowCount(); ++r) {
        const bool kept = r < std::min(expectedFirst, expectedSecond);
        for (int c = 0; c < GridColumnCount; ++c)
            QCOMPARE(grid.cell(c, r), kept ? QStringLiteral("r%1c%2").arg(r).arg(c) : QString());
    }
}

void TestTextGridModel::setCell_changesThatCellOnly_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("text");

    const QString longText(70000, u'ж'); // past any 16-bit offset
    QTest::newRow("number column") << 0 << QStringLiteral("1000000");
    QTest::newRow("name, Cyrillic") << 1 << QStringLiteral("Иванов Иван Иванович");
    // Both the old and the new text have 19 characters, so the length of the cell stays the same
    // while its content changes.
    QTest::newRow("start, same length as before") << 2 << QStringLiteral("26.12.2026 17:30:00");
    QTest::newRow("end, emptied") << 3 << QString();
    QTest::newRow("hours, longer") << 4 << QStringLiteral("123456789,25");
    QTest::newRow("pay, very long") << 5 << longText;
    QTest::newRow("name, very long") << 1 << longText;
}

void TestTextGridModel::setCell_changesThatCellOnly()
{
    QFETCH(int, col);
    QFETCH(QString, text);

    TextGridModel grid(TextGridModel::Kind::Timesheet);
    grid.setGridRowCount(4);
    const QStringList before = {QStringLiteral("2"),
                                QStringLiteral("Петров"),
                                QStringLiteral("26.12.2026 09:00:00"),
                                QStringLiteral("26.12.2026 17:30:00"),
                                QStringLiteral("8,50"),
                                QStringLiteral("102000")};
    // Three equal rows are filled and the middle one is changed, so a write that spills over shows
    // in the row above or the row below.
    for (int r = 1; r <= 3; ++r)
        for (int c = 0; c < GridColumnCount; ++c)
            grid.setCell(c, r, before[c]);

    grid.setCell(col, 2, text);

    QStringList expected = before;
    expected[col] = text;
    QCOMPARE(rowTexts(grid, 1), before);
    QCOMPARE(rowTexts(grid, 2), expected);
    QCOMPARE(rowTexts(grid, 3), before);
    // Reads the cell once more by itself, besides the row comparison, which matters most for the
    // text of 70000 characters.
    QCOMPARE(grid.cell(col, 2), text);

    // and back, through the in-place path where the length allows
    grid.setCell(col, 2, before[col]);
    // Going back has to restore the row from a shorter, longer, empty or equally long text,
    // depending on the data row.
    QCOMPARE(rowTexts(grid, 2), before);
}

void TestTextGridModel::setRowCells_fromOwnCells_data()
{
    QTest::addColumn<QStringList>("row");

    // With equal lengths the cells keep their places in the row. With mixed lengths, one of them
    // empty, each text moves while it is still being read as a source.
    QTest::newRow("equal lengths") << QStringList{QStringLiteral("7"),   QStringLiteral("aaa"), QStringLiteral("bbb"),
                                                  QStringLiteral("ccc"), QStringLiteral("ddd"), QStringLiteral("eee")};
    QTest::newRow("mixed lengths") << QStringList{QStringLiteral("7"),      QStringLiteral("a"),
                                                  QStringLiteral("bbbbbb"), QString(),
                                                  QStringLiteral("dd"),     QStringLiteral("eeeeeeeeeee")};
}

void TestTextGridModel::setRowCells_fromOwnCells()
{
    QFETCH(QStringList, row);

    // The texts may be views into the very row being written (as when a row's cells are rotated).
    TextGridModel grid(TextGridModel::Kind::Timesheet);
    grid.setGridRowCount(2);
    grid.setRowCells(1, 0, {row[0], row[1], row[2], row[3], row[4], row[5]});
    // Rotates the data cells by one: column 1 takes the old column 5, and columns 2 to 5 take the
    // old 1 to 4. The source texts must be read in full before their storage is overwritten.
    grid.setRowCells(1, 1, {grid.cell(5, 1), grid.cell(1, 1), grid.cell(2, 1), grid.cell(3, 1), grid.cell(4, 1)});
    // For the equal lengths the row has to end as 7, eee, aaa, bbb, ccc, ddd. Writing column by
    // column over the sources would repeat eee instead.
    QCOMPARE(rowTexts(grid, 1), (QStringList{row[0], row[5], row[1], row[2], row[3], row[4]}));
}

void TestTextGridModel::outsideGrid_readsEmptyAndIgnoresWrites_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("row");

    // The grid has three rows, 0 to 2, so row 3 is the first one outside. Likewise the columns end
    // at 5 and 6 is the first beyond.
    QTest::newRow("row below the last") << 1 << 3;
    QTest::newRow("negative row") << 1 << -1;
    QTest::newRow("column past 5") << 6 << 1;
    QTest::newRow("negative column") << -1 << 1;
}

void TestTextGridModel::outsideGrid_readsEmptyAndIgnoresWrites()
{
    QFETCH(int, col);
    QFETCH(int, row);

    TextGridModel grid(TextGridModel::Kind::Timesheet);
    grid.setGridRowCount(3);
    SignalLog log(grid);
    grid.setCell(col, row, QStringLiteral("x"));
    // Reading outside the grid is allowed and gives an empty text, so callers need no range check
    // before cell().
    QCOMPARE(grid.cell(col, row), QString());
    QVERIFY(grid.cell(col, row).isEmpty());
    QCOMPARE(grid.gridRowCount(), 3);
    QCOMPARE(log.total(), 0);
    // Shows that the refused text was not stored somewhere unseen, besides the grid keeping its
    // size and sending nothing.
    QCOMPARE(grid.textBytes(), std::size_t(0));
}

void TestTextGridModel::items_mapToDataCellsAndHeaders()
{
    TextGridModel grid(TextGridModel::Kind::Timesheet);
    grid.setGridRowCount(3);
    // Each cell holds its own column and row, such as "2,1", so a mapping that swaps the two or is
    // off by one gives a different text.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < GridColumnCount; ++c)
            grid.setCell(c, r, QStringLiteral("%1,%2").arg(c).arg(r));

    QCOMPARE(grid.rowCount(), 2);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 5; ++c) {
            // Both item coordinates are one less than the grid's, as the header row and the number
            // column are not items. The edit role gives the same text as the display role.
            QCOMPARE(grid.data(grid.index(r, c)).toString(), grid.cell(c + 1, r + 1));
            QCOMPARE(grid.data(grid.index(r, c), Qt::EditRole).toString(), grid.cell(c + 1, r + 1));
        }
    // Horizontal header sections read grid row 0 and leave out its column 0.
    for (int c = 0; c < 5; ++c)
        QCOMPARE(grid.headerData(c, Qt::Horizontal).toString(), grid.cell(c + 1, 0));
    // Vertical header sections read column 0, so section 0 is the number of grid row 1.
    for (int r = 0; r < 2; ++r)
        QCOMPARE(grid.headerData(r, Qt::Vertical).toString(), grid.cell(0, r + 1));
    // Sections 5 and 2 are each one past the end, with five item columns and two item rows. They
    // and the unsupported role must give an invalid value, not an empty text.
    QVERIFY(!grid.headerData(5, Qt::Horizontal).isValid());
    QVERIFY(!grid.headerData(2, Qt::Vertical).isValid());
    QVERIFY(!grid.data(grid.index(0, 0), Qt::DecorationRole).isValid());
}

void TestTextGridModel::setData_editsTimesheetDataCellsOnly_data()
{
    QTest::addColumn<bool>("timesheet");
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("accepted");

    // Only the edit role on the timesheet kind is accepted. The same call on a selection is
    // refused, although that grid can still be filled through setCell().
    QTest::newRow("timesheet, edit role") << true << int(Qt::EditRole) << true;
    QTest::newRow("timesheet, display role") << true << int(Qt::DisplayRole) << false;
    QTest::newRow("selection, edit role") << false << int(Qt::EditRole) << false;
}

void TestTextGridModel::setData_editsTimesheetDataCellsOnly()
{
    QFETCH(bool, timesheet);
    QFETCH(int, role);
    QFETCH(bool, accepted);

    TextGridModel grid(timesheet ? TextGridModel::Kind::Timesheet : TextGridModel::Kind::Selection);
    grid.setGridRowCount(3);
    // Whether an item can be edited depends on the kind of grid, while being selectable holds for
    // both kinds.
    QCOMPARE(bool(grid.flags(grid.index(1, 2)) & Qt::ItemIsEditable), timesheet);
    QVERIFY(grid.flags(grid.index(1, 2)) & Qt::ItemIsSelectable);
    QCOMPARE(grid.flags(QModelIndex()), Qt::NoItemFlags);

    QSignalSpy changed(&grid, &QAbstractItemModel::dataChanged);
    QCOMPARE(grid.setData(grid.index(1, 2), QStringLiteral("Сидоров"), role), accepted);
    // Item (1, 2) is cell (3, 2). A refused edit has to leave the cell empty and send no signal.
    QCOMPARE(grid.cell(3, 2), accepted ? QStringLiteral("Сидоров") : QString());
    QCOMPARE(changed.count(), accepted ? 1 : 0);
    // Nothing reaches the header row or the numbers through an item.
    QVERIFY(!grid.setData(QModelIndex(), QStringLiteral("x")));
    // With three grid rows there are item rows 0 and 1, so row 2 is outside. The two checks after
    // it make sure the refused edits did not end up in row 0 or in the numbers.
    QVERIFY(!grid.setData(grid.index(2, 0), QStringLiteral("x")));
    QCOMPARE(rowTexts(grid, 0), QStringList(GridColumnCount, QString()));
    QCOMPARE(grid.cell(0, 1), QString());
}

void TestTextGridModel::singleChange_signalsItsOwnPlace_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("dataChanged");
    // Stored as a number so that 0 can mean no signal; Qt::Horizontal and Qt::Vertical are both
    // different from 0.
    QTest::addColumn<int>("headerOrientation"); // 0: none

    QTest::newRow("data cell") << 3 << 2 << 1 << 0;
    QTest::newRow("number cell") << 0 << 2 << 0 << int(Qt::Vertical);
    QTest::newRow("header cell") << 4 << 0 << 0 << int(Qt::Horizontal);
}

void TestTextGridModel::singleChange_signalsItsOwnPlace()
{
    QFETCH(int, col);
    QFETCH(int, row);
    QFETCH(int, dataChanged);
    QFETCH(int, headerOrientation);

    TextGridModel grid(TextGridModel::Kind::Timesheet);
    grid.setGridRowCount(4);
    SignalLog log(grid);
    grid.setCell(col, row, QStringLiteral("x"));
    // One change gives one signal in all: a data cell reports dataChanged, and a number or header
    // cell reports headerDataChanged instead.
    QCOMPARE(log.total(), 1);
    QCOMPARE(log.changed.count(), dataChanged);
    if (dataChanged) {
        const auto topLeft = log.changed.first().at(0).toModelIndex();
        const auto bottomRight = log.changed.first().at(1).toModelIndex();
        QCOMPARE(topLeft, grid.index(row - 1, col - 1));
        QCOMPARE(bottomRight, topLeft);
    }
    // The signal names a single section, first and last alike. Number cell (0, 2) is vertical
    // section 1, and header cell (4, 0) is horizontal section 3.
    if (headerOrientation) {
        const QList<QVariant> args = log.header.first();
        QCOMPARE(args.at(0).value<Qt::Orientation>(), Qt::Orientation(headerOrientation));
        const int section = headerOrientation == Qt::Vertical ? row - 1 : col - 1;
        QCOMPARE(args.at(1).toInt(), section);
        QCOMPARE(args.at(2).toInt(), section);
    }
    // The same text again is no change.
    grid.setCell(col, row, QStringLiteral("x"));
    // Still the one signal from the first write, so writing an equal text does not make views
    // repaint.
    QCOMPARE(log.total(), 1);
}

void TestTextGridModel::outOfMemoryInAStep_closesTheBatch()
{
    TextGridModel grid(TextGridModel::Kind::Timesheet);
    // Watches the model's signals during the test and fails it when rows and signals do not agree,
    // for example when an insertion is begun and not ended.
    QAbstractItemModelTester tester(&grid, QAbstractItemModelTester::FailureReportingMode::QtTest);
    grid.setGridRowCount(4);
    SignalLog log(grid);
    {
        // In a block of its own, so the limit is lifted before the checks below allocate.
        const NewLimit limit(1024);
        // Growing to 100000 rows needs a block of more than 1024 bytes, so the step fails. It must
        // then leave the four rows as they were and send nothing.
        QVERIFY_THROWS_EXCEPTION(std::bad_alloc, grid.setGridRowCount(100000));
    }
    QCOMPARE(grid.gridRowCount(), 4);
    QCOMPARE(log.total(), 0);
    // The views still hear of the next change at once.
    grid.setGridRowCount(5);
    QCOMPARE(grid.rowCount(), 4);
    // The failed step must not leave the grid collecting changes as if a batch were open; a later
    // insertion is reported at once.
    QCOMPARE(log.inserted.count(), 1);

    // A guard that a throwing step leaves reports what was done before it.
    try {
        // Its destructor runs while the exception passes through and sends what was done up to
        // then. As the limit is declared later, it is destroyed first, so the guard reports with
        // memory available again.
        TextGridModel::BulkUpdate batch(grid);
        grid.setGridRowCount(7);
        grid.setCell(1, 1, u"before"_s);
        const NewLimit limit(1024);
        grid.setGridRowCount(100000);
    } catch (const std::bad_alloc&) {
    }
    // Seven grid rows without the header are six items. The growth to 7 before the failure has
    // been kept and announced, the one to 100000 has not.
    QCOMPARE(grid.rowCount(), 6);
    QCOMPARE(grid.data(grid.index(0, 0)).toString(), u"before"_s);
    // The second insertion is that of the guard, from 5 to 7 grid rows; the first came from the
    // growth to 5 above.
    QCOMPARE(log.inserted.count(), 2);
    QCOMPARE(log.changed.count(), 1);
    // A change after the guard is gone signals by itself, which shows that the batch was closed
    // despite the exception.
    grid.setCell(1, 6, u"after"_s);
    QCOMPARE(log.changed.count(), 2);
}

void TestTextGridModel::bulkFill_signalsOneInsertAndOneChange()
{
    TextGridModel grid(TextGridModel::Kind::Timesheet);
    grid.setGridRowCount(2);
    SignalLog log(grid);
    {
        // Until this guard ends, changes are stored at once but views are told nothing.
        TextGridModel::BulkUpdate batch(grid);
        grid.setGridRowCount(1001);
        for (int r = 1; r <= 1000; ++r)
            grid.setRowCells(r, 0,
                             {QString::number(r), QStringLiteral("Имя"), QStringLiteral("a"), QStringLiteral("b"),
                              QStringLiteral("c"), QStringLiteral("d")});
        QCOMPARE(grid.rowCount(), 1); // the views still see the old rows
        QCOMPARE(grid.gridRowCount(), 1001);
        QCOMPARE(log.total(), 0);
    }
    // The guard's end has brought the item count up to the grid: 1001 rows less the header.
    QCOMPARE(grid.rowCount(), 1000);
    QCOMPARE(log.inserted.count(), 1);
    // One item was there before, so the new ones are numbered 1 to 999 in a single insertion, not
    // one per row.
    QCOMPARE(log.inserted.first().at(1).toInt(), 1);
    QCOMPARE(log.inserted.first().at(2).toInt(), 999);
    // Row 1 was there before: its cells and its number changed.
    QCOMPARE(log.changed.count(), 1);
    QCOMPARE(log.changed.first().at(0).toModelIndex(), grid.index(0, 0));
    QCOMPARE(log.changed.first().at(1).toModelIndex(), grid.index(0, 4));
    QCOMPARE(log.header.count(), 1);
    // Going from 1 to 1000 items is a pure growth, so nothing is removed or reset.
    QCOMPARE(log.removed.count() + log.reset.count(), 0);
    QCOMPARE(grid.cell(1, 1000), QStringLiteral("Имя"));
}

void TestTextGridModel::bulkShrinkAndGrow_signalsNetChange_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("via");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("inserted");
    QTest::addColumn<int>("removed");
    // Names the rows that existed before and still exist but whose cells were emptied or changed
    // on the way. Rows covered by an insertion or a removal are not part of it.
    QTest::addColumn<int>("changedTop"); // item rows; -1: no dataChanged
    QTest::addColumn<int>("changedBottom");

    // Five items go down to none and back to five. The count ends as it began, so nothing is
    // inserted, but items 0 to 4 lost their text and are reported as changed.
    QTest::newRow("clear and refill to the same size") << 6 << 1 << 6 << 0 << 0 << 0 << 4;
    // Five items are cut to one and grown to eight: three are inserted at the end, item 0 kept its
    // text, and items 1 to 4 were emptied.
    QTest::newRow("clear and refill larger") << 6 << 2 << 9 << 3 << 0 << 1 << 4;
    // Eight items are cut to two and grown to four: four are removed in the end, and items 2 and 3
    // come back empty.
    QTest::newRow("cut and partly refill") << 9 << 3 << 5 << 0 << 4 << 2 << 3;
    // Rows that were added and taken away again within the batch leave no trace, so no signal is
    // expected at all.
    QTest::newRow("grow and shrink back") << 4 << 10 << 4 << 0 << 0 << -1 << -1;
}

void TestTextGridModel::bulkShrinkAndGrow_signalsNetChange()
{
    QFETCH(int, from);
    QFETCH(int, via);
    QFETCH(int, to);
    QFETCH(int, inserted);
    QFETCH(int, removed);
    QFETCH(int, changedTop);
    QFETCH(int, changedBottom);

    TextGridModel grid(TextGridModel::Kind::Selection);
    grid.setGridRowCount(from);
    for (int r = 1; r < from; ++r)
        grid.setCell(2, r, QStringLiteral("x"));
    SignalLog log(grid);
    {
        // Both steps happen inside one guard, so views must get the net result and not the passage
        // through the smaller or larger size.
        TextGridModel::BulkUpdate batch(grid);
        grid.setGridRowCount(via);
        grid.setGridRowCount(to);
    }
    QCOMPARE(log.inserted.count(), inserted ? 1 : 0);
    QCOMPARE(log.removed.count(), removed ? 1 : 0);
    // The signal carries the first and the last row, both included, hence the + 1: items 5 to 7
    // are three rows.
    if (inserted)
        QCOMPARE(log.inserted.first().at(2).toInt() - log.inserted.first().at(1).toInt() + 1, inserted);
    if (removed)
        QCOMPARE(log.removed.first().at(2).toInt() - log.removed.first().at(1).toInt() + 1, removed);
    QCOMPARE(log.changed.count(), changedTop < 0 ? 0 : 1);
    if (changedTop >= 0) {
        QCOMPARE(log.changed.first().at(0).toModelIndex().row(), changedTop);
        QCOMPARE(log.changed.first().at(1).toModelIndex().row(), changedBottom);
    }
    QCOMPARE(grid.rowCount(), to - 1);
    // A text survives only in rows that were there throughout. With 9 cut to 3 and grown to 5,
    // that is rows 1 and 2; rows 3 and 4 read empty.
    for (int r = 1; r < to; ++r)
        QCOMPARE(grid.cell(2, r), r < std::min(from, via) ? QStringLiteral("x") : QString());
}

void TestTextGridModel::bulkRowsAndNumber_signalOnlyTheirHeaders_data()
{
    QTest::addColumn<bool>("undo");       // false: as a delete does, true: as its undo does
    // -1 stands for no header signal, which is what both data rows expect, since no number of a
    // row that stays is changed.
    QTest::addColumn<int>("headerFirst"); // sections of the one vertical headerDataChanged; -1: none
    QTest::addColumn<int>("headerLast");
    QTest::addColumn<int>("changedTop"); // item rows of the one dataChanged
    QTest::addColumn<int>("changedBottom");
    QTest::newRow("cells of row 3 change, the last row goes") << false << -1 << -1 << 2 << 2;
    // The cells of rows 3 to 998 change, which are items 2 to 997. The new row 999 is item 998 and
    // is covered by the insertion, its number included.
    QTest::newRow("cells move down from row 3, a last row and its number come") << true << -1 << -1 << 2 << 997;
}

void TestTextGridModel::bulkRowsAndNumber_signalOnlyTheirHeaders()
{
    // The numbers of the rows between did not change: a view asked about all of them walks every header
    // section (at 10M rows, 50 ms a delete).
    QFETCH(bool, undo);
    QFETCH(int, headerFirst);
    QFETCH(int, headerLast);
    QFETCH(int, changedTop);
    QFETCH(int, changedBottom);
    TextGridModel grid(TextGridModel::Kind::Timesheet);
    // The undo starts one row short, at 999, and ends at the 1000 rows from which the delete
    // starts.
    grid.setGridRowCount(undo ? 999 : 1000);
    SignalLog log(grid);
    {
        TextGridModel::BulkUpdate batch(grid);
        if (undo) {
            // The row is added first so that the cells of the last row have a place to move down
            // into. Its number is written afterwards, as moving data cells leaves the numbers
            // alone.
            grid.setGridRowCount(1000);
            grid.moveDataCellsDown(3);
            grid.setCell(0, 999, QStringLiteral("999"));
        } else {
            grid.setCell(2, 3, QStringLiteral("x"));
            grid.setGridRowCount(999);
        }
    }
    // Each direction changes the row count by one, so exactly one insertion or one removal has to
    // come out of the batch.
    QCOMPARE(log.inserted.count() + log.removed.count(), 1);
    QCOMPARE(log.header.count(), headerFirst < 0 ? 0 : 1);
    if (headerFirst >= 0) {
        QCOMPARE(log.header.first().at(0).value<Qt::Orientation>(), Qt::Vertical);
        QCOMPARE(log.header.first().at(1).toInt(), headerFirst);
        QCOMPARE(log.header.first().at(2).toInt(), headerLast);
    }
    QCOMPARE(log.changed.count(), 1);
    // For the delete this is one item row, that of the cell written; the removed row must not
    // widen the range.
    QCOMPARE(log.changed.first().at(0).toModelIndex().row(), changedTop);
    QCOMPARE(log.changed.first().at(1).toModelIndex().row(), changedBottom);
}

void TestTextGridModel::bulkReset_signalsOneReset()
{
    TextGridModel grid(TextGridModel::Kind::Timesheet);
    grid.setGridRowCount(5);
    SignalLog log(grid);
    QSignalSpy aboutToReset(&grid, &QAbstractItemModel::modelAboutToBeReset);
    {
        // With this choice the guard announces a single reset instead of working out which rows
        // were added, removed or changed.
        TextGridModel::BulkUpdate batch(grid, TextGridModel::BulkUpdate::Signal::Reset);
        grid.setGridRowCount(2);
        grid.setGridRowCount(300);
        grid.setCell(1, 299, QStringLiteral("last"));
    }
    QCOMPARE(aboutToReset.count(), 1);
    QCOMPARE(log.reset.count(), 1);
    // The reset stands for all three steps, so no insertion, change or header signal may come
    // beside it.
    QCOMPARE(log.total(), 1);
    QCOMPARE(grid.rowCount(), 299);
    // Item 298 is grid row 299, the last one. Views that read again after the reset find the cell
    // that was written inside the batch.
    QCOMPARE(grid.data(grid.index(298, 0)).toString(), QStringLiteral("last"));
}

void TestTextGridModel::nestedBulk_signalsAtOutermostOnly()
{
    TextGridModel grid(TextGridModel::Kind::Timesheet);
    grid.setGridRowCount(3);
    SignalLog log(grid);
    {
        TextGridModel::BulkUpdate outer(grid);
        {
            // The end of this inner guard must stay silent, because the outer one is still
            // collecting.
            TextGridModel::BulkUpdate inner(grid);
            grid.setCell(1, 1, QStringLiteral("a"));
        }
        QCOMPARE(log.total(), 0);
        grid.setCell(5, 2, QStringLiteral("b"));
    }
    // The two cells, (1, 1) and (5, 2), are reported as one rectangle from item (0, 0) to item (1,
    // 4), though the cells between them did not change.
    QCOMPARE(log.total(), 1);
    QCOMPARE(log.changed.first().at(0).toModelIndex(), grid.index(0, 0));
    QCOMPARE(log.changed.first().at(1).toModelIndex(), grid.index(1, 4));
    // The guard is spent: the next change signals by itself.
    grid.setCell(2, 1, QStringLiteral("c"));
    QCOMPARE(log.total(), 2);
}

void TestTextGridModel::moveDataCellsUp_leavesNumbersAndEmptiesLast_data()
{
    QTest::addColumn<int>("row");
    // Lists rows 1 to 4 after the move; the header row is not among them.
    QTest::addColumn<QStringList>("namesAfter"); // column 1 of rows 1..4

    // Rows a, b, c, d become b, c, d and an empty one. The text of the starting row is
    // overwritten.
    QTest::newRow("from row 1") << 1 << QStringList{u"b"_s, u"c"_s, u"d"_s, QString()};
    QTest::newRow("from row 3") << 3 << QStringList{u"a"_s, u"b"_s, u"d"_s, QString()};
    // The last row has nothing below to take, so it keeps its cells and is not emptied.
    QTest::newRow("from the last row: nothing below") << 4 << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s};
    QTest::newRow("from the header row") << 0 << QStringList{u"b"_s, u"c"_s, u"d"_s, QString()};
}

void TestTextGridModel::moveDataCellsUp_leavesNumbersAndEmptiesLast()
{
    QFETCH(int, row);
    QFETCH(QStringList, namesAfter);

    TextGridModel grid(TextGridModel::Kind::Timesheet);
    grid.setGridRowCount(5);
    const QStringList letters{u"h"_s, u"a"_s, u"b"_s, u"c"_s, u"d"_s};
    // The data cells of a row all carry the same letter, with h in the header, so a column left
    // behind by the move shows up.
    for (int r = 0; r < 5; ++r)
        grid.setRowCells(r, 0, {QString::number(r), letters[r], letters[r], letters[r], letters[r], letters[r]});
    SignalLog log(grid);

    grid.moveDataCellsUp(row);

    for (int r = 1; r <= 4; ++r) {
        // The numbers stay with their rows while the data cells beside them move.
        QCOMPARE(grid.cell(0, r), QString::number(r));
        for (int c = 1; c <= 5; ++c)
            QCOMPARE(grid.cell(c, r), namesAfter[r - 1]);
    }
    QCOMPARE(grid.gridRowCount(), 5);
    // Starting at row 0, the header's data cells take the texts of row 1, which changes horizontal
    // header texts and therefore needs the extra signal.
    QCOMPARE(log.header.count(), row == 0 ? 1 : 0); // the header texts moved too
    QCOMPARE(log.changed.count(), row < 4 ? 1 : 0);
    if (row < 4) {
        // The header row is not an item, so a move from row 0 reports items from 0 just as one
        // from row 1 does. The range reaches down to the last row, which was emptied.
        QCOMPARE(log.changed.first().at(0).toModelIndex(), grid.index(std::max(row, 1) - 1, 0));
        QCOMPARE(log.changed.first().at(1).toModelIndex(), grid.index(3, 4));
    }
}

void TestTextGridModel::moveDataCellsDown_undoesMoveUp_data()
{
    QTest::addColumn<int>("row");
    QTest::newRow("row 1") << 1;
    QTest::newRow("row 3") << 3;
    QTest::newRow("the last row") << 4;
}

void TestTextGridModel::moveDataCellsDown_undoesMoveUp()
{
    QFETCH(int, row);
    TextGridModel grid(TextGridModel::Kind::Timesheet);
    grid.setGridRowCount(5);
    for (int r = 1; r < 5; ++r)
        grid.setRowCells(r, 0, {QString::number(r), u"name %1"_s.arg(r), u"start %1"_s.arg(r)});
    QList<QStringList> before;
    // Kept as plain texts, row by row, so the final comparison does not depend on anything the
    // moves touch.
    for (int r = 0; r < 5; ++r)
        before << rowTexts(grid, r);

    // Takes the data cells out and leaves the row empty but for its number. The taken cells belong
    // to the caller until they are put back.
    TextGridModel::DataCells taken = grid.takeDataCells(row);
    QCOMPARE(taken.texts.at(0).toString(), u"name %1"_s.arg(row));
    QCOMPARE(grid.cell(1, row), QString());
    // For row 3, "name 4" moves up into row 3 and row 4 is emptied. Moving down returns it to row
    // 4 and empties row 3, which then gets "name 3" back.
    grid.moveDataCellsUp(row);
    SignalLog log(grid);
    grid.moveDataCellsDown(row);
    QCOMPARE(grid.cell(1, row), QString()); // emptied for the cells to come back
    grid.putDataCells(row, std::move(taken));

    for (int r = 0; r < 5; ++r)
        QCOMPARE(rowTexts(grid, r), before[r]);
    // One signal comes from the move down and one from putting the cells back. The first covers
    // the rows from the starting row to the last.
    QCOMPARE(log.changed.count(), 2);
    QCOMPARE(log.changed.first().at(0).toModelIndex(), grid.index(row - 1, 0));
    QCOMPARE(log.changed.first().at(1).toModelIndex(), grid.index(3, 4));
}

void TestTextGridModel::replaceRows_swapsWholeTablesAndSignals()
{
    TextGridModel grid(TextGridModel::Kind::Timesheet);
    QAbstractItemModelTester tester(&grid, QAbstractItemModelTester::FailureReportingMode::QtTest);
    grid.setGridRowCount(4);
    grid.setRowCells(0, 0, {u"h0", u"h1"});
    grid.setRowCells(3, 0, {u"3", u"last"});

    // The grid hands over its whole table, header included, and is left as a new grid would be,
    // with one empty header row.
    TextGridModel::Rows rows = grid.takeRows();
    QCOMPARE(rows.count(), 4);
    QCOMPARE(grid.gridRowCount(), 1);
    QCOMPARE(rowTexts(grid, 0), QStringList(GridColumnCount, QString()));
    grid.setGridRowCount(2);
    grid.setCell(1, 1, u"new"_s);
    // The tables differ in row count already, two against four.
    QVERIFY(!grid.sameTexts(rows));

    SignalLog log(grid);
    // The grid takes the given table in and returns the one it had. The variable thus ends up
    // holding the two-row table with the text "new", which is compared further down.
    rows = grid.replaceRows(std::move(rows));
    QCOMPARE(grid.gridRowCount(), 4);
    QCOMPARE(grid.cell(0, 0), u"h0"_s);
    QCOMPARE(grid.cell(1, 3), u"last"_s);
    QCOMPARE(rows.count(), 2);
    // The views go from one item to three, which is told as an insertion of the missing rows plus
    // a change of the row that was there.
    QCOMPARE(log.inserted.count(), 1);
    QCOMPARE(log.header.count(), 2); // the header row and the numbers
    QCOMPARE(log.changed.count(), 1);

    TextGridModel other(TextGridModel::Kind::Timesheet);
    other.setGridRowCount(2);
    other.setCell(1, 1, u"new"_s);
    // A second grid built with the same steps shows that the comparison goes by texts and not by
    // which grid made the table.
    QVERIFY(other.sameTexts(rows));
    // A number in column 0 is enough to make the tables differ, so the comparison covers more than
    // the data cells.
    other.setCell(0, 1, u"1"_s);
    QVERIFY(!other.sameTexts(rows));
}

void TestTextGridModel::sameTexts_comparesEveryRowOfALargeTable_data()
{
    QTest::addColumn<int>("changedRow"); // 0: none
    QTest::addColumn<int>("changedCol");
    QTest::addColumn<bool>("same");
    // The differing rows are placed at the start, in the middle and at the end, in different
    // columns, so that leaving out any of these parts of the table would go unnoticed in no more
    // than some of the rows.
    QTest::newRow("alike") << 0 << 0 << true;
    QTest::newRow("first row's name") << 1 << 1 << false;
    QTest::newRow("a middle row's start") << 70'000 << 2 << false;
    QTest::newRow("last row's number") << 140'000 << 0 << false;
}

void TestTextGridModel::sameTexts_comparesEveryRowOfALargeTable()
{
    QFETCH(int, changedRow);
    QFETCH(int, changedCol);
    QFETCH(bool, same);
    constexpr int Rows = 140'000; // more rows than one task compares
    const auto fill = [](TextGridModel& grid) {
        // Without the guard each of the 140000 rows would send signals of its own.
        const TextGridModel::BulkUpdate batch(grid);
        grid.setGridRowCount(Rows + 1);
        for (int r = 1; r <= Rows; ++r)
            grid.setRowCells(r, 0, {QString::number(r), u"Иванов Иван", u"01.12.2026 09:00:00"});
    };
    TextGridModel grid(TextGridModel::Kind::Timesheet), other(TextGridModel::Kind::Timesheet);
    fill(grid);
    fill(other);
    // Row 0 means leave both grids alike. It can serve as a mark because the data rows start at 1.
    if (changedRow > 0)
        other.setCell(changedCol, changedRow, u"7"_s);
    int betweens = 0;
    // The other grid gives its table away for the comparison and is not used afterwards.
    QCOMPARE(grid.sameTexts(other.takeRows(), [&] { ++betweens; }), same);
    // The callback has to run at least once when the tables are alike, since all rows must then be
    // looked at. Where they differ, the test asks nothing of it.
    if (same)
        QVERIFY(betweens > 0);
}

void TestTextGridModel::signalPendingChanges_letsViewsCatchUpInsideBulk()
{
    TextGridModel grid(TextGridModel::Kind::Timesheet);
    QAbstractItemModelTester tester(&grid, QAbstractItemModelTester::FailureReportingMode::QtTest);
    grid.setGridRowCount(3);
    SignalLog log(grid);
    {
        TextGridModel::BulkUpdate batch(grid, TextGridModel::BulkUpdate::Signal::Reset);
        grid.setGridRowCount(10);
        // Sends what has been collected so far while the guard stays open, so views can already
        // work with the new rows.
        grid.signalPendingChanges();
        QCOMPARE(log.reset.count(), 1);
        // Ten grid rows are nine items: the views' row count has caught up before the guard ends.
        QCOMPARE(grid.rowCount(), 9);
        grid.setCell(1, 9, u"x"_s);
        // The guard is still collecting after that, so this write is held back until the block
        // ends.
        QCOMPARE(log.changed.count(), 0);
    }
    QCOMPARE(log.reset.count(), 1); // the reset was spent; the rest is an ordinary change
    QCOMPARE(log.changed.count(), 1);
    grid.signalPendingChanges(); // outside a guard: nothing pending
    // The total is the reset and the one later change. A call outside a guard adds nothing.
    QCOMPARE(log.total(), 2);
}

void TestTextGridModel::setData_announcesTheCellBeforeWriting()
{
    TextGridModel grid(TextGridModel::Kind::Timesheet);
    grid.setGridRowCount(3);
    grid.setCell(2, 2, u"old"_s);
    QStringList seen;
    // The slot runs during the edit and reads the cell itself, so it sees the text as it is at the
    // moment of the signal. The arguments are grid coordinates, not item ones.
    connect(&grid, &TextGridModel::cellAboutToBeEdited, this,
            [&](int col, int row) { seen << u"%1,%2 %3"_s.arg(col).arg(row).arg(grid.cell(col, row)); });
    grid.setData(grid.index(1, 1), u"new"_s);
    grid.setCell(2, 2, u"not an edit"_s);
    // Item (1, 1) is cell (2, 2), and it still reads "old" when announced. setCell() does not
    // announce, so the list has one entry.
    QCOMPARE(seen, QStringList{u"2,2 old"_s});
}

void TestTextGridModel::emptyCells_holdNoText()
{
    TextGridModel grid(TextGridModel::Kind::Timesheet);
    grid.setGridRowCount(1000);
    // Rows take up no text storage until something is written to them, even a thousand of them.
    QCOMPARE(grid.textBytes(), std::size_t(0));
    grid.setRowCells(10, 0, {u"10", u"Иванов", u"x", u"y", u"z", u"w"});
    QVERIFY(grid.textBytes() > 0);
    // Null views empty all six cells, the number too. The byte count has to return to exactly 0,
    // so no length or leftover of the old texts is counted.
    grid.setRowCells(10, 0, {QStringView(), QStringView(), QStringView(), QStringView(), QStringView(), QStringView()});
    QCOMPARE(grid.textBytes(), std::size_t(0));
}

void TestTextGridModel::modelTester_acceptsEveryOperation()
{
    for (auto kind : {TextGridModel::Kind::Timesheet, TextGridModel::Kind::Selection}) {
        TextGridModel grid(kind);
        // The tester does the checking here: it follows the signals of all the steps below and
        // fails the test when one does not fit the model's state. Texts are not compared.
        QAbstractItemModelTester tester(&grid, QAbstractItemModelTester::FailureReportingMode::QtTest);
        grid.setGridRowCount(2);
        grid.setRowCells(0, 0, {u"  №", u"  ФИО", u" Начало", u" Конец", u" Кол-во часов", u" Начислено"});
        grid.setCell(0, 1, QStringLiteral("1"));
        grid.setGridRowCount(5);
        grid.setData(grid.index(3, 1), QStringLiteral("x"));
        grid.setGridRowCount(3);
        {
            TextGridModel::BulkUpdate batch(grid);
            // Inside the guard the grid passes through no items at all before it has 49, and the
            // tester must see just the net growth.
            grid.setGridRowCount(1);
            grid.setGridRowCount(50);
            for (int r = 1; r < 50; ++r)
                grid.setCell(0, r, QString::number(r));
        }
        {
            TextGridModel::BulkUpdate batch(grid);
            grid.setGridRowCount(10);
            grid.setCell(3, 4, QStringLiteral("y"));
        }
        {
            TextGridModel::BulkUpdate batch(grid, TextGridModel::BulkUpdate::Signal::Reset);
            grid.setGridRowCount(20);
        }
        timesheet::RowValues values;
        values.number = 7;
        // The fraction is the time of day: 0.375 of 24 hours is 09:00, and 0.75 in the end value
        // is 18:00.
        values.start = 40850.375;
        values.end = 40850.75;
        {
            TextGridModel::BulkUpdate batch(grid);
            for (int r = 1; r < 20; ++r)
                grid.setRowValues(r, values, timesheet::settingsId({}));
        }
        // From here on, rows that hold values are changed in part: results, pay alone, number
        // alone, and a row copied within its own grid.
        grid.setResults(3, 9, 108000, timesheet::settingsId({}));
        grid.setPay(4, 1, timesheet::settingsId({}));
        grid.setNumber(5, 5);
        grid.copyRow(6, grid, 2);
        // The table goes out and comes back, so the tester sees the grid shrink to its header and
        // then grow again.
        TextGridModel::Rows rows = grid.takeRows();
        rows = grid.replaceRows(std::move(rows));
        // Row 2 is emptied by moving the cells from there on down, and then receives the cells
        // taken from row 5.
        grid.moveDataCellsDown(2);
        grid.putDataCells(2, grid.takeDataCells(5));
        grid.setGridRowCount(1);
        grid.setGridRowCount(2);
        QCOMPARE(grid.rowCount(), 1);
    }
}

void TestTextGridModel::valueRows_showAndReadAsTheirTexts_data()
{
    QTest::addColumn<QString>("settings");
    // The name serves both as the label of the data row and as the key under which the test looks
    // up the settings.
    for (const char16_t* name : {u"ru", u"us", u"ja", u"ko blanks", u"ru slash"})
        QTest::newRow(QString::fromUtf16(name).toUtf8().constData()) << QString::fromUtf16(name);
}

// A row of values shows, cell for cell, the texts that writing them would store, and reads as those texts do.
void TestTextGridModel::valueRows_showAndReadAsTheirTexts()
{
    QFETCH(QString, settings);
    const platform::RegionalSettings s = testsettings::byName(settings);
    const timesheet::SettingsId id = timesheet::settingsId(s);
    // One millisecond as a fraction of a day, the unit of the date values below.
    const double ms = 1.0 / 86400000;
    // Midnight, times, milliseconds the texts do not show, before day zero, 29 February (of a century whose
    // two-digit year may fall in one without it), the calendar's ends.
    const double dates[] = {40850.0,      40850.75,      45000.0 + 999 * ms, -1.25,         -0.5,
                            0.0,          36585.0 + 0.5, 73110.25,           2958465.99999, -693593.0,
                            45291.999999, 18688.0,       55153.5 + 499 * ms};
    // Includes values just below a rounding step, negative zero, and very large and very small
    // amounts, for which a shortcut in showing the number could differ from the full conversion.
    const double numbers[] = {8.5,   8.499999999941792, -0.0,   961.4999999999999,  1e15, 0.125,
                              -8.25, 12345678901.0,     102000, 101999.99999930151, 1e-20};
    const char name[] = "\xC8\xE2\xE0\xED\xEE\xE2 \x98 I.";
    // The first grid is given the values and the second one the texts made from them. Each check
    // below asks both grids the same question.
    TextGridModel values(TextGridModel::Kind::Timesheet);
    TextGridModel texts(TextGridModel::Kind::Timesheet);
    const int rows = 60;
    values.setGridRowCount(rows + 1);
    texts.setGridRowCount(rows + 1);
    for (int r = 1; r <= rows; ++r) {
        timesheet::RowValues v;
        // Runs from -29000 in row 1 through 0 in row 30 to 30000 in row 60, so negative numbers
        // and zero are covered.
        v.number = r * 1000 - 30000;
        // Lengths go from 0 to 20: row 21 has an empty name and row 20 one that uses all 20 bytes.
        v.nameLength = std::uint8_t(r % 21);
        // All 20 bytes are filled, also those beyond nameLength, so a reader that ignores the
        // length would show too much. The sizeof less 1 keeps the closing zero of the literal out
        // of the repetition.
        for (int k = 0; k < 20; ++k)
            v.name[std::size_t(k)] = name[k % (sizeof name - 1)];
        v.start = dates[r % std::size(dates)];
        // There are 13 dates, and stepping by 7 visits all of them in another order than the
        // starts do. Row 1 pairs dates[1] with dates[7]; the numbers use the same idea with 11
        // entries and a step of 3.
        v.end = dates[(r * 7) % std::size(dates)];
        v.hours = numbers[r % std::size(numbers)];
        v.pay = numbers[(r * 3) % std::size(numbers)];
        values.setRowValues(r, v, id);
        texts.setRowCells(r, 0,
                          {platform::intToText(v.number),
                           platform::fromCp1251(QByteArrayView(v.name.data(), v.nameLength)),
                           platform::dateTimeToText(v.start, s), platform::dateTimeToText(v.end, s),
                           platform::hoursToText(v.hours, s), platform::moneyToText(v.pay, s)});
    }
    // Rows of values hold no text at all; what they show is made when it is read.
    QCOMPARE(values.textBytes(), std::size_t(0));
    for (int r = 1; r <= rows; ++r) {
        QCOMPARE(rowTexts(values, r), rowTexts(texts, r));
        QCOMPARE(values.readInt(0, r), texts.readInt(0, r));
        // The bytes must equal the shown text converted back to code page 1251, so name and text
        // cannot drift apart.
        QCOMPARE(values.nameBytes(r)->toByteArray(), platform::toCp1251(texts.cell(1, r)));
        // The year is passed to the reading of dates, and a date text may carry a two-digit year.
        // Three years far apart show that values follow the same choice of century as the texts.
        for (const int year : {2026, 1950, 2150})
            for (const int col : {2, 3})
                QCOMPARE(describeRead([&] { return values.readDateTime(col, r, id, year); }),
                         describeRead([&] { return texts.readDateTime(col, r, id, year); }));
        for (const int col : {4, 5})
            QCOMPARE(describeRead([&] { return values.readFloat(col, r, id); }),
                     describeRead([&] { return texts.readFloat(col, r, id); }));
        // The whole row at once: what the cells read, or false where a date-time does not read.
        for (const int year : {2026, 1950, 2150}) {
            timesheet::RowValues read;
            const bool whole = values.readValues(r, id, year, read);
            const QString start = describeRead([&] { return texts.readDateTime(2, r, id, year); });
            const QString end = describeRead([&] { return texts.readDateTime(3, r, id, year); });
            // The whole row may be read at once exactly when both its date-times come out as the
            // texts read them. In any other case readValues() has to return false, so that the
            // caller turns to the single cells.
            QCOMPARE(whole, start == describeRead([&] { return read.start; }) &&
                                end == describeRead([&] { return read.end; }));
            // After a false result the fields of read are not to be used, so the remaining
            // comparisons are left out.
            if (!whole)
                continue;
            QCOMPARE(read.number, texts.readInt(0, r));
            QCOMPARE(QByteArray(read.name.data(), read.nameLength), platform::toCp1251(texts.cell(1, r)));
            QCOMPARE(describeRead([&] { return read.hours; }), describeRead([&] { return texts.readFloat(4, r, id); }));
            QCOMPARE(describeRead([&] { return read.pay; }), describeRead([&] { return texts.readFloat(5, r, id); }));
        }
        timesheet::RowValues fromTexts;
        QVERIFY(!texts.readValues(r, id, 2026, fromTexts)); // cells that hold texts are read one by one
    }
}

// Values are shown with the settings they were set with; results set under other settings leave the other
// cells' texts as they were.
void TestTextGridModel::valueRow_keepsItsTextsUnderOtherSettings()
{
    const timesheet::SettingsId ru = timesheet::settingsId(testsettings::byName(u"ru"_s));
    const timesheet::SettingsId us = timesheet::settingsId(testsettings::byName(u"us"_s));
    TextGridModel grid(TextGridModel::Kind::Timesheet);
    grid.setGridRowCount(2);
    timesheet::RowValues v;
    v.number = 1;
    v.start = 40852.375;
    v.end = 40852.75;
    v.hours = 9;
    v.pay = 108000;
    // The settings are stored with the row: later reads under another id must not change the texts
    // it shows.
    grid.setRowValues(1, v, ru);
    const QStringList before = rowTexts(grid, 1);
    QCOMPARE(before[2], u"05.11.2011 09:00:00"_s);
    grid.setResults(1, 8.5, 0.5, us);
    // Under the second settings the hours get a decimal point, "8.50", and the pay of 0.5 is
    // rounded up to "1". The dates keep the day-first form of the first settings.
    QCOMPARE(rowTexts(grid, 1), (QStringList{before[0], before[1], before[2], before[3], u"8.50"_s, u"1"_s}));
    // Read under the settings in force, as the texts would be.
    QCOMPARE(describeRead([&] { return grid.readDateTime(2, 1, us, 2026); }),
             describeRead([&] { return platform::textToDateTime(before[2], testsettings::byName(u"us"_s), 2026); }));
    QVERIFY(grid.showsResults(1, 8.5, 0.5, us));
    // The question is about texts: 8.501 also shows as "8.50" and 0.7 also as "1", so the row
    // needs no new results.
    QVERIFY(grid.showsResults(1, 8.501, 0.7, us)); // other values, the same texts
    // The same values under the first settings would show "8,50" with a comma, which is not what
    // the cell holds.
    QVERIFY(!grid.showsResults(1, 8.5, 0.5, ru));
    timesheet::RowValues read;
    // One set of settings no longer describes the whole row, so it cannot be read in one go under
    // either of them.
    QVERIFY(!grid.readValues(1, us, 2026, read)); // hours and pay are texts now
    QVERIFY(!grid.readValues(1, ru, 2026, read));
}

void TestTextGridModel::typedText_replacesTheValueOfItsCellOnly()
{
    const timesheet::SettingsId ru = timesheet::settingsId(testsettings::byName(u"ru"_s));
    TextGridModel grid(TextGridModel::Kind::Timesheet);
    grid.setGridRowCount(2);
    timesheet::RowValues v;
    v.number = 3;
    v.start = 40852.375;
    v.end = 40852.75;
    // Hours and pay are not set, which shows as "0,00" in the hours cell further down.
    grid.setRowValues(1, v, ru);
    SignalLog log(grid);
    grid.setCell(2, 1, u"05.11.2011 09:00:00"_s); // the text it shows: no change
    QCOMPARE(log.total(), 0);
    // Item (0, 2) is cell (3, 1), the end. The text is kept exactly as typed, with its leading
    // blank and short form.
    grid.setData(grid.index(0, 2), u" 5.11.11 9"_s);
    QCOMPARE(grid.cell(3, 1), u" 5.11.11 9"_s);
    QCOMPARE(grid.cell(2, 1), u"05.11.2011 09:00:00"_s);
    // The other cells are still made from the values; typing into one cell must not clear or fix
    // its neighbours.
    QCOMPARE(grid.cell(4, 1), u"0,00"_s);
    QCOMPARE(grid.readDateTime(3, 1, ru, 2026),
             platform::textToDateTime(u" 5.11.11 9", testsettings::byName(u"ru"_s), 2026));
    // The row has no name so far, and either answer is accepted for that: no bytes, or an empty
    // run of them.
    QVERIFY(!grid.nameBytes(1) || grid.nameBytes(1)->isEmpty());
    grid.setCell(1, 1, u"Петров"_s);
    // Once a name has been typed there are no stored bytes to hand out, and callers have to take
    // the text of the cell.
    QCOMPARE(grid.nameBytes(1), std::nullopt);
    QCOMPARE(grid.cell(0, 1), u"3"_s);
    timesheet::RowValues read;
    // A single typed cell is enough for the row to be refused as a whole.
    QVERIFY(!grid.readValues(1, ru, 2026, read));
}

namespace {

using GridChange = std::function<void(TextGridModel& source, TextGridModel& copies, TextGridModel& expected)>;

// Rows of every kind across several blocks: values made with one settings or another, typed texts, values with
// one typed cell, a number that is no integer, empty cells.
void fillSource(TextGridModel& grid, int rows, timesheet::SettingsId ru, timesheet::SettingsId us)
{
    // The header can be written before the grid grows, as row 0 exists from the start.
    grid.setRowCells(0, 0, {u"  №", u"  ФИО", u" Начало", u" Конец", u" Кол-во часов", u" Начислено"});
    grid.setGridRowCount(rows + 1);
    for (int r = 1; r <= rows; ++r) {
        timesheet::RowValues v;
        v.number = r;
        v.nameLength = 6;
        std::copy_n("Petrov", 6, v.name.begin());
        // Starts lie at 09:00 on nine successive days, and ends 6 hours later plus up to 0.04 of a
        // day, so neighbouring rows differ in their values.
        v.start = 46000 + r % 9 + 0.375;
        v.end = v.start + 0.25 + (r % 5) * 0.01;
        v.hours = 6 + r % 3;
        v.pay = 1000.5 * (r % 7);
        // The kind follows from the row number, so any six rows in succession contain all the
        // kinds, and 6 has no factor in common with the steps of 5 by which one test picks its
        // rows.
        switch (r % 6) {
        case 0:
            grid.setRowValues(r, v, ru);
            break;
        case 1:
            grid.setRowValues(r, v, us);
            break;
        case 2:
            // The last text is deliberately no date, so reading that cell fails in a row of texts.
            // Hours and pay are left empty.
            grid.setRowCells(r, 0, {QString::number(r), u"Иванов"_s, u"14.12.2026 09:00:00"_s, u"не дата"_s});
            break;
        case 3:
            grid.setRowValues(r, v, ru);
            // Has to follow setRowValues(), which writes the whole row and would replace the typed
            // text.
            grid.setCell(3, r, u"15.12.2026 18:00:00"_s);
            break;
        case 4:
            grid.setRowValues(r, v, ru);
            // The number cell becomes a text that does not read as an integer, while the rest of
            // the row stays values.
            grid.setCell(0, r, u"№ %1"_s.arg(r));
            break;
        default:
            break; // empty
        }
    }
}

// Everything a copy shows and reads, against a grid of copyRow() and setPay().
void compareGrids(const TextGridModel& copies, const TextGridModel& expected, timesheet::SettingsId id)
{
    // Checked first, because the loop takes its bound from one grid and reads the same rows of the
    // other. A failed comparison leaves this function but does not by itself stop the test that
    // called it.
    QCOMPARE(copies.gridRowCount(), expected.gridRowCount());
    QCOMPARE(copies.textBytes(), expected.textBytes());
    for (int r = 0; r < copies.gridRowCount(); ++r) {
        QCOMPARE(rowTexts(copies, r), rowTexts(expected, r));
        // Emptiness is asked separately, since cellIsEmpty() may be answered without making the
        // text.
        for (int c = 0; c < GridColumnCount; ++c)
            QCOMPARE(copies.cellIsEmpty(c, r), expected.cellIsEmpty(c, r));
        // Both grids must agree on whether a name has stored bytes before the bytes themselves can
        // be compared.
        QCOMPARE(copies.nameBytes(r).has_value(), expected.nameBytes(r).has_value());
        if (copies.nameBytes(r))
            QCOMPARE(copies.nameBytes(r)->toByteArray(), expected.nameBytes(r)->toByteArray());
        for (const int col : {2, 3})
            QCOMPARE(describeRead([&] { return copies.readDateTime(col, r, id, 2026); }),
                     describeRead([&] { return expected.readDateTime(col, r, id, 2026); }));
        for (const int col : {4, 5})
            QCOMPARE(describeRead([&] { return copies.readFloat(col, r, id); }),
                     describeRead([&] { return expected.readFloat(col, r, id); }));
        timesheet::RowValues a, b;
        const bool whole = copies.readValues(r, id, 2026, a);
        // The two grids have to agree on refusing a row as well. Where they do refuse it, the
        // fields mean nothing and are not compared.
        QCOMPARE(whole, expected.readValues(r, id, 2026, b));
        if (!whole)
            continue;
        QCOMPARE(a.number, b.number);
        QCOMPARE(QByteArray(a.name.data(), a.nameLength), QByteArray(b.name.data(), b.nameLength));
        for (const auto field : {&timesheet::RowValues::start, &timesheet::RowValues::end, &timesheet::RowValues::hours,
                                 &timesheet::RowValues::pay})
            QCOMPARE(describeRead([&] { return a.*field; }), describeRead([&] { return b.*field; }));
    }
}

} // namespace

// Lets a change be carried in a test data column and fetched again. The macro specialises a Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(GridChange)

void TestTextGridModel::copiedRows_showAndReadAsCopiedRows_data()
{
    QTest::addColumn<GridChange>("change");
    // Makes one change apply to the copies and to the grid they are compared with, leaving the
    // source alone. The function is captured by value, since the parameter is gone by the time the
    // test runs the change.
    const auto both = [](const std::function<void(TextGridModel&)>& f) {
        return GridChange([f](TextGridModel&, TextGridModel& copies, TextGridModel& expected) {
            f(copies);
            f(expected);
        });
    };
    // No change at all: checks the copies straight after they are made.
    QTest::newRow("as made") << GridChange([](TextGridModel&, TextGridModel&, TextGridModel&) {});
    // The source changes: the copies keep what they showed.
    QTest::newRow("copied cells typed into") << GridChange([](TextGridModel& source, TextGridModel&, TextGridModel&) {
        // Visits rows 1, 6, 11 and so on, the very rows that the test copies. For all of them r %
        // 5 is 1, so the text goes into column 2, the start.
        for (int r = 1; r < source.gridRowCount(); r += 5)
            source.setCell(r % 5 + 1, r, u"01.01.2020 10:00:00"_s);
    });
    QTest::newRow("results of every row") << GridChange([](TextGridModel& source, TextGridModel&, TextGridModel&) {
        for (int r = 1; r < source.gridRowCount(); ++r)
            source.setResults(r, 1.5, 20, timesheet::settingsId(testsettings::ru()));
    });
    QTest::newRow("values set again") << GridChange([](TextGridModel& source, TextGridModel&, TextGridModel&) {
        // Row 3 is not among the rows copied, yet setting it again must not disturb the copies of
        // rows near it.
        source.setRowValues(3, timesheet::RowValues{}, timesheet::settingsId(testsettings::ru()));
    });
    QTest::newRow("first row deleted") << GridChange([](TextGridModel& source, TextGridModel&, TextGridModel&) {
        // Deletes row 1, itself one of the copied rows: its cells go, those below move up, and the
        // emptied last row is dropped.
        source.takeDataCells(1);
        source.moveDataCellsUp(1);
        source.setGridRowCount(source.gridRowCount() - 1);
    });
    QTest::newRow("row put back") << GridChange([](TextGridModel& source, TextGridModel&, TextGridModel&) {
        // Makes room at the end first, then opens row 2 and puts empty cells into it, so the rows
        // below are all shifted by one.
        source.setGridRowCount(source.gridRowCount() + 1);
        source.moveDataCellsDown(2);
        source.putDataCells(2, {});
    });
    QTest::newRow("rows dropped") << GridChange(
        [](TextGridModel& source, TextGridModel&, TextGridModel&) { source.setGridRowCount(2); });
    QTest::newRow("source replaced") << GridChange([](TextGridModel& source, TextGridModel&, TextGridModel&) {
        // The table is let go at the end of this line's scope, while the copies still need the
        // rows they share with it.
        const TextGridModel::Rows rows = source.takeRows();
    });
    // The copies change: they become rows of their own first.
    QTest::newRow("copy typed into") << both([](TextGridModel& grid) { grid.setCell(2, 4, u"x"_s); });
    // Row 7 gets a pay under other settings than those its copy was made with.
    QTest::newRow("copy's pay") << both(
        [](TextGridModel& grid) { grid.setPay(7, 3, timesheet::settingsId(testsettings::us())); });
    // Leaves the header and the first five copies.
    QTest::newRow("copies cut back") << both([](TextGridModel& grid) { grid.setGridRowCount(6); });
    QTest::newRow("copies grown") << both([](TextGridModel& grid) { grid.setGridRowCount(grid.gridRowCount() + 3); });
    QTest::newRow("copy deleted") << both([](TextGridModel& grid) {
        // A deletion among the copies themselves: the cells below row 2 move up, then the last row
        // goes.
        grid.moveDataCellsUp(2);
        grid.setGridRowCount(grid.gridRowCount() - 1);
    });
    QTest::newRow("header typed into") << both([](TextGridModel& grid) { grid.setCell(1, 0, u"ФИО"_s); });
}

void TestTextGridModel::copiedRows_showAndReadAsCopiedRows()
{
    QFETCH(GridChange, change);
    const timesheet::SettingsId ru = timesheet::settingsId(testsettings::ru());
    const timesheet::SettingsId us = timesheet::settingsId(testsettings::us());
    constexpr int Rows = 22000; // rows of five blocks, every fifth copied: every kind, in two pieces
    TextGridModel source(TextGridModel::Kind::Timesheet);
    fillSource(source, Rows, ru, us);
    std::vector<TextGridModel::CopiedRow> picked;
    // Picks rows 1, 6, 11 up to 21996, which makes 4400. The pay is derived from the row number,
    // so a copy that is given the pay of another row is noticed.
    for (int r = 1; r <= Rows; r += 5)
        picked.push_back({r, r * 0.75});

    TextGridModel expected(TextGridModel::Kind::Selection);
    TextGridModel copies(TextGridModel::Kind::Selection);
    // The header is copied on its own, because the picked rows start at row 1 and fill the grid
    // from row 1 on.
    for (TextGridModel* grid : {&expected, &copies})
        grid->copyRow(0, source, 0);
    expected.setGridRowCount(int(picked.size()) + 1);
    for (std::size_t i = 0; i < picked.size(); ++i) {
        // The reference grid is built row by row, with the pay set one at a time; the tested grid
        // gets the same rows and pays in one call below.
        expected.copyRow(int(i) + 1, source, picked[i].row);
        expected.setPay(int(i) + 1, picked[i].pay, ru);
    }
    int pieces = 0;
    // The callback runs between pieces of the work, and with this many rows it has to be called at
    // least once.
    copies.setCopiedRows(source, picked, ru, [&] { ++pieces; });
    QVERIFY(pieces > 0);
    // Makes sure that the tests below really deal with shared rows; with plain copies they would
    // pass without proving anything about sharing.
    QVERIFY(source.rowIsShared(1));
    // Two sets of copies of the same rows, or copies and a grid of their own, show the same texts.
    TextGridModel twin(TextGridModel::Kind::Selection);
    twin.copyRow(0, source, 0);
    twin.setCopiedRows(source, picked, ru);
    // Compares two grids that both refer to the source's rows. The twin gives up its table for
    // this and is not needed afterwards.
    QVERIFY(copies.sameTexts(twin.takeRows()));

    // Runs after the copies exist, so a change to the source has to leave their texts alone, and a
    // change to the copies must match the same change in the reference grid.
    change(source, copies, expected);
    compareGrids(copies, expected, ru);
    // Comes last because takeRows() empties the reference grid.
    QVERIFY(copies.sameTexts(expected.takeRows()));
}

void TestTextGridModel::largeTableLetGo_leavesWhatStaysAsItWas_data()
{
    QTest::addColumn<GridChange>("change");
    const auto both = [](const std::function<void(TextGridModel&)>& f) {
        return GridChange([f](TextGridModel&, TextGridModel& copies, TextGridModel& expected) {
            f(copies);
            f(expected);
        });
    };
    // Three rows are the header and two data rows. The test recognises this case by that count and
    // makes extra checks for it.
    QTest::newRow("source cut to its first rows")
        << GridChange([](TextGridModel& source, TextGridModel&, TextGridModel&) { source.setGridRowCount(3); });
    QTest::newRow("source replaced") << GridChange([](TextGridModel& source, TextGridModel&, TextGridModel&) {
        const TextGridModel::Rows rows = source.takeRows();
    });
    QTest::newRow("copies cut back") << both([](TextGridModel& grid) { grid.setGridRowCount(6); });
    // Takes the table of copies and lets it go by assigning an empty one, while the source keeps
    // the rows they referred to.
    QTest::newRow("copies replaced") << both([](TextGridModel& grid) {
        TextGridModel::Rows rows = grid.takeRows();
        rows = TextGridModel::Rows();
    });
}

// Tables and rows past the releaser's size go on its thread: what stays, the rows kept and the copies that share
// the rows that went, shows what it showed, then and once they are freed.
void TestTextGridModel::largeTableLetGo_leavesWhatStaysAsItWas()
{
    QFETCH(GridChange, change);
    const timesheet::SettingsId ru = timesheet::settingsId(testsettings::ru());
    const timesheet::SettingsId us = timesheet::settingsId(testsettings::us());
    // Twice the releaser's size, so that cutting or dropping the source lets go of more rows than
    // that size.
    constexpr int Rows = 2 * timesheet::GridTable::ReleasedRows;
    TextGridModel source(TextGridModel::Kind::Timesheet);
    fillSource(source, Rows, ru, us);
    // Taken before the change, as these are the rows that stay when the source is cut to three.
    const QList<QStringList> firstRows = {rowTexts(source, 0), rowTexts(source, 1), rowTexts(source, 2)};
    std::vector<TextGridModel::CopiedRow> picked;
    // Every second row gives ReleasedRows copies, so the table of copies is large enough as well
    // when it is the one let go.
    for (int r = 1; r <= Rows; r += 2)
        picked.push_back({r, r * 0.75});
    TextGridModel copies(TextGridModel::Kind::Selection);
    copies.copyRow(0, source, 0);
    copies.setCopiedRows(source, picked, ru);
    TextGridModel expected(TextGridModel::Kind::Selection);
    expected.copyRow(0, source, 0);
    expected.setCopiedRows(source, picked, ru);
    // Gives the reference grid rows of its own. If it went on sharing the source's rows, damage to
    // them would show alike in both grids and go unnoticed.
    expected.ownCopiedRows();

    change(source, copies, expected);
    const auto check = [&] {
        // True only for the change that cuts the source. The rows that stay must be unchanged, and
        // the memory of the many that went must no longer be held by the grid.
        if (source.gridRowCount() == 3) {
            QCOMPARE((QList<QStringList>{rowTexts(source, 0), rowTexts(source, 1), rowTexts(source, 2)}), firstRows);
            QVERIFY(source.heldBytes() < 1024 * 1024);
        }
        QCOMPARE(copies.gridRowCount(), expected.gridRowCount());
        // Looks at a sample, as the tables are large. A step of 97 has no factor in common with
        // the six kinds of rows, so the sample meets all of them in turn.
        for (int r = 0; r < copies.gridRowCount(); r += 97)
            QCOMPARE(rowTexts(copies, r), rowTexts(expected, r));
    };
    // The first look comes right after the change, when the freeing may still be going on in the
    // other thread.
    check();
    // From here on the rows let go are really freed, so a copy that still pointed into them would
    // no longer show its texts.
    platform::Releaser::shared().waitUntilIdle();
    // A failed QCOMPARE inside the lambda returns from the lambda only, so the test has to ask for
    // the failure itself before it goes on.
    if (QTest::currentTestFailed())
        return;
    check();
    // Compares the full tables at the end, covering the rows that the samples passed over. It
    // empties the reference grid, so no check may follow that needs it.
    QVERIFY(copies.sameTexts(expected.takeRows()));
}

// A core application is enough, as the item model and its tester need no window. The moc output is
// included below because the test class is defined in this source file.
QTEST_GUILESS_MAIN(TestTextGridModel)
#include "tst_textgridmodel.moc"

#pragma once

#include "platform/DateTime.h"
#include "timesheet/GridCells.h"
#include "timesheet/GridTable.h"

#include <QAbstractTableModel>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace timesheet {

// A string grid of six text columns: row 0 is the header row and column 0 the numbering column, as in
// cell(col, row). To Qt views the data cells (rows >= 1, columns 1..5) are the items, the header row is
// the horizontal header and column 0 the vertical header: item (r, c) is cell(c + 1, r + 1).
//
// The rows are a GridTable's; this class shows them to Qt's views and tells them of every change.
//
// A cell holds a text, or a value whose text it makes each time it is asked for (setRowValues and the
// other value setters): the integer text of a number, the Windows-1251 characters of a name, the
// date-time text of a start or end, the hours and money texts. Either way cell() gives exactly the text
// that writing it would have stored, with the settings it was set with; readDateTime() and the other
// readers give what the conversions read from that text, without making it where the value allows.
//
// Every change signals the views at once, unless a BulkUpdate is alive: then the views hear of all the
// changes made under it together, when the last guard goes:
//
//     {
//         TextGridModel::BulkUpdate batch(grid);   // or BulkUpdate(grid, BulkUpdate::Signal::Reset)
//         grid.setGridRowCount(rows + 1);
//         for (int r = 1; r <= rows; ++r)
//             grid.setRowValues(r, values[r], settings);
//     } // one rowsInserted/rowsRemoved for the net change of row count, one dataChanged for the rows that
//       // existed before and after (and one headerDataChanged per header touched); or one model reset
//
// Guards nest; the outermost one signals, also when a step under it throws (out of memory, say). Until then rowCount()
// still reports the rows the views last heard of, while gridRowCount() and cell() always give the current grid.
class TextGridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum class Kind
    {
        Timesheet,
        Selection
    }; // Timesheet: data cells editable; Selection: read-only

    class BulkUpdate
    {
    public:
        enum class Signal
        {
            Changes, // insert/remove at the bottom plus dataChanged for the touched range
            Reset    // one modelReset, e.g. for a table that is replaced whole
        };
        explicit BulkUpdate(TextGridModel& model, Signal signal = Signal::Changes);
        ~BulkUpdate();
        BulkUpdate(const BulkUpdate&) = delete;
        BulkUpdate& operator=(const BulkUpdate&) = delete;

    private:
        TextGridModel& m_model;
    };

    // Columns 1..5 of one row, as values or texts, moved or copied out of the grid whole.
    using DataCells = timesheet::DataCells;

    // All rows of a grid, header row included, moved out whole: no cell is copied.
    class Rows
    {
    public:
        Rows();
        ~Rows();
        Rows(Rows&& other) noexcept;
        Rows& operator=(Rows&& other) noexcept;
        int count() const;
        // Heap bytes the rows hold (GridTable::heldBytes).
        std::size_t heldBytes() const;
        // As TextGridModel::ownCopiedRows().
        void ownCopiedRows();

    private:
        friend class TextGridModel;
        std::unique_ptr<GridTable> m_table;
    };

    explicit TextGridModel(Kind kind, QObject* parent = nullptr);
    ~TextGridModel() override;

    // Grid rows, header row included (>= 1).
    int gridRowCount() const;
    // Grows with empty rows at the bottom or shrinks from the bottom; never below 1.
    void setGridRowCount(int rows);
    // Room for `rows` grid rows to come, taken without touching it: growing up to them copies nothing.
    void reserveRows(int rows);
    // A command that is about to give the grid about `rows` grid rows says so (rowsExpected()), so that the views
    // may make their room for them meanwhile, a piece at a time, rather than all at once when the rows arrive.
    void expectRows(int rows);

    // Outside the grid reads give the empty text and writes do nothing. cell(), appendCell() and cellIsEmpty()
    // may run on several threads at once while nothing changes the grid (a save formats rows so).
    QString cell(int col, int row) const;
    // The same text appended to `out`.
    void appendCell(QString& out, int col, int row) const;
    bool cellIsEmpty(int col, int row) const;
    void setCell(int col, int row, QStringView text);
    // Writes texts into columns firstCol, firstCol + 1, ... of one row (those past column 5 are dropped);
    // cheaper than one setCell per column.
    void setRowCells(int row, int firstCol, std::initializer_list<QStringView> texts);
    void setRowCells(int row, int firstCol, const QStringView* texts, int count);

    // Values, their texts made with `settings` when asked for: all six cells of a row; the number alone;
    // hours and pay (columns 4 and 5); pay alone.
    void setRowValues(int row, const RowValues& values, const SettingsId& settings);
    void setNumber(int row, std::int32_t number);
    void setResults(int row, double hours, double pay, const SettingsId& settings);
    void setPay(int row, double pay, const SettingsId& settings);
    // Rows first .. first + count - 1 (data rows) take hours[i] and pay[i] as setResults() writes them, side by
    // side on several threads where no copy shares them.
    void setResultsOfRows(int first, int count, const double* hours, const double* pay, const SettingsId& settings);
    // `count` rows of values added at the bottom, row gridRowCount() + i as setRowValues() with make(i, values)
    // would leave it; make() runs on several threads at once, for different i.
    void appendRowValues(int count, const SettingsId& settings, const std::function<void(int, RowValues&)>& make);
    // The same, begin(from, to) running before make() for rows from .. to - 1, on their thread (a block of rows).
    void appendRowValues(int count, const SettingsId& settings, const std::function<void(int, int)>& begin,
                         const std::function<void(int, RowValues&)>& make);
    // Whether setResults() would leave the texts of columns 4 and 5 as they are.
    bool showsResults(int row, double hours, double pay, const SettingsId& settings) const;
    // Row `row` becomes a copy of row `fromRow` of `from`, all six cells as they stand.
    void copyRow(int row, const TextGridModel& from, int fromRow);

    // A row of `from` to copy, with the pay of the copy.
    using CopiedRow = timesheet::CopiedRow;
    // Below the header row the grid becomes copies of `rows` of `from`, in order, each as copyRow() and then
    // setPay(pay, settings) would leave it. The copies share the cells of `from` instead of holding their own:
    // a change to `from` copies the block of rows it touches first, so the copies keep showing what they show
    // now. A change to a copy gives every copy cells of its own first (ownCopiedRows()).
    // `between` runs between pieces of a large copy.
    void setCopiedRows(const TextGridModel& from, const std::vector<CopiedRow>& rows, const SettingsId& settings,
                       const std::function<void()>& between = {});
    // The copies hold cells of their own, and share none with the grid they copy.
    void ownCopiedRows();
    // Whether copies elsewhere share the row's cells, so that a change to it copies its block of rows first.
    bool rowIsShared(int row) const;
    // Whether copies elsewhere share any row, or this grid's rows are copies.
    bool anyRowShared() const;
    // As GridTable::prepareReads: then readMoment() and the other readers with these settings and year may run
    // on several threads at once while nothing changes the grid.
    void prepareReads(const SettingsId& settings, int currentYear) const;

    // What the conversions read from a cell's text (textToDateTime, textToFloat with `decimals` as the
    // cell shows them, textToInt), throwing as they would; a value is read without making its text.
    platform::DateTimeValue readDateTime(int col, int row, const SettingsId& settings, int currentYear) const;
    // platform::msecsSinceDayZero(readDateTime(...)), throwing as that would; a value without making the value
    // read.
    qint64 readMoment(int col, int row, const SettingsId& settings, int currentYear) const;
    double readFloat(int col, int row, const SettingsId& settings) const;
    std::int32_t readInt(int col, int row) const;
    // Column 1's Windows-1251 characters where it holds a value (valid until the row changes).
    std::optional<QByteArrayView> nameBytes(int row) const;
    // Where all six cells of a data row hold values made with `settings`, sets `values` to what the readers
    // above give for them (the date-times read as their texts show them, hours and pay as their texts show
    // them) and returns true; else false, and the cells are to be read one by one. One look-up for the row.
    bool readValues(int row, const SettingsId& settings, int currentYear, RowValues& values) const;

    // Columns 1..5 of each row below `row` move up one row, from the top down; the last row's are emptied and
    // column 0 stays as it is (nothing happens with no row below). Costs one block of rows, not the table.
    void moveDataCellsUp(int row);
    // The reverse: columns 1..5 of each row from `row` on move down one, from the bottom up; the last row's
    // are dropped and those of `row` emptied.
    void moveDataCellsDown(int row);
    // Columns 1..5 of a data row, moved out (the row's cells become empty), copied out, or put back in.
    DataCells takeDataCells(int row);
    DataCells dataCells(int row) const;
    void putDataCells(int row, DataCells cells);

    // Every row moves out, leaving one empty row; signalled as a change of every cell and of the row count.
    Rows takeRows();
    // `rows` (at least one) take the place of the grid's rows, which come back; signalled alike.
    Rows replaceRows(Rows rows);
    // Whether `rows` show the very texts of this grid.
    bool sameTexts(const Rows& rows, const std::function<void()>& between = {}) const;

    // Inside a BulkUpdate: the views hear now of the changes made so far, as if the guards had gone (before a
    // message box shows the tables, say). Outside one it does nothing.
    void signalPendingChanges();

    // Heap bytes the cell texts hold (blocks as requested, without the allocator's own overhead); values
    // hold none.
    std::size_t textBytes() const;
    // Heap bytes the rows hold (GridTable::heldBytes).
    std::size_t heldBytes() const;

    // Qt's model interface over the data cells.
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    void rowsExpected(int rows);
    // setData() (a view's editor) is about to write a new text into cell(col, row), which still holds the old.
    void cellAboutToBeEdited(int col, int row);
    // A view's editor changed the text of cell(col, row) (setData with a new text; the commands' own
    // writes do not signal this).
    void cellEdited(int col, int row);

private:
    struct Dirty
    {
        int top = 0, bottom = -1, left = 0, right = -1; // grid rows and columns, inclusive; empty when bottom < top
        bool isEmpty() const { return bottom < top; }
        void add(int t, int b, int l, int r);
    };

    bool inside(int col, int row) const;
    void beginBatch();
    void endBatch();
    void emitPending();
    void markDirty(int top, int bottom, int left, int right);
    void changed(int top, int bottom, int left, int right);

    Kind m_kind;
    std::unique_ptr<GridTable> m_table;
    int m_reportedRows = 1; // grid rows the views know of
    int m_batchDepth = 0;
    bool m_resetRequested = false;
    Dirty m_dirty;                                    // data cells: columns 1..5, and row 0 for the horizontal header
    Dirty m_dirtyNumbers;                             // column 0: the vertical header
    int m_shrunkTo = std::numeric_limits<int>::max(); // the fewest grid rows under the current batch
};

// The reads go straight to the table: they run once a cell or a row in the loops over the rows.

inline int TextGridModel::gridRowCount() const
{
    return m_table->rowCount();
}

inline bool TextGridModel::inside(int col, int row) const
{
    return m_table->inside(col, row);
}

inline QString TextGridModel::cell(int col, int row) const
{
    return m_table->cell(col, row);
}

inline void TextGridModel::appendCell(QString& out, int col, int row) const
{
    m_table->appendCell(out, col, row);
}

inline bool TextGridModel::cellIsEmpty(int col, int row) const
{
    return m_table->cellIsEmpty(col, row);
}

inline bool TextGridModel::showsResults(int row, double hours, double pay, const SettingsId& settings) const
{
    return m_table->showsResults(row, hours, pay, settings);
}

inline bool TextGridModel::rowIsShared(int row) const
{
    return m_table->rowIsShared(row);
}

inline qint64 TextGridModel::readMoment(int col, int row, const SettingsId& settings, int currentYear) const
{
    return m_table->readMoment(col, row, settings, currentYear);
}

inline platform::DateTimeValue TextGridModel::readDateTime(int col, int row, const SettingsId& settings,
                                                           int currentYear) const
{
    return m_table->readDateTime(col, row, settings, currentYear);
}

inline double TextGridModel::readFloat(int col, int row, const SettingsId& settings) const
{
    return m_table->readFloat(col, row, settings);
}

inline std::int32_t TextGridModel::readInt(int col, int row) const
{
    return m_table->readInt(col, row);
}

inline bool TextGridModel::readValues(int row, const SettingsId& settings, int currentYear, RowValues& values) const
{
    return m_table->readValues(row, settings, currentYear, values);
}

inline std::optional<QByteArrayView> TextGridModel::nameBytes(int row) const
{
    return m_table->nameBytes(row);
}

} // namespace timesheet

#pragma once

#include "timesheet/PackedCells.h"

#include <QAbstractTableModel>
#include <QString>
#include <QStringView>

#include <initializer_list>
#include <vector>

namespace timesheet {

inline constexpr int GridColumnCount = 6;

// A string grid of six text columns: row 0 is the header row and column 0 the numbering column, as in
// cell(col, row). To Qt views the data cells (rows >= 1, columns 1..5) are the items, the header row is
// the horizontal header and column 0 the vertical header: item (r, c) is cell(c + 1, r + 1).
//
// Every change signals the views at once, unless a BulkUpdate is alive: then the views hear of all the
// changes made under it together, when the last guard goes:
//
//     {
//         TextGridModel::BulkUpdate batch(grid);   // or BulkUpdate(grid, BulkUpdate::Signal::Reset)
//         grid.setGridRowCount(rows + 1);
//         for (int r = 1; r <= rows; ++r)
//             grid.setRowCells(r, 0, {number, name, start, end, hours, pay});
//     } // one rowsInserted/rowsRemoved for the net change of row count, one dataChanged for the rows that
//       // existed before and after (and one headerDataChanged per header touched); or one model reset
//
// Guards nest; the outermost one signals, also when a step under it throws (out of memory, say). Until then rowCount()
// still reports the rows the views last heard of, while gridRowCount(), cell() and cellView() always give the current
// grid.
class TextGridModel : public QAbstractTableModel
{
    Q_OBJECT

    struct Row;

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

    // Columns 1..5 of one row, moved out of the grid whole.
    using DataCells = PackedCells<GridColumnCount - 1>;

    // All rows of a grid, header row included, moved out whole: no text is copied.
    class Rows
    {
    public:
        Rows();
        ~Rows();
        Rows(Rows&& other) noexcept;
        Rows& operator=(Rows&& other) noexcept;
        int count() const;

    private:
        friend class TextGridModel;
        std::vector<Row> m_rows;
    };

    explicit TextGridModel(Kind kind, QObject* parent = nullptr);
    ~TextGridModel() override;

    // Grid rows, header row included (>= 1).
    int gridRowCount() const;
    // Grows with empty rows at the bottom or shrinks from the bottom; never below 1.
    void setGridRowCount(int rows);

    // Outside the grid reads give the empty text and writes do nothing.
    QString cell(int col, int row) const;
    // Valid until that row changes.
    QStringView cellView(int col, int row) const;
    void setCell(int col, int row, const QString& text);
    void setCell(int col, int row, QStringView text);
    // Writes texts into columns firstCol, firstCol + 1, ... of one row (those past column 5 are dropped);
    // cheaper than one setCell per column. The texts may be views of this grid.
    void setRowCells(int row, int firstCol, std::initializer_list<QStringView> texts);
    void setRowCells(int row, int firstCol, const QStringView* texts, int count);

    // Columns 1..5 of each row below `row` move up one row, from the top down; the last row's are emptied and
    // column 0 stays as it is (nothing happens with no row below). One pointer move per row, whatever the texts.
    void moveDataCellsUp(int row);
    // The reverse: columns 1..5 of each row from `row` on move down one, from the bottom up; the last row's
    // are dropped and those of `row` emptied.
    void moveDataCellsDown(int row);
    // Columns 1..5 of a data row, moved out (the row's cells become empty) or back in.
    DataCells takeDataCells(int row);
    void putDataCells(int row, DataCells cells);

    // Every row moves out, leaving one empty row; signalled as a change of every cell and of the row count.
    Rows takeRows();
    // `rows` (at least one) take the place of the grid's rows, which come back; signalled alike.
    Rows replaceRows(Rows rows);
    // Rows from `first` on move out (the grid keeps at least one row), or are put back at the bottom.
    Rows takeRowsFrom(int first);
    void appendRows(Rows rows);
    // Whether `rows` hold the very texts of this grid.
    bool sameTexts(const Rows& rows) const;

    // Inside a BulkUpdate: the views hear now of the changes made so far, as if the guards had gone (before a
    // message box shows the tables, say). Outside one it does nothing.
    void signalPendingChanges();

    // Heap bytes the cell texts hold (blocks as requested, without the allocator's own overhead).
    std::size_t textBytes() const;

    // Qt's model interface over the data cells.
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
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

    void beginBatch();
    void endBatch();
    void emitPending();
    void markDirty(int top, int bottom, int left, int right);
    bool writeCells(int row, int firstCol, const QStringView* texts, int count);

    Kind m_kind;
    std::vector<Row> m_rows;
    int m_reportedRows = 1; // grid rows the views know of
    int m_batchDepth = 0;
    bool m_resetRequested = false;
    Dirty m_dirty;
};

} // namespace timesheet

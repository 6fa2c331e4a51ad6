/*
 * Connects a GridTable, which holds the rows, to Qt's model signals. A change goes to the table
 * first and is then marked in two pending ranges, one for column 0 and one for the other columns.
 * emitPending() turns those ranges and the change of row count into signals, at once or when the
 * last BulkUpdate goes. Until then m_reportedRows keeps the row count the views last heard of,
 * while the table may already be larger or smaller. Whole tables go in and out by swapping
 * pointers, and large ones are destroyed through the releaser.
 */
#include "timesheet/TextGridModel.h"

#include "platform/Releaser.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace timesheet {

// The range stays one bounding rectangle: after cells in row 1, column 1 and row 9, column 5 it
// covers rows 1..9 and columns 1..5, untouched cells between them included.
void TextGridModel::Dirty::add(int t, int b, int l, int r)
{
    // An empty range holds top 0 and left 0, so taking minimums with it would pull row 0 and
    // column 0 into the result.
    if (isEmpty()) {
        top = t, bottom = b, left = l, right = r;
        return;
    }
    top = std::min(top, t);
    bottom = std::max(bottom, b);
    left = std::min(left, l);
    right = std::max(right, r);
}

TextGridModel::BulkUpdate::BulkUpdate(TextGridModel& model, Signal signal) : m_model(model)
{
    // The reset request is a flag of the model, not of the guard, so a nested guard that asks for
    // a reset makes the whole batch end in one.
    m_model.beginBatch();
    if (signal == Signal::Reset)
        m_model.m_resetRequested = true;
}

TextGridModel::BulkUpdate::~BulkUpdate()
{
    m_model.endBatch();
}

namespace {

// A large table goes to the releaser's thread; nothing points into it once no grid holds it.
void letGo(std::unique_ptr<GridTable>& table)
{
    if (table && table->rowCount() >= GridTable::ReleasedRows)
        platform::Releaser::shared().release(std::move(table));
    table.reset();
}

} // namespace

TextGridModel::Rows::Rows() = default;

TextGridModel::Rows::~Rows()
{
    letGo(m_table);
}

TextGridModel::Rows::Rows(Rows&& other) noexcept = default;

TextGridModel::Rows& TextGridModel::Rows::operator=(Rows&& other) noexcept
{
    // Without this check a self-move would let go of the very rows it is meant to keep.
    if (this != &other) {
        letGo(m_table);
        m_table = std::move(other.m_table);
    }
    return *this;
}

int TextGridModel::Rows::count() const
{
    // Rows that were moved from have no table and count 0, whereas a grid counts at least its
    // header row.
    return m_table ? m_table->rowCount() : 0;
}

std::size_t TextGridModel::Rows::heldBytes() const
{
    return m_table ? m_table->heldBytes() : 0;
}

void TextGridModel::Rows::ownCopiedRows()
{
    if (m_table)
        m_table->ownCopiedRows();
}

TextGridModel::TextGridModel(Kind kind, QObject* parent)
    : QAbstractTableModel(parent), m_kind(kind), m_table(std::make_unique<GridTable>())
{}

TextGridModel::~TextGridModel() = default;

void TextGridModel::setGridRowCount(int rows)
{
    rows = std::max(rows, 1);
    const int old = gridRowCount();
    if (rows == old)
        return;
    // Guarded, so that a resize that throws (out of memory) still closes the batch it opened.
    const BulkUpdate batch(*this);
    // Rows that go and come back under one batch are new to the views; kept apart from the changed cells, so
    // that dropping the last row after a change of column 1 does not signal column 0 of every row.
    if (rows < old)
        m_shrunkTo = std::min(m_shrunkTo, rows);
    m_table->resize(rows);
}

void TextGridModel::reserveRows(int rows)
{
    m_table->reserve(rows);
}

void TextGridModel::expectRows(int rows)
{
    emit rowsExpected(rows);
}

void TextGridModel::setCell(int col, int row, QStringView text)
{
    setRowCells(row, col, {text});
}

void TextGridModel::setRowCells(int row, int firstCol, std::initializer_list<QStringView> texts)
{
    setRowCells(row, firstCol, texts.begin(), int(texts.size()));
}

void TextGridModel::setRowCells(int row, int firstCol, const QStringView* texts, int count)
{
    // Columns left of the grid are skipped together with their texts: firstCol -2 with 5 texts
    // writes the last 3 into columns 0..2.
    if (firstCol < 0) {
        texts -= firstCol;
        count += firstCol;
        firstCol = 0;
    }
    // With firstCol 4 and 5 texts only columns 4 and 5 are written; a firstCol past the last
    // column makes the count zero or less, which the next test turns away.
    count = std::min(count, GridColumnCount - firstCol);
    if (row < 0 || row >= gridRowCount() || count <= 0)
        return;
    const BulkUpdate batch(*this);
    // Only a write that the table answers with true is marked, so otherwise the views hear nothing
    // of it.
    if (m_table->setRowCells(row, firstCol, texts, count))
        markDirty(row, row, firstCol, firstCol + count - 1);
}

void TextGridModel::setRowValues(int row, const RowValues& values, const SettingsId& settings)
{
    if (row < 0 || row >= gridRowCount())
        return;
    // The table is written before anything is marked, so a write that throws leaves no pending
    // range behind.
    m_table->setRowValues(row, values, settings);
    changed(row, row, 0, GridColumnCount - 1);
}

void TextGridModel::appendRowValues(int count, const SettingsId& settings,
                                    const std::function<void(int, RowValues&)>& make)
{
    appendRowValues(
        count, settings, [](int, int) {}, make);
}

void TextGridModel::appendRowValues(int count, const SettingsId& settings, const std::function<void(int, int)>& begin,
                                    const std::function<void(int, RowValues&)>& make)
{
    if (count <= 0)
        return;
    const BulkUpdate batch(*this);
    // Taken before the append, because that raises the row count: with 3 grid rows and a count of
    // 2 the new rows are 3 and 4.
    const int first = gridRowCount();
    m_table->appendRowValues(count, settings, begin, make);
    changed(first, first + count - 1, 0, GridColumnCount - 1);
}

void TextGridModel::setNumber(int row, std::int32_t number)
{
    if (row < 0 || row >= gridRowCount())
        return;
    const BulkUpdate batch(*this);
    if (m_table->setNumber(row, number))
        markDirty(row, row, 0, 0);
}

void TextGridModel::setResults(int row, double hours, double pay, const SettingsId& settings)
{
    if (row < 0 || row >= gridRowCount())
        return;
    m_table->setResults(row, hours, pay, settings);
    changed(row, row, 4, 5);
}

void TextGridModel::setResultsOfRows(int first, int count, const double* hours, const double* pay,
                                     const SettingsId& settings)
{
    // A block that does not fit is refused whole, not cut: in a grid of 10 rows, first 8 takes a
    // count of 2 but not of 3. The header row is refused as well.
    if (count <= 0 || first < 1 || first + count > gridRowCount())
        return;
    m_table->setResultsOfRows(first, count, hours, pay, settings);
    changed(first, first + count - 1, 4, 5);
}

bool TextGridModel::anyRowShared() const
{
    return m_table->anyRowShared();
}

void TextGridModel::prepareReads(const SettingsId& settings, int currentYear) const
{
    m_table->prepareReads(settings, currentYear);
}

void TextGridModel::setPay(int row, double pay, const SettingsId& settings)
{
    if (row < 0 || row >= gridRowCount())
        return;
    m_table->setPay(row, pay, settings);
    changed(row, row, 5, 5);
}

void TextGridModel::copyRow(int row, const TextGridModel& from, int fromRow)
{
    if (row < 0 || row >= gridRowCount() || fromRow < 0 || fromRow >= from.gridRowCount())
        return;
    const BulkUpdate batch(*this);
    m_table->copyRow(row, *from.m_table, fromRow);
    markDirty(row, row, 0, GridColumnCount - 1);
}

void TextGridModel::setCopiedRows(const TextGridModel& from, const std::vector<CopiedRow>& rows,
                                  const SettingsId& settings, const std::function<void()>& between)
{
    const BulkUpdate batch(*this);
    // Where the table cannot share the cells, each row is copied and given its pay one by one, and
    // `between` is not called.
    if (!m_table->canShare(*from.m_table, rows)) {
        setGridRowCount(int(rows.size()) + 1);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            copyRow(int(i) + 1, from, rows[i].row);
            setPay(int(i) + 1, rows[i].pay, settings);
        }
        return;
    }
    // Dropping to the header row first also sets m_shrunkTo to 1. The table's setCopiedRows()
    // marks nothing itself, so this is what makes emitPending() report every data row the views
    // already had as changed.
    setGridRowCount(1);
    m_table->setCopiedRows(*from.m_table, rows, settings, between);
}

void TextGridModel::ownCopiedRows()
{
    // No signal is needed here: the cells change owner but show the same texts.
    m_table->ownCopiedRows();
}

void TextGridModel::moveDataCellsUp(int row)
{
    const int last = gridRowCount() - 1;
    if (row < 0 || row >= last)
        return;
    const BulkUpdate batch(*this);
    m_table->moveDataCellsUp(row);
    // Marking starts at column 1, so the vertical header is not signalled; the numbers stay where
    // they are while the data cells move past them.
    markDirty(row, last, 1, GridColumnCount - 1);
}

void TextGridModel::moveDataCellsDown(int row)
{
    const int last = gridRowCount() - 1;
    // Unlike moveDataCellsUp(), this refuses row 0, so the header texts are never pushed into the
    // data rows; the last row is accepted and is simply emptied.
    if (row < 1 || row > last)
        return;
    const BulkUpdate batch(*this);
    m_table->moveDataCellsDown(row);
    markDirty(row, last, 1, GridColumnCount - 1);
}

TextGridModel::DataCells TextGridModel::takeDataCells(int row)
{
    DataCells cells;
    if (row < 0 || row >= gridRowCount())
        return cells;
    const BulkUpdate batch(*this);
    cells = m_table->takeDataCells(row);
    markDirty(row, row, 1, GridColumnCount - 1);
    return cells;
}

TextGridModel::DataCells TextGridModel::dataCells(int row) const
{
    if (row < 0 || row >= gridRowCount())
        return {};
    return m_table->dataCells(row);
}

void TextGridModel::putDataCells(int row, DataCells cells)
{
    if (row < 0 || row >= gridRowCount())
        return;
    const BulkUpdate batch(*this);
    m_table->putDataCells(row, std::move(cells));
    markDirty(row, row, 1, GridColumnCount - 1);
}

TextGridModel::Rows TextGridModel::takeRows()
{
    Rows empty;
    empty.m_table = std::make_unique<GridTable>();
    return replaceRows(std::move(empty));
}

TextGridModel::Rows TextGridModel::replaceRows(Rows rows)
{
    // m_table must never be null, since the readers use it unchecked; rows that were moved from
    // are therefore replaced by a fresh table.
    if (!rows.m_table)
        rows.m_table = std::make_unique<GridTable>();
    const BulkUpdate batch(*this);
    // Covers the longer of the two tables, so it must run before the swap, while gridRowCount()
    // still gives the old count. emitPending() later cuts the range to the rows the views keep.
    markDirty(0, std::max(gridRowCount(), rows.count()) - 1, 0, GridColumnCount - 1);
    std::swap(m_table, rows.m_table);
    return rows;
}

bool TextGridModel::sameTexts(const Rows& rows, const std::function<void()>& between) const
{
    // Rows without a table match no grid, not even an empty one.
    return rows.m_table && m_table->sameTexts(*rows.m_table, between);
}

std::size_t TextGridModel::heldBytes() const
{
    return m_table->heldBytes();
}

std::size_t TextGridModel::textBytes() const
{
    return m_table->textBytes();
}

void TextGridModel::beginBatch()
{
    ++m_batchDepth;
}

void TextGridModel::markDirty(int top, int bottom, int left, int right)
{
    // Column 0 (the vertical header) apart from the data cells: one changed number and the data cells of
    // other rows must not make a range that asks the views about every row's header in between.
    if (left == 0)
        m_dirtyNumbers.add(top, bottom, 0, 0);
    if (right >= 1)
        m_dirty.add(top, bottom, std::max(left, 1), right);
}

void TextGridModel::changed(int top, int bottom, int left, int right)
{
    // As a BulkUpdate around a change that cannot fail.
    markDirty(top, bottom, left, right);
    // Inside a batch the range just stays pending, and the outermost guard signals it.
    if (m_batchDepth == 0)
        emitPending();
}

void TextGridModel::endBatch()
{
    if (--m_batchDepth > 0)
        return;
    emitPending();
}

void TextGridModel::signalPendingChanges()
{
    // The depth is left alone, so the guards later signal only what changes after this call. A
    // requested reset is used up here too: later changes go out as ordinary ones unless another
    // guard asks again.
    if (m_batchDepth > 0)
        emitPending();
}

void TextGridModel::emitPending()
{
    const int oldRows = m_reportedRows;
    const int newRows = gridRowCount();
    // The pending state is taken and cleared before any signal goes out, so a slot that changes
    // the grid starts from empty ranges and does not report these changes twice.
    const Dirty dirty = std::exchange(m_dirty, Dirty{});
    Dirty numbers = std::exchange(m_dirtyNumbers, Dirty{});
    const int shrunkTo = std::exchange(m_shrunkTo, std::numeric_limits<int>::max());

    // A reset makes the views read everything again, so the ranges taken above are dropped.
    if (std::exchange(m_resetRequested, false)) {
        beginResetModel();
        m_reportedRows = newRows;
        endResetModel();
        return;
    }
    // Items are grid rows 1.. and columns 1..5, one less in each direction.
    if (newRows > oldRows) {
        // Growing from 3 to 5 grid rows inserts items 2..3, which are grid rows 3 and 4.
        // m_reportedRows moves between begin and end, since rowCount() answers from it.
        beginInsertRows({}, oldRows - 1, newRows - 2);
        m_reportedRows = newRows;
        endInsertRows();
    } else if (newRows < oldRows) {
        // Shrinking from 5 to 3 grid rows removes items 2..3.
        beginRemoveRows({}, newRows - 1, oldRows - 2);
        m_reportedRows = newRows;
        endRemoveRows();
    }
    const int lastKept = std::min(oldRows, newRows) - 1; // the last grid row that the views already had
    // Rows that went and came back under the batch are new to the views, all their cells.
    Dirty data = dirty;
    // Example: 10 grid rows cut to 4 and grown to 8 in one batch. The views lose two rows,
    // lastKept is 7, and rows 4..7 count as changed in all their cells.
    if (shrunkTo <= lastKept) {
        numbers.add(shrunkTo, lastKept, 0, 0);
        data.add(shrunkTo, lastKept, 1, GridColumnCount - 1);
    }
    if (!data.isEmpty() && data.top == 0)
        emit headerDataChanged(Qt::Horizontal, data.left - 1, data.right - 1);
    const int numbersTop = std::max(numbers.top, 1);
    const int numbersBottom = std::min(numbers.bottom, lastKept);
    if (!numbers.isEmpty() && numbersTop <= numbersBottom)
        emit headerDataChanged(Qt::Vertical, numbersTop - 1, numbersBottom - 1);
    // Row 0 was signalled as the header and inserted rows by their insertion, so both are cut off.
    // If only the header row changed, top is 1 and bottom 0, and nothing is sent.
    const int top = std::max(data.top, 1);
    const int bottom = std::min(data.bottom, lastKept);
    if (!data.isEmpty() && top <= bottom)
        emit dataChanged(index(top - 1, data.left - 1), index(bottom - 1, data.right - 1),
                         {Qt::DisplayRole, Qt::EditRole});
}

int TextGridModel::rowCount(const QModelIndex& parent) const
{
    // Not gridRowCount(): during a batch the views must keep the count they were last told.
    return parent.isValid() ? 0 : m_reportedRows - 1;
}

int TextGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : GridColumnCount - 1;
}

QVariant TextGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return cell(index.column() + 1, index.row() + 1);
}

bool TextGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (m_kind != Kind::Timesheet || role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    const int col = index.column() + 1;
    const int row = index.row() + 1;
    const QString text = value.toString();
    // An editor closed without a new text counts as success but writes and signals nothing.
    if (cell(col, row) == text)
        return true;
    // This must come before the write, while the cell still holds its old text. Outside a batch
    // the views get dataChanged from setCell() before cellEdited follows.
    emit cellAboutToBeEdited(col, row);
    setCell(col, row, text);
    emit cellEdited(col, row);
    return true;
}

Qt::ItemFlags TextGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    if (m_kind == Kind::Timesheet)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant TextGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (section < 0)
        return {};
    // Sections are one less than grid columns, so section 4 shows column 5; a section past the end
    // gives an empty QVariant.
    if (orientation == Qt::Horizontal)
        return section < GridColumnCount - 1 ? QVariant(cell(section + 1, 0)) : QVariant();
    return section < m_reportedRows - 1 ? QVariant(cell(0, section + 1)) : QVariant();
}

} // namespace timesheet

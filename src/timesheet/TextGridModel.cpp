#include "timesheet/TextGridModel.h"

#include "timesheet/PackedCells.h"

#include <algorithm>
#include <iterator>

namespace timesheet {

// Column 0 apart from columns 1..5: delete moves the data cells up and leaves the numbers where they are,
// which is then a move of one pointer per row.
struct TextGridModel::Row
{
    PackedCells<1> number;
    PackedCells<GridColumnCount - 1> data;
};

void TextGridModel::Dirty::add(int t, int b, int l, int r)
{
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
    m_model.beginBatch();
    if (signal == Signal::Reset)
        m_model.m_resetRequested = true;
}

TextGridModel::BulkUpdate::~BulkUpdate()
{
    m_model.endBatch();
}

TextGridModel::Rows::Rows() = default;
TextGridModel::Rows::~Rows() = default;
TextGridModel::Rows::Rows(Rows&& other) noexcept = default;
TextGridModel::Rows& TextGridModel::Rows::operator=(Rows&& other) noexcept = default;

int TextGridModel::Rows::count() const
{
    return int(m_rows.size());
}

TextGridModel::TextGridModel(Kind kind, QObject* parent) : QAbstractTableModel(parent), m_kind(kind)
{
    m_rows.resize(1);
}

TextGridModel::~TextGridModel() = default;

int TextGridModel::gridRowCount() const
{
    return int(m_rows.size());
}

void TextGridModel::setGridRowCount(int rows)
{
    rows = std::max(rows, 1);
    const int old = gridRowCount();
    if (rows == old)
        return;
    // Guarded, so that a resize that throws (out of memory) still closes the batch it opened.
    const BulkUpdate batch(*this);
    if (rows < old)
        markDirty(rows, old - 1, 0, GridColumnCount - 1);
    m_rows.resize(std::size_t(rows));
}

QString TextGridModel::cell(int col, int row) const
{
    return cellView(col, row).toString();
}

QStringView TextGridModel::cellView(int col, int row) const
{
    if (col < 0 || col >= GridColumnCount || row < 0 || row >= gridRowCount())
        return {};
    const Row& r = m_rows[std::size_t(row)];
    return col == 0 ? r.number.at(0) : r.data.at(col - 1);
}

void TextGridModel::setCell(int col, int row, const QString& text)
{
    setCell(col, row, QStringView(text));
}

void TextGridModel::setCell(int col, int row, QStringView text)
{
    setRowCells(row, col, {text});
}

void TextGridModel::setRowCells(int row, int firstCol, std::initializer_list<QStringView> texts)
{
    setRowCells(row, firstCol, texts.begin(), int(texts.size()));
}

void TextGridModel::setRowCells(int row, int firstCol, const QStringView* begin, int count)
{
    if (firstCol < 0) {
        begin -= firstCol;
        count += firstCol;
        firstCol = 0;
    }
    count = std::min(count, GridColumnCount - firstCol);
    if (row < 0 || row >= gridRowCount() || count <= 0)
        return;
    const BulkUpdate batch(*this);
    if (writeCells(row, firstCol, begin, count))
        markDirty(row, row, firstCol, firstCol + count - 1);
}

bool TextGridModel::writeCells(int row, int firstCol, const QStringView* texts, int count)
{
    Row& r = m_rows[std::size_t(row)];
    bool changed = false;
    if (firstCol == 0) {
        changed = r.number.set(0, texts[0]);
        ++texts, --count, ++firstCol;
    }
    if (count > 0 && r.data.assign(firstCol - 1, texts, count))
        changed = true;
    return changed;
}

void TextGridModel::moveDataCellsUp(int row)
{
    const int last = gridRowCount() - 1;
    if (row < 0 || row >= last)
        return;
    const BulkUpdate batch(*this);
    for (int j = row; j < last; ++j)
        m_rows[std::size_t(j)].data = std::move(m_rows[std::size_t(j + 1)].data);
    m_rows[std::size_t(last)].data.clear();
    markDirty(row, last, 1, GridColumnCount - 1);
}

void TextGridModel::moveDataCellsDown(int row)
{
    const int last = gridRowCount() - 1;
    if (row < 1 || row > last)
        return;
    const BulkUpdate batch(*this);
    // Each move is a swap, so the last row's cells travel up to `row` and go from there.
    for (int j = last; j > row; --j)
        m_rows[std::size_t(j)].data = std::move(m_rows[std::size_t(j - 1)].data);
    m_rows[std::size_t(row)].data.clear();
    markDirty(row, last, 1, GridColumnCount - 1);
}

TextGridModel::DataCells TextGridModel::takeDataCells(int row)
{
    DataCells cells;
    if (row < 0 || row >= gridRowCount())
        return cells;
    const BulkUpdate batch(*this);
    cells = std::move(m_rows[std::size_t(row)].data);
    markDirty(row, row, 1, GridColumnCount - 1);
    return cells;
}

void TextGridModel::putDataCells(int row, DataCells cells)
{
    if (row < 0 || row >= gridRowCount())
        return;
    const BulkUpdate batch(*this);
    m_rows[std::size_t(row)].data = std::move(cells);
    markDirty(row, row, 1, GridColumnCount - 1);
}

TextGridModel::Rows TextGridModel::takeRows()
{
    Rows empty;
    empty.m_rows.resize(1);
    return replaceRows(std::move(empty));
}

TextGridModel::Rows TextGridModel::replaceRows(Rows rows)
{
    if (rows.m_rows.empty())
        rows.m_rows.resize(1);
    const BulkUpdate batch(*this);
    markDirty(0, std::max(gridRowCount(), rows.count()) - 1, 0, GridColumnCount - 1);
    std::swap(m_rows, rows.m_rows);
    return rows;
}

TextGridModel::Rows TextGridModel::takeRowsFrom(int first)
{
    Rows rows;
    first = std::max(first, 1);
    const int old = gridRowCount();
    if (first >= old)
        return rows;
    rows.m_rows.reserve(std::size_t(old - first));
    const BulkUpdate batch(*this);
    std::move(m_rows.begin() + first, m_rows.end(), std::back_inserter(rows.m_rows));
    markDirty(first, old - 1, 0, GridColumnCount - 1);
    m_rows.resize(std::size_t(first));
    return rows;
}

void TextGridModel::appendRows(Rows rows)
{
    if (rows.m_rows.empty())
        return;
    m_rows.reserve(m_rows.size() + rows.m_rows.size());
    const BulkUpdate batch(*this);
    std::move(rows.m_rows.begin(), rows.m_rows.end(), std::back_inserter(m_rows));
}

bool TextGridModel::sameTexts(const Rows& rows) const
{
    if (rows.count() != gridRowCount())
        return false;
    for (std::size_t r = 0; r < m_rows.size(); ++r) {
        const Row& a = m_rows[r];
        const Row& b = rows.m_rows[r];
        if (a.number.at(0) != b.number.at(0))
            return false;
        for (int c = 0; c < GridColumnCount - 1; ++c)
            if (a.data.at(c) != b.data.at(c))
                return false;
    }
    return true;
}

std::size_t TextGridModel::textBytes() const
{
    std::size_t bytes = 0;
    for (const Row& r : m_rows)
        bytes += r.number.blockBytes() + r.data.blockBytes();
    return bytes;
}

void TextGridModel::beginBatch()
{
    ++m_batchDepth;
}

void TextGridModel::markDirty(int top, int bottom, int left, int right)
{
    m_dirty.add(top, bottom, left, right);
}

void TextGridModel::endBatch()
{
    if (--m_batchDepth > 0)
        return;
    emitPending();
}

void TextGridModel::signalPendingChanges()
{
    if (m_batchDepth > 0)
        emitPending();
}

void TextGridModel::emitPending()
{
    const int oldRows = m_reportedRows;
    const int newRows = gridRowCount();
    const Dirty dirty = std::exchange(m_dirty, Dirty{});

    if (std::exchange(m_resetRequested, false)) {
        beginResetModel();
        m_reportedRows = newRows;
        endResetModel();
        return;
    }
    // Items are grid rows 1.. and columns 1..5, one less in each direction.
    if (newRows > oldRows) {
        beginInsertRows({}, oldRows - 1, newRows - 2);
        m_reportedRows = newRows;
        endInsertRows();
    } else if (newRows < oldRows) {
        beginRemoveRows({}, newRows - 1, oldRows - 2);
        m_reportedRows = newRows;
        endRemoveRows();
    }
    if (dirty.isEmpty())
        return;
    const int lastKept = std::min(oldRows, newRows) - 1; // the last grid row that the views already had
    if (dirty.top == 0 && dirty.right >= 1)
        emit headerDataChanged(Qt::Horizontal, std::max(dirty.left, 1) - 1, dirty.right - 1);
    const int top = std::max(dirty.top, 1);
    const int bottom = std::min(dirty.bottom, lastKept);
    if (top > bottom)
        return;
    if (dirty.left == 0)
        emit headerDataChanged(Qt::Vertical, top - 1, bottom - 1);
    if (dirty.right >= 1)
        emit dataChanged(index(top - 1, std::max(dirty.left, 1) - 1), index(bottom - 1, dirty.right - 1),
                         {Qt::DisplayRole, Qt::EditRole});
}

int TextGridModel::rowCount(const QModelIndex& parent) const
{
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
    if (cellView(col, row) == text)
        return true;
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
    if (orientation == Qt::Horizontal)
        return section < GridColumnCount - 1 ? QVariant(cell(section + 1, 0)) : QVariant();
    return section < m_reportedRows - 1 ? QVariant(cell(0, section + 1)) : QVariant();
}

} // namespace timesheet

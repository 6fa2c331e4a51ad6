#include "ui/StringGrid.h"

#include "timesheet/TextGridModel.h"
#include "ui/LiveEditDelegate.h"

#include <QAbstractButton>
#include <QAbstractTableModel>
#include <QEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <numeric>

#ifdef __GLIBC__
#include <malloc.h>
#endif

using namespace Qt::StringLiterals;

namespace ui {

// The rows of a spare row header: only their number, which grows a piece at a time.
class StringGrid::RowCounter final : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex&, int) const override { return {}; }
    void grow(int rows)
    {
        beginInsertRows({}, m_rows, m_rows + rows - 1);
        m_rows += rows;
        endInsertRows();
    }

private:
    int m_rows = 0;
};

namespace {
constexpr int RowHeight = 24;
// A column fitted to its texts reads the rows in view and this many more: a timesheet may hold ten
// million rows.
constexpr int FitRowsRead = 1000;

// Qt shows a tooltip that looks like HTML as rich text; escaped inside a paragraph of its own, any cell's
// text shows as it is, blanks and line breaks kept. Qt wraps a rich tooltip to make it squarer, even a short
// line, so lines up to the 80 character widths it wraps at anyway are kept whole.
QString plainTextToolTip(const QString& text)
{
    constexpr qsizetype LongestWholeLine = 80;
    bool linesKeptWhole = true;
    for (const QStringView line : QStringView(text).split(u'\n'))
        linesKeptWhole = linesKeptWhole && line.size() <= LongestWholeLine;
    return (linesKeptWhole ? u"<p style='white-space:pre'>"_s : u"<p style='white-space:pre-wrap'>"_s) +
           text.toHtmlEscaped() + u"</p>"_s;
}
} // namespace

StringGrid::StringGrid(timesheet::TextGridModel& model, Editing editing, const std::array<int, 6>& widths,
                       QWidget* parent)
    : QTableView(parent), m_model(model)
{
    setModel(&model);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // Tab goes on to the next control of the window; QTableView would keep it inside, from cell to cell.
    setTabKeyNavigation(false);

    QHeaderView* rows = verticalHeader();
    setUpRowHeader(rows, widths[0]);

    QHeaderView* columns = horizontalHeader();
    columns->setFixedHeight(RowHeight);
    columns->setStretchLastSection(false);
    columns->setMinimumSectionSize(1);
    for (int c = 1; c < int(widths.size()); ++c) {
        columns->resizeSection(c - 1, widths[c]);
        m_designWidths[c - 1] = m_baseWidths[c - 1] = widths[c];
    }
    columns->setSectionResizeMode(editing == Editing::InPlace ? QHeaderView::Interactive : QHeaderView::Fixed);
    columns->setResizeContentsPrecision(FitRowsRead);
    connect(columns, &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        if (!m_spreadingWidth && column >= 0 && column < int(m_baseWidths.size()))
            m_baseWidths[column] = size - m_extraShares[column];
    });

    setUpHeader(columns);

    if (editing == Editing::InPlace) {
        setItemDelegate(new LiveEditDelegate(this));
        // No SelectedClicked: a click on the current cell would open its editor only after the double-click
        // interval, and what is typed before that goes to the view's type-ahead search and is lost. A click
        // makes a cell current, as in a spreadsheet; typing, F2 or a double click edits it.
        setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                        QAbstractItemView::AnyKeyPressed);
    } else {
        setEditTriggers(QAbstractItemView::NoEditTriggers);
    }

    // QTableView paints its corner blank; the grid's corner holds cell(0, 0).
    m_corner = findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
    if (m_corner)
        m_corner->installEventFilter(this);

    connect(&model, &QAbstractItemModel::modelReset, this, &StringGrid::keepCurrentCell);
    connect(&model, &QAbstractItemModel::rowsInserted, this, &StringGrid::keepCurrentCell);
    connect(&model, &QAbstractItemModel::rowsRemoved, this, &StringGrid::keepCurrentCell);
    // The row header is swapped only after the signal, which the old one may still be hearing.
    const auto countRows = [this] {
        m_mostRows = std::max(m_mostRows, m_model.rowCount());
        if (2 * qint64(m_model.rowCount()) >= m_expectedRows) // they came, or near enough of them
            m_expectedRows = 0;
    };
    connect(&model, &QAbstractItemModel::modelReset, this, countRows);
    connect(&model, &QAbstractItemModel::rowsInserted, this, countRows);
    connect(&model, &QAbstractItemModel::modelReset, this, &StringGrid::keepRowHeaderSmall, Qt::QueuedConnection);
    connect(&model, &QAbstractItemModel::rowsRemoved, this, &StringGrid::keepRowHeaderSmall, Qt::QueuedConnection);
    connect(&model, &timesheet::TextGridModel::rowsExpected, this, &StringGrid::prepareRowRoom);
    connect(&model, &QAbstractItemModel::headerDataChanged, this, [this] {
        if (m_corner)
            m_corner->update();
    });
    keepCurrentCell();
}

StringGrid::~StringGrid()
{
    // An editor still open loses its focus while the widgets go; it must not commit into a dead view.
    if (QAbstractItemDelegate* delegate = itemDelegate())
        delegate->disconnect(this);
}

std::optional<timesheet::CellPos> StringGrid::currentCell() const
{
    const QModelIndex index = currentIndex();
    if (!index.isValid())
        return std::nullopt;
    return timesheet::CellPos{index.column() + 1, index.row() + 1};
}

void StringGrid::setCurrentCell(timesheet::CellPos cell)
{
    const QModelIndex index = m_model.index(cell.row - 1, cell.col - 1);
    if (!index.isValid())
        return;
    setCurrentIndex(index);
    scrollTo(index);
}

void StringGrid::setExtraWidth(int extra)
{
    extra = std::max(extra, 0);
    const int total = std::accumulate(m_designWidths.begin(), m_designWidths.end(), 0);
    int designSoFar = 0;
    int given = 0;
    m_spreadingWidth = true;
    for (std::size_t c = 0; c < m_designWidths.size(); ++c) {
        designSoFar += m_designWidths[c];
        const int upToHere = extra * designSoFar / total; // rounded so that the shares add up to `extra`
        m_extraShares[c] = upToHere - given;
        given = upToHere;
        horizontalHeader()->resizeSection(int(c), std::max(m_baseWidths[c] + m_extraShares[c], 1));
    }
    m_spreadingWidth = false;
}

bool StringGrid::textIsCut(const QModelIndex& index) const
{
    QAbstractItemDelegate* delegate = itemDelegateForIndex(index);
    if (!index.isValid() || !delegate)
        return false;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    // The delegate's hint is the text's width with the margins its painting leaves; wider, it is elided.
    return delegate->sizeHint(option, index).width() > option.rect.width();
}

bool StringGrid::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        if (textIsCut(index))
            QToolTip::showText(help->globalPos(), plainTextToolTip(index.data(Qt::DisplayRole).toString()), viewport(),
                               visualRect(index));
        else
            QToolTip::hideText();
        return true;
    }
    return QTableView::viewportEvent(event);
}

void StringGrid::setUpHeader(QHeaderView* header)
{
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
}

void StringGrid::setUpRowHeader(QHeaderView* rows, int width)
{
    rows->setMinimumSectionSize(1);
    rows->setDefaultSectionSize(RowHeight);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setFixedWidth(width);
    setUpHeader(rows);
}

void StringGrid::keepRowRoom(bool keep)
{
    m_keepRowRoom = keep;
    if (!keep) {
        m_expectedRows = 0; // a new command: those that did not come are not coming
        keepRowHeaderSmall();
    }
}

void StringGrid::keepRowHeaderSmall()
{
    if (m_keepRowRoom || m_expectedRows > 0)
        return;
    // A header keeps the room of every section it ever had, also once the rows are gone: a table cut far down
    // gets a new header, alike, that holds only its sections.
    const int rows = m_model.rowCount();
    if (m_mostRows <= 4 * qint64(rows) + 65536)
        return;
    dropSpareRowHeader();
    auto* header = new QHeaderView(Qt::Vertical, this);
    setUpRowHeader(header, verticalHeader()->width());
    useRowHeader(header);
    m_mostRows = rows;
#ifdef __GLIBC__
    // The rows that went left their room in the free heap, which glibc keeps until asked to give it back.
    ::malloc_trim(0);
#endif
}

void StringGrid::useRowHeader(QHeaderView* header)
{
    header->setHidden(verticalHeader()->isHidden());
    if (header->model() != model()) {
        // The header keeps the room of its sections, cut down to the rows the view has now.
        header->setModel(model());
        header->setSelectionModel(selectionModel());
    }
    setVerticalHeader(header);
    updateGeometries();
    if (verticalScrollMode() == QAbstractItemView::ScrollPerItem)
        header->setOffsetToSectionPosition(verticalScrollBar()->value());
    else
        header->setOffset(verticalScrollBar()->value());
}

void StringGrid::prepareRowRoom(int gridRows)
{
    // Sections made at once for ten million rows, on pages the system has to give first, held the window most
    // of a tenth of a second when the rows arrived; made before, a piece at a time, they are only filled in then.
    constexpr int WorthPreparing = 4 << 20;
    const int rows = gridRows - 1;
    if (rows < WorthPreparing || rows <= std::max(m_mostRows, m_spareTarget))
        return;
    dropSpareRowHeader();
    m_expectedRows = rows;
    m_spareRows = new QHeaderView(Qt::Vertical, this);
    m_spareRows->hide();
    setUpRowHeader(m_spareRows, verticalHeader()->width());
    m_rowCounter = new RowCounter(m_spareRows);
    m_spareRows->setModel(m_rowCounter);
    m_spareTarget = rows;
    QTimer::singleShot(0, this, &StringGrid::growSpareRowHeader);
}

void StringGrid::growSpareRowHeader()
{
    if (!m_spareRows)
        return;
    if (m_mostRows >= m_spareTarget) { // the rows came first: the header made its room itself
        dropSpareRowHeader();
        return;
    }
    constexpr int Piece = 1 << 20;
    const int have = m_rowCounter->rowCount();
    m_rowCounter->grow(std::min(Piece, m_spareTarget - have));
    if (m_rowCounter->rowCount() < m_spareTarget) {
        QTimer::singleShot(0, this, &StringGrid::growSpareRowHeader);
        return;
    }
    QHeaderView* header = m_spareRows;
    m_spareRows = nullptr;
    useRowHeader(header);
    delete m_rowCounter; // the header no longer looks at it
    m_rowCounter = nullptr;
    m_mostRows = std::max(m_mostRows, m_spareTarget);
    m_spareTarget = 0;
}

void StringGrid::dropSpareRowHeader()
{
    delete m_spareRows; // its row counter with it
    m_spareRows = nullptr;
    m_rowCounter = nullptr;
    m_spareTarget = 0;
}

void StringGrid::keepCurrentCell()
{
    // Like the toolkit's grid, there is always a current cell while there is a data row.
    if (!currentIndex().isValid() && m_model.rowCount() > 0)
        setCurrentIndex(m_model.index(0, 0));
}

bool StringGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_corner && event->type() == QEvent::Paint) {
        paintCorner(m_corner);
        return true;
    }
    return QTableView::eventFilter(watched, event);
}

bool StringGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (trigger == NoEditTriggers) // every mouse press and move asks; no editor opens on it
        return QTableView::edit(index, trigger, event);
    const bool wasEditing = state() == EditingState;
    // A key that opens the editor is in the cell once the base has returned.
    const QString text = index.data(Qt::EditRole).toString();
    if (!QTableView::edit(index, trigger, event))
        return false;
    if (wasEditing || state() != EditingState)
        return true;
    m_editedIndex = index;
    m_openedText = text;
    if (trigger == EditKeyPressed || trigger == DoubleClicked) {
        if (auto* lineEdit = qobject_cast<QLineEdit*>(indexWidget(index))) {
            lineEdit->deselect();
            lineEdit->end(false);
        }
    }
    return true;
}

void StringGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    if (hint == QAbstractItemDelegate::RevertModelCache && m_editedIndex.isValid())
        emit editorCancelled({m_editedIndex.column() + 1, m_editedIndex.row() + 1}, m_openedText);
    m_editedIndex = QPersistentModelIndex();
    m_openedText.clear();
    emit editorClosing();
    if (hint != QAbstractItemDelegate::EditNextItem && hint != QAbstractItemDelegate::EditPreviousItem) {
        QTableView::closeEditor(editor, hint);
        return;
    }
    // The delegate asks for the next cell on Tab whatever tabKeyNavigation says.
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    focusNextPrevChild(hint == QAbstractItemDelegate::EditNextItem);
}

void StringGrid::paintCorner(QAbstractButton* corner)
{
    QStyleOptionHeader option;
    // The corner button is disabled (it must not select all); draw it as the live headers are drawn.
    option.initFrom(horizontalHeader());
    option.state = QStyle::State_Enabled | QStyle::State_Raised | QStyle::State_Horizontal;
    option.rect = corner->rect();
    option.position = QStyleOptionHeader::OnlyOneSection;
    option.orientation = Qt::Horizontal;
    option.text = m_model.cell(0, 0);
    option.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    QPainter painter(corner);
    style()->drawControl(QStyle::CE_Header, &option, &painter, corner);
}

} // namespace ui

#pragma once

#include "timesheet/Timesheet.h"

#include <QPointer>
#include <QTableView>

#include <array>
#include <optional>

class QAbstractButton;
class QHeaderView;

namespace timesheet {
class TextGridModel;
}

namespace ui {

// A view of a text grid: the header row and the numbering column drawn as shaded headers (the corner
// shows cell(0, 0)), never selectable or editable; fixed 24-pixel rows; range selection. Sized for
// a million rows: uniform rows and no per-row work. A cell whose text is cut shows the whole text as its
// tooltip; where the user may resize columns, a double click on a column's edge fits it to its texts (those
// of the rows in view and about a thousand around them, not of every row).
class StringGrid final : public QTableView
{
    Q_OBJECT

public:
    enum class Editing
    {
        InPlace,
        ReadOnly
    };

    // widths[0] is the numbering column's, widths[1..5] the data columns'.
    StringGrid(timesheet::TextGridModel& model, Editing editing, const std::array<int, 6>& widths,
               QWidget* parent = nullptr);
    ~StringGrid() override;

    timesheet::TextGridModel& gridModel() const { return m_model; }

    // The current cell as cell(col, row) addresses it; none when the grid has no data row.
    std::optional<timesheet::CellPos> currentCell() const;
    void setCurrentCell(timesheet::CellPos cell);
    using QTableView::edit;

    // Widens the data columns by `extra` pixels over their widths at the window's design size, shared in
    // proportion to the widths given to the constructor; 0 gives those widths back. A column the user has
    // resized keeps the width he gave it, plus its share.
    void setExtraWidth(int extra);

    // While kept, rows that go leave the row header the room it had for them, so that rows coming back (a redo)
    // find it: made anew, that room cost a redo of ten million rows most of a tenth of a second. Let go, the
    // header gives it back if the rows fell far below the most it had.
    void keepRowRoom(bool keep);

    // Whether the cell's text is wider than its column shows, so the view cuts it.
    bool textIsCut(const QModelIndex& index) const;

signals:
    // Escape in a cell's editor: the cell is to get back `openedText`, what it held when the editor opened
    // (its typing is in the cell already). Comes just before editorClosing().
    void editorCancelled(timesheet::CellPos cell, const QString& openedText);
    // A cell's editor is about to close (its text is in the cell already).
    void editorClosing();

protected:
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Notes the text of a cell whose editor opens; F2 and a double click leave its text unselected, the
    // cursor at its end, so typing adds to it.
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    // Tab and Shift+Tab in a cell's editor close it (the text is already in the cell) and leave the grid
    // for the next or previous control, as they do from the grid itself; arrows move between cells.
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    class RowCounter;

    void keepCurrentCell();
    void prepareRowRoom(int gridRows);
    void growSpareRowHeader();
    void dropSpareRowHeader();
    void useRowHeader(QHeaderView* header);
    static void setUpHeader(QHeaderView* header);
    static void setUpRowHeader(QHeaderView* rows, int width);
    void keepRowHeaderSmall();
    void paintCorner(QAbstractButton* corner);

    timesheet::TextGridModel& m_model;
    QAbstractButton* m_corner = nullptr;
    std::array<int, 5> m_designWidths{};
    std::array<int, 5> m_baseWidths{}; // the design widths, or the user's, without the extra width
    std::array<int, 5> m_extraShares{};
    bool m_spreadingWidth = false;
    bool m_keepRowRoom = false;
    int m_mostRows = 0; // the most rows the row header has had sections for
    // A row header made ready for the rows a command said were coming, a piece per turn of the event loop,
    // and the model of as many rows as it has so far; it takes the place of the row header once whole.
    QPointer<QHeaderView> m_spareRows;
    RowCounter* m_rowCounter = nullptr;
    int m_spareTarget = 0;
    int m_expectedRows = 0;              // rows a command said were coming and that have not come yet
    QPersistentModelIndex m_editedIndex; // the cell whose editor is open
    QString m_openedText;                // its text when the editor opened
};

} // namespace ui

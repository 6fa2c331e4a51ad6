#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QStringView>

namespace timesheet {

inline constexpr int GridColumnCount = 6;

// A string grid of six text columns: row 0 is the header row and column 0 the numbering column, as in
// cell(col, row). To Qt views the data cells (rows >= 1, columns 1..5) are the items, the header row is
// the horizontal header and column 0 the vertical header: item (r, c) is cell(c + 1, r + 1).
class TextGridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum class Kind { Timesheet, Selection }; // Timesheet: data cells editable; Selection: read-only

    explicit TextGridModel(Kind kind, QObject* parent = nullptr);
    ~TextGridModel() override;

    // Grid rows, header row included (>= 1).
    int gridRowCount() const;
    // Grows with empty rows at the bottom or shrinks from the bottom; never below 1.
    void setGridRowCount(int rows);

    QString cell(int col, int row) const;
    // Valid until that row changes.
    QStringView cellView(int col, int row) const;
    void setCell(int col, int row, const QString& text);

    // Qt's model interface over the data cells.
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
};

} // namespace timesheet

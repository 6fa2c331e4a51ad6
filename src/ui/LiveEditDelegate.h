#pragma once

#include <QStyledItemDelegate>

namespace ui {

// An in-place line editor whose every keystroke is committed to the model at once, so a command
// started by a button, a shortcut or a programmatic click sees the text still being typed.
class LiveEditDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};

} // namespace ui

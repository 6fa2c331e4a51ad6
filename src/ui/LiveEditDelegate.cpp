#include "ui/LiveEditDelegate.h"

#include <QLineEdit>

namespace ui {

QWidget* LiveEditDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    // createEditor is const by Qt's signature; the delegate itself is not.
    auto* self = const_cast<LiveEditDelegate*>(this);
    connect(editor, &QLineEdit::textEdited, self, [self, editor] { emit self->commitData(editor); });
    return editor;
}

void LiveEditDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* lineEdit = static_cast<QLineEdit*>(editor);
    const QString text = index.data(Qt::EditRole).toString();
    // Our own commit comes back through dataChanged; setting the same text again would move the
    // cursor to the end and wipe the editor's undo history.
    if (lineEdit->text() != text)
        lineEdit->setText(text);
}

void LiveEditDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    model->setData(index, static_cast<QLineEdit*>(editor)->text(), Qt::EditRole);
}

} // namespace ui

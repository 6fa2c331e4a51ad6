/*
 * Settles who gets a key when a window shortcut and the focused text field both want it.
 * windowCommandMayTake() combines the two other checks and refuses the window only when the focus
 * is writable and the key is an editing key. Nothing is stored between calls: the answer depends
 * on the arguments and the platform's key bindings.
 */
#include "ui/EditorKeys.h"

#include <QAbstractSpinBox>
#include <QKeySequence>
#include <QLineEdit>

namespace ui {

bool isTextEditor(const QWidget* focus)
{
    // qobject_cast gives null for a null pointer, so no focus at all ends in false.
    if (const auto* edit = qobject_cast<const QLineEdit*>(focus))
        return !edit->isReadOnly();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(focus))
        return !spin->isReadOnly();
    return false;
}

bool isEditingKey(QKeyCombination key)
{
    // Without this, Ctrl with a keypad arrow would fail the exact Ctrl comparison below.
    const Qt::KeyboardModifiers modifiers = key.keyboardModifiers() & ~Qt::KeypadModifier;
    const Qt::Key k = key.key();
    // Must come before the next test, which would count plain F5 or Shift+F5 as typing.
    if (k >= Qt::Key_F1 && k <= Qt::Key_F35)
        return false;
    if ((modifiers & ~Qt::ShiftModifier) == Qt::NoModifier)
        return true;
    // Ctrl+C and Ctrl+Shift+Z go on; Alt+Left and Ctrl+Alt+C stop here.
    if ((modifiers & ~Qt::ShiftModifier) != Qt::ControlModifier)
        return false;
    switch (k) {
    case Qt::Key_Delete:    // the word after the cursor
    case Qt::Key_Backspace: // the word before it
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Insert: // copy
    case Qt::Key_A:
    case Qt::Key_C:
    case Qt::Key_V:
    case Qt::Key_X:
    case Qt::Key_Z: // undo, with Shift redo
    case Qt::Key_Y: // redo where the platform says so
        return true;
    default:
        break;
    }
    // And whatever else this platform binds to a line edit's commands (Ctrl+K, Ctrl+U on X11).
    static constexpr QKeySequence::StandardKey lineEditKeys[] = {
        QKeySequence::Undo,
        QKeySequence::Redo,
        QKeySequence::SelectAll,
        QKeySequence::Cut,
        QKeySequence::Copy,
        QKeySequence::Paste,
        QKeySequence::DeleteEndOfWord,
        QKeySequence::DeleteStartOfWord,
        QKeySequence::DeleteEndOfLine,
        QKeySequence::DeleteCompleteLine,
        QKeySequence::MoveToNextWord,
        QKeySequence::MoveToPreviousWord,
        QKeySequence::SelectNextWord,
        QKeySequence::SelectPreviousWord,
    };
    // Shift is kept, so Ctrl+Shift+K does not match a binding of Ctrl+K.
    const QKeySequence sequence(QKeyCombination(modifiers, k));
    for (const QKeySequence::StandardKey standard : lineEditKeys)
        if (QKeySequence::keyBindings(standard).contains(sequence))
            return true;
    return false;
}

bool windowCommandMayTake(QKeyCombination key, const QWidget* focus)
{
    return !(isTextEditor(focus) && isEditingKey(key));
}

} // namespace ui

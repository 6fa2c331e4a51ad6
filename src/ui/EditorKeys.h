#pragma once

#include <QKeyCombination>

class QWidget;

namespace ui {

// Whether `focus` is a text editor that takes keys: a writable line edit (the rate box, a cell's
// in-place editor) or spin box (the calendar's year box).
bool isTextEditor(const QWidget* focus);

// Whether `key` is one a text editor edits or moves with: any key without Ctrl, Alt or Meta but the
// function keys (typing, Insert, Delete, Backspace, Home, End, the arrows), and the editor's Ctrl keys:
// word moves and deletes, select all, undo and redo, the clipboard.
bool isEditingKey(QKeyCombination key);

// The one place that decides whether a window command may take `key` while `focus` has the keyboard:
// a text editor keeps its editing keys, every other key (and every key elsewhere) is the window's.
bool windowCommandMayTake(QKeyCombination key, const QWidget* focus);

} // namespace ui

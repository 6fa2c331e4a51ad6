#pragma once

#include <QString>

namespace ui {

// What the application sets up once its QApplication is made and before the first window: the style, Qt's
// own dialogs and buttons in the user's language, and the program's name, which titles every message box
// and is returned. The program and its start-up benchmark share it, so the two start alike.
QString setUpApplication();

} // namespace ui

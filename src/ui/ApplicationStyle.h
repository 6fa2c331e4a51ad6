#pragma once

class QStyle;

namespace ui {

// The application's style: the one Qt chose (Fusion, or what -style or the desktop asks for), drawing
// exactly as before, with the month calendar's arrow icons made without the cost of the generic image
// loading. Installed once, after the QApplication is made and before the first window.
void installApplicationStyle();

// The proxy around `base` (taking it over) that installApplicationStyle() installs; for the tests.
QStyle* makeApplicationStyle(QStyle* base);

} // namespace ui

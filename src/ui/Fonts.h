#pragma once

#include <QFont>

namespace ui {

// The window's font: Tahoma at the given pixel height (11 = 8 pt at 96 dpi). Where fontconfig has no
// Tahoma, Wine's metric-compatible copy is loaded into the application once.
QFont tahomaFont(int pixelHeight, bool bold = false);

// True when "Tahoma" is a family the application can draw, after loading the fallback if needed.
bool tahomaAvailable();

} // namespace ui

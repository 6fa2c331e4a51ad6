#pragma once

// The sizes TForm1 was designed at and how its controls follow a larger window, which Unit1.cpp and
// Unit1Controls.cpp share.

#include "ui/Unit1.h"

#include <QRect>
#include <QSize>

namespace ui {

inline constexpr QSize ClientSize(776, 606);
inline constexpr int FontHeight = 11; // Tahoma 8 pt at 96 dpi

// How a control follows a window larger than the design size, across and down.
enum class Across
{
    Stays,
    KeepsToRightEdge,
    Widens // a grid
};
enum class Down
{
    Stays,
    KeepsUnderTimesheet,
    KeepsToBottom,
    TimesheetGrows,
    SelectionGrows
};

struct TForm1::Placement
{
    QWidget* control;
    QRect design;
    Across across;
    Down down;
};

} // namespace ui

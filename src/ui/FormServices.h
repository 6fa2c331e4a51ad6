#pragma once

#include "platform/Progress.h"
#include "platform/RegionalSettings.h"

#include <functional>
#include <memory>

class QWidget;

namespace platform {
class Clock;
class RandomSource;
class UserDialogs;
} // namespace platform

namespace report {
class PrintCommand;
}

namespace ui {

// What the main window needs from outside: the seams a test replaces. main() builds the real ones (the
// system's print dialog and printers, progress dialogs over the window); nothing here picks them.
struct FormServices
{
    platform::Clock& clock;
    platform::RandomSource& random;
    platform::UserDialogs& dialogs;
    // Read at start-up and again on every QEvent::LocaleChange.
    std::function<platform::RegionalSettings()> regionalSettings;
    // Button8Click: PrintDialog1 and the printer.
    std::shared_ptr<report::PrintCommand> print;
    // Button4Click/Button5Click report long file work here.
    std::function<std::unique_ptr<platform::Progress>(QWidget* window)> progress;
    // Processing (Button6Click, and after an open) reports here.
    std::function<std::unique_ptr<platform::Progress>(QWidget* window)> processingProgress;
};

} // namespace ui

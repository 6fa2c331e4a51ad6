#pragma once

#include "platform/RegionalSettings.h"
#include "report/PrintCommand.h"
#include "storage/FileCommands.h"
#include "storage/Progress.h"
#include "ui/QtProgress.h"

#include <functional>
#include <memory>

namespace platform {
class Clock;
class RandomSource;
class UserDialogs;
} // namespace platform

namespace printing {
std::shared_ptr<report::PrintCommand> systemPrintCommand();
}

namespace ui {

// What the main window needs from outside: the seams a test replaces. A plain struct, so a new seam is
// one more member with a default.
struct FormServices
{
    platform::Clock& clock;
    platform::RandomSource& random;
    platform::UserDialogs& dialogs;
    // Read at start-up and again on every QEvent::LocaleChange.
    std::function<platform::RegionalSettings()> regionalSettings = &platform::RegionalSettings::system;
    // Button8Click: PrintDialog1 and the printer; by default Qt's print dialog on the system's printers.
    std::shared_ptr<report::PrintCommand> print = printing::systemPrintCommand();
    // Button4Click/Button5Click report long file work here; by default a progress dialog over the window.
    std::function<std::unique_ptr<storage::Progress>(QWidget* window)> progress = &ui::makeProgressDialog;
    // Processing (Button6Click, and after an open) reports here; by default the same kind of dialog.
    std::function<std::unique_ptr<platform::Progress>(QWidget* window)> processingProgress = &ui::makeProgressDialog;
};

} // namespace ui

#pragma once

#include <QString>

namespace ui {

// What the application sets up once its QApplication is made and before the first window: the style, Qt's
// own dialogs and buttons in the user's language, and the program's name, which titles every message box
// and is returned. The program and its start-up benchmark share it, so the two start alike.
QString setUpApplication();

// Qt's file dialog writes its last folder, history, sidebar and layout into QSettings' user scope
// (~/.config/QtProject.conf) when it closes and reads them when it opens, and so would any other QSettings
// of the user scope. The program keeps nothing between runs: that scope goes to a folder of this run's own,
// so the dialogs remember within the run, and the folder goes when the application object does. Needs
// the application object; setUpApplication calls it.
void keepUserSettingsInThisRun();

} // namespace ui

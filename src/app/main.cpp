#include "platform/Clock.h"
#include "ui/FormServices.h"
#include "ui/QtUserDialogs.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);

    // Qt's own dialogs and buttons in the user's language.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    // Every message box is titled with the program file's name.
    const QString programName = QFileInfo(QApplication::applicationFilePath()).completeBaseName();
    QApplication::setApplicationName(programName);
    // Lets the desktop match the window to its launcher (Wayland goes by this name).
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.timesheet.Timesheet"));

    platform::SystemClock clock;
    platform::DefaultRandom random;
    ui::QtUserDialogs dialogs(programName);

    // A top-level QWidget has its own taskbar button; there is no hidden application window.
    ui::TForm1 form(ui::FormServices{clock, random, dialogs});
    dialogs.setParentWidget(&form);
    form.show();
    return QApplication::exec();
}

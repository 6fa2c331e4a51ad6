#include "ui/Application.h"

#include "ui/ApplicationStyle.h"

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace ui {

QString setUpApplication()
{
    installApplicationStyle();

    auto* qtTranslator = new QTranslator(qApp);
    if (qtTranslator->load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(qtTranslator);

    const QString programName = QFileInfo(QApplication::applicationFilePath()).completeBaseName();
    QApplication::setApplicationName(programName);
    // Lets the desktop match the window to its launcher (Wayland goes by this name).
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.timesheet.Timesheet"));
    return programName;
}

} // namespace ui

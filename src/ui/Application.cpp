#include "ui/Application.h"

#include "ui/ApplicationStyle.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>

using namespace Qt::StringLiterals;

namespace ui {

namespace {

// The run's settings folder, removed with the application object that owns this.
class RunSettingsFolder final : public QObject
{
public:
    explicit RunSettingsFolder(QObject* application) : QObject(application) { setObjectName(u"runSettingsFolder"_s); }
    QTemporaryDir folder{QDir::tempPath() + u"/timesheet-settings-XXXXXX"_s};
};

} // namespace

void keepUserSettingsInThisRun()
{
    auto* run = new RunSettingsFolder(QCoreApplication::instance());
    // Where no folder can be made, a path under a file: Qt then writes nothing and reports it to no one.
    const QString path = run->folder.isValid() ? run->folder.path() : u"/dev/null"_s;
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, path);
}

QString setUpApplication()
{
    installApplicationStyle();
    keepUserSettingsInThisRun();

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

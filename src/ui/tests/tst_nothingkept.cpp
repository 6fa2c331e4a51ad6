// Qt's real file dialogs, with the application set up as the program sets it up, under a home folder of the
// test's own: what they remember stays in the run and nothing lands in the home folder.
#include "ui/Application.h"
#include "ui/QtUserDialogs.h"

#include <QApplication>
#include <QDirIterator>
#include <QFileDialog>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

QTemporaryDir* home = nullptr;

// Every file and folder below the home folder.
QStringList homeEntries()
{
    QStringList entries;
    QDirIterator it(home->path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << it.next();
    return entries;
}

const platform::FileType Types[] = {{u"Ведомости (*.dat)"_s, u"dat"_s}, {u"Таблица CSV (*.csv)"_s, u"csv"_s}};

} // namespace

class TestNothingKept : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir files;
    QStringList folderOfEachDialog; // the folder each dialog of the test was in when it was accepted

    // Runs `answer` on the file dialog once it is up; fails the test if none appears.
    static void whenFileDialog(std::function<void(QFileDialog*)> answer)
    {
        QTimer::singleShot(0, qApp, [answer] {
            QWidget* modal = nullptr;
            for (int i = 0; i < 200 && !(modal = QApplication::activeModalWidget()); ++i)
                QTest::qWait(10);
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog);
            answer(dialog);
        });
    }
    // The dialog opens in `folder`, goes into its subfolder `sub` as a user would, and takes `name` there.
    void chooseIn(bool save, const QString& folder, const QString& sub, const QString& name)
    {
        QVERIFY(QDir(folder).mkpath(sub));
        ui::QtUserDialogs dialogs(u"timesheet"_s);
        whenFileDialog([&](QFileDialog* dialog) {
            dialog->setDirectory(QDir(folder).filePath(sub));
            folderOfEachDialog << dialog->directory().absolutePath();
            dialog->selectFile(name);
            static_cast<QDialog*>(dialog)->accept();
        });
        const platform::FileDialogOptions options{u"Файл"_s, {Types[0], Types[1]}, folder};
        const auto choice = save ? dialogs.saveFileName(options) : dialogs.openFileName(options);
        QVERIFY(choice);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(files.isValid());
        QVERIFY(homeEntries().isEmpty());
        QVERIFY(!QSettings(QSettings::UserScope, u"QtProject"_s).fileName().startsWith(home->path()));
    }

    void openAndSaveDialogs_writeNothingIntoTheHomeFolder()
    {
        chooseIn(false, files.path(), u"opened"_s, u"three.dat"_s);
        chooseIn(true, files.path(), u"saved"_s, u"three.dat"_s);
        chooseIn(true, files.path(), u"saved as csv"_s, u"three.csv"_s);
        QCOMPARE(homeEntries(), QStringList());
    }

    void fileDialog_remembersTheFoldersOfThisRun()
    {
        // Qt's dialog restores its history from the settings it wrote when the last one closed.
        const QFileDialog next(nullptr, u"Файл"_s, files.path());
        for (const QString& folder : std::as_const(folderOfEachDialog))
            QVERIFY2(next.history().contains(folder), qPrintable(folder));
    }

    void runsSettingsFolder_goesWithTheApplication()
    {
        const QString settingsFile = QSettings(QSettings::UserScope, u"QtProject"_s).fileName();
        QVERIFY(QFileInfo::exists(settingsFile));
        // As when the application object goes at the end of the run.
        delete qApp->findChild<QObject*>(u"runSettingsFolder"_s);
        QVERIFY(!QFileInfo::exists(settingsFile));
        QVERIFY(!QFileInfo::exists(QFileInfo(settingsFile).absolutePath()));
        QCOMPARE(homeEntries(), QStringList());
    }
};

int main(int argc, char** argv)
{
    // A home of the test's own, fresh, set before Qt first asks where the user's settings are.
    QTemporaryDir testHome;
    home = &testHome;
    qputenv("HOME", testHome.path().toLocal8Bit());
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qunsetenv(name);
    QApplication app(argc, argv);
    ui::setUpApplication();
    TestNothingKept test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_nothingkept.moc"

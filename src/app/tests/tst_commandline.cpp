// The program as a shell starts it: command lines, their exit codes and what goes to standard output and
// standard error. Help, version and errors need no display.

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString Help = u"Использование: timesheet [параметры] [файл]\n"
                     "Ведомость почасовой оплаты труда: часы, начисления и работа в выходные по двойному тарифу.\n"
                     "\n"
                     "Параметры:\n"
                     "  -h, --help     показать эту справку и выйти\n"
                     "  -v, --version  показать версию программы и выйти\n"
                     "\n"
                     "Аргументы:\n"
                     "  файл           ведомость (*.dat) или таблица CSV (*.csv), которую открыть при запуске\n"_s;
const QString Version =
    u"timesheet (Ведомость почасовой оплаты труда), версия %1\n"_s.arg(QLatin1String(TIMESHEET_VERSION));

QString error(const QString& what)
{
    return u"timesheet: %1\nСправка: timesheet --help\n"_s.arg(what);
}

QString unknown(const QString& option)
{
    return error(u"неизвестный параметр «%1»"_s.arg(option));
}

const QString TwoFiles = error(u"можно открыть только один файл, а указано 2"_s);

// No display and no platform chosen: only a Qt option on the command line may choose one. A runtime folder
// of its own, which Qt's platform plugins would otherwise warn of.
QProcessEnvironment withoutDisplay(const QTemporaryDir& runtime)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_RUNTIME_DIR"_s, runtime.path());
    for (const QString& name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s})
        environment.remove(name);
    environment.insert(u"LANG"_s, u"C.UTF-8"_s);
    environment.insert(u"LC_ALL"_s, u"C.UTF-8"_s);
    return environment;
}

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void commandLine_exitCodeAndOutput_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("--help") << QStringList{u"--help"_s} << 0 << Help << QString();
        QTest::newRow("-h") << QStringList{u"-h"_s} << 0 << Help << QString();
        QTest::newRow("--version") << QStringList{u"--version"_s} << 0 << Version << QString();
        QTest::newRow("-v") << QStringList{u"-v"_s} << 0 << Version << QString();
        QTest::newRow("help before a file") << QStringList{u"--help"_s, u"a.dat"_s} << 0 << Help << QString();
        QTest::newRow("-x") << QStringList{u"-x"_s} << 2 << QString() << unknown(u"-x"_s);
        QTest::newRow("--x") << QStringList{u"--x"_s} << 2 << QString() << unknown(u"--x"_s);
        QTest::newRow("--bogus") << QStringList{u"--bogus"_s} << 2 << QString() << unknown(u"--bogus"_s);
        QTest::newRow("-bogus") << QStringList{u"-bogus"_s} << 2 << QString() << unknown(u"-bogus"_s);
        QTest::newRow("--bogus=1") << QStringList{u"--bogus=1"_s} << 2 << QString() << unknown(u"--bogus"_s);
        QTest::newRow("unknown after a file") << QStringList{u"a.dat"_s, u"-x"_s} << 2 << QString() << unknown(u"-x"_s);
        QTest::newRow("two files") << QStringList{u"a.dat"_s, u"b.csv"_s} << 2 << QString() << TwoFiles;
        QTest::newRow("-platform offscreen --help")
            << QStringList{u"-platform"_s, u"offscreen"_s, u"--help"_s} << 0 << Help << QString();
        QTest::newRow("-platform offscreen --version")
            << QStringList{u"-platform"_s, u"offscreen"_s, u"--version"_s} << 0 << Version << QString();
        QTest::newRow("-platform offscreen -x")
            << QStringList{u"-platform"_s, u"offscreen"_s, u"-x"_s} << 2 << QString() << unknown(u"-x"_s);
        QTest::newRow("-platform offscreen, two files")
            << QStringList{u"-platform"_s, u"offscreen"_s, u"a.dat"_s, u"b.dat"_s} << 2 << QString() << TwoFiles;
    }
    void commandLine_exitCodeAndOutput()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QTemporaryDir dir; // the files named need not exist: none is opened
        QProcess program;
        program.setWorkingDirectory(dir.path());
        program.setProcessEnvironment(withoutDisplay(dir));
        program.start(QStringLiteral(TIMESHEET_PROGRAM), arguments);
        QVERIFY2(program.waitForFinished(30000), "the program did not end");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(QString::fromUtf8(program.readAllStandardError()), err);
        QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()), out);
        QCOMPARE(program.exitCode(), exitCode);
    }

    // Qt's own options start the window: it runs until it is closed, and says nothing.
    void qtOptions_startTheWindow()
    {
        QTemporaryDir dir;
        QProcess program;
        program.setProcessEnvironment(withoutDisplay(dir));
        program.start(QStringLiteral(TIMESHEET_PROGRAM), {u"-platform"_s, u"offscreen"_s});
        QVERIFY(program.waitForStarted(30000));
        // A refusal ends the program at once; the window goes on until it is told to stop.
        QVERIFY2(!program.waitForFinished(2000), qPrintable(QString::fromUtf8(program.readAllStandardError())));
        program.terminate();
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()), QString());
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"

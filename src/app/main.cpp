#include "platform/Clock.h"
#include "platform/FileName.h"
#include "printing/SystemPrintDialog.h"
#include "ui/Application.h"
#include "ui/FormServices.h"
#include "ui/QtProgress.h"
#include "ui/QtUserDialogs.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// What the command line asks for.
struct CommandLine
{
    enum class Action
    {
        Run,
        Help,
        Version,
        Error
    };
    Action action = Action::Run;
    QString file;           // the file to open at start; empty: none
    QString message;        // for Error
    bool qtOptions = false; // an unknown option may be one of Qt's own, which QApplication takes away
};

// Options QGuiApplication and QApplication take from the command line themselves.
bool isQtOption(const QString& name)
{
    static const QStringList names{
        u"platform"_s,
        u"platformpluginpath"_s,
        u"platformtheme"_s,
        u"plugin"_s,
        u"qwindowgeometry"_s,
        u"qwindowicon"_s,
        u"qwindowtitle"_s,
        u"reverse"_s,
        u"session"_s,
        u"display"_s,
        u"geometry"_s,
        u"title"_s,
        u"name"_s,
        u"style"_s,
        u"stylesheet"_s,
        u"widgetcount"_s,
        u"qmljsdebugger"_s,
        u"nograb"_s,
        u"dograb"_s,
        u"sync"_s,
        u"visual"_s,
        u"ncols"_s,
        u"cmap"_s,
        u"testability"_s,
    };
    return names.contains(name);
}

// An unknown option as it was typed ("-x", "--x", "-xy"), without a value given after '='.
QString optionAsTyped(const QStringList& arguments, const QString& name)
{
    for (const QString& argument : arguments.mid(1)) {
        if (argument == u"--")
            break;
        const QString option = argument.section(u'=', 0, 0);
        if (option == u"-"_s + name || option == u"--"_s + name)
            return option;
    }
    return (name.size() == 1 ? u"-"_s : u"--"_s) + name;
}

CommandLine parseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    // "-platform" is one word, as Qt writes its own options, not -p -l -a ...
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{u"h"_s, u"help"_s});
    const QCommandLineOption version(QStringList{u"v"_s, u"version"_s});
    parser.addOption(help);
    parser.addOption(version);

    CommandLine result;
    if (!parser.parse(arguments)) {
        result.action = CommandLine::Action::Error;
        const QStringList unknown = parser.unknownOptionNames();
        for (const QString& name : unknown)
            result.qtOptions = result.qtOptions || isQtOption(name);
        result.message = unknown.isEmpty()
                             ? u"параметр командной строки не читается"_s
                             : u"неизвестный параметр «%1»"_s.arg(optionAsTyped(arguments, unknown.constFirst()));
        return result;
    }
    if (parser.isSet(help)) {
        result.action = CommandLine::Action::Help;
        return result;
    }
    if (parser.isSet(version)) {
        result.action = CommandLine::Action::Version;
        return result;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        result.action = CommandLine::Action::Error;
        result.message = u"можно открыть только один файл, а указано %1"_s.arg(files.size());
        return result;
    }
    if (!files.isEmpty())
        result.file = files.constFirst();
    return result;
}

QString helpText(const QString& program)
{
    return u"Использование: %1 [параметры] [файл]\n"
           "Ведомость почасовой оплаты труда: часы, начисления и работа в выходные по двойному тарифу.\n"
           "\n"
           "Параметры:\n"
           "  -h, --help     показать эту справку и выйти\n"
           "  -v, --version  показать версию программы и выйти\n"
           "\n"
           "Аргументы:\n"
           "  файл           ведомость (*.dat) или таблица CSV (*.csv), которую открыть при запуске\n"_s.arg(program);
}

void print(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// Answers --help, --version and a bad command line; the exit code, or nothing to go on with the window.
std::optional<int> answer(const CommandLine& line, const QString& program)
{
    switch (line.action) {
    case CommandLine::Action::Run:
        return std::nullopt;
    case CommandLine::Action::Help:
        print(stdout, helpText(program));
        return 0;
    case CommandLine::Action::Version:
        print(stdout,
              u"%1 (Ведомость почасовой оплаты труда), версия %2\n"_s.arg(program, QLatin1String(TIMESHEET_VERSION)));
        return 0;
    case CommandLine::Action::Error:
        print(stderr, u"%1: %2\nСправка: %1 --help\n"_s.arg(program, line.message));
        return 2;
    }
    return 2;
}

// The arguments with a file's name as its bytes are (QCoreApplication::arguments() would turn bytes that
// are not UTF-8 into U+FFFD, a name no file has).
QStringList argumentsOf(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(platform::decodeFileName(argv[i]));
    return arguments;
}

} // namespace

int main(int argc, char* argv[])
{
    const QString program = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName();

    // Help, version and a bad command line are answered before any window system is needed, unless Qt's
    // own options are there: QApplication takes those away first.
    CommandLine line = parseCommandLine(argumentsOf(argc, argv));
    if (!(line.action == CommandLine::Action::Error && line.qtOptions)) {
        if (const std::optional<int> code = answer(line, program))
            return *code;
    }

    QApplication app(argc, argv);
    if (line.action == CommandLine::Action::Error) {
        line = parseCommandLine(argumentsOf(argc, argv)); // what Qt left of them
        if (const std::optional<int> code = answer(line, program))
            return *code;
    }

    // Every message box is titled with the program file's name.
    const QString programName = ui::setUpApplication();

    platform::SystemClock clock;
    platform::DefaultRandom random;
    ui::QtUserDialogs dialogs(programName);

    // A top-level QWidget has its own taskbar button; there is no hidden application window.
    ui::TForm1 form(ui::FormServices{clock, random, dialogs, &platform::RegionalSettings::system,
                                     printing::systemPrintCommand(), &ui::makeProgressDialog, &ui::makeProgressDialog});
    dialogs.setParentWidget(&form);
    form.show();
    // The file named on the command line opens once the window is up, as if chosen in the open dialog.
    if (!line.file.isEmpty()) {
        const QString file = QFileInfo(line.file).absoluteFilePath();
        QTimer::singleShot(0, &form, [&form, file] { form.openFile(file); });
    }
    return QApplication::exec();
}

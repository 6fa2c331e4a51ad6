// Start-up to the painted window: the timesheet's main window against a minimal Qt Widgets window, each a
// whole process (startup_window, startup_minimal) from its start until it exits after its first paint, run in
// turn. The window's figure over the minimal one's is the ratio to read.
//
// Each pair runs twice: on a private Xvfb display (the xcb platform, as the program meets a desktop: the
// window is mapped and exposed before it paints), and offscreen, where no display server takes part and the
// same work weighs more against the minimal program's. Without Xvfb only the offscreen pair runs.
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>

#include <benchmark/benchmark.h>

#include <string>
#include <utility>

namespace {

void runToPaint(benchmark::State& state, const QString& program, const QProcessEnvironment& environment)
{
    const QString path = QCoreApplication::applicationDirPath() + u'/' + program;
    for (auto _ : state) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(path, {});
        if (!process.waitForFinished(30'000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0) {
            state.SkipWithError("the program did not start, paint and exit");
            return;
        }
    }
}

// An Xvfb server of its own for the benchmark's life; the display's name is empty if none could start.
class PrivateDisplay
{
public:
    PrivateDisplay()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            return;
        m_server.setStandardErrorFile(QProcess::nullDevice());
        // -displayfd 1: Xvfb picks a free display and writes its number once it takes connections.
        m_server.start(QStringLiteral("Xvfb"),
                       {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                        QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp")});
        if (!m_server.waitForStarted(10'000))
            return;
        QByteArray number;
        while (!number.contains('\n') && m_server.waitForReadyRead(10'000))
            number += m_server.readAllStandardOutput();
        if (number.trimmed().isEmpty())
            return;
        m_name = u':' + QString::fromLatin1(number.trimmed());
    }
    ~PrivateDisplay()
    {
        m_server.terminate();
        m_server.waitForFinished(5'000);
    }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    const QString& name() const { return m_name; }

private:
    QProcess m_server;
    QString m_name;
};

QProcessEnvironment environmentFor(const QString& platform, const QString& display)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    if (display.isEmpty())
        environment.remove(QStringLiteral("DISPLAY"));
    else
        environment.insert(QStringLiteral("DISPLAY"), display);
    return environment;
}

// In turn, a few times each: the machine's drift touches both alike.
void registerPair(const char* platformName, const QProcessEnvironment& environment)
{
    for (const auto& [name, program] : {std::pair{"BM_Startup_MinimalQtWidgets/", "startup_minimal"},
                                        std::pair{"BM_Startup_Window/", "startup_window"}}) {
        const QString binary = QString::fromLatin1(program);
        benchmark::RegisterBenchmark(
            (std::string(name) + platformName).c_str(),
            [binary, environment](benchmark::State& state) { runToPaint(state, binary, environment); })
            ->Iterations(20)
            ->Repetitions(3)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const PrivateDisplay display;
    if (!display.name().isEmpty())
        registerPair("xvfb", environmentFor(QStringLiteral("xcb"), display.name()));
    registerPair("offscreen", environmentFor(QStringLiteral("offscreen"), QString()));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

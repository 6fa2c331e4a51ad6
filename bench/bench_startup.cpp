// Start-up to the painted window: the timesheet's main window against a minimal Qt Widgets window, each a
// whole process (startup_window, startup_minimal) from its start until it exits after its first paint, run in
// turn. The window's figure over the minimal one's is the ratio to read.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <benchmark/benchmark.h>

namespace {

void runToPaint(benchmark::State& state, const char* program)
{
    const QString path = QCoreApplication::applicationDirPath() + u'/' + QString::fromLatin1(program);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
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

void BM_Startup_Window(benchmark::State& state)
{
    runToPaint(state, "startup_window");
}
void BM_Startup_MinimalQtWidgets(benchmark::State& state)
{
    runToPaint(state, "startup_minimal");
}
// In turn, a few times each: the machine's drift touches both alike.
BENCHMARK(BM_Startup_MinimalQtWidgets)->Iterations(20)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Startup_Window)->Iterations(20)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

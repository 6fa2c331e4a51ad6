// The main window's grids at a million rows: growing the view, painting a screenful, one keystroke; and the
// open of a million records through the window's button, with the longest time the event loop stood still.
#include "platform/Clock.h"
#include "platform/UserDialogs.h"
#include "storage/TimesheetRecord.h"
#include "support/Fakes.h"
#include "support/PrintFakes.h"
#include "timesheet/TextGridModel.h"
#include "timesheet/Timesheet.h"
#include "ui/QtProgress.h"
#include "ui/StringGrid.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int MillionRows = 1'000'000;

struct Window
{
    testsupport::FixedClock clock;
    platform::DefaultRandom random;
    testsupport::ScriptedDialogs dialogs;
    ui::TForm1 form{ui::FormServices{clock, random, dialogs, [] { return platform::RegionalSettings{}; },
                                     testsupport::cancelledPrint(), &ui::makeProgressDialog, &ui::makeProgressDialog}};

    Window()
    {
        form.show();
        QApplication::processEvents();
    }
    timesheet::TextGridModel& grid() { return form.timesheet().records(); }
    void paint()
    {
        form.StringGrid1->viewport()->repaint();
        QApplication::processEvents();
    }
};

// Made on first use and destroyed in main() while the QApplication still lives: widgets outliving it crash.
std::unique_ptr<Window> theWindow;

Window& window()
{
    if (!theWindow)
        theWindow = std::make_unique<Window>();
    return *theWindow;
}

void BM_Grid_GrowToMillionRows(benchmark::State& state)
{
    Window& w = window();
    for (auto _ : state) {
        w.grid().setGridRowCount(MillionRows + 1);
        w.paint();
        state.PauseTiming();
        w.grid().setGridRowCount(2);
        w.paint();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Grid_GrowToMillionRows)->Unit(benchmark::kMillisecond);

void BM_Grid_ScrollAndPaintAtMillionRows(benchmark::State& state)
{
    Window& w = window();
    w.grid().setGridRowCount(MillionRows + 1);
    int row = 0;
    for (auto _ : state) {
        row = (row + 99'991) % MillionRows;
        w.form.StringGrid1->scrollTo(w.grid().index(row, 0));
        w.paint();
    }
    w.grid().setGridRowCount(2);
}
BENCHMARK(BM_Grid_ScrollAndPaintAtMillionRows)->Unit(benchmark::kMicrosecond);

void BM_Grid_KeystrokeAtMillionRows(benchmark::State& state)
{
    Window& w = window();
    w.grid().setGridRowCount(MillionRows + 1);
    const QModelIndex last = w.grid().index(MillionRows - 1, 0);
    w.form.StringGrid1->setCurrentIndex(last);
    w.form.StringGrid1->scrollTo(last);
    w.form.StringGrid1->edit(last);
    auto* editor = w.form.StringGrid1->viewport()->findChild<QLineEdit*>();
    for (auto _ : state) {
        QTest::keyClick(editor, Qt::Key_A);
        if (editor->text().size() > 40)
            editor->clear();
    }
    benchmark::DoNotOptimize(w.grid().cell(1, MillionRows));
    w.form.StringGrid1->setCurrentIndex(w.grid().index(0, 0));
    w.grid().setGridRowCount(2);
    // The closed editor goes only through the event loop; the next run must not find it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_Grid_KeystrokeAtMillionRows)->Unit(benchmark::kMicrosecond);

// Undo and redo through the window at a million rows: the views hear of the change and repaint.
enum class WindowStep
{
    CellEdit,
    DeleteFirstRow,
    Open
};

void fillMillion(timesheet::Timesheet& sheet)
{
    timesheet::TextGridModel& grid = sheet.records();
    timesheet::TextGridModel::BulkUpdate batch(grid, timesheet::TextGridModel::BulkUpdate::Signal::Reset);
    grid.setGridRowCount(MillionRows + 1);
    const QString name = QStringLiteral("Иванов Пётр Сер");
    const QString start = QStringLiteral("01.12.2026 09:00:01"), end = QStringLiteral("01.12.2026 17:30:01");
    for (int r = 1; r <= MillionRows; ++r)
        grid.setRowCells(r, 0, {QString::number(r), name, start, end, u"8,50", u"102000"});
    sheet.setRecordCount(MillionRows);
}

void windowUndoRedo(benchmark::State& state, WindowStep kind, bool timeRedo)
{
    Window& w = window();
    timesheet::Timesheet& sheet = w.form.timesheet();
    if (kind == WindowStep::Open) {
        // From the start state: undo leaves the two-row table, redo brings the million rows back.
        sheet.initTables();
        const timesheet::Timesheet::ReplaceTablesStep open(sheet);
        fillMillion(sheet);
    } else if (kind == WindowStep::CellEdit) {
        // Typed into a cell in the middle of the table through its editor, which then closes.
        fillMillion(sheet);
        sheet.undoStack().clear();
        const QModelIndex middle = w.grid().index(MillionRows / 2, 0);
        w.form.StringGrid1->setCurrentIndex(middle);
        w.form.StringGrid1->scrollTo(middle);
        w.form.StringGrid1->edit(middle);
        auto* editor = w.form.StringGrid1->viewport()->findChild<QLineEdit*>();
        QTest::keyClicks(editor, QStringLiteral("Petrov"));
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    } else {
        fillMillion(sheet);
        sheet.undoStack().clear();
        w.form.StringGrid1->setCurrentCell({1, 1});
        w.form.Button2Click();
    }
    if (sheet.undoStack().count() != 1)
        state.SkipWithError("not one step");
    w.paint();
    // Timed: the step and the views' handling of its signals; the repaint that follows, as after any
    // change (BM_Grid_ScrollAndPaintAtMillionRows), runs untimed.
    for (auto _ : state) {
        if (timeRedo) {
            state.PauseTiming();
            w.form.undoStep();
            w.paint();
            state.ResumeTiming();
            w.form.redoStep();
            state.PauseTiming();
            w.paint();
            state.ResumeTiming();
        } else {
            w.form.undoStep();
            state.PauseTiming();
            w.paint();
            w.form.redoStep();
            w.paint();
            state.ResumeTiming();
        }
    }
    sheet.initTables();
    w.paint();
}
void BM_Window_Undo(benchmark::State& state, WindowStep kind)
{
    windowUndoRedo(state, kind, false);
}
void BM_Window_Redo(benchmark::State& state, WindowStep kind)
{
    windowUndoRedo(state, kind, true);
}
BENCHMARK_CAPTURE(BM_Window_Undo, CellEdit, WindowStep::CellEdit)->Iterations(100)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Window_Redo, CellEdit, WindowStep::CellEdit)->Iterations(100)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Window_Undo, DeleteFirstRow, WindowStep::DeleteFirstRow)
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Window_Redo, DeleteFirstRow, WindowStep::DeleteFirstRow)
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Window_Undo, Open, WindowStep::Open)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Window_Redo, Open, WindowStep::Open)->Iterations(100)->Unit(benchmark::kMillisecond);

// A million records, a shift a day from a Thursday on.
QString millionRecordFile(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("million.dat"));
    QByteArray bytes(qsizetype(MillionRows) * storage::RecordSize, '\0');
    for (int i = 0; i < MillionRows; ++i) {
        storage::TTimesheetRecord r;
        r.Number = i + 1;
        r.setFullNameText(QStringLiteral("Иванов Иван"));
        r.StartTime = 40850 + i % 3000 + 0.375;
        r.EndTime = r.StartTime + 0.25;
        storage::encodeRecord(r, bytes.data() + qsizetype(i) * storage::RecordSize);
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the fixture");
    return path;
}

// Open and processing through Button4Click; a timer asks every 5 ms, longest_gap_ms is the longest time
// between two of its ticks (or the last tick and the end).
void BM_Window_OpenMillionRecords(benchmark::State& state)
{
    Window& w = window();
    QTemporaryDir dir;
    const QString file = millionRecordFile(dir);
    qint64 longestGap = 0;
    int ticks = 0;
    for (auto _ : state) {
        QElapsedTimer sinceTick;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            ++ticks;
            longestGap = std::max(longestGap, sinceTick.restart());
        });
        timer.start(5);
        sinceTick.start();
        w.dialogs.openNames.push_back(file);
        w.form.Button4Click();
        longestGap = std::max(longestGap, sinceTick.elapsed());
        state.PauseTiming();
        w.form.timesheet().clearTables();
        w.form.timesheet().undoStack().clear();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["longest_gap_ms"] = double(longestGap);
    state.counters["ticks"] = benchmark::Counter(ticks, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Window_OpenMillionRecords)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theWindow.reset();
    return 0;
}

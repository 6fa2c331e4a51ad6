// The main window's grids at a million rows: growing the view, painting a screenful, one keystroke; the open of
// 100k to 10M records through the window's button, processing again after one edit and the save, each with the
// longest time the event loop stood still; scrolling, typing and deleting at 10M rows. Beside the open and the
// save, in the same run and on the same files, the plain C++ references of References.h. peak_MB is the
// process's peak resident memory during a benchmark, base_MB what it held before; between two runs of an
// open the free heap goes back to the system, so that each run touches fresh pages as a new process would.
#include "platform/Clock.h"
#include "platform/Releaser.h"
#include "platform/UserDialogs.h"
#include "storage/MemoryBudget.h"
#include "storage/TimesheetRecord.h"
#include "support/Fakes.h"
#include "support/PrintFakes.h"
#include "timesheet/TextGridModel.h"
#include "timesheet/Timesheet.h"
#include "ui/QtProgress.h"
#include "ui/StringGrid.h"
#include "ui/Unit1.h"

#include "References.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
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

// `records` records, a shift a day from a Thursday on, written once per run and in pieces, so that the file
// costs the run no memory of its own; `name` in every record.
QString recordFile(const QTemporaryDir& dir, int records, const QString& name = QStringLiteral("Иванов Иван"))
{
    const QString path = dir.filePath(u"records_%1_%2.dat"_s.arg(records).arg(qHash(name)));
    if (QFile::exists(path))
        return path;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write the fixture");
    constexpr int Piece = 4096;
    QByteArray bytes(qsizetype(Piece) * storage::RecordSize, '\0');
    for (int first = 0; first < records; first += Piece) {
        const int count = std::min(Piece, records - first);
        for (int k = 0; k < count; ++k) {
            const int i = first + k;
            storage::TTimesheetRecord r;
            r.Number = i + 1;
            r.setFullNameText(name);
            r.StartTime = 40850 + i % 3000 + 0.375;
            r.EndTime = r.StartTime + 0.25;
            storage::encodeRecord(r, bytes.data() + qsizetype(k) * storage::RecordSize);
        }
        const qint64 length = qint64(count) * storage::RecordSize;
        if (file.write(bytes.constData(), length) != length)
            qFatal("cannot write the fixture");
    }
    return path;
}

QTemporaryDir& fixtureDir()
{
    static QTemporaryDir dir;
    return dir;
}

// While it lives, a timer asks every 5 ms; longest() is the longest time between two of its ticks (or the last
// tick and now): how long the window stood still.
class StillWatch
{
public:
    StillWatch()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_longest = std::max(m_longest, m_since.restart()); });
        m_timer.start(5);
        m_since.start();
    }
    qint64 longest() const { return std::max(m_longest, m_since.elapsed()); }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
};

void openThroughTheWindow(Window& w, const QString& file)
{
    w.dialogs.openNames.push_back(file);
    w.form.Button4Click();
    if (!w.dialogs.messages.isEmpty())
        qFatal("the open reported: %s", qPrintable(w.dialogs.messages.join(u' ')));
}

// Until the tables a command let go are freed.
void waitForFrees()
{
    platform::Releaser::shared().waitUntilIdle();
}

// The same, and how long it took, in milliseconds.
double timeFrees()
{
    QElapsedTimer waited;
    waited.start();
    waitForFrees();
    return double(waited.nsecsElapsed()) / 1e6;
}

void startOver(Window& w)
{
    // As any command but undo and redo would, the grids let the room of the rows that went go.
    w.form.StringGrid1->keepRowRoom(false);
    w.form.StringGrid2->keepRowRoom(false);
    w.form.timesheet().initTables();
    QApplication::processEvents();
    waitForFrees();
    benchsupport::returnFreeMemory();
}

void memoryCounters(benchmark::State& state, const benchsupport::PeakMemory& peak)
{
    state.counters["peak_MB"] = peak.peakMegabytes();
    state.counters["base_MB"] = peak.baseMegabytes();
}

// Opens `file` of `records` rows through Button4Click, from the start state as a user's first open, once an
// iteration; the longest stand-still and the peak memory as counters.
void timeOpens(benchmark::State& state, Window& w, const QString& file, int records)
{
    const benchsupport::PeakMemory peak;
    qint64 longestGap = 0;
    for (auto _ : state) {
        StillWatch watch;
        openThroughTheWindow(w, file);
        longestGap = std::max(longestGap, watch.longest());
        state.PauseTiming();
        if (w.form.timesheet().recordCount() != records)
            state.SkipWithError("not every record was read");
        startOver(w);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * records);
    state.counters["longest_gap_ms"] = double(longestGap);
    memoryCounters(state, peak);
}

// Open and processing of a timesheet file.
void BM_Window_Open(benchmark::State& state)
{
    Window& w = window();
    const int records = int(state.range(0));
    timeOpens(state, w, recordFile(fixtureDir(), records), records);
}
BENCHMARK(BM_Window_Open)->Arg(100'000)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The records of recordFile() as a CSV table, saved once through the window.
QString csvFile(Window& w, int records)
{
    const QString path = fixtureDir().filePath(u"records_%1.csv"_s.arg(records));
    if (QFile::exists(path))
        return path;
    openThroughTheWindow(w, recordFile(fixtureDir(), records));
    w.dialogs.saveNames.push_back(path);
    w.form.Button5Click();
    w.dialogs.messages.clear();
    startOver(w);
    return path;
}

// Open and processing of the same records as a CSV table.
void BM_Window_OpenCsv(benchmark::State& state)
{
    Window& w = window();
    const int records = int(state.range(0));
    timeOpens(state, w, csvFile(w, records), records);
}
BENCHMARK(BM_Window_OpenCsv)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();
// What an open and a start over (initTables, as the window's own) leave resident, the process's free heap not
// given back by the benchmark: what the program itself keeps. The first open of a process also leaves what any
// first open does (fonts, caches); the second shows what each open adds. The tables are freed on the releaser's
// thread: read once it is done, which frees_ms says took at most.
void BM_Window_KeptAfterStartOver(benchmark::State& state, bool csv)
{
    Window& w = window();
    const int records = int(state.range(0));
    const QString file = csv ? csvFile(w, records) : recordFile(fixtureDir(), records);
    benchsupport::returnFreeMemory();
    const double before = benchsupport::megabytes(benchsupport::rssBytes("VmRSS"));
    double afterFirst = before;
    int opens = 0;
    double frees = 0;
    for (auto _ : state) {
        openThroughTheWindow(w, file);
        w.form.timesheet().initTables();
        QApplication::processEvents();
        frees = std::max(frees, timeFrees());
        if (++opens == 1)
            afterFirst = benchsupport::megabytes(benchsupport::rssBytes("VmRSS"));
    }
    state.counters["before_MB"] = before;
    state.counters["after_first_MB"] = afterFirst;
    state.counters["after_MB"] = benchsupport::megabytes(benchsupport::rssBytes("VmRSS"));
    state.counters["frees_ms"] = frees;
    startOver(w);
}
BENCHMARK_CAPTURE(BM_Window_KeptAfterStartOver, Timesheet, false)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Window_KeptAfterStartOver, Csv, true)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Eight CSV saves of the opened timesheet: what stays resident after them, the free heap not given back.
void BM_Window_KeptAfterCsvSaves(benchmark::State& state)
{
    Window& w = window();
    const int records = int(state.range(0));
    openThroughTheWindow(w, recordFile(fixtureDir(), records));
    const QString file = fixtureDir().filePath(u"kept.csv"_s);
    benchsupport::returnFreeMemory();
    const double before = benchsupport::megabytes(benchsupport::rssBytes("VmRSS"));
    for (auto _ : state) {
        for (int save = 0; save < 8; ++save) {
            w.dialogs.saveNames.push_back(file);
            w.form.Button5Click();
        }
    }
    if (w.dialogs.messages.size() != 8)
        state.SkipWithError("a save did not end as it should");
    w.dialogs.messages.clear();
    state.counters["before_MB"] = before;
    state.counters["after_MB"] = benchsupport::megabytes(benchsupport::rssBytes("VmRSS"));
    startOver(w);
}
BENCHMARK(BM_Window_KeptAfterCsvSaves)->Arg(1'000'000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Six opens of one file with a row added before each, as a user works on file after file: each open keeps
// the table it replaced in the history, as far as the history's budget goes. The peak shows what they keep; run it
// under a limit of the address space (prlimit --as) to see the budget drop the oldest.
void BM_Window_SixOpens(benchmark::State& state)
{
    Window& w = window();
    const int records = int(state.range(0));
    const QString file = recordFile(fixtureDir(), records);
    const benchsupport::PeakMemory peak;
    qint64 history = 0;
    for (auto _ : state) {
        for (int open = 0; open < 6; ++open) {
            // A row added between two opens: the tables differ from the file's, so each open is a step.
            if (open > 0)
                w.form.timesheet().addRow();
            openThroughTheWindow(w, file);
        }
        state.PauseTiming();
        history = w.form.timesheet().historyBytes();
        startOver(w);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 6 * records);
    state.counters["history_MB"] = double(history) / (1 << 20);
    state.counters["budget_MB"] = double(storage::historyBudgetBytes(0)) / (1 << 20);
    memoryCounters(state, peak);
}
BENCHMARK(BM_Window_SixOpens)->Arg(1'000'000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Undo and redo of an open through the window, from the start state: undo leaves the two-row table, redo
// brings the file's records back; each timed with the views' handling of it and the repaint after.
void BM_Window_UndoRedoOpen(benchmark::State& state, bool timeRedo)
{
    Window& w = window();
    const int records = int(state.range(0));
    openThroughTheWindow(w, recordFile(fixtureDir(), records));
    timesheet::Timesheet& sheet = w.form.timesheet();
    if (sheet.undoStack().count() != 1 || sheet.recordCount() != records)
        state.SkipWithError("the open is not one step");
    const benchsupport::PeakMemory peak;
    qint64 longestGap = 0;
    const auto step = [&](bool redo) {
        if (redo)
            w.form.redoStep();
        else
            w.form.undoStep();
        QApplication::processEvents();
    };
    for (auto _ : state) {
        if (timeRedo) {
            state.PauseTiming();
            step(false);
            state.ResumeTiming();
        }
        StillWatch watch;
        step(timeRedo);
        longestGap = std::max(longestGap, watch.longest());
        if (!timeRedo) {
            state.PauseTiming();
            step(true);
            state.ResumeTiming();
        }
    }
    if (sheet.recordCount() != records)
        state.SkipWithError("redo did not bring the records back");
    startOver(w);
    state.counters["longest_gap_ms"] = double(longestGap);
    memoryCounters(state, peak);
}
BENCHMARK_CAPTURE(BM_Window_UndoRedoOpen, Undo, false)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Window_UndoRedoOpen, Redo, true)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same files opened by the references: every text of every row, or the values and 40 rows' texts.
void BM_Reference_Open(benchmark::State& state, std::size_t (*open)(const QString&, double))
{
    const int records = int(state.range(0));
    const QString file = recordFile(fixtureDir(), records);
    const benchsupport::PeakMemory peak;
    for (auto _ : state) {
        benchmark::DoNotOptimize(open(file, 12000));
        state.PauseTiming();
        benchsupport::returnFreeMemory();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * records);
    memoryCounters(state, peak);
}
BENCHMARK_CAPTURE(BM_Reference_Open, Eager, &reference::eagerOpen)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Reference_Open, Lazy, &reference::lazyOpen)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Processing again through Button6Click after one cell of the opened timesheet was typed into.
void BM_Window_ProcessAfterOneEdit(benchmark::State& state)
{
    Window& w = window();
    const int records = int(state.range(0));
    openThroughTheWindow(w, recordFile(fixtureDir(), records));
    qint64 longestGap = 0;
    int edit = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.grid().setData(w.grid().index(records / 2, 3), (++edit % 2) ? u"9,00"_s : u"6,00"_s);
        w.form.timesheet().endCellEdit();
        state.ResumeTiming();
        StillWatch watch;
        w.form.Button6Click();
        longestGap = std::max(longestGap, watch.longest());
    }
    startOver(w);
    state.counters["longest_gap_ms"] = double(longestGap);
}
BENCHMARK(BM_Window_ProcessAfterOneEdit)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Save of the opened timesheet through Button5Click, as a timesheet file or a CSV table.
void BM_Window_Save(benchmark::State& state, const char* target)
{
    Window& w = window();
    const int records = int(state.range(0));
    openThroughTheWindow(w, recordFile(fixtureDir(), records));
    const QString file = fixtureDir().filePath(QString::fromLatin1(target));
    const bool csv = file.endsWith(u".csv");
    const benchsupport::PeakMemory peak;
    qint64 longestGap = 0;
    for (auto _ : state) {
        w.dialogs.saveNames.push_back(file);
        StillWatch watch;
        w.form.Button5Click();
        longestGap = std::max(longestGap, watch.longest());
        state.PauseTiming();
        if (w.dialogs.messages.size() != 1 || (csv ? QFile(file).size() < qint64(records) * 60
                                                   : QFile(file).size() != qint64(records) * storage::RecordSize))
            state.SkipWithError("the save did not write every row");
        w.dialogs.messages.clear();
        state.ResumeTiming();
    }
    startOver(w);
    state.SetItemsProcessed(state.iterations() * records);
    state.counters["longest_gap_ms"] = double(longestGap);
    memoryCounters(state, peak);
}
BENCHMARK_CAPTURE(BM_Window_Save, Timesheet, "saved.dat")
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Window_Save, Csv, "saved.csv")
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same records written with one write and a rename.
void BM_Reference_Save(benchmark::State& state)
{
    const int records = int(state.range(0));
    const std::vector<char> bytes = reference::readFile(recordFile(fixtureDir(), records));
    const QString target = fixtureDir().filePath(u"reference.dat"_s);
    for (auto _ : state)
        if (!reference::save(bytes, target))
            state.SkipWithError("cannot write the reference file");
    state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(BM_Reference_Save)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The opened timesheet of `records` rows: the view scrolled to its last row and painted; a keystroke typed
// into the last row's name; the first row deleted through Button2Click (and put back by undo, untimed).
enum class LastRowStep
{
    Scroll,
    Type,
    DeleteFirst
};

void BM_Window_AtLastRow(benchmark::State& state, LastRowStep step)
{
    Window& w = window();
    const int records = int(state.range(0));
    openThroughTheWindow(w, recordFile(fixtureDir(), records));
    const QModelIndex last = w.grid().index(records - 1, 0);
    QLineEdit* editor = nullptr;
    qint64 longestGap = 0;
    if (step == LastRowStep::Type) {
        w.form.StringGrid1->setCurrentIndex(last);
        w.form.StringGrid1->scrollTo(last);
        w.form.StringGrid1->edit(last);
        editor = w.form.StringGrid1->viewport()->findChild<QLineEdit*>();
    }
    w.paint();
    for (auto _ : state) {
        switch (step) {
        case LastRowStep::Scroll:
            w.form.StringGrid1->scrollTo(last);
            w.paint();
            state.PauseTiming();
            w.form.StringGrid1->scrollToTop();
            w.paint();
            state.ResumeTiming();
            break;
        case LastRowStep::Type:
            QTest::keyClick(editor, Qt::Key_A);
            QApplication::processEvents();
            if (editor->text().size() > 40) {
                state.PauseTiming();
                editor->clear();
                state.ResumeTiming();
            }
            break;
        case LastRowStep::DeleteFirst: {
            w.form.StringGrid1->setCurrentCell({1, 1});
            StillWatch watch;
            w.form.Button2Click();
            QApplication::processEvents();
            longestGap = std::max(longestGap, watch.longest());
            state.PauseTiming();
            w.form.undoStep();
            QApplication::processEvents();
            state.ResumeTiming();
            break;
        }
        }
    }
    if (step == LastRowStep::DeleteFirst)
        state.counters["longest_gap_ms"] = double(longestGap);
    w.form.StringGrid1->setCurrentIndex(w.grid().index(0, 0));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    startOver(w);
}
BENCHMARK_CAPTURE(BM_Window_AtLastRow, Scroll, LastRowStep::Scroll)
    ->Arg(10'000'000)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Window_AtLastRow, Type, LastRowStep::Type)
    ->Arg(10'000'000)
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Window_AtLastRow, DeleteFirst, LastRowStep::DeleteFirst)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Commands that free a table of `records` rows, each timed from the command to the views' handling of it, from an
// opened file: a start over (initTables, as the window's own); a command after the open was undone, which drops
// the undone open with its tables from the history ("Добавление строки", a cell typed into); and an open whose
// history budget (here one and a half tables) drops an older open's tables; and an open over an opened table of as
// many rows, no budget in the way: the same file again (the tables compared whole), or another file. The longest
// stand-still, and what stays resident once the tables are freed (after_MB), the free heap not given back by the
// benchmark, and how long the frees went on after the command (frees_ms).
enum class FreeingStep
{
    StartOver,
    AddRowAfterUndo,
    EditAfterUndo,
    OpenOverBudget,
    OpenAgain,
    OpenOverOther
};

void BM_Window_FreeTable(benchmark::State& state, FreeingStep kind)
{
    Window& w = window();
    const int records = int(state.range(0));
    const QString file = recordFile(fixtureDir(), records);
    const QString otherFile =
        kind == FreeingStep::OpenOverOther ? recordFile(fixtureDir(), records, QStringLiteral("Петров Пётр")) : file;
    timesheet::Timesheet& sheet = w.form.timesheet();
    qint64 longestGap = 0;
    double before = 0, after = 0, frees = 0;
    const char* error = nullptr;
    int edits = 0, steps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        startOver(w);
        before = benchsupport::megabytes(benchsupport::rssBytes("VmRSS"));
        openThroughTheWindow(w, kind == FreeingStep::OpenOverOther ? otherFile : file);
        if (kind == FreeingStep::AddRowAfterUndo || kind == FreeingStep::EditAfterUndo) {
            w.form.undoStep();
            QApplication::processEvents();
        } else if (kind == FreeingStep::OpenOverBudget) {
            const qint64 table = qint64(sheet.records().heldBytes() + sheet.selection().heldBytes());
            sheet.setHistoryBudget([table](qint64) { return table * 3 / 2; });
            for (int open = 0; open < 2; ++open) {
                w.form.Button1->click();
                openThroughTheWindow(w, file);
            }
        }
        QApplication::processEvents();
        state.ResumeTiming();
        StillWatch watch;
        switch (kind) {
        case FreeingStep::StartOver:
            sheet.initTables();
            break;
        case FreeingStep::AddRowAfterUndo:
            w.form.Button1->click();
            break;
        case FreeingStep::EditAfterUndo:
            // A start over leaves row 1's cells as they were: each round types another name.
            w.grid().setData(w.grid().index(0, 0), u"Петров %1"_s.arg(++edits));
            sheet.endCellEdit();
            break;
        case FreeingStep::OpenOverBudget:
            w.form.Button1->click();
            QApplication::processEvents(); // the user's next click comes after a turn of the event loop
            openThroughTheWindow(w, file);
            break;
        case FreeingStep::OpenAgain:
        case FreeingStep::OpenOverOther:
            openThroughTheWindow(w, file);
            break;
        }
        QApplication::processEvents();
        longestGap = std::max(longestGap, watch.longest());
        state.PauseTiming();
        frees = std::max(frees, timeFrees());
        after = benchsupport::megabytes(benchsupport::rssBytes("VmRSS"));
        if (kind == FreeingStep::OpenOverBudget) {
            if (sheet.recordCount() != records || !sheet.undoStack().canUndo())
                error = "the open did not go through";
            sheet.setHistoryBudget([](qint64 held) { return storage::historyBudgetBytes(held); });
        } else if (kind == FreeingStep::OpenAgain || kind == FreeingStep::OpenOverOther) {
            steps = sheet.undoStack().count();
            if (sheet.recordCount() != records || !sheet.undoStack().canUndo())
                error = "the open did not go over the opened table";
        } else if (kind != FreeingStep::StartOver && sheet.undoStack().canRedo()) {
            error = "the undone open is still there to redo";
        }
        state.ResumeTiming();
    }
    startOver(w);
    if (error)
        state.SkipWithError(error);
    state.counters["longest_gap_ms"] = double(longestGap);
    state.counters["before_MB"] = before;
    state.counters["after_MB"] = after;
    state.counters["frees_ms"] = frees;
    if (kind == FreeingStep::OpenAgain || kind == FreeingStep::OpenOverOther)
        state.counters["steps"] = steps;
}
BENCHMARK_CAPTURE(BM_Window_FreeTable, StartOver, FreeingStep::StartOver)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Window_FreeTable, AddRowAfterUndo, FreeingStep::AddRowAfterUndo)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Window_FreeTable, EditAfterUndo, FreeingStep::EditAfterUndo)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Window_FreeTable, OpenOverBudget, FreeingStep::OpenOverBudget)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Window_FreeTable, OpenAgain, FreeingStep::OpenAgain)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Window_FreeTable, OpenOverOther, FreeingStep::OpenOverOther)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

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

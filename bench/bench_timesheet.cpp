// Processing against the bare conversions it makes, the row commands at 1M rows, the memory of a row, and the
// typed texts of a row in one PackedCells block against five QStrings.

#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/NumberText.h"
#include "support/Fakes.h"
#include "support/TestSettings.h"
#include "timesheet/Timesheet.h"

#include "References.h"

#include <QDate>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <array>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using timesheet::TextGridModel;
using timesheet::Timesheet;

namespace {

const QString Rate = QStringLiteral("12000");

platform::RegionalSettings russian()
{
    return testsettings::ru();
}

// Typical records: a 15-character name, start and end with seconds, 8.5 hours; two days in seven fall on a
// weekend.
struct Inputs
{
    std::vector<QString> starts, ends;
};

const Inputs& inputs(int n)
{
    static std::map<int, Inputs> cache;
    auto& in = cache[n];
    if (in.starts.empty()) {
        const auto settings = russian();
        const double firstDay = double(QDate(1899, 12, 30).daysTo(QDate(2026, 12, 1)));
        for (int r = 0; r < n; ++r) {
            const double day = firstDay + r % 28;
            in.starts.push_back(platform::dateTimeToText(day + 9 / 24.0 + 1 / 86400.0, settings));
            in.ends.push_back(platform::dateTimeToText(day + 17.5 / 24.0 + 1 / 86400.0, settings));
        }
    }
    return in;
}

const QString Name = QStringLiteral("Иванов Пётр Сер"); // 15 characters

void fillRows(TextGridModel& grid, int n, bool withResults)
{
    const Inputs& in = inputs(n);
    TextGridModel::BulkUpdate batch(grid, TextGridModel::BulkUpdate::Signal::Reset);
    grid.setGridRowCount(n + 1);
    const QString hours = QStringLiteral("8,50"), pay = QStringLiteral("102000");
    for (int r = 1; r <= n; ++r)
        grid.setRowCells(r, 0,
                         {QString::number(r), Name, in.starts[std::size_t(r - 1)], in.ends[std::size_t(r - 1)],
                          withResults ? QStringView(hours) : QStringView(),
                          withResults ? QStringView(pay) : QStringView()});
}

// The data are good: a failure would measure something else.
std::optional<timesheet::ProcessFailure> processGood(Timesheet& ts)
{
    auto failure = ts.process(Rate);
    if (failure)
        std::abort();
    return failure;
}

struct Fixture
{
    testsupport::FixedClock clock{QDateTime(QDate(2026, 12, 22), QTime(12, 0))};
    platform::DefaultRandom random;
    Timesheet ts{clock, random};

    explicit Fixture(int n, bool withResults = true)
    {
        ts.setSettings(russian());
        ts.initTables();
        fillRows(ts.records(), n, withResults);
        ts.setRecordCount(n);
    }
};

void setRowsCounter(benchmark::State& state, int n)
{
    state.counters["per_row"] =
        benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// What processing must do at the least: read the rate, both date-times, write hours, pay and doubled pay.
void BM_ConversionReference(benchmark::State& state)
{
    const int n = int(state.range(0));
    const Inputs& in = inputs(n);
    const auto settings = russian();
    const int year = 2026;
    for (auto _ : state) {
        const double rate = platform::textToFloat(Rate, settings);
        int selected = 0;
        for (int r = 0; r < n; ++r) {
            const double start = platform::textToDateTime(in.starts[std::size_t(r)], settings, year);
            const double end = platform::textToDateTime(in.ends[std::size_t(r)], settings, year);
            const double hours = (end - start) * 24;
            QString h = platform::hoursToText(hours, settings);
            QString p = platform::moneyToText(rate * hours, settings);
            benchmark::DoNotOptimize(h.data_ptr().data());
            benchmark::DoNotOptimize(p.data_ptr().data());
            const int day = platform::dayOfWeek(start);
            if (day == 1 || day == 7) {
                QString d = platform::moneyToText(rate * hours * 2, settings);
                benchmark::DoNotOptimize(d.data_ptr().data());
                ++selected;
            }
        }
        benchmark::DoNotOptimize(selected);
    }
    setRowsCounter(state, n);
}
BENCHMARK(BM_ConversionReference)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// Processing again over results already there (after open, or a second run): the texts are rewritten in place.
void BM_Process(benchmark::State& state)
{
    const int n = int(state.range(0));
    Fixture f(n);
    for (auto _ : state) {
        auto failure = processGood(f.ts);
        benchmark::DoNotOptimize(failure);
    }
    if (f.ts.selectionCountText() == QStringLiteral("0"))
        state.SkipWithError("no weekend row selected");
    setRowsCounter(state, n);
}
BENCHMARK(BM_Process)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// Processing rows whose hours and pay are empty: every row is rebuilt once.
void BM_ProcessFreshRows(benchmark::State& state)
{
    const int n = int(state.range(0));
    Fixture f(n, false);
    for (auto _ : state) {
        state.PauseTiming();
        fillRows(f.ts.records(), n, false);
        state.ResumeTiming();
        auto failure = processGood(f.ts);
        benchmark::DoNotOptimize(failure);
    }
    setRowsCounter(state, n);
}
BENCHMARK(BM_ProcessFreshRows)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_DeleteFirstRow(benchmark::State& state)
{
    const int n = int(state.range(0));
    Fixture f(n);
    for (auto _ : state) {
        f.ts.deleteRow(1);
        state.PauseTiming();
        f.ts.addRow();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DeleteFirstRow)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_AddRow(benchmark::State& state)
{
    const int n = int(state.range(0));
    Fixture f(n);
    for (auto _ : state) {
        f.ts.addRow();
        state.PauseTiming();
        f.ts.deleteRow(f.ts.records().gridRowCount() - 1);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AddRow)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// Heap bytes a typical row costs, as the allocator counts them (its own overhead included).
void BM_MemoryPerRow(benchmark::State& state)
{
    const int n = int(state.range(0));
    inputs(n);
    for (auto _ : state) {
        const std::size_t before = mallinfo2().uordblks;
        auto grid = std::make_unique<TextGridModel>(TextGridModel::Kind::Timesheet);
        fillRows(*grid, n, true);
        const std::size_t after = mallinfo2().uordblks;
        state.counters["bytes_per_row"] = double(after - before) / n;
        state.counters["text_bytes_per_row"] = double(grid->textBytes()) / n;
    }
}
BENCHMARK(BM_MemoryPerRow)->Arg(1'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- Undo and redo at a million rows ----------------------------------------------------------------

enum class StepKind
{
    CellEdit,
    DeleteFirstRow,
    Open
};

// An open of a million rows as the open command does it, hours and pay read from the file and processed
// again: one step that replaces both tables.
void openMillion(Timesheet& ts, int n)
{
    const Timesheet::ReplaceTablesStep step(ts);
    fillRows(ts.records(), n, true);
    ts.setRecordCount(n);
    processGood(ts);
}

void makeStep(Fixture& f, StepKind kind, int n)
{
    switch (kind) {
    case StepKind::CellEdit: {
        // Typed in the middle of the table, one keystroke at a time, then the editor closes.
        const QModelIndex index = f.ts.records().index(n / 2, 0);
        const QString name = QStringLiteral("Петров Иван Ильич");
        for (qsizetype k = 1; k <= name.size(); ++k)
            f.ts.records().setData(index, name.left(k));
        f.ts.endCellEdit();
        break;
    }
    case StepKind::DeleteFirstRow:
        f.ts.deleteRow(1);
        break;
    case StepKind::Open:
        openMillion(f.ts, n);
        break;
    }
}

// Each direction timed alone; the other one runs untimed in between.
void BM_Undo(benchmark::State& state, StepKind kind)
{
    const int n = int(state.range(0));
    Fixture f(n);
    makeStep(f, kind, n);
    for (auto _ : state) {
        f.ts.undo();
        state.PauseTiming();
        f.ts.redo();
        state.ResumeTiming();
    }
}
void BM_Redo(benchmark::State& state, StepKind kind)
{
    const int n = int(state.range(0));
    Fixture f(n);
    makeStep(f, kind, n);
    for (auto _ : state) {
        state.PauseTiming();
        f.ts.undo();
        state.ResumeTiming();
        f.ts.redo();
    }
}
BENCHMARK_CAPTURE(BM_Undo, CellEdit, StepKind::CellEdit)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Redo, CellEdit, StepKind::CellEdit)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Undo, DeleteFirstRow, StepKind::DeleteFirstRow)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Redo, DeleteFirstRow, StepKind::DeleteFirstRow)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Undo, Open, StepKind::Open)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Redo, Open, StepKind::Open)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// Resident memory of this process in bytes: now, or the peak since benchsupport::resetPeakRss().
// Opening a million rows over a processed million rows, then undo and redo: the old tables wait in the step,
// moved, so at no time are there more than the old and the new ones. Counters, in units of one table (both
// grids as after an open):
//   heap_after:    heap in use after open + undo + redo, over the heap before the first table;
//   peak_rss_open: peak resident memory during the open, over the resident memory before the first table;
//   peak_rss:      the same during open + undo + redo.
void BM_OpenUndoRedo_Memory(benchmark::State& state)
{
    const int n = int(state.range(0));
    inputs(n);
    for (auto _ : state) {
        malloc_trim(0);
        const std::size_t heap0 = mallinfo2().uordblks;
        const std::size_t rss0 = benchsupport::rssBytes("VmRSS");
        auto f = std::make_unique<Fixture>(n);
        processGood(f->ts);
        // One name that the file does not have: an open that changes nothing would be no step at all.
        f->ts.records().setCell(1, 1, QStringLiteral("Петрова Анна"));
        f->ts.undoStack().clear();
        const std::size_t table = mallinfo2().uordblks - heap0;
        const std::size_t tableRss = benchsupport::rssBytes("VmRSS") - rss0;
        benchsupport::resetPeakRss();
        openMillion(f->ts, n);
        const std::size_t peakOpen = benchsupport::rssBytes("VmHWM") - rss0;
        f->ts.undo();
        f->ts.redo();
        const std::size_t heapAfter = mallinfo2().uordblks - heap0;
        const std::size_t peakRss = benchsupport::rssBytes("VmHWM") - rss0;
        state.counters["table_MB"] = double(table) / 1e6;
        state.counters["heap_after"] = double(heapAfter) / double(table);
        state.counters["peak_rss_open"] = double(peakOpen) / double(tableRss);
        state.counters["peak_rss"] = double(peakRss) / double(tableRss);
        if (f->ts.undoStack().count() != 1)
            state.SkipWithError("the open is not one step");
    }
}
BENCHMARK(BM_OpenUndoRedo_Memory)->Arg(1'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);

// A row's typed texts kept the plain way: what PackedCells stands in for.
struct StringCells
{
    double start = 0, end = 0, hours = 0, pay = 0;
    std::array<QString, timesheet::GridColumnCount - 1> texts;
    std::array<char, timesheet::NameCapacity> name{};
    std::uint8_t nameLength = 0;
    std::uint8_t values = 0;
    std::uint16_t settings = 0;
};

void setTexts(TextGridModel::DataCells& row, const QStringView* texts)
{
    row.texts.assign(0, texts, timesheet::GridColumnCount - 1);
}
void setTexts(StringCells& row, const QStringView* texts)
{
    for (int c = 0; c < timesheet::GridColumnCount - 1; ++c)
        row.texts[std::size_t(c)] = texts[c].toString();
}
qsizetype textChars(const TextGridModel::DataCells& row)
{
    qsizetype n = 0;
    for (int c = 0; c < timesheet::GridColumnCount - 1; ++c)
        n += row.texts.at(c).size();
    return n;
}
qsizetype textChars(const StringCells& row)
{
    qsizetype n = 0;
    for (const QString& t : row.texts)
        n += t.size();
    return n;
}

// A million rows in blocks of 4096 as the grid keeps them, either all values (an opened file: no text) or
// all five texts set (a CSV table, or every cell typed), then read once and dropped. Counters: heap_MB, the
// heap the rows hold (blocks and texts); bytes_per_row of it.
template <class Row>
void BM_RowTexts(benchmark::State& state)
{
    const int rows = 1'000'000;
    const bool texts = state.range(0) != 0;
    const QString cells[] = {u"Иванова Мария Петровна"_s.left(20), u"05.11.2011 09:00:00"_s, u"05.11.2011 17:30:00"_s,
                             u"8,50"_s, u"102000"_s};
    const QStringView views[] = {cells[0], cells[1], cells[2], cells[3], cells[4]};
    std::size_t heap = 0;
    for (auto _ : state) {
        malloc_trim(0);
        const std::size_t heap0 = mallinfo2().uordblks;
        {
            std::vector<std::vector<Row>> blocks;
            for (int first = 0; first < rows; first += 4096) {
                std::vector<Row>& block = blocks.emplace_back();
                block.reserve(4096);
                block.resize(std::size_t(std::min(4096, rows - first)));
                if (texts)
                    for (Row& row : block)
                        setTexts(row, views);
            }
            heap = mallinfo2().uordblks - heap0;
            qsizetype chars = 0;
            for (const std::vector<Row>& block : blocks)
                for (const Row& row : block)
                    chars += textChars(row);
            benchmark::DoNotOptimize(chars);
        }
    }
    state.counters["heap_MB"] = benchsupport::megabytes(heap);
    state.counters["bytes_per_row"] = double(heap) / rows;
}
BENCHMARK_TEMPLATE(BM_RowTexts, TextGridModel::DataCells)
    ->ArgName("texts")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_RowTexts, StringCells)->ArgName("texts")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

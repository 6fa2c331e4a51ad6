// Opening and saving timesheet files: open + process of 100k and 1M records, save of 1M; the same open and
// save of 1M rows as a CSV table. Beside them, three references in plain C++ (std::to_chars, no Qt): an eager
// open that writes every cell's text of every row, a lazy one that keeps the values and writes the texts of
// only the 40 rows a window shows, and a save that writes the records with one write and a rename.
// Run on a release build; peak_rss_MB is the process's peak resident memory during each benchmark.

#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/NumberText.h"
#include "platform/Progress.h"
#include "platform/UserDialogs.h"
#include "storage/RecordReader.h"
#include "storage/RecordWriter.h"
#include "support/Fakes.h"
#include "timesheet/Timesheet.h"
#include "ui/FileCommands.h"

#include "References.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

enum class Shifts
{
    WholeHours,  // 1 to 12 hours
    QuarterHours // 1 to 12 hours and 0, 15, 30 or 45 minutes: hours texts such as "8,25"
};

// Names of 5 to 19 letters, Cyrillic and Latin; starts over several years, with seconds; shifts as asked.
QString writeFixture(const QTemporaryDir& dir, int records, Shifts shifts = Shifts::WholeHours)
{
    const QString path = dir.filePath(
        QStringLiteral("bench_%1%2.dat").arg(records).arg(shifts == Shifts::QuarterHours ? u"_quarters"_s : QString()));
    if (QFile::exists(path))
        return path;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write the fixture");
    storage::RecordWriter writer(file);
    const QString letters = QStringLiteral("АБВГДЕЖЗИКЛМНОПРСТУФабвгдежзиклмнопрстуфABCDEFGH");
    for (int i = 0; i < records; ++i) {
        storage::TTimesheetRecord record;
        record.Number = i + 1;
        const int length = 5 + i % 15;
        QString name;
        for (int k = 0; k < length; ++k)
            name.append(letters[(i * 7 + k * 13) % letters.size()]);
        record.setFullNameText(name);
        record.StartTime = 40000 + (i % 2000) + (i % 86400) / 86400.0;
        record.Hours = 1 + i % 12 + (shifts == Shifts::QuarterHours ? (i / 12 % 4) * 0.25 : 0.0);
        record.EndTime = record.StartTime + record.Hours / 24.0;
        record.Accrued = record.Hours * 12000;
        writer.append(record);
    }
    writer.flush();
    return path;
}

QTemporaryDir& fixtureDir()
{
    static QTemporaryDir dir;
    return dir;
}

struct Fakes
{
    testsupport::FixedClock clock{QDateTime(QDate(2026, 12, 22), QTime(10, 30))};
    platform::DefaultRandom random;
    testsupport::ScriptedDialogs dialogs;
    timesheet::Timesheet sheet{clock, random};
    Fakes() { sheet.initTables(); }
};

// The timesheet of writeFixture() as a CSV table, written by the CSV save.
QString writeCsvFixture(const QTemporaryDir& dir, int records)
{
    const QString path = dir.filePath(u"bench_%1.csv"_s.arg(records));
    if (QFile::exists(path))
        return path;
    Fakes f;
    platform::NoProgress progress;
    f.dialogs.openNames = {writeFixture(dir, records)};
    ui::openTimesheet(f.sheet, f.dialogs, u"12000", progress);
    f.dialogs.saveNames = {path};
    ui::saveTimesheet(f.sheet, f.dialogs, f.clock, progress);
    return path;
}

// Each open starts from a new window's tables, as a user's first open does.
void openAndProcess(benchmark::State& state, const QString& path, QStringView rate)
{
    const int records = int(state.range(0));
    platform::NoProgress progress;
    const benchsupport::PeakMemory peak;
    for (auto _ : state) {
        state.PauseTiming();
        auto f = std::make_unique<Fakes>();
        f->dialogs.openNames = {path};
        state.ResumeTiming();
        const auto outcome = ui::openTimesheet(f->sheet, f->dialogs, rate, progress);
        benchmark::DoNotOptimize(outcome);
        state.PauseTiming();
        if (f->sheet.recordCount() != records || !f->dialogs.messages.isEmpty() || !f->dialogs.errors.isEmpty())
            state.SkipWithError("the open did not read every record cleanly");
        f.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * records);
    state.counters["peak_rss_MB"] = peak.peakMegabytes();
}

void OpenAndProcess(benchmark::State& state)
{
    openAndProcess(state, writeFixture(fixtureDir(), int(state.range(0))), u"12000");
}
BENCHMARK(OpenAndProcess)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same open with hours and pay that are not whole: quarter-hour shifts at a rate with kopecks.
void OpenAndProcessFractional(benchmark::State& state)
{
    openAndProcess(state, writeFixture(fixtureDir(), int(state.range(0)), Shifts::QuarterHours), u"250,75");
}
BENCHMARK(OpenAndProcessFractional)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same timesheet opened from a CSV table: to compare with OpenAndProcess.
void CsvOpenAndProcess(benchmark::State& state)
{
    openAndProcess(state, writeCsvFixture(fixtureDir(), int(state.range(0))), u"12000");
}
BENCHMARK(CsvOpenAndProcess)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same open with processing left out of the clock, to tell reading and filling from processing.
void ProcessAfterOpen(benchmark::State& state)
{
    const int records = int(state.range(0));
    const QString path = writeFixture(fixtureDir(), records);
    Fakes f;
    platform::NoProgress progress;
    f.dialogs.openNames = {path};
    ui::openTimesheet(f.sheet, f.dialogs, u"12000", progress);
    for (auto _ : state)
        benchmark::DoNotOptimize(f.sheet.process(u"12000"));
    state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(ProcessAfterOpen)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

void ReadRecordsOnly(benchmark::State& state)
{
    const int records = int(state.range(0));
    const QString path = writeFixture(fixtureDir(), records);
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            state.SkipWithError("cannot open");
        storage::RecordReader reader(file);
        storage::TTimesheetRecord buffer;
        double sum = 0;
        while (reader.next(buffer))
            sum += buffer.StartTime;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(ReadRecordsOnly)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reading and the six texts of every record, with no table: what opening costs before the model.
void ReadAndConvertOnly(benchmark::State& state)
{
    const int records = int(state.range(0));
    const QString path = writeFixture(fixtureDir(), records);
    const platform::RegionalSettings settings;
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            state.SkipWithError("cannot open");
        storage::RecordReader reader(file);
        storage::TTimesheetRecord buffer;
        qsizetype chars = 0;
        while (reader.next(buffer)) {
            chars += platform::intToText(buffer.Number).size() + buffer.fullNameText().size() +
                     platform::dateTimeToText(buffer.StartTime, settings).size() +
                     platform::dateTimeToText(buffer.EndTime, settings).size() +
                     platform::hoursToText(buffer.Hours, settings).size() +
                     platform::moneyToText(buffer.Accrued, settings).size();
        }
        benchmark::DoNotOptimize(chars);
    }
    state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(ReadAndConvertOnly)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

void save(benchmark::State& state, const QString& target)
{
    const int records = int(state.range(0));
    const QString path = writeFixture(fixtureDir(), records);
    Fakes f;
    platform::NoProgress progress;
    f.dialogs.openNames = {path};
    ui::openTimesheet(f.sheet, f.dialogs, u"12000", progress);
    const benchsupport::PeakMemory peak;
    for (auto _ : state) {
        f.dialogs.saveNames = {target};
        const auto outcome = ui::saveTimesheet(f.sheet, f.dialogs, f.clock, progress);
        f.dialogs.messages.clear();
        if (outcome.rowsWritten != records)
            state.SkipWithError("rows were skipped");
    }
    if (ui::fileKindOf(target) == ui::FileKind::Timesheet && QFile(target).size() != qint64(records) * 64)
        state.SkipWithError("short file");
    state.SetItemsProcessed(state.iterations() * records);
    state.counters["peak_rss_MB"] = peak.peakMegabytes();
}

void Save(benchmark::State& state)
{
    save(state, fixtureDir().filePath(u"saved.dat"_s));
}
BENCHMARK(Save)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same timesheet saved as a CSV table: to compare with Save.
void CsvSave(benchmark::State& state)
{
    save(state, fixtureDir().filePath(u"saved.csv"_s));
}
BENCHMARK(CsvSave)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- References: what the same work costs in plain C++ (References.h) ---------------------------------

// Every cell's text of every row, each row's texts in one block, and the selection's rows likewise.
void EagerReference(benchmark::State& state)
{
    const int records = int(state.range(0));
    const QString path = writeFixture(fixtureDir(), records);
    std::size_t held = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(held = reference::eagerOpen(path, 12000));
    state.SetItemsProcessed(state.iterations() * records);
    state.counters["held_MB"] = benchsupport::megabytes(held);
}
BENCHMARK(EagerReference)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The values of every row and the selection, and the texts of the 40 rows a window shows.
void LazyReference(benchmark::State& state)
{
    const int records = int(state.range(0));
    const QString path = writeFixture(fixtureDir(), records);
    std::size_t held = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(held = reference::lazyOpen(path, 12000));
    state.SetItemsProcessed(state.iterations() * records);
    state.counters["held_MB"] = benchsupport::megabytes(held);
}
BENCHMARK(LazyReference)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The records of the timesheet written with one write, made durable and renamed over the target.
void SaveReference(benchmark::State& state)
{
    const int records = int(state.range(0));
    const std::vector<char> bytes = reference::readFile(writeFixture(fixtureDir(), records));
    const QString target = fixtureDir().filePath(u"reference.dat"_s);
    for (auto _ : state)
        if (!reference::save(bytes, target))
            state.SkipWithError("cannot write the reference file");
    state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(SaveReference)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

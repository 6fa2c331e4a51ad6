// Opening and saving timesheet files: open + process of 100k and 1M records, save of 1M; the same open and
// save of 1M rows as a CSV table.
// Run on a release build; peak resident memory is reported per run as peak_rss_MB (run one size alone,
// e.g. --benchmark_filter=OpenAndProcess/1000000, to read the peak of that size).

#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/NumberText.h"
#include "platform/UserDialogs.h"
#include "storage/FileCommands.h"
#include "storage/Progress.h"
#include "storage/RecordReader.h"
#include "storage/RecordWriter.h"
#include "timesheet/Timesheet.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

double peakRssMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kB on Linux
}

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

// Answers every file dialog with the one name it holds; counts the boxes.
class BenchDialogs final : public platform::UserDialogs
{
public:
    void showMessage(const QString& text) override { messages.append(text); }
    void showError(const QString& text) override { messages.append(text); }
    std::optional<platform::FileChoice> openFileName(const platform::FileDialogOptions&) override { return choice(); }
    std::optional<platform::FileChoice> saveFileName(const platform::FileDialogOptions&) override { return choice(); }
    QString name;
    int filterIndex = 0;
    QStringList messages;

private:
    platform::FileChoice choice() const { return {name, filterIndex}; }
};

class BenchClock final : public platform::Clock
{
public:
    QDateTime now() const override { return QDateTime(QDate(2026, 12, 22), QTime(10, 30)); }
};

struct Fakes
{
    BenchClock clock;
    platform::DefaultRandom random;
    BenchDialogs dialogs;
    timesheet::Timesheet sheet{clock, random, dialogs};
    Fakes() { sheet.initTables(); }
};

// The timesheet of writeFixture() as a CSV table, written by the CSV save.
QString writeCsvFixture(const QTemporaryDir& dir, int records)
{
    const QString path = dir.filePath(u"bench_%1.csv"_s.arg(records));
    if (QFile::exists(path))
        return path;
    Fakes f;
    storage::NoProgress progress;
    f.dialogs.name = writeFixture(dir, records);
    storage::openTimesheet(f.sheet, f.dialogs, u"12000", progress);
    f.dialogs.name = path;
    storage::saveTimesheet(f.sheet, f.dialogs, f.clock, progress);
    return path;
}

// Each open starts from a new window's tables, as a user's first open does.
void openAndProcess(benchmark::State& state, const QString& path, QStringView rate)
{
    const int records = int(state.range(0));
    storage::NoProgress progress;
    for (auto _ : state) {
        state.PauseTiming();
        auto f = std::make_unique<Fakes>();
        f->dialogs.name = path;
        state.ResumeTiming();
        const auto outcome = storage::openTimesheet(f->sheet, f->dialogs, rate, progress);
        benchmark::DoNotOptimize(outcome);
        state.PauseTiming();
        if (f->sheet.recordCount() != records || !f->dialogs.messages.isEmpty())
            state.SkipWithError("the open did not read every record cleanly");
        f.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * records);
    state.counters["peak_rss_MB"] = peakRssMegabytes();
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
    storage::NoProgress progress;
    f.dialogs.name = path;
    storage::openTimesheet(f.sheet, f.dialogs, u"12000", progress);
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
    storage::NoProgress progress;
    f.dialogs.name = path;
    storage::openTimesheet(f.sheet, f.dialogs, u"12000", progress);
    for (auto _ : state) {
        f.dialogs.name = target;
        const auto outcome = storage::saveTimesheet(f.sheet, f.dialogs, f.clock, progress);
        f.dialogs.messages.clear();
        if (outcome.rowsWritten != records)
            state.SkipWithError("rows were skipped");
    }
    if (storage::fileKindOf(target) == storage::FileKind::Timesheet && QFile(target).size() != qint64(records) * 64)
        state.SkipWithError("short file");
    state.SetItemsProcessed(state.iterations() * records);
    state.counters["peak_rss_MB"] = peakRssMegabytes();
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

} // namespace

BENCHMARK_MAIN();

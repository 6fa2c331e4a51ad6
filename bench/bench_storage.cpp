// Opening and saving timesheet files: open + process of 100k and 1M records, save of 1M; the same open and
// save of 1M rows as a CSV table. Beside them, three references in plain C++ (std::to_chars, no Qt): an eager
// open that writes every cell's text of every row, a lazy one that keeps the values and writes the texts of
// only the 40 rows a window shows, and a save that writes the records with one write and a rename.
// Run on a release build; peak resident memory is reported per run as peak_rss_MB (run one size alone,
// e.g. --benchmark_filter=OpenAndProcess/1000000, to read the peak of that size).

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

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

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

struct Fakes
{
    testsupport::FixedClock clock{QDateTime(QDate(2026, 12, 22), QTime(10, 30))};
    platform::DefaultRandom random;
    testsupport::ScriptedDialogs dialogs;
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

// ---- References: what the same work costs in plain C++ --------------------------------------------------

namespace reference {

// A record as read: the values a row keeps.
struct Values
{
    std::int32_t number;
    std::uint8_t nameLength;
    char name[storage::FullNameCapacity];
    double start, end, hours, pay;
};

// The selection keeps the row it copies and its doubled pay.
struct Selected
{
    std::int32_t row;
    double doubledPay;
};

std::vector<char> readFile(const QString& path)
{
    std::FILE* f = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!f)
        return {};
    std::fseek(f, 0, SEEK_END);
    std::vector<char> bytes(std::size_t(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size())
        bytes.clear();
    std::fclose(f);
    return bytes;
}

std::vector<Values> decode(const std::vector<char>& bytes)
{
    std::vector<Values> rows(bytes.size() / 64);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const char* b = bytes.data() + i * 64;
        Values& v = rows[i];
        std::memcpy(&v.number, b, 4);
        v.nameLength = std::uint8_t(b[4]);
        std::memcpy(v.name, b + 5, sizeof v.name);
        std::memcpy(&v.start, b + 32, 8);
        std::memcpy(&v.end, b + 40, 8);
    }
    return rows;
}

std::int64_t msecs(double day)
{
    return std::llround(day * 86400000.0);
}

// Hours, pay and the selection of every row.
std::vector<Selected> compute(std::vector<Values>& rows, double rate)
{
    std::vector<Selected> selected;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        Values& v = rows[i];
        v.hours = double(msecs(v.end) - msecs(v.start)) / 3600000.0;
        v.pay = rate * v.hours;
        const std::int64_t day = std::int64_t(std::floor(v.start));
        const int weekday = int(((day + 6) % 7 + 7) % 7); // 0: Sunday (30.12.1899 was a Saturday)
        if (weekday == 0 || weekday == 6)
            selected.push_back({std::int32_t(i + 1), v.pay * 2});
    }
    return selected;
}

char* twoDigits(char* out, int value)
{
    out[0] = char('0' + value / 10);
    out[1] = char('0' + value % 10);
    return out + 2;
}

// "dd.MM.yyyy hh:mm:ss"
char* dateTimeText(char* out, double value)
{
    const std::int64_t ms = msecs(value);
    std::int64_t days = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
    std::int64_t secs = (ms - days * 86400000) / 1000;
    // Days since 1970-01-01, then civil from days.
    std::int64_t z = days - 25569 + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int d = int(doy - (153 * mp + 2) / 5 + 1);
    const int m = int(mp < 10 ? mp + 3 : mp - 9);
    const std::int64_t y = yoe + era * 400 + (m <= 2);
    out = twoDigits(out, d);
    *out++ = '.';
    out = twoDigits(out, m);
    *out++ = '.';
    out = std::to_chars(out, out + 6, y).ptr;
    *out++ = ' ';
    out = twoDigits(out, int(secs / 3600));
    *out++ = ':';
    out = twoDigits(out, int(secs / 60 % 60));
    *out++ = ':';
    return twoDigits(out, int(secs % 60));
}

char* fixedText(char* out, double value, int places)
{
    return std::to_chars(out, out + 48, value, std::chars_format::fixed, places).ptr;
}

// The six texts of a row, back to back, into `out` (at least 160 bytes); returns the end.
char* rowTexts(char* out, const Values& v, double pay)
{
    out = std::to_chars(out, out + 12, v.number).ptr;
    for (int k = 0; k < std::min<int>(v.nameLength, storage::FullNameCapacity); ++k) {
        // Windows-1251 letters become two UTF-8 bytes, as a text the grid shows would.
        const auto c = static_cast<unsigned char>(v.name[k]);
        if (c < 0x80) {
            *out++ = char(c);
        } else {
            *out++ = char(0xD0 | (c >> 6 & 1));
            *out++ = char(0x80 | (c & 0x3F));
        }
    }
    out = dateTimeText(out, v.start);
    out = dateTimeText(out, v.end);
    out = fixedText(out, v.hours, 2);
    return fixedText(out, pay, 0);
}

} // namespace reference

// Every cell's text of every row, each row's texts in one block, and the selection's rows likewise.
void EagerReference(benchmark::State& state)
{
    const int records = int(state.range(0));
    const QString path = writeFixture(fixtureDir(), records);
    std::size_t held = 0;
    for (auto _ : state) {
        const std::vector<char> bytes = reference::readFile(path);
        std::vector<reference::Values> rows = reference::decode(bytes);
        const std::vector<reference::Selected> selected = reference::compute(rows, 12000);
        std::vector<std::string> texts(rows.size());
        std::vector<std::string> selection(selected.size());
        char buffer[256];
        for (std::size_t i = 0; i < rows.size(); ++i)
            texts[i].assign(buffer, reference::rowTexts(buffer, rows[i], rows[i].pay));
        for (std::size_t i = 0; i < selected.size(); ++i) {
            const reference::Values& v = rows[std::size_t(selected[i].row - 1)];
            selection[i].assign(buffer, reference::rowTexts(buffer, v, selected[i].doubledPay));
        }
        held = 0;
        for (const auto* table : {&texts, &selection})
            for (const std::string& t : *table)
                held += sizeof(std::string) + (t.capacity() > 15 ? t.capacity() + 1 : 0);
        benchmark::DoNotOptimize(texts.data());
        benchmark::DoNotOptimize(selection.data());
    }
    state.SetItemsProcessed(state.iterations() * records);
    state.counters["held_MB"] = double(held) / (1024.0 * 1024.0);
}
BENCHMARK(EagerReference)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The values of every row and the selection, and the texts of the 40 rows a window shows.
void LazyReference(benchmark::State& state)
{
    const int records = int(state.range(0));
    const QString path = writeFixture(fixtureDir(), records);
    std::size_t held = 0;
    for (auto _ : state) {
        std::vector<reference::Values> rows = reference::decode(reference::readFile(path));
        const std::vector<reference::Selected> selected = reference::compute(rows, 12000);
        char buffer[256];
        std::size_t chars = 0;
        for (std::size_t i = 0; i < std::min<std::size_t>(40, rows.size()); ++i)
            chars += std::size_t(reference::rowTexts(buffer, rows[i], rows[i].pay) - buffer);
        held = rows.capacity() * sizeof(reference::Values) + selected.capacity() * sizeof(reference::Selected);
        benchmark::DoNotOptimize(chars);
    }
    state.SetItemsProcessed(state.iterations() * records);
    state.counters["held_MB"] = double(held) / (1024.0 * 1024.0);
}
BENCHMARK(LazyReference)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The records of the timesheet written with one write, made durable and renamed over the target.
void SaveReference(benchmark::State& state)
{
    const int records = int(state.range(0));
    const std::vector<char> bytes = reference::readFile(writeFixture(fixtureDir(), records));
    const QByteArray target = QFile::encodeName(fixtureDir().filePath(u"reference.dat"_s));
    const QByteArray temporary = target + ".tmp";
    for (auto _ : state) {
        std::FILE* f = std::fopen(temporary.constData(), "wb");
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fflush(f) != 0 ||
            ::fsync(::fileno(f)) != 0 || std::fclose(f) != 0 ||
            std::rename(temporary.constData(), target.constData()) != 0)
            state.SkipWithError("cannot write the reference file");
    }
    state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(SaveReference)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

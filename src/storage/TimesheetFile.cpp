#include "storage/TimesheetFile.h"

#include "platform/Cp1251.h"
#include "platform/DateTime.h"
#include "platform/Errors.h"
#include "platform/FileError.h"
#include "platform/FileName.h"
#include "platform/NumberText.h"
#include "platform/PageBuffer.h"
#include "platform/Parallel.h"
#include "platform/Progress.h"
#include "storage/CsvFile.h"
#include "storage/MemoryBudget.h"
#include "storage/RecordReader.h"
#include "storage/RecordWriter.h"
#include "storage/TimesheetRecord.h"
#include "timesheet/Timesheet.h"

#include <QFile>
#include <QLocale>
#include <QScopeGuard>
#include <QStringEncoder>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <utility>
#ifdef __GLIBC__
#include <malloc.h>
#endif

using namespace Qt::StringLiterals;

namespace storage {

using timesheet::GridColumnCount;
using timesheet::TextGridModel;
using timesheet::Timesheet;

namespace {

// Rows between two progress reports: coarse enough to cost nothing, fine enough for the clock to tick.
constexpr int ProgressStep = 4096;

// The most data rows a grid holds besides its header row.
constexpr std::int32_t MaxRows = std::numeric_limits<int>::max() - 1;

// Ends the progress report however the work ends.
class ProgressScope
{
public:
    ProgressScope(platform::Progress& progress, const QString& label, qint64 total) : m_progress(progress)
    {
        m_progress.begin(label, total);
    }
    ~ProgressScope() { m_progress.end(); }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

private:
    platform::Progress& m_progress;
};

// A start or end that no date-time text can show stops the open (NaN, infinities, 1e300); the message
// gives the value exactly, in its shortest round-trip digits ("-693594.5", "1e+300", "nan").
void checkDateTime(double value, qint64 recordNumber, const char16_t* what)
{
    if (platform::isValidDateTime(value))
        return;
    throw platform::EConvertError(QStringLiteral("Запись %1 файла повреждена: %2 (%3) не является датой и временем.")
                                      .arg(recordNumber)
                                      .arg(QStringView(what))
                                      .arg(QString::number(value, 'g', QLocale::FloatingPointShortest)));
}

// Everything left on the device; `between` runs between rounds of pieces of a large file. Throws EInOutError
// "Disk read error" when it fails or, knowing its size, ends early.
QByteArray readWhole(QIODevice& device, const std::function<void()>& between)
{
    QByteArray bytes;
    if (!device.isSequential()) {
        const qint64 at = device.pos();
        const qint64 left = std::max<qint64>(device.size() - at, 0);
        bytes.resize(qsizetype(left));
        const auto* const file = qobject_cast<QFileDevice*>(&device);
        if (file && file->handle() >= 0 && left > 0) {
            // A large file is read in pieces side by side, so that the pages its bytes take are made on several
            // threads. preadv leaves the file's position alone, so the threads may read at once.
            constexpr qint64 Piece = 4 << 20;
            const int pieces = int((left + Piece - 1) / Piece);
            const int round = platform::parallelThreads();
            for (int first = 0; first < pieces; first += round) {
                platform::parallelFor(std::min(round, pieces - first), [&](int i) {
                    const qint64 k = first + i;
                    for (qint64 done = k * Piece, end = std::min(done + Piece, left); done < end;) {
                        const iovec piece{bytes.data() + done, size_t(end - done)};
                        const ssize_t got = ::preadv(file->handle(), &piece, 1, at + done);
                        if (got < 0 && errno == EINTR)
                            continue;
                        if (got <= 0)
                            throw platform::inOutError(platform::inout::DiskRead);
                        done += got;
                    }
                });
                if (between && first + round < pieces)
                    between();
            }
            device.seek(at + left);
            return bytes;
        }
        if (device.read(bytes.data(), left) != left)
            throw platform::inOutError(platform::inout::DiskRead);
        return bytes;
    }
    constexpr qint64 Chunk = 64 * 1024;
    for (;;) {
        const qsizetype at = bytes.size();
        bytes.resize(at + Chunk);
        const qint64 got = device.read(bytes.data() + at, Chunk);
        if (got < 0)
            throw platform::inOutError(platform::inout::DiskRead);
        bytes.resize(at + qsizetype(got));
        if (got == 0)
            return bytes;
    }
}

// Whether the first row of the table holds the six header texts of the timesheet.
bool startsWithHeader(const CsvRows& table, const TextGridModel& grid)
{
    if (table.rowCount() == 0)
        return false;
    for (int c = 0; c < GridColumnCount; ++c)
        if (table.firstRow[c] != grid.cell(c, 0))
            return false;
    return true;
}

// The record for one row, as its texts read; throws EConvertError when one does not, `column` then naming
// it. A name with a character Windows-1251 lacks does not convert either: it is never stored changed.
// Values are read without their texts.
TTimesheetRecord recordFromRow(const TextGridModel& grid, int row, const timesheet::SettingsId& settings,
                               int currentYear, int& column)
{
    TTimesheetRecord record;
    timesheet::RowValues values;
    if (grid.readValues(row, settings, currentYear, values)) {
        record.Number = values.number;
        record.FullNameLength = values.nameLength;
        std::copy_n(values.name.data(), values.nameLength, record.FullName.begin());
        record.StartTime = values.start;
        record.EndTime = values.end;
        record.Hours = values.hours;
        record.Accrued = values.pay;
        return record;
    }
    column = 0;
    record.Number = grid.readInt(0, row);
    column = 1;
    if (const std::optional<QByteArrayView> name = grid.nameBytes(row)) {
        record.FullNameLength = std::uint8_t(name->size());
        std::copy_n(name->data(), name->size(), record.FullName.begin());
    } else {
        const QString text = grid.cell(1, row);
        // Only the characters stored count: the cut to the first 20 stays as it is.
        const QStringView stored = QStringView(text).left(FullNameCapacity);
        if (!platform::fitsCp1251(stored))
            throw platform::EConvertError(u"'%1' is not a valid Windows-1251 text"_s.arg(stored));
        record.setFullNameText(stored);
    }
    column = 2;
    record.StartTime = grid.readDateTime(2, row, settings, currentYear);
    column = 3;
    record.EndTime = grid.readDateTime(3, row, settings, currentYear);
    column = 4;
    record.Hours = grid.readFloat(4, row, settings);
    column = 5;
    record.Accrued = grid.readFloat(5, row, settings);
    return record;
}

} // namespace

void openForReading(QFile& file)
{
    const QString name = file.fileName();
    if (name.isEmpty())
        throw platform::inOutError(platform::inout::InvalidFilename);
    // The bytes the name came from, also where they are not UTF-8 (a name from the command line).
    const QByteArray path = platform::encodeFileName(name);
    struct stat st
    {};
    // A name that does not stat is left to open(), which says what is wrong with it.
    if (::stat(path.constData(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        throw platform::notRegularFileError(name, st.st_mode, platform::FileOperation::Open);
    // Opening only reads, so a read-only file opens too. O_NONBLOCK: a FIFO put in its place meanwhile
    // does not wait for a writer, and is refused below.
    errno = 0;
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw platform::openFailure(file, errno, platform::FileOperation::Open);
    // The descriptor is closed on every way out until the file owns it.
    auto closeFd = qScopeGuard([fd] { ::close(fd); });
    if (::fstat(fd, &st) != 0)
        throw platform::openFailure(file, errno, platform::FileOperation::Open);
    if (S_ISDIR(st.st_mode))
        throw platform::openFailure(file, EISDIR, platform::FileOperation::Open);
    if (!S_ISREG(st.st_mode))
        throw platform::notRegularFileError(name, st.st_mode, platform::FileOperation::Open);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK); // means nothing to a regular file; for tidiness
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        throw platform::openFailure(file, 0, platform::FileOperation::Open);
    closeFd.dismiss();
}

namespace {

qint64 timesOrMax(qint64 count, qint64 bytesEach)
{
    return count > std::numeric_limits<qint64>::max() / bytesEach ? std::numeric_limits<qint64>::max()
                                                                  : count * bytesEach;
}

[[noreturn]] void tooManyRecords(qint64 fileSize, qint64 records, qint64 available, const platform::RegionalSettings& s)
{
    throw platform::Exception(u"Файл слишком велик для памяти компьютера: %1 (записей: %2) займут в таблице "
                              u"около %3, а свободно около %4. Таблицы не изменены"_s.arg(
                                  dataSizeText(fileSize, s), QString::number(records),
                                  dataSizeText(timesOrMax(records, MemoryPerRecord), s), dataSizeText(available, s)));
}

} // namespace

void checkFitsInMemory(const QIODevice& device, qint64 availableMemory, const platform::RegionalSettings& s)
{
    if (availableMemory < 0 || device.isSequential())
        return;
    const qint64 records = (device.size() - device.pos()) / RecordSize;
    if (records > availableMemory / MemoryPerRecord)
        tooManyRecords(device.size(), records, availableMemory, s);
}

void checkCsvFitsInMemory(const QIODevice& device, qint64 availableMemory, const platform::RegionalSettings& s)
{
    if (availableMemory < 0 || device.isSequential())
        return;
    const qint64 bytes = device.size() - device.pos();
    if (bytes <= availableMemory / MemoryPerCsvByte)
        return;
    throw platform::Exception(
        u"Файл слишком велик для памяти компьютера: %1 займут при чтении около %2, а свободно около %3. "
        u"Таблицы не изменены"_s.arg(dataSizeText(device.size(), s),
                                     dataSizeText(timesOrMax(bytes, MemoryPerCsvByte), s),
                                     dataSizeText(availableMemory, s)));
}

void checkCsvRowsFitInMemory(const CsvRows& table, qint64 fileSize, qint64 availableMemory,
                             const platform::RegionalSettings& s)
{
    if (availableMemory < 0)
        return;
    const qint64 held = qint64(table.heldBytes());
    const qint64 left = std::max<qint64>(availableMemory - held, 0);
    if (table.rowCount() > left / MemoryPerRecord)
        tooManyRecords(fileSize, table.rowCount(), left, s);
}

namespace {

// Where a record holds its start and end (TTimesheetRecord).
constexpr int StartOffset = 32;
constexpr int EndOffset = 40;

// The little-endian double at `bytes`.
double dayValue(const char* bytes)
{
    const quint64 bits = qFromLittleEndian<quint64>(bytes);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A file's records read side by side, a round at a time: each piece of a round is read with preadv (which
// leaves the file's position alone, and which no fortified variant stands for) and its starts and ends
// checked on a thread of its own, then the round's rows are made a block at a time, again side by side. What
// stands, how a bad record or a short read stops the reading and the progress steps are as the record
// reader's one by one: the rows before a bad record, the blocks of 1024 records before a short read, a stop
// heard at every 4096 rows.
class FileRecords
{
public:
    FileRecords(int fd, qint64 at, qint64 records) : m_fd(fd), m_at(at), m_records(records) {}

    // Appends the records to `grid` (cut to its header row before the first) and counts them in `filled`;
    // false when stopped.
    bool read(TextGridModel& grid, const timesheet::SettingsId& settings, platform::Progress& progress,
              std::int32_t& filled)
    {
        const qint64 roundRecords = qint64(platform::parallelThreads()) * 4 * ProgressStep;
        const qint64 bufferRecords = std::min(roundRecords, m_records);
        platform::PageBuffer<char> bytes(std::size_t(bufferRecords) * RecordSize);
        for (qint64 done = 0; done < m_records;) {
            const qint64 n = std::min(roundRecords, m_records - done);
            const Stop stop = readRound(bytes.data(), done, n);
            if (stop.at > 0) {
                if (done == 0)
                    grid.setGridRowCount(1);
                grid.appendRowValues(int(stop.at), settings, [&](int i, timesheet::RowValues& values) {
                    const TTimesheetRecord r = decodeRecord(bytes.data() + qsizetype(i) * RecordSize);
                    values.number = r.Number;
                    values.nameLength = std::uint8_t(r.fullNameBytes().size());
                    values.name = r.FullName;
                    values.start = r.StartTime;
                    values.end = r.EndTime;
                    values.hours = r.Hours;
                    values.pay = r.Accrued;
                });
            }
            for (qint64 row = (done / ProgressStep + 1) * ProgressStep; row <= done + stop.at; row += ProgressStep) {
                filled = std::int32_t(row);
                if (!progress.advance(row))
                    return false;
            }
            filled = std::int32_t(done + stop.at);
            if (stop.kind == Stop::Bad) {
                const TTimesheetRecord r = decodeRecord(bytes.data() + qsizetype(stop.at) * RecordSize);
                checkDateTime(r.StartTime, filled + 1, u"начало работы");
                checkDateTime(r.EndTime, filled + 1, u"конец работы");
            }
            if (stop.kind == Stop::Missing)
                throw platform::inOutError(platform::inout::DiskRead);
            done += n;
        }
        return true;
    }

private:
    struct Stop
    {
        enum Kind
        {
            None,
            Bad,    // the record at `at` holds no date-time
            Missing // a read came short: the records from `at` on are not read
        } kind = None;
        qint64 at = 0; // records of the round that stand
    };

    // Records [done, done + n) into `bytes`, checked.
    Stop readRound(char* bytes, qint64 done, qint64 n) const
    {
        const int pieces = int((n + ProgressStep - 1) / ProgressStep);
        std::vector<Stop> stops(static_cast<std::size_t>(pieces));
        platform::parallelFor(pieces, [&](int k) {
            const qint64 from = qint64(k) * ProgressStep;
            const qint64 to = std::min(from + ProgressStep, n);
            char* const out = bytes + from * RecordSize;
            const qint64 length = (to - from) * RecordSize;
            qint64 got = 0;
            while (got < length) {
                const iovec piece{out + got, size_t(length - got)};
                const ssize_t r = ::preadv(m_fd, &piece, 1, m_at + (done + from) * RecordSize + got);
                if (r < 0 && errno == EINTR)
                    continue;
                if (r <= 0)
                    break;
                got += r;
            }
            Stop& stop = stops[std::size_t(k)];
            stop.at = to;
            qint64 whole = to;
            if (got < length) {
                // The reader takes 1024 records at a time: a short read loses the whole of its block.
                stop.kind = Stop::Missing;
                stop.at = (done + from + got / RecordSize) / 1024 * 1024 - done;
                whole = from + got / RecordSize;
            }
            for (qint64 i = from; i < std::min(whole, stop.at); ++i) {
                const char* const record = out + (i - from) * RecordSize;
                if (!platform::isValidDateTime(dayValue(record + StartOffset)) ||
                    !platform::isValidDateTime(dayValue(record + EndOffset))) {
                    stop = {Stop::Bad, i};
                    break;
                }
            }
        });
        for (const Stop& stop : stops)
            if (stop.kind != Stop::None)
                return stop;
        return {Stop::None, n};
    }

    int m_fd;
    qint64 m_at;
    qint64 m_records;
};

} // namespace

bool readRecords(Timesheet& sheet, QIODevice& device, platform::Progress& progress)
{
    RecordReader reader(device);
    TextGridModel& grid = sheet.records();
    // Views hear of the whole new table once, also when a failure ends the reading.
    TextGridModel::BulkUpdate batch(grid, TextGridModel::BulkUpdate::Signal::Reset);
    sheet.clearTables();
    // RecordCount is set once, when the reading ends: also when a damaged record or a failed read ends it,
    // it counts and shows the rows that stay.
    std::int32_t filled = 0;
    const auto count = qScopeGuard([&] { sheet.setRecordCount(filled); });

    // The rows are made a block at a time as the records come, not all before the first: a stall of a
    // second at ten million rows. Whatever ends the reading, the grid is cut back to the rows filled (at
    // least row 1) before the views hear of it.
    const qint64 expected = std::clamp<qint64>(reader.recordCount(), 0, MaxRows);
    grid.reserveRows(int(std::max<qint64>(expected, 1)) + 1);
    const auto trim = qScopeGuard([&] { grid.setGridRowCount(std::max(filled, 1) + 1); });

    const ProgressScope scope(progress, QStringLiteral("Чтение файла ведомости…"), expected);
    TTimesheetRecord buffer;
    // A row keeps the record's values; its texts are made when they are shown.
    const timesheet::SettingsId settings = timesheet::settingsId(sheet.settings());
    timesheet::RowValues values;
    try {
        const auto* const file = qobject_cast<QFileDevice*>(&device);
        if (file && file->handle() >= 0 && !device.isSequential() && expected > 0) {
            const qint64 at = device.pos();
            const bool complete = FileRecords(file->handle(), at, expected).read(grid, settings, progress, filled);
            device.seek(at + qint64(filled) * RecordSize);
            return complete;
        }
        while (filled < MaxRows && reader.next(buffer)) {
            const std::int32_t row = filled + 1;
            // Checked before the row is added, so the table never holds half a record.
            checkDateTime(buffer.StartTime, row, u"начало работы");
            checkDateTime(buffer.EndTime, row, u"конец работы");
            values.number = buffer.Number;
            const QByteArrayView name = buffer.fullNameBytes();
            values.nameLength = std::uint8_t(name.size());
            std::copy_n(name.data(), name.size(), values.name.begin());
            values.start = buffer.StartTime;
            values.end = buffer.EndTime;
            values.hours = buffer.Hours;
            values.pay = buffer.Accrued;

            filled = row;
            // Not past the rows expected: the room reserved for them holds them without a copy.
            if (row >= grid.gridRowCount())
                grid.setGridRowCount(
                    int(std::min<qint64>(qint64(row) + ProgressStep, row < expected ? expected : MaxRows)) + 1);
            grid.setRowValues(row, values, settings);
            if (row % ProgressStep == 0 && !progress.advance(row))
                return false;
        }
    } catch (const std::bad_alloc&) {
        // The rows read hold the memory the views would need to show them (a header section each): they
        // go, and the table is left as an empty file leaves it.
        filled = 0;
        grid.setGridRowCount(1);
        grid.setGridRowCount(2);
        grid.setNumber(1, 1);
        throw;
    }
    return true;
}

namespace {

// Gives the pages of `bytes` back to the system a piece at a time, `between` running after each, and then
// the bytes themselves: a file's worth of pages given back at once held the window a tenth of a second at ten
// million rows. The bytes are not to be read meanwhile.
void dropInPieces(QByteArray& bytes, const std::function<void()>& between)
{
    constexpr qsizetype Piece = 64 << 20;
    const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    if (between && bytes.size() > Piece && page > 0) {
        const auto begin = (std::uintptr_t(bytes.constData()) + page - 1) / page * page;
        const auto end = std::uintptr_t(bytes.constData() + bytes.size()) / page * page;
        for (std::uintptr_t at = begin; at < end; at += Piece) {
            ::madvise(reinterpret_cast<void*>(at), std::min<std::uintptr_t>(Piece, end - at), MADV_DONTNEED);
            between();
        }
    }
    bytes = QByteArray();
}

} // namespace

CsvRows readCsvTable(QIODevice& device, const Timesheet& sheet, const std::function<void()>& between)
{
    QByteArray bytes = readWhole(device, between);
    if (between)
        between();
    QString headers[GridColumnCount];
    for (int c = 0; c < GridColumnCount; ++c)
        headers[c] = sheet.records().cell(c, 0);
    const QChar separator = csvSeparatorOf(bytes, headers, sheet.settings());
    if (between)
        between();
    CsvRows rows = readCsvRows(bytes, separator, sheet.settings(), 256 * 1024, between);
    dropInPieces(bytes, between);
    return rows;
}

bool fillFromCsv(Timesheet& sheet, const CsvRows& table, platform::Progress& progress)
{
    bool skipHeader = startsWithHeader(table, sheet.records());
    const qsizetype first = skipHeader ? 1 : 0;
    TextGridModel& grid = sheet.records();
    const qsizetype rows = table.rowCount() - first;
    if (rows > MaxRows)
        throw platform::EConvertError(u"В таблице CSV больше строк, чем вмещает ведомость (%1)."_s.arg(MaxRows));
    TextGridModel::BulkUpdate batch(grid, TextGridModel::BulkUpdate::Signal::Reset);
    sheet.clearTables();
    std::int32_t filled = 0;
    const auto count = qScopeGuard([&] { sheet.setRecordCount(filled); });
    grid.reserveRows(int(std::max<qsizetype>(rows, 1)) + 1);
    const auto trim = qScopeGuard([&] { grid.setGridRowCount(std::max(filled, 1) + 1); });

    const ProgressScope scope(progress, u"Чтение таблицы CSV…"_s, rows);
    const timesheet::SettingsId settings = timesheet::settingsId(sheet.settings());
    constexpr std::uint8_t AllTexts = (1u << GridColumnCount) - 1;
    QStringView texts[GridColumnCount];
    std::int32_t row = 0;
    for (const CsvRows::Part& part : table.parts) {
        std::size_t text = 0; // the part's next text cell
        for (const CsvRow& cells : part.rows) {
            for (int c = 0; c < GridColumnCount; ++c) {
                if (cells.texts & (1u << c)) {
                    const qsizetype begin = text == 0 ? 0 : part.textEnds[text - 1];
                    texts[c] = QStringView(part.texts).sliced(begin, part.textEnds[text] - begin);
                    ++text;
                }
            }
            if (std::exchange(skipHeader, false))
                continue;
            ++row;
            if (row >= grid.gridRowCount()) // a block at a time, as for records
                grid.setGridRowCount(int(std::min<qsizetype>(row + ProgressStep - 1, rows)) + 1);
            if (cells.texts == AllTexts) {
                grid.setRowCells(row, 0, texts, GridColumnCount);
            } else {
                // The values, then the few cells that are texts over theirs.
                grid.setRowValues(row, cells.values, settings);
                for (int c = 0; c < GridColumnCount; ++c)
                    if (cells.texts & (1u << c))
                        grid.setRowCells(row, c, &texts[c], 1);
            }
            filled = row;
            if (row % ProgressStep == 0 && !progress.advance(row))
                return false;
        }
    }
    return true;
}

WriteOutcome writeRecords(QIODevice& device, const Timesheet& sheet, int currentYear, platform::Progress& progress,
                          const std::function<void(int row, int column)>& badRow)
{
    WriteOutcome outcome;
    const TextGridModel& grid = sheet.records();
    const timesheet::SettingsId settings = timesheet::settingsId(sheet.settings());
    const std::int32_t rows = sheet.recordCount();
    RecordWriter writer(device);
    {
        const ProgressScope scope(progress, QStringLiteral("Запись файла ведомости…"), std::max(rows, 0));
        for (std::int32_t row = 1; row <= rows; ++row) {
            TTimesheetRecord buffer;
            bool converted = true;
            int column = 0;
            try {
                buffer = recordFromRow(grid, row, settings, currentYear, column);
            } catch (const platform::EConvertError&) {
                converted = false;
            }
            if (converted) {
                // A failed write is no bad row: the file cannot be completed, so it travels on as EInOutError.
                writer.append(buffer);
                ++outcome.rowsWritten;
            } else {
                badRow(row, column);
                ++outcome.rowsSkipped;
            }
            // Asked after every row, so that a stop pressed between two boxes of failing rows is heard too.
            if (!progress.advance(row)) {
                outcome.cancelled = true;
                return outcome;
            }
        }
    }
    writer.flush();
    return outcome;
}

namespace {

// Rows [first, last] of the grid as CSV bytes into `bytes`, each cell's text as shown but guarded against
// formulas, made in `text`. Both keep their room from chunk to chunk.
void csvRows(const TextGridModel& grid, std::int32_t first, std::int32_t last, QChar separator,
             const platform::RegionalSettings& settings, QString& text, QByteArray& bytes)
{
    text.resize(0);
    for (std::int32_t row = first; row <= last; ++row) {
        for (int c = 0; c < GridColumnCount; ++c) {
            if (c > 0)
                text.append(separator);
            const qsizetype from = text.size();
            grid.appendCell(text, c, row);
            guardCsvFormula(text, from, settings);
            quoteCsvField(text, from, separator);
        }
        text.append(u"\r\n");
    }
    QStringEncoder encoder(QStringConverter::Utf8);
    bytes.resize(encoder.requiredSpace(text.size()));
    bytes.truncate(encoder.appendToBuffer(bytes.data(), text) - bytes.constData());
}

// The buffers of a round of chunks, one text and its bytes for each thread, made on the calling thread and
// reused from round to round: made on the threads, each save left their room behind in the threads' own heaps,
// a megabyte or so more with every save. When the save ends their room goes back to the system.
struct ChunkBuffers
{
    ChunkBuffers(std::size_t threads, qsizetype chars) : texts(threads), bytes(threads)
    {
        for (std::size_t k = 0; k < threads; ++k) {
            texts[k].reserve(chars);
            bytes[k].reserve(chars * 3);
        }
    }
    ~ChunkBuffers()
    {
        texts.clear();
        bytes.clear();
#ifdef __GLIBC__
        // The heap keeps blocks of this size once one was given back; without a trim it would hold them.
        ::malloc_trim(0);
#endif
    }
    ChunkBuffers(const ChunkBuffers&) = delete;
    ChunkBuffers& operator=(const ChunkBuffers&) = delete;

    std::vector<QString> texts;
    std::vector<QByteArray> bytes;
};

} // namespace

WriteOutcome writeCsv(QIODevice& device, const Timesheet& sheet, platform::Progress& progress)
{
    WriteOutcome outcome;
    const TextGridModel& grid = sheet.records();
    const std::int32_t rows = std::max(sheet.recordCount(), 0);
    const QChar separator = csvSeparator(sheet.settings());
    const ProgressScope scope(progress, u"Запись таблицы CSV…"_s, rows);
    platform::writeWhole(device, CsvByteOrderMark);
    // The header row and every record row are made into text a chunk at a time on several threads, a
    // round of chunks at a time, and written in their order. Stopping is asked after every chunk written,
    // the last one too, as a timesheet file's save asks after every row: a table of one round can stop.
    constexpr std::int32_t ChunkRows = 8192;
    const int chunks = rows / ChunkRows + 1;
    ChunkBuffers buffers(std::size_t(std::min(platform::parallelThreads(), chunks)),
                         qsizetype(std::min(ChunkRows, rows + 1)) * 100);
    std::vector<QByteArray>& round = buffers.bytes;
    for (int done = 0; done < chunks;) {
        const int count = std::min(int(round.size()), chunks - done);
        platform::parallelFor(count, [&](int k) {
            const std::int32_t first = (done + k) * ChunkRows;
            csvRows(grid, first, std::min(first + ChunkRows - 1, rows), separator, sheet.settings(),
                    buffers.texts[std::size_t(k)], round[std::size_t(k)]);
        });
        for (int k = 0; k < count; ++k) {
            platform::writeWhole(device, round[std::size_t(k)]);
            ++done;
            outcome.rowsWritten = std::min(qint64(done) * ChunkRows - 1, qint64(rows));
            if (!progress.advance(outcome.rowsWritten)) {
                outcome.cancelled = true;
                return outcome;
            }
        }
    }
    return outcome;
}

} // namespace storage

#include "storage/TimesheetFile.h"

#include "platform/Errors.h"
#include "platform/FileError.h"
#include "platform/Parallel.h"
#include "platform/Progress.h"
#include "storage/CsvFile.h"
#include "storage/TimesheetFileParts.h"
#include "timesheet/Timesheet.h"

#include <QFileDevice>
#include <QScopeGuard>
#include <QStringEncoder>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>
#include <utility>
#include <vector>
#ifdef __GLIBC__
#include <malloc.h>
#endif

using namespace Qt::StringLiterals;

namespace storage {

using timesheet::GridColumnCount;
using timesheet::TextGridModel;
using timesheet::Timesheet;

namespace {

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

// The rows of `table` that fill the grid, a first row equal to the grid's headers left out; throws EConvertError
// when they are more than a grid holds.
qsizetype checkCsvRowCount(const CsvRows& table, const TextGridModel& grid)
{
    const qsizetype rows = table.rowCount() - (startsWithHeader(table, grid) ? 1 : 0);
    if (rows > MaxRows)
        throw platform::EConvertError(u"В таблице CSV больше строк, чем вмещает ведомость (%1)."_s.arg(MaxRows));
    return rows;
}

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
    checkCsvRowCount(table, sheet.records());
    TextGridModel& grid = sheet.records();
    TextGridModel::BulkUpdate batch(grid, TextGridModel::BulkUpdate::Signal::Reset);
    sheet.clearTables();
    std::int32_t filled = 0;
    const auto count = qScopeGuard([&] { sheet.setRecordCount(filled); });
    return fillCsvInto(grid, sheet.settings(), table, progress, filled);
}

bool fillCsvInto(TextGridModel& grid, const platform::RegionalSettings& regional, const CsvRows& table,
                 platform::Progress& progress, std::int32_t& filled)
{
    bool skipHeader = startsWithHeader(table, grid);
    const qsizetype rows = checkCsvRowCount(table, grid);
    grid.reserveRows(int(std::max<qsizetype>(rows, 1)) + 1);
    const auto trim = qScopeGuard([&] { grid.setGridRowCount(std::max(filled, 1) + 1); });

    const ProgressScope scope(progress, u"Чтение таблицы CSV…"_s, rows);
    const timesheet::SettingsId settings = timesheet::settingsId(regional);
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

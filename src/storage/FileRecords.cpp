#include "storage/FileRecords.h"

#include "platform/DateTime.h"
#include "platform/Errors.h"
#include "platform/FileError.h"
#include "platform/PageBuffer.h"
#include "platform/Parallel.h"
#include "storage/RecordReader.h"
#include "storage/TimesheetFileParts.h"
#include "storage/TimesheetRecord.h"

#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/uio.h>
#include <vector>

namespace storage {

using timesheet::TextGridModel;

namespace {

// The records of the block of rows this thread makes that it read whole and checked.
thread_local qint64 t_pieceEnd = 0;
// Where that block's weekend rows go.
thread_local std::vector<timesheet::CopiedRow>* t_weekendRows = nullptr;

// The little-endian double at `bytes`.
double dayValue(const char* bytes)
{
    const quint64 bits = qFromLittleEndian<quint64>(bytes);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

bool FileRecords::read(TextGridModel& grid, const timesheet::SettingsId& settings, platform::Progress& progress,
                       std::int32_t& filled, timesheet::OpenedTables* pass)
{
    if (pass)
        pass->processInPass(m_records);
    const qint64 roundRecords = qint64(platform::parallelThreads()) * 4 * ProgressStep;
    const qint64 bufferRecords = std::min(roundRecords, m_records);
    platform::PageBuffer<char> bytes(std::size_t(bufferRecords) * RecordSize);
    for (qint64 done = 0; done < m_records;) {
        const qint64 n = std::min(roundRecords, m_records - done);
        if (pass)
            pass->beginRound(std::int32_t(done + 1), std::int32_t(n));
        if (done == 0) {
            grid.setGridRowCount(1);
            // Cut that far, the grid gave back the room reserved for the rows' numbers.
            grid.reserveRows(int(m_records) + 1);
        }
        // Each block of rows is read, checked, decoded and processed on one thread, the rows made where they
        // stay. The rows past the first stop are made too, and cut off when the reading ends.
        Stop stop{Stop::None, n};
        std::mutex stopLock;
        grid.appendRowValues(
            int(n), settings,
            [&](int from, int to) {
                const Stop piece = readPiece(bytes.data(), done, from, to);
                t_pieceEnd = piece.kind == Stop::None ? to : std::max<qint64>(piece.at, from);
                t_weekendRows = pass ? &pass->pieceRows(from) : nullptr;
                if (piece.kind == Stop::None)
                    return;
                const std::lock_guard<std::mutex> lock(stopLock);
                // The reading stops at the first record it cannot take; where a short read and a damaged
                // record meet, the short read (its records are not read).
                if (piece.at < stop.at || (piece.at == stop.at && piece.kind == Stop::Missing))
                    stop = piece;
            },
            [&](int i, timesheet::RowValues& values) {
                const TTimesheetRecord r = decodeRecord(bytes.data() + qsizetype(i) * RecordSize);
                values.number = r.Number;
                values.nameLength = std::uint8_t(r.fullNameBytes().size());
                values.name = r.FullName;
                values.start = r.StartTime;
                values.end = r.EndTime;
                values.hours = r.Hours;
                values.pay = r.Accrued;
                if (pass && i < t_pieceEnd)
                    pass->compute(i, values, *t_weekendRows);
            });
        if (done == 0 && stop.at == 0) {
            // The grid as it was: the header row and row 1 numbered "1".
            grid.setGridRowCount(1);
            grid.setGridRowCount(2);
            grid.setNumber(1, 1);
        }
        bool stopped = false;
        for (qint64 row = (done / ProgressStep + 1) * ProgressStep; row <= done + stop.at; row += ProgressStep) {
            filled = std::int32_t(row);
            if (!progress.advance(row)) {
                stopped = true;
                break;
            }
        }
        if (!stopped)
            filled = std::int32_t(done + stop.at);
        if (pass) {
            pass->endRound(std::int32_t(filled - done), [&](std::int32_t i, double& hours, double& pay) {
                const char* const record = bytes.data() + qsizetype(i) * RecordSize;
                hours = dayValue(record + HoursOffset);
                pay = dayValue(record + AccruedOffset);
            });
        }
        if (stopped)
            return false;
        // A failed reading is no open that processing follows: the rows it leaves hold what they read.
        const auto putBackRead = [&] {
            if (pass && pass->computedAny())
                putBack(*pass, bytes.data(), done, stop.at, roundRecords);
        };
        if (stop.kind == Stop::Bad) {
            const TTimesheetRecord r = decodeRecord(bytes.data() + qsizetype(stop.at) * RecordSize);
            try {
                checkDateTime(r.StartTime, filled + 1, u"начало работы");
                checkDateTime(r.EndTime, filled + 1, u"конец работы");
            } catch (...) {
                putBackRead();
                throw;
            }
        }
        if (stop.kind == Stop::Missing) {
            putBackRead();
            throw platform::inOutError(platform::inout::DiskRead);
        }
        done += n;
    }
    return true;
}

void FileRecords::putBack(timesheet::OpenedTables& pass, char* bytes, qint64 done, qint64 made, qint64 round) const
{
    std::vector<double> hours, pay;
    const auto put = [&](qint64 from, qint64 n) {
        hours.resize(std::size_t(n));
        pay.resize(std::size_t(n));
        for (qint64 i = 0; i < n; ++i) {
            const char* const record = bytes + i * RecordSize;
            hours[std::size_t(i)] = dayValue(record + HoursOffset);
            pay[std::size_t(i)] = dayValue(record + AccruedOffset);
        }
        pass.putBack(std::int32_t(from + 1), std::int32_t(n), hours.data(), pay.data());
    };
    // The round in hand first, then the rounds before it read again: they read whole before.
    put(done, made);
    for (qint64 from = 0; from < done; from += round) {
        const qint64 n = std::min(round, done - from);
        if (readRound(bytes, from, n).kind != Stop::None)
            return; // what cannot be read again keeps what processing gave it
        put(from, n);
    }
}

FileRecords::Stop FileRecords::readPiece(char* bytes, qint64 done, qint64 from, qint64 to) const
{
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
    Stop stop{Stop::None, to};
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
            !platform::isValidDateTime(dayValue(record + EndOffset)))
            return {Stop::Bad, i};
    }
    return stop;
}

FileRecords::Stop FileRecords::readRound(char* bytes, qint64 done, qint64 n) const
{
    const int pieces = int((n + ProgressStep - 1) / ProgressStep);
    std::vector<Stop> stops(static_cast<std::size_t>(pieces));
    platform::parallelFor(pieces, [&](int k) {
        const qint64 from = qint64(k) * ProgressStep;
        stops[std::size_t(k)] = readPiece(bytes, done, from, std::min(from + ProgressStep, n));
    });
    for (const Stop& stop : stops)
        if (stop.kind != Stop::None)
            return stop;
    return {Stop::None, n};
}

} // namespace storage

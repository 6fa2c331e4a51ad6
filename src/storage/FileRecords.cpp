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
#include <sys/uio.h>
#include <vector>

namespace storage {

using timesheet::TextGridModel;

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

} // namespace

bool FileRecords::read(TextGridModel& grid, const timesheet::SettingsId& settings, platform::Progress& progress,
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

FileRecords::Stop FileRecords::readRound(char* bytes, qint64 done, qint64 n) const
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

} // namespace storage

#pragma once

// The parallel read behind readRecords (TimesheetFile.h); only the storage sources include this.

#include "platform/Progress.h"
#include "timesheet/OpenedTables.h"
#include "timesheet/TextGridModel.h"

#include <QtGlobal>

#include <cstdint>

namespace storage {

// A file's records read side by side, a round at a time: each block of rows of a round is read with preadv
// (which leaves the file's position alone, and which no fortified variant stands for), its starts and ends
// checked, and its rows made, on a thread of its own. What
// stands, how a bad record or a short read stops the reading and the progress steps are as the record
// reader's one by one: the rows before a bad record, the blocks of 1024 records before a short read, a stop
// heard at every 4096 rows.
class FileRecords
{
public:
    FileRecords(int fd, qint64 at, qint64 records) : m_fd(fd), m_at(at), m_records(records) {}

    // Appends the records to `grid` (cut to its header row before the first) and counts them in `filled`;
    // false when stopped. With `pass`, each row is processed on the thread that makes it; when the reading
    // fails, the rows get back the hours and pay they read.
    bool read(timesheet::TextGridModel& grid, const timesheet::SettingsId& settings, platform::Progress& progress,
              std::int32_t& filled, timesheet::OpenedTables* pass = nullptr);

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

    // Records [done + from, done + to) into `bytes` from `from` on, checked; `at` counts from `done`.
    Stop readPiece(char* bytes, qint64 done, qint64 from, qint64 to) const;
    // Records [done, done + n) into `bytes`, checked.
    Stop readRound(char* bytes, qint64 done, qint64 n) const;
    // The rows of the records [0, done) and of the `made` records in `bytes` from `done` on get back the hours
    // and pay they read; `bytes` holds a round.
    void putBack(timesheet::OpenedTables& pass, char* bytes, qint64 done, qint64 made, qint64 round) const;

    int m_fd;
    qint64 m_at;
    qint64 m_records;
};

} // namespace storage

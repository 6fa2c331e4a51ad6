#include "storage/TimesheetFile.h"

#include "platform/Cp1251.h"
#include "platform/Errors.h"
#include "platform/FileError.h"
#include "platform/FileName.h"
#include "platform/Progress.h"
#include "storage/FileRecords.h"
#include "storage/RecordReader.h"
#include "storage/RecordWriter.h"
#include "storage/TimesheetFileParts.h"
#include "storage/TimesheetRecord.h"
#include "timesheet/Timesheet.h"

#include <QFile>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace storage {

using timesheet::GridColumnCount;
using timesheet::TextGridModel;
using timesheet::Timesheet;

namespace {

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

bool readRecords(Timesheet& sheet, QIODevice& device, platform::Progress& progress)
{
    TextGridModel& grid = sheet.records();
    // Views hear of the whole new table once, also when a failure ends the reading.
    TextGridModel::BulkUpdate batch(grid, TextGridModel::BulkUpdate::Signal::Reset);
    sheet.clearTables();
    // RecordCount is set once, when the reading ends: also when a damaged record or a failed read ends it,
    // it counts and shows the rows that stay.
    std::int32_t filled = 0;
    const auto count = qScopeGuard([&] { sheet.setRecordCount(filled); });
    return readRecordsInto(grid, sheet.settings(), device, progress, filled, nullptr);
}

bool readRecordsInto(TextGridModel& grid, const platform::RegionalSettings& regional, QIODevice& device,
                     platform::Progress& progress, std::int32_t& filled, timesheet::OpenedTables* pass)
{
    RecordReader reader(device);
    // The rows are made a block at a time as the records come, not all before the first: a stall of a
    // second at ten million rows. Whatever ends the reading, the grid is cut back to the rows filled (at
    // least row 1) before the views hear of it.
    const qint64 expected = std::clamp<qint64>(reader.recordCount(), 0, MaxRows);
    grid.reserveRows(int(std::max<qint64>(expected, 1)) + 1);
    const auto trim = qScopeGuard([&] { grid.setGridRowCount(std::max(filled, 1) + 1); });

    const ProgressScope scope(progress, QStringLiteral("Чтение файла ведомости…"), expected);
    TTimesheetRecord buffer;
    // A row keeps the record's values; its texts are made when they are shown.
    const timesheet::SettingsId settings = timesheet::settingsId(regional);
    timesheet::RowValues values;
    try {
        const auto* const file = qobject_cast<QFileDevice*>(&device);
        if (file && file->handle() >= 0 && !device.isSequential() && expected > 0) {
            const qint64 at = device.pos();
            const bool complete =
                FileRecords(file->handle(), at, expected).read(grid, settings, progress, filled, pass);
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

} // namespace storage

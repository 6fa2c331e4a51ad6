// A timesheet file of arbitrary bytes: the record reader, open's filling of the rows and processing, then
// save and open again. The bytes past the last whole record (which the reader ignores) choose the regional
// settings (first tail byte) and the rate text (the rest, UTF-8; "12000" without a tail).
// Properties, for every file that opens (a start or end that is no date-time may refuse it, with our error):
// - one row per whole record; processing never fails on what open itself wrote unless the rate is bad;
// - the weekend selection holds exactly the rows whose start text falls on a Saturday or Sunday;
// - save writes every row, says so, and opening the saved file gives the same numbers and names, and the
//   same start and end texts (read once more, for 2-digit years that the window moves).

#include "FuzzSupport.h"

#include "platform/DateTime.h"
#include "platform/Errors.h"
#include "platform/NumberText.h"
#include "platform/Progress.h"
#include "storage/SafeSaveFile.h"
#include "support/Fakes.h"
#include "timesheet/Timesheet.h"
#include "ui/FileCommands.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <memory>

using namespace platform;
using timesheet::TextGridModel;
using timesheet::Timesheet;

namespace {

constexpr int RecordSize = 64;

struct Fixture
{
    testsupport::FixedClock clock{QDateTime(QDate(fuzzing::CurrentYear, 12, 22), QTime(10, 30, 15))};
    testsupport::ScriptedRandom random;
    testsupport::ScriptedDialogs dialogs;
    Timesheet sheet{clock, random};
};

// Saved files go to memory where there is a tmpfs, so the run measures our code, not the disk.
const QString& savePath()
{
    static const std::unique_ptr<QTemporaryDir> dir = [] {
        const QString shm = QStringLiteral("/dev/shm");
        return std::make_unique<QTemporaryDir>(QDir(shm).exists() ? shm + QStringLiteral("/fuzz-timesheet-XXXXXX")
                                                                  : QDir::tempPath() + QStringLiteral("/fuzz-XXXXXX"));
    }();
    static const QString path = dir->filePath(QStringLiteral("saved.dat"));
    return path;
}

// Day of the week of a value read from a text, 1 = Sunday .. 7 = Saturday: the day is the integer part
// (towards zero, as negative date-times count), and 30 December 1899 was a Saturday.
int weekday(double value)
{
    const long long day = static_cast<long long>(std::trunc(value));
    return int(((day % 7) + 7 + 6) % 7) + 1;
}

QString rowText(const TextGridModel& grid, int row)
{
    QStringList cells;
    for (int c = 0; c < timesheet::GridColumnCount; ++c)
        cells << grid.cell(c, row);
    return cells.join(QStringLiteral(" | "));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype records = bytes.size() / RecordSize;
    const QByteArray tail = bytes.mid(records * RecordSize);
    const RegionalSettings& settings = fuzzing::pickSettings(tail.isEmpty() ? 0 : std::uint8_t(tail[0]));
    const QString rate = tail.size() > 1 ? QString::fromUtf8(tail.mid(1)) : QStringLiteral("12000");
    const QString where = fuzzing::describe(settings) + QStringLiteral(" rate '") + rate + u'\'';

    auto first = std::make_unique<Fixture>();
    first->sheet.setSettings(settings);
    platform::NoProgress progress;
    QBuffer device;
    device.setData(bytes);
    device.open(QIODevice::ReadOnly);
    ui::OpenOutcome opened;
    try {
        opened = ui::readTimesheet(first->sheet, device, rate, progress);
    } catch (const EConvertError& e) {
        // Only a start or end that no text can show refuses a file that reads.
        bool unusable = false;
        for (qsizetype r = 0; r < records; ++r) {
            for (qsizetype offset : {32, 40}) {
                const quint64 bits = qFromLittleEndian<quint64>(bytes.constData() + r * RecordSize + offset);
                double v = 0;
                std::memcpy(&v, &bits, sizeof v);
                unusable = unusable || !isValidDateTime(v);
            }
        }
        FUZZ_CHECK(unusable, where + e.message());
        return 0;
    }
    const Timesheet& sheet = first->sheet;
    const TextGridModel& grid = sheet.records();
    FUZZ_CHECK(sheet.recordCount() == records, where);
    FUZZ_CHECK(grid.gridRowCount() == std::max<qsizetype>(records, 1) + 1, where);
    FUZZ_CHECK(sheet.recordCountText() == QString::number(records), where);

    double rateValue = 0;
    bool rateReads = true;
    try {
        rateValue = textToFloat(rate, settings);
    } catch (const EConvertError&) {
        rateReads = false;
    }
    if (!rateReads) {
        // Processing reads the rate before any row, so it stops there, also with no rows.
        FUZZ_CHECK(opened.processFailure && opened.processFailure->where == timesheet::ProcessFailure::Where::Rate,
                   where);
        return 0;
    }
    // Past about 1e300 the pay overflows to a text that no save reads back; no rate comes near.
    if (!std::isfinite(rateValue) || std::fabs(rateValue) > 1e100)
        return 0;
    FUZZ_CHECK(!opened.processFailure.has_value(),
               where + QStringLiteral(" processing failed on row %1: ").arg(opened.processFailure->cell.row) +
                   rowText(grid, opened.processFailure->cell.row));
    FUZZ_CHECK(first->dialogs.messages.isEmpty(), where + first->dialogs.messages.join(u'/'));

    // The weekend selection, from the start texts as processing reads them.
    const TextGridModel& selection = sheet.selection();
    int weekend = 0;
    for (int r = 1; r <= records; ++r) {
        const double start = textToDateTime(grid.cell(2, r), settings, fuzzing::CurrentYear);
        const double end = textToDateTime(grid.cell(3, r), settings, fuzzing::CurrentYear);
        // Hours and pay to within their rounding and the noise of the day fractions (processing may
        // round the difference to whole milliseconds): a few ulps of the larger day value, and half a ms.
        // Before day zero a value's time of day counts backwards from its day: -1.25 is 0.75 days before.
        const auto onTimeLine = [](double v) { return v < 0 ? 2 * std::trunc(v) - v : v; };
        const double hours = (onTimeLine(end) - onTimeLine(start)) * 24;
        const double pay = rateValue * hours;
        const double ulp = std::nextafter(std::max(std::fabs(start), std::fabs(end)), HUGE_VAL) -
                           std::max(std::fabs(start), std::fabs(end));
        const double hoursNoise = 24 * 4 * ulp + 0.5 / 3600000;
        const auto near = [&settings](const QString& shown, double value, double half, double noise) {
            const double read = textToFloat(shown, settings);
            return std::fabs(read - value) <= half * 1.000001 + noise + std::fabs(value) * 1e-9;
        };
        FUZZ_CHECK(near(grid.cell(4, r), hours, 0.005, hoursNoise), where + rowText(grid, r));
        FUZZ_CHECK(near(grid.cell(5, r), pay, 0.5, std::fabs(rateValue) * hoursNoise), where + rowText(grid, r));
        const int day = weekday(start);
        if (day != 1 && day != 7)
            continue;
        ++weekend;
        FUZZ_CHECK(weekend < selection.gridRowCount(), where + QStringLiteral(" weekend row %1 missing").arg(r));
        for (int c = 0; c < 5; ++c)
            FUZZ_CHECK(selection.cell(c, weekend) == grid.cell(c, r), where + rowText(selection, weekend));
        FUZZ_CHECK(near(selection.cell(5, weekend), pay * 2, 0.5, 2 * std::fabs(rateValue) * hoursNoise),
                   where + rowText(selection, weekend));
    }
    FUZZ_CHECK(sheet.selectionCountText() == QString::number(weekend), where + sheet.selectionCountText());
    FUZZ_CHECK(selection.gridRowCount() == std::max(weekend, 1) + 1, where);

    // Save every row, then open what was saved.
    storage::SafeSaveFile out(savePath());
    const ui::SaveOutcome saved = ui::saveTimesheetTo(out, sheet, first->dialogs, fuzzing::CurrentYear, progress);
    FUZZ_CHECK(saved.committed && saved.rowsWritten == records && saved.rowsSkipped == 0, where);
    FUZZ_CHECK(first->dialogs.messages == QStringList{ui::SaveSucceededMessage.toString()},
               where + first->dialogs.messages.join(u'/'));

    auto second = std::make_unique<Fixture>();
    second->sheet.setSettings(settings);
    QFile in(savePath());
    FUZZ_CHECK(in.open(QIODevice::ReadOnly) && in.size() == records * RecordSize, where);
    const ui::OpenOutcome reopened = ui::readTimesheet(second->sheet, in, rate, progress);
    FUZZ_CHECK(!reopened.processFailure.has_value(), where);
    const TextGridModel& again = second->sheet.records();
    FUZZ_CHECK(second->sheet.recordCount() == records, where);
    for (int r = 1; r <= records; ++r) {
        const QString context = where + QStringLiteral(" row %1: ").arg(r) + rowText(grid, r) +
                                QStringLiteral(" came back as ") + rowText(again, r);
        FUZZ_CHECK(again.cell(0, r) == grid.cell(0, r), context);
        FUZZ_CHECK(again.cell(1, r) == grid.cell(1, r), context);
        for (int c = 2; c <= 3; ++c) {
            const QString expected =
                dateTimeToText(textToDateTime(grid.cell(c, r), settings, fuzzing::CurrentYear), settings);
            FUZZ_CHECK(again.cell(c, r) == expected, context);
        }
    }
    return 0;
}

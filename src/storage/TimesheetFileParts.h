#pragma once

// What the sources behind TimesheetFile.h share; only they include this.

#include "platform/DateTime.h"
#include "platform/Errors.h"
#include "platform/Progress.h"
#include "storage/CsvFile.h"

#include <QLocale>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <limits>

class QIODevice;

namespace platform {
struct RegionalSettings;
}

namespace timesheet {
class OpenedTables;
class TextGridModel;
} // namespace timesheet

namespace storage {

// Rows between two progress reports: coarse enough to cost nothing, fine enough for the clock to tick.
inline constexpr int ProgressStep = 4096;

// The most data rows a grid holds besides its header row.
inline constexpr std::int32_t MaxRows = std::numeric_limits<int>::max() - 1;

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
inline void checkDateTime(double value, qint64 recordNumber, const char16_t* what)
{
    if (platform::isValidDateTime(value))
        return;
    throw platform::EConvertError(QStringLiteral("Запись %1 файла повреждена: %2 (%3) не является датой и временем.")
                                      .arg(recordNumber)
                                      .arg(QStringView(what))
                                      .arg(QString::number(value, 'g', QLocale::FloatingPointShortest)));
}

// readRecords into `grid`, which holds the header row and row 1 as a new table starts, the rows read counted in
// `filled`; `pass`, when given, processes the rows as they are made where the reading makes them in rounds.
bool readRecordsInto(timesheet::TextGridModel& grid, const platform::RegionalSettings& settings, QIODevice& device,
                     platform::Progress& progress, std::int32_t& filled, timesheet::OpenedTables* pass);

// fillFromCsv into `grid`, which holds the header row and row 1 as a new table starts, the rows filled counted in
// `filled`.
bool fillCsvInto(timesheet::TextGridModel& grid, const platform::RegionalSettings& settings, const CsvRows& table,
                 platform::Progress& progress, std::int32_t& filled);

} // namespace storage

#pragma once

#include "platform/RegionalSettings.h"
#include "timesheet/TextGridModel.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

namespace platform {
class Clock;
class RandomSource;
class UserDialogs;
} // namespace platform

namespace timesheet {

// A cell of a grid, as cell(col, row) addresses it.
struct CellPos
{
    int col = 1;
    int row = 1;
    bool operator==(const CellPos& o) const { return col == o.col && row == o.row; }
};

// Where processing stopped: the rate, or a cell of the timesheet.
struct ProcessFailure
{
    enum class Where { Rate, Cell };
    Where where = Where::Rate;
    CellPos cell;
};

// The two grids (StringGrid1, StringGrid2), RecordCount and the texts of Label4 and Label7,
// with the row commands and processing. Knows no widget: the window observes it.
class Timesheet : public QObject
{
    Q_OBJECT

public:
    Timesheet(platform::Clock& clock, platform::RandomSource& random, platform::UserDialogs& dialogs,
              QObject* parent = nullptr);
    ~Timesheet() override;

    TextGridModel& grid1(); // the timesheet
    TextGridModel& grid2(); // the weekend selection
    const TextGridModel& grid1() const;
    const TextGridModel& grid2() const;

    const platform::RegionalSettings& settings() const;
    void setSettings(const platform::RegionalSettings& settings);

    std::int32_t recordCount() const;
    void setRecordCount(std::int32_t count); // does not touch Label4
    void showRecordCount();                  // Label4 = integer text of RecordCount

    QString label4Text() const;
    QString label7Text() const;

    // The row commands.
    void initTables();
    void addRow();
    void deleteRow(int currentRow);
    void clearTables();
    void putDateWithRandomTime(CellPos current, double calendarValue);

    // Hours, pay and the weekend selection; on bad data shows "Некорректные данные в таблице!" and
    // returns where it stopped, with the work done before that kept.
    std::optional<ProcessFailure> process(QStringView rateText);

signals:
    void label4Changed(const QString& text);
    void label7Changed(const QString& text);
};

} // namespace timesheet

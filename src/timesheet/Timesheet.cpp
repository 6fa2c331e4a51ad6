#include "timesheet/Timesheet.h"

#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/Errors.h"
#include "platform/NumberText.h"
#include "platform/UserDialogs.h"

#include <cmath>

namespace timesheet {

namespace {

const QString Dots = QStringLiteral("...");
const QString One = QStringLiteral("1");

constexpr double MsPerHour = 3600000.0;

// (end - start) x 24 on the real time line, in whole milliseconds as the texts hold them: no binary noise of
// the day fractions, and before day zero, where the value's time of day counts backwards, no sign error.
double hoursBetween(platform::DateTimeValue start, platform::DateTimeValue end)
{
    return double(platform::msecsSinceDayZero(end) - platform::msecsSinceDayZero(start)) / MsPerHour;
}

} // namespace

Timesheet::Timesheet(platform::Clock& clock, platform::RandomSource& random, platform::UserDialogs& dialogs,
                     QObject* parent)
    : QObject(parent), m_clock(clock), m_random(random), m_dialogs(dialogs), m_label4(Dots), m_label7(Dots)
{
    connect(&m_grid1, &TextGridModel::cellEdited, this, [this](int, int row) { adoptRow(row); });
}

Timesheet::~Timesheet() = default;

TextGridModel& Timesheet::grid1()
{
    return m_grid1;
}
TextGridModel& Timesheet::grid2()
{
    return m_grid2;
}
const TextGridModel& Timesheet::grid1() const
{
    return m_grid1;
}
const TextGridModel& Timesheet::grid2() const
{
    return m_grid2;
}

const platform::RegionalSettings& Timesheet::settings() const
{
    return m_settings;
}
void Timesheet::setSettings(const platform::RegionalSettings& settings)
{
    m_settings = settings;
}

std::int32_t Timesheet::recordCount() const
{
    return m_recordCount;
}
void Timesheet::setRecordCount(std::int32_t count)
{
    m_recordCount = count;
}
void Timesheet::showRecordCount()
{
    setLabel4(platform::intToText(m_recordCount));
}

QString Timesheet::label4Text() const
{
    return m_label4;
}
QString Timesheet::label7Text() const
{
    return m_label7;
}

void Timesheet::setLabel4(const QString& text)
{
    if (text == m_label4)
        return;
    m_label4 = text;
    emit label4Changed(m_label4);
}

void Timesheet::setLabel7(const QString& text)
{
    if (text == m_label7)
        return;
    m_label7 = text;
    emit label7Changed(m_label7);
}

void Timesheet::initTables()
{
    static const QString headers[GridColumnCount] = {
        QStringLiteral("  №"),    QStringLiteral("  ФИО"),         QStringLiteral(" Начало"),
        QStringLiteral(" Конец"), QStringLiteral(" Кол-во часов"), QStringLiteral(" Начислено"),
    };
    for (TextGridModel* grid : {&m_grid1, &m_grid2}) {
        TextGridModel::BulkUpdate batch(*grid);
        grid->setGridRowCount(2);
        grid->setRowCells(0, 0, {headers[0], headers[1], headers[2], headers[3], headers[4], headers[5]});
        grid->setCell(0, 1, One);
    }
    m_recordCount = 1;
    showRecordCount();
}

void Timesheet::addRow()
{
    // Mended: the grid grows only when row RecordCount is missing, so no unnumbered row is left below the
    // records (after an empty file the grid shows row 1 with RecordCount 0).
    ++m_recordCount;
    {
        TextGridModel::BulkUpdate batch(m_grid1); // the new row arrives with its number
        if (m_grid1.gridRowCount() <= m_recordCount)
            m_grid1.setGridRowCount(m_recordCount + 1);
        m_grid1.setCell(0, m_recordCount, platform::intToText(m_recordCount));
    }
    showRecordCount();
}

void Timesheet::deleteRow(int currentRow)
{
    // Mended: with no data row there is nothing to delete, and the count stops at 0.
    const int rows = m_grid1.gridRowCount();
    if (currentRow < 1 || currentRow >= rows)
        return;
    {
        TextGridModel::BulkUpdate batch(m_grid1);
        m_grid1.moveDataCellsUp(currentRow); // columns 1..5 of rows currentRow + 1 .. rows - 1, in ascending order
        m_grid1.setGridRowCount(rows - 1);
    }
    if (m_recordCount > 0)
        --m_recordCount;
    showRecordCount();
}

void Timesheet::resetGrid(TextGridModel& grid)
{
    // Emptying rows 1.. and cutting back to two rows leaves the same grid as dropping them all and adding
    // one empty row.
    TextGridModel::BulkUpdate batch(grid);
    grid.setGridRowCount(1);
    grid.setGridRowCount(2);
    grid.setCell(0, 1, One);
}

void Timesheet::clearTables()
{
    resetGrid(m_grid1);
    resetGrid(m_grid2);
    m_recordCount = 1;
    showRecordCount();
    setLabel7(Dots);
}

void Timesheet::putDateWithRandomTime(CellPos current, double calendarValue)
{
    const int hour = m_random.next(24);
    const int minute = m_random.next(60);
    // Before 30 December 1899 the time counts down from the day (-1.25 is 29.12.1899 06:00): a plain sum
    // would land on the wrong day.
    const QString text = platform::dateTimeToText(
        platform::combineDateTime(calendarValue, platform::encodeTime(hour, minute, 0, 0)), m_settings);
    if (current.col >= 1 && current.col < GridColumnCount && current.row >= 1) {
        m_grid1.setCell(current.col, current.row, text);
        adoptRow(current.row);
    }
}

void Timesheet::adoptRow(int row)
{
    if (row <= m_recordCount || row >= m_grid1.gridRowCount())
        return;
    m_recordCount = row;
    showRecordCount();
}

std::optional<ProcessFailure> Timesheet::process(QStringView rateText)
{
    std::optional<ProcessFailure> failure;
    {
        TextGridModel::BulkUpdate batch1(m_grid1);
        TextGridModel::BulkUpdate batch2(m_grid2);
        ProcessFailure at; // what is being read, for the report
        try {
            resetGrid(m_grid2);
            const double rate = platform::textToFloat(rateText, m_settings);
            const int currentYear = m_clock.now().date().year();
            std::int32_t selected = 0;
            // Hours and pay texts of a row, back to back; the buffer keeps its capacity from row to row.
            QString numbers;
            numbers.reserve(64);
            at.where = ProcessFailure::Where::Cell;
            for (std::int32_t r = 1; r <= m_recordCount; ++r) {
                at.cell = {2, r};
                const platform::DateTimeValue start =
                    platform::textToDateTime(m_grid1.cellView(2, r), m_settings, currentYear);
                at.cell = {3, r};
                const platform::DateTimeValue end =
                    platform::textToDateTime(m_grid1.cellView(3, r), m_settings, currentYear);
                const double hours = hoursBetween(start, end);
                const double pay = rate * hours;
                const int day = platform::dayOfWeek(start);
                const bool weekend = day == 1 || day == 7;
                // A pay, or a doubled pay, past the range of a double is no pay: bad data, like a bad date.
                at.cell = {5, r};
                if (!std::isfinite(pay) || (weekend && !std::isfinite(pay * 2)))
                    throw platform::EConvertError(QStringLiteral("Invalid floating point operation"));
                // Number texts never fail, so columns 4 and 5 go in one write: one rebuild of the row, not two.
                numbers.resize(0); // not clear(): that would free the buffer
                platform::appendHoursText(numbers, hours, m_settings);
                const qsizetype hoursLength = numbers.size();
                platform::appendMoneyText(numbers, pay, m_settings);
                m_grid1.setRowCells(
                    r, 4, {QStringView(numbers).first(hoursLength), QStringView(numbers).sliced(hoursLength)});
                if (weekend) {
                    ++selected;
                    if (selected > 1)
                        m_grid2.setGridRowCount(m_grid2.gridRowCount() + 1);
                    // The row as it now stands, with the doubled pay of the unrounded pay in column 5.
                    numbers.resize(0);
                    platform::appendMoneyText(numbers, pay * 2, m_settings);
                    m_grid2.setRowCells(selected, 0,
                                        {m_grid1.cellView(0, r), m_grid1.cellView(1, r), m_grid1.cellView(2, r),
                                         m_grid1.cellView(3, r), m_grid1.cellView(4, r), numbers});
                }
            }
            setLabel7(platform::intToText(selected));
        } catch (const platform::Exception&) {
            failure = at;
        }
    }
    if (failure)
        m_dialogs.showMessage(BadDataMessage.toString());
    return failure;
}

} // namespace timesheet

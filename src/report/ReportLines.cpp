/*
 * Builds the report as a flat list of strings, reading both grids once and keeping no reference to
 * them.
 */
#include "report/ReportLines.h"

#include "timesheet/TextGridModel.h"

namespace report {

namespace {

constexpr QStringView Margin = u"     ";
constexpr QStringView RateGap = u"  ";
constexpr QStringView CellGap = u"          ";
constexpr int BlankLines = 4;

// The last cell gets its gap too, so a row of six empty cells is 5 + 6 * 10 = 65 blanks, not an
// empty string.
void appendGrid(QStringList& lines, const timesheet::TextGridModel& grid)
{
    const int rows = grid.gridRowCount();
    for (int row = 0; row < rows; ++row) {
        QString line = Margin.toString();
        for (int col = 0; col < timesheet::GridColumnCount; ++col) {
            grid.appendCell(line, col, row);
            line += CellGap;
        }
        line.squeeze();
        lines.append(std::move(line));
    }
}

void appendBlankLines(QStringList& lines)
{
    for (int i = 0; i < BlankLines; ++i)
        lines.append(QString());
}

} // namespace

QStringList reportLines(const timesheet::TextGridModel& records, const timesheet::TextGridModel& selection,
                        const ReportCaptions& captions, const QString& rateText)
{
    QStringList lines;
    // The 3 stands for the title, the rate line and the selection caption: grids of 4 and 2 rows
    // give 8 + 3 + 6 = 17 lines.
    lines.reserve(2 * BlankLines + 3 + records.gridRowCount() + selection.gridRowCount());
    appendBlankLines(lines);
    lines.append(Margin.toString() + captions.title);
    QString rateLine = Margin.toString();
    rateLine += captions.rate;
    rateLine += RateGap;
    rateLine += rateText;
    lines.append(rateLine);
    appendGrid(lines, records);
    appendBlankLines(lines);
    lines.append(Margin.toString() + captions.selection);
    appendGrid(lines, selection);
    return lines;
}

} // namespace report

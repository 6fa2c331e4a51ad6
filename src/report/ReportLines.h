#pragma once

#include <QString>
#include <QStringList>

namespace timesheet {
class TextGridModel;
}

namespace report {

// The captions of Label1, Label2 and Label5 as the window shows them.
struct ReportCaptions
{
    QString title;     // Label1
    QString rate;      // Label2
    QString selection; // Label5
};

// The printed report, one string per line: 4 empty lines, the title, the rate line, every row of the records
// (header row included), 4 empty lines, the selection caption and every row of the selection. A grid row is
// the 5-blank margin and each cell followed by 10 blanks: "     " "  №" "          " " ФИО" ...
QStringList reportLines(const timesheet::TextGridModel& records, const timesheet::TextGridModel& selection,
                        const ReportCaptions& captions, const QString& rateText);

} // namespace report

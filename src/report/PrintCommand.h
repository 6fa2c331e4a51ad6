#pragma once

#include "report/ReportLines.h"

#include <QString>

#include <memory>

namespace timesheet {
class TextGridModel;
}

namespace report {

class PrintDialog;

// The print command (Button8Click). Catches nothing: EPrinter and the channel's errors go to the
// window's default handler.
class PrintCommand
{
public:
    explicit PrintCommand(std::unique_ptr<PrintDialog> dialog);
    ~PrintCommand();
    PrintCommand(const PrintCommand&) = delete;
    PrintCommand& operator=(const PrintCommand&) = delete;

    // Shows the print dialog; on OK prints the report of the grids as they stand when the dialog
    // closes. The lines are taken before the job starts, so a command that runs while pages are
    // handed over (events are processed then) cannot change what is printed. Refuses a second print
    // while one runs with EPrinter "Printing in progress".
    void run(const timesheet::TextGridModel& records, const timesheet::TextGridModel& selection,
             const ReportCaptions& captions, const QString& rateText);

    bool isPrinting() const { return m_printing; }

private:
    std::unique_ptr<PrintDialog> m_dialog;
    bool m_printing = false;
};

} // namespace report

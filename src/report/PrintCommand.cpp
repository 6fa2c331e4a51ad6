/*
 * Carries one print job from the dialog's answer to the closed channel, with the report built in
 * full between the two.
 */
#include "report/PrintCommand.h"

#include "report/EPrinter.h"
#include "report/LineChannel.h"

namespace report {

namespace {

// Keeps the flag up for one run; its destructor also lowers it on cancel and when an exception
// passes through.
class BusyFlag
{
public:
    explicit BusyFlag(bool& flag) : m_flag(flag) { m_flag = true; }
    ~BusyFlag() { m_flag = false; }
    BusyFlag(const BusyFlag&) = delete;
    BusyFlag& operator=(const BusyFlag&) = delete;

private:
    bool& m_flag;
};

} // namespace

PrintCommand::PrintCommand(std::unique_ptr<PrintDialog> dialog) : m_dialog(std::move(dialog)) {}

PrintCommand::~PrintCommand() = default;

void PrintCommand::run(const timesheet::TextGridModel& records, const timesheet::TextGridModel& selection,
                       const ReportCaptions& captions, const QString& rateText)
{
    // Tested before the guard is built: a guard in the refused call would lower the running job's
    // flag on its way out.
    if (m_printing)
        throw EPrinter(EPrinter::printingText());
    const BusyFlag busy(m_printing);

    const std::unique_ptr<LineChannel> channel = m_dialog->execute();
    if (!channel)
        return;
    const QStringList lines = reportLines(records, selection, captions, rateText);
    channel->prepare(lines);
    channel->open();
    for (const QString& line : lines)
        channel->writeLine(line);
    channel->close();
}

} // namespace report

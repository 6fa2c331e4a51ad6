#pragma once

#include <QStringList>
#include <QStringView>

#include <memory>

namespace report {

// The text channel to a printer: opening starts a print job, each written line is printed below the
// previous one (a new page when it does not fit), closing ends the job. Failures raise EPrinter.
class LineChannel
{
public:
    virtual ~LineChannel() = default;
    // Before open(): every line the job will write, so that a channel can lay the page out for them (a
    // printer picks the font size at which the widest fits). Channels that print lines as they come ignore it.
    virtual void prepare(const QStringList& lines) { Q_UNUSED(lines) }
    virtual void open() = 0;
    virtual void writeLine(QStringView line) = 0;
    virtual void close() = 0;
};

// PrintDialog1: the system's print dialog with its default options.
class PrintDialog
{
public:
    virtual ~PrintDialog() = default;
    // Shows the dialog and returns a closed channel to the chosen printer, or nullptr when the user
    // cancels. With no printer installed it raises EPrinter ("There is no default printer currently
    // selected") without showing anything.
    virtual std::unique_ptr<LineChannel> execute() = 0;
};

} // namespace report

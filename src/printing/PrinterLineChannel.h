#pragma once

#include "report/LineChannel.h"

#include <QPainter>

#include <memory>

class QPrinter;

namespace printing {

// The line channel on a QPrinter: lines top to bottom in the printer's default font from the top-left
// corner of the printable area, a new page when the next line does not fit. While a page is handed
// over (a new page, and closing) events are processed, so timers keep running.
class PrinterLineChannel final : public report::LineChannel
{
public:
    explicit PrinterLineChannel(std::unique_ptr<QPrinter> printer);
    // An open job that was not closed is aborted.
    ~PrinterLineChannel() override;

    void open() override;
    // A line break inside the text starts a new printed line.
    void writeLine(QStringView line) override;
    void close() override;

    QPrinter& printer() { return *m_printer; }
    int pageCount() const { return m_pages; }

private:
    void printLine(QStringView text);
    void newPage();

    std::unique_ptr<QPrinter> m_printer;
    QPainter m_painter;
    qreal m_pageHeight = 0;
    qreal m_lineHeight = 0;
    qreal m_ascent = 0;
    qreal m_y = 0;
    int m_pages = 0;
};

} // namespace printing

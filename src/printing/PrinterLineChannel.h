#pragma once

#include "printing/LineWidths.h"
#include "report/LineChannel.h"

#include <QFont>
#include <QPainter>
#include <QStringList>

#include <memory>
#include <optional>

class QPrinter;

namespace printing {

// The line channel on a QPrinter: lines top to bottom from the top-left corner of the printable area, a
// new page when the next line does not fit. They are drawn in the system's fixed-pitch font, so that text
// padded with blanks keeps its columns on paper, at the largest size up to the printer's default font size
// at which the widest prepared line fits the printable width (trailing blanks aside), never below 7
// points; a line still too wide goes on, from the character at the page's edge, on the next line. While a
// page is handed over (a new page, and closing) events are processed, so timers keep running.
class PrinterLineChannel final : public report::LineChannel
{
public:
    static constexpr qreal MinPointSize = 7;

    explicit PrinterLineChannel(std::unique_ptr<QPrinter> printer);
    // An open job that was not closed is aborted.
    ~PrinterLineChannel() override;

    // Without it the lines are drawn at the printer's default size.
    void prepare(const QStringList& lines) override;
    void open() override;
    // A line break inside the text starts a new printed line.
    void writeLine(QStringView line) override;
    void close() override;

    QPrinter& printer() { return *m_printer; }
    int pageCount() const { return m_pages; }
    // The font the lines are drawn in, from open() on.
    const QFont& font() const { return m_font; }

private:
    qreal fittingPointSize(qreal defaultSize) const;
    void printLine(QStringView text);
    void printRow(QStringView text);
    void newPage();

    std::unique_ptr<QPrinter> m_printer;
    QPainter m_painter;
    QStringList m_prepared; // until open()
    QFont m_font;
    std::optional<LineWidths> m_widths;
    qreal m_pageWidth = 0;
    qreal m_pageHeight = 0;
    qreal m_lineHeight = 0;
    qreal m_ascent = 0;
    qreal m_y = 0;
    int m_pages = 0;
};

} // namespace printing

#include "printing/PrinterLineChannel.h"

#include "report/EPrinter.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPrinter>
#include <QPrinterInfo>

namespace printing {

PrinterLineChannel::PrinterLineChannel(std::unique_ptr<QPrinter> printer) : m_printer(std::move(printer)) {}

PrinterLineChannel::~PrinterLineChannel()
{
    if (m_painter.isActive()) {
        m_printer->abort();
        m_painter.end();
    }
}

void PrinterLineChannel::open()
{
    if (m_painter.isActive())
        throw report::EPrinter(report::EPrinter::printingText());
    // A queue removed since it was chosen still looks valid to QPrinter, and its job would be lost unseen.
    const bool gone = m_printer->outputFormat() == QPrinter::NativeFormat &&
                      QPrinterInfo::printerInfo(m_printer->printerName()).isNull();
    if (gone || !m_printer->isValid() || !m_painter.begin(m_printer.get()))
        throw report::EPrinter(report::EPrinter::invalidPrinterText());
    const QFontMetricsF metrics(m_painter.font(), m_printer.get());
    m_lineHeight = metrics.lineSpacing();
    m_ascent = metrics.ascent();
    m_pageHeight = m_printer->pageLayout().paintRectPixels(m_printer->resolution()).height();
    m_y = 0;
    m_pages = 1;
}

void PrinterLineChannel::writeLine(QStringView line)
{
    if (!m_painter.isActive())
        throw report::EPrinter(report::EPrinter::notPrintingText());
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = line.indexOf(u'\n', start);
        QStringView piece = line.mid(start, end < 0 ? -1 : end - start);
        if (piece.endsWith(u'\r'))
            piece.chop(1);
        printLine(piece);
        if (end < 0)
            break;
        start = end + 1;
    }
}

void PrinterLineChannel::close()
{
    if (!m_painter.isActive())
        throw report::EPrinter(report::EPrinter::notPrintingText());
    QCoreApplication::processEvents();
    if (!m_painter.end())
        throw report::EPrinter(report::EPrinter::invalidPrinterText());
}

void PrinterLineChannel::printLine(QStringView text)
{
    // The first line of a page is printed even on a page too short for it.
    if (m_y > 0 && m_y + m_lineHeight > m_pageHeight)
        newPage();
    if (!text.isEmpty())
        m_painter.drawText(QPointF(0, m_y + m_ascent), text.toString());
    m_y += m_lineHeight;
}

void PrinterLineChannel::newPage()
{
    if (!m_printer->newPage())
        throw report::EPrinter(report::EPrinter::invalidPrinterText());
    ++m_pages;
    m_y = 0;
    QCoreApplication::processEvents();
}

} // namespace printing

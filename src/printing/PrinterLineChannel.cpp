#include "printing/PrinterLineChannel.h"

#include "report/EPrinter.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <vector>

namespace printing {

namespace {

QFont fixedPitchFont(qreal pointSize)
{
    // The family the system names for fixed-pitch text; the hints keep Qt's matching on a fixed-pitch face
    // where that family is missing or lacks a character.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    // A pair drawn closer would move every character after it off its column.
    font.setKerning(false);
    font.setPointSizeF(pointSize);
    return font;
}

QStringView withoutTrailingBlanks(QStringView text)
{
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

// Calls print(piece) for each piece of a written line between its line breaks (LF or CR LF).
template <typename Print>
void forEachPiece(QStringView line, Print print)
{
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = line.indexOf(u'\n', start);
        QStringView piece = line.mid(start, end < 0 ? -1 : end - start);
        if (piece.endsWith(u'\r'))
            piece.chop(1);
        print(piece);
        if (end < 0)
            return;
        start = end + 1;
    }
}

} // namespace

PrinterLineChannel::PrinterLineChannel(std::unique_ptr<QPrinter> printer) : m_printer(std::move(printer)) {}

PrinterLineChannel::~PrinterLineChannel()
{
    if (m_painter.isActive()) {
        m_printer->abort();
        m_painter.end();
    }
}

void PrinterLineChannel::prepare(const QStringList& lines)
{
    m_prepared = lines;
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

    const QRectF page = m_printer->pageLayout().paintRectPixels(m_printer->resolution());
    m_pageWidth = page.width();
    m_pageHeight = page.height();
    const QFont defaultFont = m_painter.font();
    const qreal defaultSize =
        defaultFont.pointSizeF() > 0 ? defaultFont.pointSizeF() : QFontInfo(defaultFont).pointSizeF();
    m_font = fixedPitchFont(fittingPointSize(defaultSize));
    m_prepared = QStringList();
    m_painter.setFont(m_font);
    m_widths.emplace(m_font, m_printer.get());
    m_lineHeight = m_widths->metrics().lineSpacing();
    m_ascent = m_widths->metrics().ascent();
    m_y = 0;
    m_pages = 1;
}

qreal PrinterLineChannel::fittingPointSize(qreal defaultSize) const
{
    if (m_prepared.isEmpty() || defaultSize <= MinPointSize)
        return defaultSize;
    LineWidths atDefault(fixedPitchFont(defaultSize), m_printer.get());
    qreal widest = 0;
    QStringView widestLine;
    for (const QString& line : m_prepared) {
        forEachPiece(line, [&](QStringView piece) {
            piece = withoutTrailingBlanks(piece);
            const qreal width = atDefault(piece);
            if (width > widest) {
                widest = width;
                widestLine = piece;
            }
        });
    }
    if (widest <= m_pageWidth)
        return defaultSize;

    // Widths grow with the size all but exactly; sizes go in tenths of a point and the last step is measured.
    const auto fits = [&](int tenths) {
        return LineWidths(fixedPitchFont(tenths / 10.0), m_printer.get())(widestLine) <= m_pageWidth;
    };
    const int minTenths = int(MinPointSize * 10);
    const int maxTenths = std::max(minTenths, int(std::floor(defaultSize * 10)));
    int tenths = std::clamp(int(std::floor(defaultSize * 10 * m_pageWidth / widest)), minTenths, maxTenths);
    while (tenths > minTenths && !fits(tenths))
        --tenths;
    while (tenths < maxTenths && fits(tenths + 1))
        ++tenths;
    return tenths / 10.0;
}

void PrinterLineChannel::writeLine(QStringView line)
{
    if (!m_painter.isActive())
        throw report::EPrinter(report::EPrinter::notPrintingText());
    forEachPiece(line, [this](QStringView piece) { printLine(piece); });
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
    // Trailing blanks print nothing; past the edge they would only add an empty row.
    text = withoutTrailingBlanks(text);
    while (!text.isEmpty() && (*m_widths)(text) > m_pageWidth) {
        // Cut at the last character boundary that still fits, taking at least one character.
        std::vector<qsizetype> ends;
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
        for (qsizetype end = graphemes.toNextBoundary(); end > 0; end = graphemes.toNextBoundary())
            ends.push_back(end);
        const auto fitting = std::partition_point(
            ends.begin() + 1, ends.end(), [&](qsizetype end) { return (*m_widths)(text.left(end)) <= m_pageWidth; });
        const qsizetype cut = *(fitting - 1);
        printRow(text.left(cut));
        text = text.mid(cut);
        if (text.isEmpty())
            return;
    }
    printRow(text);
}

void PrinterLineChannel::printRow(QStringView text)
{
    // The first row of a page is printed even on a page too short for it.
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

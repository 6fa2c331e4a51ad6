/*
 * Prints lines through a PrinterLineChannel into PDF files in one temporary folder and reads them
 * back with the pdftools helpers to check text, columns, font size and page breaks. A job runs as
 * prepare(), open(), writeLine() per line and close(), where prepare() may be left out; text is
 * read back after close(). Expected sizes and page counts are worked out from the channel's own
 * font and printer, so they follow the font the machine supplies.
 */
#include "printing/PrinterLineChannel.h"

#include "PdfTools.h"
#include "report/EPrinter.h"
#include "report/ReportLines.h"
#include "support/Throws.h"
#include "timesheet/TextGridModel.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>

using namespace Qt::StringLiterals;

using printing::PrinterLineChannel;

namespace {

std::unique_ptr<QPrinter> pdfPrinter(const QString& fileName, QPageSize::PageSizeId size = QPageSize::A4)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(fileName);
    printer->setPageSize(QPageSize(size));
    return printer;
}

// The running number makes each line different, so a lost, repeated or swapped line shows when the
// text is read back.
QStringList numberedLines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines.append(QStringLiteral("     Строка %1 из %2          Иванов").arg(i).arg(count));
    return lines;
}

// Lines of `length` characters: the margin, then letters and digits with a blank now and then.
QStringList wideLines(int count, int length)
{
    const QString pattern = u"Жж0123 4567Шш89"_s;
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        QString line = u"     "_s;
        // The pattern is indexed by the position in the line: after the 5 margin blanks comes
        // pattern.at(5), '3', then the blank at 6. A line of 200 ends with index 199 % 15 = 4,
        // '2', so no trailing blank shortens it. A length under 5 gives the bare margin.
        while (line.size() < length)
            line += pattern.at(line.size() % pattern.size());
        lines.append(line);
    }
    return lines;
}

// Opens the channel for the lines, writes them and closes it.
void print(PrinterLineChannel& channel, const QStringList& lines)
{
    // The channel picks the font size from these lines, so it has to know them before the job
    // starts.
    channel.prepare(lines);
    channel.open();
    for (const QString& line : lines)
        channel.writeLine(line);
    channel.close();
}

// In printer dots, the unit QFontMetricsF gives for the same printer, so the two can be compared
// directly.
qreal printableWidth(QPrinter& printer)
{
    return printer.pageLayout().paintRectPixels(printer.resolution()).width();
}

qreal printableHeight(QPrinter& printer)
{
    return printer.pageLayout().paintRectPixels(printer.resolution()).height();
}

QFont withPointSize(QFont font, qreal size)
{
    font.setPointSizeF(size);
    return font;
}

// The line's width in that font on that printer, its trailing blanks aside.
qreal widthOn(QPrinter& printer, const QFont& font, QString line)
{
    while (line.endsWith(u' '))
        line.chop(1);
    return QFontMetricsF(font, &printer).horizontalAdvance(line);
}

// Points per character of the channel's font.
qreal pitch(PrinterLineChannel& channel)
{
    // Dots over dots per inch give inches, and an inch has 72 points: an advance of 100 dots at
    // 1200 an inch is 100 * 72 / 1200 = 6 points. The blank can stand for the other characters
    // because the font is fixed-pitch.
    return QFontMetricsF(channel.font(), &channel.printer()).horizontalAdvance(u' ') * 72 /
           channel.printer().resolution();
}

qsizetype indentation(const QString& line)
{
    qsizetype blanks = 0;
    while (blanks < line.size() && line.at(blanks) == u' ')
        ++blanks;
    return blanks;
}

// Where each cell of a report line starts: the cells stand apart by runs of blanks, a cell's own blanks
// are single.
QList<qsizetype> cellStarts(const QString& line)
{
    // For "1  Сидоров П. П.  8,50" the result is 0, 3, 18: a single blank belongs to the cell and
    // two end it, so the initials stay with the name.
    QList<qsizetype> starts;
    static const QRegularExpression cell(u"\\S+(?: \\S+)*"_s);
    for (auto it = cell.globalMatch(line); it.hasNext();)
        starts.append(it.next().capturedStart());
    return starts;
}

void setRow(timesheet::TextGridModel& grid, int row, const QStringList& cells)
{
    for (int col = 0; col < cells.size(); ++col)
        grid.setCell(col, row, cells[col]);
}

} // namespace

// Qt Test runs the private slots in the order of declaration and fills a test's rows from the slot
// of the same name ending in _data.
class TestPrinterLineChannel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void lines_readBackInOrder();
    void lineBreakInsideText_startsNewLine();
    void report_columnsLineUpOnPaper();
    void fontSize_largestAtWhichTheWidestLineFits_data();
    void fontSize_largestAtWhichTheWidestLineFits();
    void tooWideLine_wrapsWholeAtThePageEdge_data();
    void tooWideLine_wrapsWholeAtThePageEdge();
    void overflow_breaksPages_data();
    void overflow_breaksPages();
    void pageOfExactlyNLines_holdsNLines_data();
    void pageOfExactlyNLines_holdsNLines();
    void pageBreakAndClose_processEvents();
    void open_onPrinterThatCannotPrint_raisesPrinterError();
    void writeOrClose_withoutOpen_raisesNotPrinting();

private:
    // Removed with its contents when the test object is destroyed. Tests keep apart by file name;
    // size.pdf is written anew by each row of its test.
    QTemporaryDir m_dir;
};

void TestPrinterLineChannel::initTestCase()
{
    // A failure here keeps Qt Test from running the test functions, so a missing tool is reported
    // once.
    QVERIFY(m_dir.isValid());
    if (!pdftools::available())
        QFAIL("pdftotext and pdfinfo (Debian poppler-utils) are needed: run scripts/deps.sh");
}

void TestPrinterLineChannel::lines_readBackInOrder()
{
    const QString pdf = m_dir.filePath(u"order.pdf"_s);
    const QStringList lines{
        QString(),
        QString(),
        u"     Ведомость почасовой оплаты труда."_s,
        u"     Тариф оплаты за 1 час (руб/час):  12000"_s,
        u"       №            ФИО           Начало"_s,
        u"     1          Петров          19.12.2026 9:00:00          204000          "_s,
        QString(),
        u"     Выборка записей: начало работы в субботу"_s,
    };
    PrinterLineChannel channel(pdfPrinter(pdf));
    // Opened without prepare(): the channel also has to print lines it was not told about.
    channel.open();
    for (const QString& line : lines)
        channel.writeLine(line);
    channel.close();

    QCOMPARE(channel.pageCount(), 1);
    QCOMPARE(pdftools::pageCount(pdf), 1);
    QCOMPARE(pdftools::textLines(pdf), pdftools::simplifiedNonEmpty(lines));
}

void TestPrinterLineChannel::lineBreakInsideText_startsNewLine()
{
    const QString pdf = m_dir.filePath(u"break.pdf"_s);
    PrinterLineChannel channel(pdfPrinter(pdf));
    channel.open();
    // One call holding a CR LF and an LF has to print three lines, with the next call below the
    // third, so two calls come back as four lines.
    channel.writeLine(u"первая\r\nвторая\nтретья"_s);
    channel.writeLine(u"четвёртая"_s);
    channel.close();

    QCOMPARE(pdftools::textLines(pdf), (QStringList{u"первая"_s, u"вторая"_s, u"третья"_s, u"четвёртая"_s}));
}

// Names as long as each other but not as wide in a proportional font: on paper every cell stands at the
// character column it has in its line, so the three rows' cells stand under each other.
void TestPrinterLineChannel::report_columnsLineUpOnPaper()
{
    using timesheet::TextGridModel;
    TextGridModel grid1(TextGridModel::Kind::Timesheet);
    TextGridModel grid2(TextGridModel::Kind::Selection);
    const QStringList header{u"  №"_s, u"  ФИО"_s, u" Начало"_s, u" Конец"_s, u" Кол-во часов"_s, u" Начислено"_s};
    // Each name has 13 characters, so the cells after it start at the same character column in the
    // three rows; a name of another length would shift them.
    const QStringList names{u"Сидоров П. П."_s, u"Петрова А. С."_s, u"Шишкин Ж. Щ.."_s};
    grid1.setGridRowCount(4);
    grid2.setGridRowCount(2);
    setRow(grid1, 0, header);
    setRow(grid2, 0, header);
    for (int row = 1; row <= 3; ++row)
        setRow(grid1, row,
               {QString::number(row), names[row - 1], u"18.12.2026 9:00:00"_s, u"18.12.2026 17:30:00"_s, u"8,50"_s,
                u"102000"_s});
    setRow(grid2, 1, {u"1"_s});
    const QStringList lines = report::reportLines(
        grid1, grid2, {u"Ведомость почасовой оплаты труда."_s, u"Тариф оплаты за 1 час (руб/час):"_s, u"Выборка:"_s},
        u"12000"_s);

    const QString pdf = m_dir.filePath(u"columns.pdf"_s);
    PrinterLineChannel channel(pdfPrinter(pdf));
    print(channel, lines);
    // QFontInfo describes the font actually found for the request, so a substituted proportional
    // font fails here and not in the column comparison.
    QVERIFY(QFontInfo(channel.font()).fixedPitch());

    // Every line as written, shifted by the page's margin alike.
    QStringList expected;
    for (const QString& line : lines)
        if (!line.trimmed().isEmpty())
            expected.append(line.trimmed().prepend(QString(indentation(line), u' ')));
    const QStringList printed = pdftools::layoutLines(pdf, pitch(channel));
    QCOMPARE(printed.size(), expected.size());
    // The first line is the title, whose own 5 blanks are taken off: if it comes back with 9, the
    // page margin is 4 columns and every other line must be shifted by 4 too.
    const qsizetype margin = indentation(printed[0]) - indentation(expected[0]);
    QVERIFY(margin >= 0);
    for (int i = 0; i < printed.size(); ++i)
        QCOMPARE(printed[i], QString(margin, u' ') + expected[i]);

    // Read back as pdftotext guesses the spacing: the rows still agree column by column.
    const QStringList guessed = pdftools::layoutLines(pdf);
    // indexOf() with a regular expression needs the whole string to match, so this finds the row
    // whose first cell is 1. A miss gives -1, and two more rows have to follow.
    const qsizetype firstRow = guessed.indexOf(QRegularExpression(u"\\s*1 .*"_s));
    QVERIFY(firstRow > 0 && firstRow + 2 < guessed.size());
    const QList<qsizetype> starts = cellStarts(guessed[firstRow]);
    QCOMPARE(starts.size(), 6);
    QCOMPARE(cellStarts(guessed[firstRow + 1]), starts);
    QCOMPARE(cellStarts(guessed[firstRow + 2]), starts);
}

void TestPrinterLineChannel::fontSize_largestAtWhichTheWidestLineFits_data()
{
    // The checks that close the test rest on these lengths: up to 60 must fit at the default size,
    // and 200 alone must end at the smallest. A new row has to keep to both.
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("trailingBlanks");
    QTest::addColumn<QPageSize::PageSizeId>("pageSize");
    QTest::newRow("short lines: the default size") << 60 << 0 << QPageSize::A4;
    QTest::newRow("trailing blanks do not count") << 60 << 300 << QPageSize::A4;
    QTest::newRow("a report row: smaller") << 125 << 10 << QPageSize::A4;
    QTest::newRow("a report row on A5: smaller still") << 90 << 10 << QPageSize::A5;
    QTest::newRow("too wide even at 7 points") << 200 << 0 << QPageSize::A4;
}

void TestPrinterLineChannel::fontSize_largestAtWhichTheWidestLineFits()
{
    QFETCH(int, length);
    QFETCH(int, trailingBlanks);
    QFETCH(QPageSize::PageSizeId, pageSize);
    QStringList lines = numberedLines(20);
    // The widest line stands eighth among shorter ones, so a channel that measured the first or
    // last line alone would not shrink the font for it.
    lines.insert(7, wideLines(1, length).constFirst() + QString(trailingBlanks, u' '));

    PrinterLineChannel channel(pdfPrinter(m_dir.filePath(u"size.pdf"_s), pageSize));
    print(channel, lines);

    QPrinter& printer = channel.printer();
    const qreal defaultSize = QFont().pointSizeF();
    const qreal size = channel.font().pointSizeF();
    const qreal room = printableWidth(printer);
    const bool fitsAtDefault = widthOn(printer, withPointSize(channel.font(), defaultSize), lines[7]) <= room;
    const bool fits = widthOn(printer, channel.font(), lines[7]) <= room;
    // A tenth of a point more must already overflow, which tells the largest fitting size from one
    // that merely fits.
    const bool fitsLarger = widthOn(printer, withPointSize(channel.font(), size + 0.1), lines[7]) <= room;
    QVERIFY2(size <= defaultSize && size >= PrinterLineChannel::MinPointSize, qPrintable(QString::number(size)));
    // Three outcomes: the default size if the line fits at it, a size in between that just fits,
    // or the smallest size with the line still too wide.
    if (fitsAtDefault) {
        QCOMPARE(size, defaultSize);
    } else if (size > PrinterLineChannel::MinPointSize) {
        QVERIFY(fits);
        QVERIFY(!fitsLarger);
    } else {
        QVERIFY(!fits);
    }
    QCOMPARE(fitsAtDefault, length <= 60);
    QCOMPARE(size == PrinterLineChannel::MinPointSize, length == 200);
}

void TestPrinterLineChannel::tooWideLine_wrapsWholeAtThePageEdge_data()
{
    QTest::addColumn<QPageSize::PageSizeId>("pageSize");
    QTest::addColumn<int>("rows");
    QTest::newRow("A4") << QPageSize::A4 << 2;
    QTest::newRow("A5") << QPageSize::A5 << 3;
}

// A line of 200 characters, too wide at the smallest size, goes on at the page's edge: it comes back
// whole, every row but the last as many characters as fit the page.
void TestPrinterLineChannel::tooWideLine_wrapsWholeAtThePageEdge()
{
    QFETCH(QPageSize::PageSizeId, pageSize);
    QFETCH(int, rows);
    const QString pdf = m_dir.filePath(QStringLiteral("wrap-%1.pdf").arg(QLatin1String(QTest::currentDataTag())));
    const QString wide = wideLines(1, 200).constFirst();
    PrinterLineChannel channel(pdfPrinter(pdf, pageSize));
    print(channel, {u"     до"_s, wide, u"     после"_s});
    QCOMPARE(channel.font().pointSizeF(), PrinterLineChannel::MinPointSize);

    QStringList printed = pdftools::layoutLines(pdf, pitch(channel));
    QCOMPARE(printed.size(), rows + 2);
    // The first row cannot give the margin, as the line's own 5 blanks add to it. The second must
    // start with a non-blank: a break just before a blank of the pattern would count one column
    // too many.
    const qsizetype margin = indentation(printed[2]); // the second row of the wide line starts at the edge
    for (QString& line : printed)
        line.remove(0, margin);
    QCOMPARE(printed.first(), u"     до"_s);
    QCOMPARE(printed.last(), u"     после"_s);
    const QStringList pieces = printed.mid(1, rows);
    QCOMPARE(pieces.join(QString()), wide);
    // The cast drops the fraction: 9000 dots at 85 a character give 105.9, so 105 fit, and 200
    // characters make rows of 105 and 95.
    const qsizetype perRow = qsizetype(printableWidth(channel.printer()) /
                                       QFontMetricsF(channel.font(), &channel.printer()).horizontalAdvance(u' '));
    for (int i = 0; i + 1 < rows; ++i)
        QCOMPARE(pieces[i].size(), perRow);
}

void TestPrinterLineChannel::overflow_breaksPages_data()
{
    QTest::addColumn<int>("lineCount");
    QTest::addColumn<int>("length");
    QTest::addColumn<QPageSize::PageSizeId>("pageSize");
    QTest::newRow("300 lines on A4") << 300 << 0 << QPageSize::A4;
    QTest::newRow("300 lines on A5") << 300 << 0 << QPageSize::A5;
    QTest::newRow("700 lines on Letter") << 700 << 0 << QPageSize::Letter;
    // These lines are identical, so the row checks their number and the page fill at a smaller
    // font; order is checked by the numbered rows.
    QTest::newRow("700 wide lines on A4") << 700 << 125 << QPageSize::A4;
}

// Every line is printed once, in order; a page holds as many lines as fit at the chosen size, the last
// one takes the rest; a smaller page or a larger font needs more pages.
void TestPrinterLineChannel::overflow_breaksPages()
{
    QFETCH(int, lineCount);
    QFETCH(int, length);
    QFETCH(QPageSize::PageSizeId, pageSize);
    const QString pdf = m_dir.filePath(QStringLiteral("overflow-%1.pdf").arg(QLatin1String(QTest::currentDataTag())));
    const QStringList lines = length > 0 ? wideLines(lineCount, length) : numberedLines(lineCount);

    PrinterLineChannel channel(pdfPrinter(pdf, pageSize));
    print(channel, lines);

    QPrinter& printer = channel.printer();
    const qreal pageHeight = printer.pageLayout().paintRectPixels(printer.resolution()).height();
    const int perPageAtSize = int(pageHeight / QFontMetricsF(channel.font(), &printer).lineSpacing());
    const int pages = pdftools::pageCount(pdf);
    // Division rounded up: 300 lines at 70 a page give 369 / 70 = 5 pages, four full and a last
    // one with 20.
    QCOMPARE(pages, (lineCount + perPageAtSize - 1) / perPageAtSize);
    QCOMPARE(channel.pageCount(), pages);
    QCOMPARE(channel.font().pointSizeF() < QFont().pointSizeF(), length > 0);

    QStringList printed;
    QList<int> perPage;
    for (int page = 1; page <= pages; ++page) {
        const QStringList onPage = pdftools::textLines(pdf, page);
        perPage.append(int(onPage.size()));
        printed += onPage;
    }
    QCOMPARE(printed, pdftools::simplifiedNonEmpty(lines));
    // Covers the pages between the first, compared with the computed count below, and the last,
    // which may be short.
    for (int page = 1; page < pages - 1; ++page)
        QCOMPARE(perPage[page], perPage[0]);
    QCOMPARE(perPage[0], perPageAtSize);
    QVERIFY(perPage.last() >= 1 && perPage.last() <= perPage[0]);

    if (pageSize == QPageSize::A5) {
        // Reads the file written by the row "300 lines on A4", so that row has to run before this
        // one, and the literal has to follow its name.
        const QString a4 = m_dir.filePath(u"overflow-300 lines on A4.pdf"_s);
        QVERIFY(pages > pdftools::pageCount(a4));
    }

    // Empty lines take their room too: a page's worth of them pushes the next text onto page 2.
    const QString blank = m_dir.filePath(QStringLiteral("blank-%1.pdf").arg(QLatin1String(QTest::currentDataTag())));
    PrinterLineChannel blanks(pdfPrinter(blank, pageSize));
    // Prepared with the lines of the first job although others are written: the font size is then
    // the same, and a page again holds perPage[0] lines.
    blanks.prepare(lines);
    blanks.open();
    for (int i = 0; i < perPage[0]; ++i)
        blanks.writeLine(QString());
    blanks.writeLine(u"после пустых строк"_s);
    blanks.close();
    QCOMPARE(pdftools::pageCount(blank), 2);
    QCOMPARE(pdftools::textLines(blank, 2), QStringList{u"после пустых строк"_s});
}

void TestPrinterLineChannel::pageOfExactlyNLines_holdsNLines_data()
{
    QTest::addColumn<int>("pages"); // of n lines each
    QTest::addColumn<int>("more");  // lines past them
    QTest::newRow("one page, full") << 1 << 0;
    QTest::newRow("one page and a line") << 1 << 1;
    QTest::newRow("two pages, full") << 2 << 0;
    QTest::newRow("two pages and a line") << 2 << 1;
}

// A page whose printable height is exactly n line spacings holds n lines, the n-th ending at its bottom edge.
void TestPrinterLineChannel::pageOfExactlyNLines_holdsNLines()
{
    QFETCH(int, pages);
    QFETCH(int, more);
    // At 72 dots an inch a page's pixels are its points, whole numbers; a line spacing is a multiple of 1/64
    // of one, so some n of them add up to a whole page exactly.
    const auto printer = [](const QString& pdf, int heightPoints) {
        auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
        p->setOutputFormat(QPrinter::PdfFormat);
        p->setOutputFileName(pdf);
        p->setResolution(72);
        p->setPageSize(QPageSize(QSizeF(595, heightPoints), QPageSize::Point));
        p->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        return p;
    };
    // A job of one line, run to learn the line spacing from which the real page height is made.
    PrinterLineChannel probe(printer(m_dir.filePath(u"probe.pdf"_s), 842));
    print(probe, numberedLines(1));
    const qreal spacing = QFontMetricsF(probe.font(), &probe.printer()).lineSpacing();
    // With a spacing of 13.25, 10 lines take 132.5 and 11 take 145.75, but 12 take 159, so n is 12
    // and the page 159 points high. Multiples of 1/64 are exact in binary, so comparing with ==
    // works, and 64 of them are whole, so the search ends by 64.
    int n = 10;
    while (n <= 64 && std::floor(n * spacing) != n * spacing)
        ++n;
    QVERIFY2(n <= 64, qPrintable(QString::number(spacing)));

    const QString pdf = m_dir.filePath(QStringLiteral("exact-%1-%2.pdf").arg(pages).arg(more));
    PrinterLineChannel channel(printer(pdf, int(n * spacing)));
    const QStringList lines = numberedLines(pages * n + more);
    channel.prepare(lines);
    channel.open();
    QCOMPARE(printableHeight(channel.printer()), n * spacing);
    // The longer job must get the probe's spacing, or n lines would not fill the page exactly.
    QCOMPARE(QFontMetricsF(channel.font(), &channel.printer()).lineSpacing(), spacing);
    for (const QString& line : lines)
        channel.writeLine(line);
    channel.close();
    // With n = 12, two pages and a line are 25 lines on 3 pages.
    QCOMPARE(channel.pageCount(), pages + (more > 0 ? 1 : 0));
    QCOMPARE(pdftools::pageCount(pdf), channel.pageCount());
    QCOMPARE(pdftools::textLines(pdf, 1).size(), n);
}

void TestPrinterLineChannel::pageBreakAndClose_processEvents()
{
    const QString pdf = m_dir.filePath(u"events.pdf"_s);
    PrinterLineChannel channel(pdfPrinter(pdf));
    channel.open();

    int ticks = 0;
    QTimer timer;
    // An interval of 0 fires whenever events are processed. The test runs no event loop itself, so
    // ticks grows just when the channel lets events through.
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();

    int lines = 0;
    // The count changes inside the writeLine() that starts page 2; the limit on lines ends the
    // test if no break comes.
    while (channel.pageCount() == 1) {
        channel.writeLine(u"строка"_s);
        ++lines;
        QVERIFY(lines < 100000);
    }
    QVERIFY2(ticks > 0, "no event was processed at the page break");
    QCOMPARE(pdftools::pageCount(pdf), -1); // nothing but events happened outside the channel

    // Taken anew, as the ticks from the page break would hide a close() that processes no events.
    const int beforeClose = ticks;
    channel.close();
    QVERIFY2(ticks > beforeClose, "no event was processed while closing");
    QCOMPARE(pdftools::pageCount(pdf), 2);
}

void TestPrinterLineChannel::open_onPrinterThatCannotPrint_raisesPrinterError()
{
    PrinterLineChannel channel(pdfPrinter(m_dir.filePath(u"no/such/folder/out.pdf"_s)));
    // The message is spelled out, not taken from EPrinter::invalidPrinterText(), so a change of
    // the text there fails the test.
    QCOMPARE(testsupport::thrownMessage<report::EPrinter>([&] { channel.open(); }), u"Printer selected is not valid"_s);
}

void TestPrinterLineChannel::writeOrClose_withoutOpen_raisesNotPrinting()
{
    const QString pdf = m_dir.filePath(u"closed.pdf"_s);
    PrinterLineChannel channel(pdfPrinter(pdf));
    QVERIFY_THROWS_EXCEPTION(report::EPrinter, channel.writeLine(u"x"_s));
    channel.open();
    channel.close();
    QCOMPARE(testsupport::thrownMessage<report::EPrinter>([&] { channel.close(); }),
             u"Printer is not currently printing"_s);
    // A job without lines still makes one page, and the refused second close() leaves it so.
    QCOMPARE(pdftools::pageCount(pdf), 1);
}

QTEST_MAIN(TestPrinterLineChannel)
#include "tst_printerlinechannel.moc"

#include "printing/PrinterLineChannel.h"

#include "PdfTools.h"
#include "report/EPrinter.h"

#include <QPageSize>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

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

QStringList numberedLines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines.append(QStringLiteral("     Строка %1 из %2          Иванов").arg(i).arg(count));
    return lines;
}

} // namespace

class tst_PrinterLineChannel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void lines_readBackInOrder();
    void lineBreakInsideText_startsNewLine();
    void overflow_breaksPages_data();
    void overflow_breaksPages();
    void pageBreakAndClose_processEvents();
    void open_onPrinterThatCannotPrint_raisesPrinterError();
    void writeOrClose_withoutOpen_raisesNotPrinting();

private:
    QTemporaryDir m_dir;
};

void tst_PrinterLineChannel::initTestCase()
{
    QVERIFY(m_dir.isValid());
    if (!pdftools::available())
        QFAIL("pdftotext and pdfinfo (Debian poppler-utils) are needed: run scripts/deps.sh");
}

void tst_PrinterLineChannel::lines_readBackInOrder()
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
    channel.open();
    for (const QString& line : lines)
        channel.writeLine(line);
    channel.close();

    QCOMPARE(channel.pageCount(), 1);
    QCOMPARE(pdftools::pageCount(pdf), 1);
    QCOMPARE(pdftools::textLines(pdf), pdftools::simplifiedNonEmpty(lines));
}

void tst_PrinterLineChannel::lineBreakInsideText_startsNewLine()
{
    const QString pdf = m_dir.filePath(u"break.pdf"_s);
    PrinterLineChannel channel(pdfPrinter(pdf));
    channel.open();
    channel.writeLine(u"первая\r\nвторая\nтретья"_s);
    channel.writeLine(u"четвёртая"_s);
    channel.close();

    QCOMPARE(pdftools::textLines(pdf), (QStringList{u"первая"_s, u"вторая"_s, u"третья"_s, u"четвёртая"_s}));
}

void tst_PrinterLineChannel::overflow_breaksPages_data()
{
    QTest::addColumn<int>("lineCount");
    QTest::addColumn<QPageSize::PageSizeId>("pageSize");
    QTest::newRow("300 lines on A4") << 300 << QPageSize::A4;
    QTest::newRow("300 lines on A5") << 300 << QPageSize::A5;
    QTest::newRow("700 lines on Letter") << 700 << QPageSize::Letter;
}

// Every line is printed once, in order; pages fill up to the same number of lines, the last one
// takes the rest; a smaller page needs more pages.
void tst_PrinterLineChannel::overflow_breaksPages()
{
    QFETCH(int, lineCount);
    QFETCH(QPageSize::PageSizeId, pageSize);
    const QString pdf = m_dir.filePath(QStringLiteral("overflow-%1.pdf").arg(QLatin1String(QTest::currentDataTag())));
    const QStringList lines = numberedLines(lineCount);

    PrinterLineChannel channel(pdfPrinter(pdf, pageSize));
    channel.open();
    for (const QString& line : lines)
        channel.writeLine(line);
    channel.close();

    const int pages = pdftools::pageCount(pdf);
    QVERIFY2(pages >= 3, qPrintable(QString::number(pages)));
    QCOMPARE(channel.pageCount(), pages);

    QStringList printed;
    QList<int> perPage;
    for (int page = 1; page <= pages; ++page) {
        const QStringList onPage = pdftools::textLines(pdf, page);
        perPage.append(int(onPage.size()));
        printed += onPage;
    }
    QCOMPARE(printed, pdftools::simplifiedNonEmpty(lines));
    for (int page = 1; page < pages - 1; ++page)
        QCOMPARE(perPage[page], perPage[0]);
    QVERIFY(perPage.last() >= 1 && perPage.last() <= perPage[0]);
    // A page holds as many lines as fit: one more page worth would not have fitted.
    QVERIFY(perPage[0] * (pages - 1) < lineCount);

    if (pageSize == QPageSize::A5) {
        const QString a4 = m_dir.filePath(u"overflow-300 lines on A4.pdf"_s);
        QVERIFY(pages > pdftools::pageCount(a4));
    }

    // Empty lines take their room too: a page's worth of them pushes the next text onto page 2.
    const QString blank = m_dir.filePath(QStringLiteral("blank-%1.pdf").arg(QLatin1String(QTest::currentDataTag())));
    PrinterLineChannel blanks(pdfPrinter(blank, pageSize));
    blanks.open();
    for (int i = 0; i < perPage[0]; ++i)
        blanks.writeLine(QString());
    blanks.writeLine(u"после пустых строк"_s);
    blanks.close();
    QCOMPARE(pdftools::pageCount(blank), 2);
    QCOMPARE(pdftools::textLines(blank, 2), QStringList{u"после пустых строк"_s});
}

void tst_PrinterLineChannel::pageBreakAndClose_processEvents()
{
    const QString pdf = m_dir.filePath(u"events.pdf"_s);
    PrinterLineChannel channel(pdfPrinter(pdf));
    channel.open();

    int ticks = 0;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();

    int lines = 0;
    while (channel.pageCount() == 1) {
        channel.writeLine(u"строка"_s);
        ++lines;
        QVERIFY(lines < 100000);
    }
    QVERIFY2(ticks > 0, "no event was processed at the page break");
    QCOMPARE(pdftools::pageCount(pdf), -1); // nothing but events happened outside the channel

    const int beforeClose = ticks;
    channel.close();
    QVERIFY2(ticks > beforeClose, "no event was processed while closing");
    QCOMPARE(pdftools::pageCount(pdf), 2);
}

void tst_PrinterLineChannel::open_onPrinterThatCannotPrint_raisesPrinterError()
{
    PrinterLineChannel channel(pdfPrinter(m_dir.filePath(u"no/such/folder/out.pdf"_s)));
    try {
        channel.open();
        QFAIL("no exception");
    } catch (const report::EPrinter& e) {
        QCOMPARE(e.message(), u"Printer selected is not valid"_s);
    }
}

void tst_PrinterLineChannel::writeOrClose_withoutOpen_raisesNotPrinting()
{
    const QString pdf = m_dir.filePath(u"closed.pdf"_s);
    PrinterLineChannel channel(pdfPrinter(pdf));
    QVERIFY_THROWS_EXCEPTION(report::EPrinter, channel.writeLine(u"x"_s));
    channel.open();
    channel.close();
    try {
        channel.close();
        QFAIL("no exception");
    } catch (const report::EPrinter& e) {
        QCOMPARE(e.message(), u"Printer is not currently printing"_s);
    }
    QCOMPARE(pdftools::pageCount(pdf), 1);
}

QTEST_MAIN(tst_PrinterLineChannel)
#include "tst_printerlinechannel.moc"

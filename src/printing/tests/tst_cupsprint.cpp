// Printing end to end: the window's print button, Qt's print dialog accepted on a real CUPS queue of
// the test's own, the job printed through the scheduler into a PDF file that is read back.

#include "PdfTools.h"
#include "PrivateCups.h"
#include "printing/PrinterLineChannel.h"
#include "printing/SystemPrintDialog.h"
#include "report/EPrinter.h"
#include "report/ReportLines.h"
#include "support/Fakes.h"
#include "support/Throws.h"
#include "timesheet/TextGridModel.h"
#include "timesheet/Timesheet.h"
#include "ui/QtProgress.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

using timesheet::TextGridModel;

namespace {

// The tests pass these to reportLines() and compare the result with what the window printed, so
// each caption must match the window's own text.
const report::ReportCaptions Captions{
    u"Ведомость почасовой оплаты труда."_s,
    u"Тариф оплаты за 1 час (руб/час):"_s,
    u"Выборка записей: начало работы в субботу, или воскресенье (оплата по двойному тарифу):"_s,
};
// The leading blanks are part of the cells. textLines() collapses blanks, so the printed row
// compares as "№ ФИО Начало Конец Кол-во часов Начислено".
const QStringList Header{u"  №"_s, u"  ФИО"_s, u" Начало"_s, u" Конец"_s, u" Кол-во часов"_s, u" Начислено"_s};
const QString Queue = u"timesheet_test"_s;

// Fills the row from column 0 on; columns past the end of cells keep what they held.
void setRow(TextGridModel& grid, int row, const QStringList& cells)
{
    for (int col = 0; col < cells.size(); ++col)
        grid.setCell(col, row, cells[col]);
}

// A timesheet of `records` rows and a selection of every seventh of them.
void fillGrids(TextGridModel& grid1, TextGridModel& grid2, int records)
{
    // Row 0 holds the header, so the records take rows 1 to records.
    grid1.setGridRowCount(records + 1);
    setRow(grid1, 0, Header);
    // 300 records give 42 selected rows and 120 give 17. With 3 records the division gives 0, and
    // the selection still gets one row below its header, which the loop leaves unfilled.
    const int selected = std::max(1, records / 7);
    grid2.setGridRowCount(selected + 1);
    setRow(grid2, 0, Header);
    for (int r = 1; r <= records; ++r) {
        // At the rate of 12000 the tests use, 8,50 hours come to 102000.
        const QStringList row{QString::number(r),
                              QStringLiteral("Работник %1").arg(r),
                              u"19.12.2026 09:00:00"_s,
                              u"19.12.2026 17:30:00"_s,
                              u"8,50"_s,
                              u"102000"_s};
        setRow(grid1, r, row);
        // Record 7 goes to selection row 1, 14 to row 2, and 294 to row 42 of a 300-record table.
        if (r % 7 == 0 && r / 7 <= selected) {
            // The copy differs in column 5 alone: 204000 is the doubled pay, twice 102000.
            QStringList doubled = row;
            doubled[5] = u"204000"_s;
            setRow(grid2, r / 7, doubled);
        }
    }
}

// Answers the next modal print dialog; records whether one was shown. PrintToFile works the dialog as a
// user does: picks "Print to File (PDF)" among the printers, types the file name and presses Print.
class DialogAnswer : public QObject
{
public:
    enum class Action
    {
        Accept,
        Reject,
        PrintToFile
    };
    // Must be constructed before the click that opens the dialog: that click does not return until
    // the dialog is answered, so the answer has to come from a timer running inside the dialog's
    // own event loop.
    explicit DialogAnswer(Action action, const QString& fileName = {}) : m_action(action), m_fileName(fileName)
    {
        connect(&m_poll, &QTimer::timeout, this, [this] {
            auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // All this is copied before the dialog is answered, because the dialog is a local of
            // SystemPrintDialog::execute() and is gone by the time the test looks.
            shown = true;
            printerName = dialog->printer()->printerName();
            options = dialog->options();
            // One object answers one dialog. The timer is stopped first, so events processed while
            // the answer is carried out cannot start a second one.
            m_poll.stop();
            if (m_action == Action::PrintToFile)
                printToFile(*dialog);
            else if (m_action == Action::Accept)
                dialog->accept();
            else
                dialog->reject();
        });
        m_poll.start(20);
    }

    // Also read while printing is under way, to tell that the dialog has already come.
    bool shown = false;
    QString printerName;
    QAbstractPrintDialog::PrintDialogOptions options;
    QStringList destinations;
    // Starts as true so that a dialog whose print range was never looked at fails the test's check
    // instead of passing it.
    bool pageRangeShown = true;

private:
    void printToFile(QPrintDialog& dialog)
    {
        auto* printers = dialog.findChild<QComboBox*>(u"printers"_s);
        auto* fileName = dialog.findChild<QLineEdit*>(u"filename"_s);
        auto* range = dialog.findChild<QGroupBox*>(u"gbPrintRange"_s);
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        // The widgets are looked up by the object names in Qt's dialog. If one is not found the
        // dialog is rejected, so the click returns instead of waiting for ever, and the empty
        // destinations list then fails the test.
        if (!printers || !fileName || !range || !buttons) {
            dialog.reject();
            return;
        }
        for (int i = 0; i < printers->count(); ++i)
            destinations.append(printers->itemText(i));
        // Hidden whichever destination is chosen.
        pageRangeShown = !range->isHidden();
        printers->setCurrentIndex(int(destinations.indexOf(u"Print to File (PDF)"_s)));
        // Stays true if the group was showing either before or after the change of destination, so
        // both moments must find it hidden.
        pageRangeShown = pageRangeShown || !range->isHidden();
        fileName->setText(m_fileName);
        buttons->button(QDialogButtonBox::Ok)->click();
    }

    Action m_action;
    QString m_fileName;
    QTimer m_poll;
};

} // namespace

// The tests depend on their order, which Qt Test takes from the declarations below: the first
// needs a scheduler without queues and adds the queue at its end, and the later ones print on it.
// They share one window, its two tables and the count of finished jobs.
class TestCupsPrint : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void noPrinter_raisesWithoutShowingTheDialog();
    void accepted_startState_printsOnePage();
    void accepted_manyRows_printsEveryLineOnSeveralPages();
    void whilePrinting_secondPrintAndClearRefused();
    void cancelled_printsNothing();
    void printToFile_writesThePdfInsteadOfAJob();
    void queueRemovedAfterChoosing_raisesPrinterError();

private:
    // Kept out of the slots section so that Qt Test does not run it as a test of its own.
    void printAccepted();

    testsupport::FixedClock m_clock;
    testsupport::ScriptedRandom m_random;
    testsupport::ScriptedDialogs m_dialogs;
    PrivateCups m_cups;
    std::unique_ptr<ui::TForm1> m_form; // with the real print command: Qt's dialog, the system's printers
    // Jobs the queue should have completed so far, over all tests. Every test that prints on the
    // queue must raise it, since the cancel and print-to-file tests compare it exactly with the
    // scheduler's list.
    int m_completed = 0;
};

void TestCupsPrint::initTestCase()
{
    // Missing PDF tools fail the run, while a scheduler that cannot be started skips it; either
    // way none of the tests is run.
    if (!pdftools::available())
        QFAIL("pdftotext and pdfinfo (Debian poppler-utils) are needed: run scripts/deps.sh");
    const QString why = m_cups.start();
    if (!why.isEmpty())
        QSKIP(qPrintable(u"Skipped: no private CUPS scheduler: "_s + why));
    // Read by libcups on its first use, which comes after this point.
    qputenv("CUPS_SERVER", m_cups.socket().toLocal8Bit());
    m_form = std::make_unique<ui::TForm1>(
        ui::FormServices{m_clock, m_random, m_dialogs, [] { return platform::RegionalSettings{}; },
                         printing::systemPrintCommand(), &ui::makeProgressDialog, &ui::makeProgressDialog});
    m_form->show();
}

void TestCupsPrint::cleanupTestCase()
{
    m_form.reset();
    m_cups.stop();
}

// With no printer installed, SystemPrintDialog::execute() throws before it builds a dialog, and
// the window reports the message through m_dialogs.
void TestCupsPrint::noPrinter_raisesWithoutShowingTheDialog()
{
    QVERIFY(QPrinterInfo::availablePrinters().isEmpty());
    // Should a dialog come up after all, it is rejected and the test fails on shown instead of
    // hanging.
    DialogAnswer answer(DialogAnswer::Action::Reject);
    m_form->Button8->click();
    QCOMPARE(m_dialogs.errors, QStringList{u"There is no default printer currently selected."_s});
    QVERIFY(!answer.shown);
    // Later tests expect an empty error list.
    m_dialogs.errors.clear();

    // From here on the queue is there.
    QVERIFY2(m_cups.addQueue(Queue, QFINDTESTDATA("data/pdf-file.ppd"), true), qPrintable(m_cups.errorLogTail()));
    QCOMPARE(QPrinterInfo::defaultPrinterName(), Queue);
}

// A failed check here returns from this function alone, so callers must ask currentTestFailed()
// before going on.
void TestCupsPrint::printAccepted()
{
    // Without this, the PDF of an earlier job could be read as this one's result.
    QFile::remove(m_cups.outputFile(Queue));
    DialogAnswer answer(DialogAnswer::Action::Accept);
    m_form->Button8->click();
    QCOMPARE(m_dialogs.errors, QStringList());
    QVERIFY(answer.shown);
    QCOMPARE(answer.printerName, Queue);
    ++m_completed;
    // The click returns once the job is handed to the scheduler, which writes the file on its own
    // time; the PDF may be read only after the job counts as completed.
    QVERIFY2(m_cups.waitForCompleted(Queue, m_completed), qPrintable(m_cups.errorLogTail()));
}

void TestCupsPrint::accepted_startState_printsOnePage()
{
    m_form->timesheet().clearTables();

    printAccepted();
    if (QTest::currentTestFailed())
        return;

    const QString pdf = m_cups.outputFile(Queue);
    QCOMPARE(pdftools::pageCount(pdf), 1);
    // A cleared table prints as its header and one row holding just the number 1. Empty lines of
    // the report do not appear, because textLines() drops them.
    const QStringList expected{
        u"Ведомость почасовой оплаты труда."_s,
        u"Тариф оплаты за 1 час (руб/час): 12000"_s,
        u"№ ФИО Начало Конец Кол-во часов Начислено"_s,
        u"1"_s,
        u"Выборка записей: начало работы в субботу, или воскресенье (оплата по двойному тарифу):"_s,
        u"№ ФИО Начало Конец Кол-во часов Начислено"_s,
        u"1"_s,
    };
    QCOMPARE(pdftools::textLines(pdf), expected);
}

void TestCupsPrint::accepted_manyRows_printsEveryLineOnSeveralPages()
{
    TextGridModel& grid1 = m_form->timesheet().records();
    TextGridModel& grid2 = m_form->timesheet().selection();
    fillGrids(grid1, grid2, 300);
    const QStringList lines = report::reportLines(grid1, grid2, Captions, u"12000"_s);

    printAccepted();
    if (QTest::currentTestFailed())
        return;

    // The same lines drawn onto a PDF file with the queue's page and resolution give the pages to expect.
    const QString reference = m_cups.outputFile(u"reference"_s);
    {
        auto printer = std::make_unique<QPrinter>(QPrinterInfo::printerInfo(Queue), QPrinter::HighResolution);
        // Page layout and resolution are taken while the printer is still set to the queue, then
        // put back after the switch to PDF output, so that both prints break pages at the same
        // rows.
        const QPageLayout layout = printer->pageLayout();
        const int resolution = printer->resolution();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(reference);
        printer->setPageLayout(layout);
        printer->setResolution(resolution);
        printing::PrinterLineChannel channel(std::move(printer));
        // Has to come before open(), which picks the font size from the prepared lines; another
        // size would change the number of rows on a page.
        channel.prepare(lines);
        channel.open();
        for (const QString& line : lines)
            channel.writeLine(line);
        // Needed before the channel goes out of scope, as its destructor aborts a job still open.
        channel.close();
    }

    const QString pdf = m_cups.outputFile(Queue);
    const int pages = pdftools::pageCount(pdf);
    QVERIFY2(pages >= 5, qPrintable(QString::number(pages)));
    QCOMPARE(pages, pdftools::pageCount(reference));
    QCOMPARE(pdftools::textLines(pdf), pdftools::simplifiedNonEmpty(lines));
}

// The events processed while pages are handed over include clicks: the window refuses a second print and
// a clear meanwhile, as any command while another runs, and the report prints as the tables stand.
void TestCupsPrint::whilePrinting_secondPrintAndClearRefused()
{
    TextGridModel& grid1 = m_form->timesheet().records();
    TextGridModel& grid2 = m_form->timesheet().selection();
    fillGrids(grid1, grid2, 200);
    const QStringList lines = report::reportLines(grid1, grid2, Captions, u"12000"_s);

    QFile::remove(m_cups.outputFile(Queue));
    DialogAnswer answer(DialogAnswer::Action::Accept);
    bool meddled = false;
    QTimer meddler;
    connect(&meddler, &QTimer::timeout, this, [&] {
        // Once the dialog has gone, any event until the click returns comes while printing.
        if (meddled || !answer.shown || QApplication::activeModalWidget())
            return;
        // Set before the clicks, so that events they process cannot bring the timer back in here.
        meddled = true;
        m_form->Button8->click();
        m_form->Button3->click();
    });
    // An interval of 0 fires whenever events are processed, which during printing means in
    // newPage() and close() of the channel.
    meddler.start(0);
    m_form->Button8->click();
    meddler.stop();

    // Without this the test would also pass if no click had ever come during printing.
    QVERIFY(meddled);
    QCOMPARE(m_dialogs.errors, QStringList());
    QCOMPARE(grid1.gridRowCount(), 201); // not cleared meanwhile
    // One job for three clicks: a second print let through would show as a surplus in the exact
    // counts of the later tests.
    ++m_completed;
    QVERIFY2(m_cups.waitForCompleted(Queue, m_completed), qPrintable(m_cups.errorLogTail()));
    QCOMPARE(pdftools::textLines(m_cups.outputFile(Queue)), pdftools::simplifiedNonEmpty(lines));
}

void TestCupsPrint::cancelled_printsNothing()
{
    fillGrids(m_form->timesheet().records(), m_form->timesheet().selection(), 3);
    QFile::remove(m_cups.outputFile(Queue));

    DialogAnswer answer(DialogAnswer::Action::Reject);
    m_form->Button8->click();

    QVERIFY(answer.shown);
    QCOMPARE(m_dialogs.errors, QStringList());
    // Leaves time for a wrongly sent job to show up before the queue is found empty.
    QTest::qWait(500);
    QVERIFY(m_cups.jobs(Queue, u"not-completed"_s).isEmpty());
    QCOMPARE(m_cups.jobs(Queue, u"completed"_s).size(), m_completed);
    QVERIFY(!QFile::exists(m_cups.outputFile(Queue)));
}

// "Print to File (PDF)" stands beside the queue; the report lands in the file and the queue gets no job.
// The report is printed whole: the dialog offers no page range, selection or current page.
void TestCupsPrint::printToFile_writesThePdfInsteadOfAJob()
{
    TextGridModel& grid1 = m_form->timesheet().records();
    TextGridModel& grid2 = m_form->timesheet().selection();
    fillGrids(grid1, grid2, 120);
    const QStringList lines = report::reportLines(grid1, grid2, Captions, u"12000"_s);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(u"ведомость.pdf"_s);

    DialogAnswer answer(DialogAnswer::Action::PrintToFile, pdf);
    m_form->Button8->click();

    QVERIFY(answer.shown);
    QCOMPARE(m_dialogs.errors, QStringList());
    QVERIFY(answer.destinations.contains(Queue));
    QVERIFY(answer.destinations.contains(u"Print to File (PDF)"_s));
    QVERIFY(answer.options.testFlag(QAbstractPrintDialog::PrintToFile));
    QVERIFY(!answer.options.testAnyFlags(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintSelection |
                                         QAbstractPrintDialog::PrintCurrentPage));
    QVERIFY(!answer.pageRangeShown);
    QVERIFY2(pdftools::pageCount(pdf) >= 2, qPrintable(pdf));
    QCOMPARE(pdftools::textLines(pdf), pdftools::simplifiedNonEmpty(lines));
    QTest::qWait(300);
    QVERIFY(m_cups.jobs(Queue, u"not-completed"_s).isEmpty());
    QCOMPARE(m_cups.jobs(Queue, u"completed"_s).size(), m_completed);
}

// The printer is set up while the queue exists and the queue is removed before open(), which asks
// for the printer by name again, gets a null QPrinterInfo and throws before painting begins.
void TestCupsPrint::queueRemovedAfterChoosing_raisesPrinterError()
{
    const QString gone = u"timesheet_gone"_s;
    QVERIFY(m_cups.addQueue(gone, QFINDTESTDATA("data/pdf-file.ppd"), false));
    auto printer = std::make_unique<QPrinter>(QPrinterInfo::printerInfo(gone), QPrinter::HighResolution);
    QCOMPARE(printer->printerName(), gone);
    QVERIFY(m_cups.removeQueue(gone));

    printing::PrinterLineChannel channel(std::move(printer));
    QCOMPARE(testsupport::thrownMessage<report::EPrinter>([&] { channel.open(); }), u"Printer selected is not valid"_s);
}

QTEST_MAIN(TestCupsPrint)
#include "tst_cupsprint.moc"

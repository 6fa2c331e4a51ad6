#include "printing/SystemPrintDialog.h"

#include "printing/PrinterLineChannel.h"
#include "report/EPrinter.h"
#include "report/PrintCommand.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

using namespace Qt::StringLiterals;

namespace printing {

namespace {

// With the application's page range off, Qt's dialog still offers one on CUPS queues for the print server
// to apply, and pages of a PDF file it cannot apply at all; the report is always printed whole, so the
// print range's group (odd and even pages too) is hidden once Qt has laid the dialog out.
class WholeReportPrintDialog final : public QPrintDialog
{
public:
    using QPrintDialog::QPrintDialog;

    void setVisible(bool visible) override
    {
        QPrintDialog::setVisible(visible);
        if (!visible)
            return;
        if (auto* range = findChild<QWidget*>(u"gbPrintRange"_s))
            range->hide();
    }
};

} // namespace

std::unique_ptr<report::LineChannel> SystemPrintDialog::execute()
{
    const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
    if (printers.isEmpty())
        throw report::EPrinter(report::EPrinter::noDefaultPrinterText());

    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // Installed printers but no default one: start on the first, the user may pick another.
    if (QPrinterInfo::defaultPrinter().isNull())
        printer->setPrinterName(printers.first().printerName());

    WholeReportPrintDialog dialog(printer.get(), m_parent ? m_parent : QApplication::activeWindow());
    // Qt's own choices, print to a PDF file among them, except those of printing only a part: the report
    // is always printed whole.
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    return std::make_unique<PrinterLineChannel>(std::move(printer));
}

std::shared_ptr<report::PrintCommand> systemPrintCommand()
{
    return std::make_shared<report::PrintCommand>(std::make_unique<SystemPrintDialog>());
}

} // namespace printing

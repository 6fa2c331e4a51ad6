#include "printing/SystemPrintDialog.h"

#include "printing/PrinterLineChannel.h"
#include "report/EPrinter.h"
#include "report/PrintCommand.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace printing {

std::unique_ptr<report::LineChannel> SystemPrintDialog::execute()
{
    const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
    if (printers.isEmpty())
        throw report::EPrinter(report::EPrinter::noDefaultPrinterText());

    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // Installed printers but no default one: start on the first, the user may pick another.
    if (QPrinterInfo::defaultPrinter().isNull())
        printer->setPrinterName(printers.first().printerName());

    QPrintDialog dialog(printer.get(), m_parent ? m_parent : QApplication::activeWindow());
    dialog.setOptions(QAbstractPrintDialog::PrintCollateCopies | QAbstractPrintDialog::PrintShowPageSize);
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    return std::make_unique<PrinterLineChannel>(std::move(printer));
}

std::shared_ptr<report::PrintCommand> systemPrintCommand()
{
    return std::make_shared<report::PrintCommand>(std::make_unique<SystemPrintDialog>());
}

} // namespace printing

#pragma once

#include "report/LineChannel.h"

#include <memory>

class QWidget;

namespace report {
class PrintCommand;
}

namespace printing {

// PrintDialog1 on Qt's own print dialog (QPrintDialog) with Qt's default options, "Print to File (PDF)"
// beside the printers among them, but no page range, selection or current page: the report is always
// printed whole. Shown only where a printer is installed. Without a parent it opens over the active window.
class SystemPrintDialog final : public report::PrintDialog
{
public:
    explicit SystemPrintDialog(QWidget* parent = nullptr) : m_parent(parent) {}
    std::unique_ptr<report::LineChannel> execute() override;

private:
    QWidget* m_parent;
};

// The print command on the system's printers, which main() hands the window.
std::shared_ptr<report::PrintCommand> systemPrintCommand();

} // namespace printing

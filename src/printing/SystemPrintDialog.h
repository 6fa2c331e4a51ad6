#pragma once

#include "report/LineChannel.h"

class QWidget;

namespace printing {

// PrintDialog1 on Qt's own print dialog (QPrintDialog), with the options that match the classic
// defaults: copies and collation, no page range, no print to file.
class SystemPrintDialog final : public report::PrintDialog
{
public:
    explicit SystemPrintDialog(QWidget* parent = nullptr) : m_parent(parent) {}
    std::unique_ptr<report::LineChannel> execute() override;

private:
    QWidget* m_parent;
};

} // namespace printing

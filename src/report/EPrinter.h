#pragma once

#include "platform/Errors.h"

#include <QString>

namespace report {

// A printer that is missing, busy or cannot print. The messages are the classic run-time ones.
class EPrinter : public platform::Exception
{
public:
    using Exception::Exception;

    static QString noDefaultPrinterText() { return QStringLiteral("There is no default printer currently selected"); }
    static QString invalidPrinterText() { return QStringLiteral("Printer selected is not valid"); }
    static QString printingText() { return QStringLiteral("Printing in progress"); }
    static QString notPrintingText() { return QStringLiteral("Printer is not currently printing"); }
};

} // namespace report

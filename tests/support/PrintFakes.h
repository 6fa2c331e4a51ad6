#pragma once

// The print dialog a window test hands the window: cancelled, and counted. Needs the report library.

#include "report/LineChannel.h"
#include "report/PrintCommand.h"

#include <memory>

namespace testsupport {

class CountingPrintDialog final : public report::PrintDialog
{
public:
    explicit CountingPrintDialog(int* shown) : m_shown(shown) {}
    std::unique_ptr<report::LineChannel> execute() override
    {
        if (m_shown)
            ++*m_shown;
        return nullptr;
    }

private:
    int* m_shown;
};

// The print command over that dialog; `shown`, when given, counts how often it was shown.
inline std::shared_ptr<report::PrintCommand> cancelledPrint(int* shown = nullptr)
{
    return std::make_shared<report::PrintCommand>(std::make_unique<CountingPrintDialog>(shown));
}

} // namespace testsupport

#pragma once

// The boxes a caller of processing shows: the failure's message, or none.

#include "timesheet/Timesheet.h"

#include <QStringList>

#include <optional>

namespace testsupport {

inline QStringList messagesOf(const std::optional<timesheet::ProcessFailure>& failure)
{
    return failure ? QStringList{failure->message} : QStringList();
}

} // namespace testsupport

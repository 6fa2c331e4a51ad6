#pragma once

#include "platform/Progress.h"

namespace storage {

using platform::NoProgress;
using platform::Progress;

} // namespace storage

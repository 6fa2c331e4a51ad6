#pragma once

#include <QString>
#include <QtGlobal>

namespace platform {
struct RegionalSettings;
}

namespace storage {

// Bytes one record takes once opened in the window: its grid row and texts, its share of the weekend
// selection, and the views' own per-row data. Measured with 1M records: 230 without views, 293 in the
// window offscreen, 357 on a screen with a screen reader attached. A file that takes nearly all the memory
// there is leaves none for the views, and Qt's header view does not survive an allocation that fails, so
// the figure errs on the side of refusing.
inline constexpr qint64 MemoryPerRecord = 320;

// Bytes this process may still take: the memory the system calls available, or the container's limit
// less its use, or the address-space limit less what is mapped, whichever is least; -1 when none is known.
qint64 availableMemoryBytes();

// A size for people, in binary units with one decimal: "512 байт", "1,5 КБ", "1,0 ТБ".
QString dataSizeText(qint64 bytes, const platform::RegionalSettings& settings);

} // namespace storage

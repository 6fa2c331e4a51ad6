#pragma once

#include <QString>
#include <QtGlobal>

namespace platform {
struct RegionalSettings;
}

namespace storage {

// Heap bytes one record takes once opened: its grid row and texts, and its share of the weekend selection.
// Measured near 230 for ordinary records (1M records: 257 MB peak, the program's own 25 MB included); a
// little less here, so that only a file that surely cannot fit is refused. One that fits too tightly runs
// out of memory while it is read, and the open drops what it read.
inline constexpr qint64 MemoryPerRecord = 200;

// Bytes this process may still take: the memory the system calls available, or the container's limit
// less its use, or the address-space limit less what is mapped, whichever is least; -1 when none is known.
qint64 availableMemoryBytes();

// A size for people, in binary units with one decimal: "512 байт", "1,5 КБ", "1,0 ТБ".
QString dataSizeText(qint64 bytes, const platform::RegionalSettings& settings);

} // namespace storage

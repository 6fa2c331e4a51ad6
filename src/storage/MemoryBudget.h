#pragma once

#include <QString>
#include <QtGlobal>

namespace platform {
struct RegionalSettings;
}

namespace storage {

// Bytes one record takes once opened in the window: its grid row and texts, its share of the weekend
// selection, and the views' own per-row data, between what the window takes offscreen and what it takes on a
// screen with a screen reader attached. A file that takes nearly all the memory
// there is leaves none for the views, and Qt's header view does not survive an allocation that fails, so
// the figure errs on the side of refusing.
inline constexpr qint64 MemoryPerRecord = 320;

// Bytes one byte of a CSV table takes at most while it is opened: the bytes read, the values and texts read
// from them, and the rows they become, for short rows and for one huge cell alike, with room to spare.
inline constexpr qint64 MemoryPerCsvByte = 7;

// Bytes this process may still take: three quarters of the memory the system calls available or of the
// container's limit less its use, or half the address-space limit less what is mapped, whichever is
// least; -1 when none is known.
qint64 availableMemoryBytes();

// Bytes the undo history may keep: a quarter of what an open may take, counting in the `held` bytes the
// history keeps now, which dropping its steps gives back; -1 (no limit) when `available` is not known. Six
// opens of a million records would otherwise keep five tables.
qint64 historyBudgetBytes(qint64 held, qint64 available = availableMemoryBytes());

// A size for people, in binary units with one decimal: "512 байт", "1,5 КБ", "1,0 ТБ".
QString dataSizeText(qint64 bytes, const platform::RegionalSettings& settings);

} // namespace storage

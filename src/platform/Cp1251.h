#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace platform {

// Windows-1251 bytes <-> text, one byte per character.
QString fromCp1251(QByteArrayView bytes);
void appendFromCp1251(QString& out, QByteArrayView bytes); // the same text appended to `out`
QByteArray toCp1251(QStringView text);
void toCp1251(QStringView text, char* out); // the same bytes written to out[0..text.size())
// Whether every character of `text` is in the code page, so that toCp1251 changes none into '?'.
bool fitsCp1251(QStringView text);

} // namespace platform

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace platform {

// Windows-1251 bytes <-> text, one byte per character.
QString fromCp1251(QByteArrayView bytes);
QByteArray toCp1251(QStringView text);

} // namespace platform

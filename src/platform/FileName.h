#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace platform {

// A file name as the file system gives its bytes, and back. Qt decodes a name as UTF-8 and turns every byte
// that is not UTF-8 into U+FFFD, so a file "bad\xff\xfename.dat" named on the command line could not be
// found. Here a byte that is not part of valid UTF-8 becomes the lone surrogate U+DC00 + byte (as Python's
// "surrogateescape"), which encodeFileName turns back into that byte; every other name is the same as
// QFile::decodeName and QFile::encodeName give.
//
//     decodeFileName("bad\xff.dat") == u"bad\xdcff.dat";  encodeFileName(u"bad\xdcff.dat") == "bad\xff.dat"
QString decodeFileName(QByteArrayView bytes);
QByteArray encodeFileName(const QString& name);

} // namespace platform

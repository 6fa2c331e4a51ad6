#pragma once

#include "platform/Errors.h"

#include <QByteArrayView>
#include <QString>

class QFileDevice;
class QIODevice;

namespace platform {

// The classic run-time I/O error codes that EInOutError::code() carries.
namespace inout {
inline constexpr int FileNotFound = 2;
inline constexpr int PathNotFound = 3;
inline constexpr int TooManyOpenFiles = 4;
inline constexpr int AccessDenied = 5;
inline constexpr int DiskRead = 100;
inline constexpr int DiskWrite = 101;
inline constexpr int InvalidFilename = 123;
} // namespace inout

enum class FileOperation
{
    Open,
    Create,
    Read,
    Write
};

// "File not found", "Path not found", "Too many open files", "File access denied", "Disk read error",
// "Disk write error", "Invalid filename"; any other code "I/O error 42".
QString inOutErrorMessage(int code);
EInOutError inOutError(int code);

// The classic code for an errno value met while doing `operation`: ENOENT 2, ENOTDIR 3, EMFILE 4,
// EACCES 5, ENAMETOOLONG 123, ENOSPC 101. A read fails with 100 and a write with 101 whatever errno
// says; an open with an errno of no classic meaning keeps the errno as its code ("I/O error 75").
int inOutCodeFromErrno(int errnoValue, FileOperation operation);

// The error for a file that would not open or be created. `savedErrno` is errno right after the failed
// open() (0 if none was left): Qt refuses some names itself (a directory, an unwritable file for
// QSaveFile) without a system call, so the file system is asked what is wrong when errno says nothing.
// ENOENT with a missing folder is "Path not found", not "File not found".
EInOutError openFailure(const QFileDevice& file, int savedErrno, FileOperation operation);

// Writes all of `bytes` to `device`. A write that takes fewer (a full disk) is an error even where the
// device reports none: EInOutError "Disk write error".
void writeWhole(QIODevice& device, QByteArrayView bytes);

// The refusal of a name that is no regular file, by its st_mode: "Нельзя открыть «/tmp/p»: это не файл, а
// именованный канал (FIFO). ..." (also a device or a socket); for FileOperation::Create "Нельзя сохранить в
// «/tmp/p»: ...".
EInOutError notRegularFileError(const QString& fileName, unsigned mode, FileOperation operation);

} // namespace platform

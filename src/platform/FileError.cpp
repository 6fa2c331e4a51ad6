/*
 * Turns failed file operations into EInOutError objects carrying a code and a message for the
 * user. An open failure is classified from errno when the caller saved one, otherwise by probing
 * the file system, and the resulting code selects the message. The error builders return the
 * exception and leave throwing to the caller; writeWhole throws by itself.
 */
#include "platform/FileError.h"

#include <QDir>
#include <QFileDevice>
#include <QFileInfo>
#include <QIODevice>

#include <cerrno>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace platform {

QString inOutErrorMessage(int code)
{
    switch (code) {
    case inout::FileNotFound:
        return QStringLiteral("File not found");
    case inout::PathNotFound:
        return QStringLiteral("Path not found");
    case inout::TooManyOpenFiles:
        return QStringLiteral("Too many open files");
    case inout::AccessDenied:
        return QStringLiteral("File access denied");
    case inout::DiskRead:
        return QStringLiteral("Disk read error");
    case inout::DiskWrite:
        return QStringLiteral("Disk write error");
    case inout::InvalidFilename:
        return QStringLiteral("Invalid filename");
    default:
        return QStringLiteral("I/O error %1").arg(code);
    }
}

EInOutError inOutError(int code)
{
    return EInOutError(code, inOutErrorMessage(code));
}

// The operation outranks errno: a failed read or write gives the disk error whatever the cause, so
// the switch serves only opening and creating.
int inOutCodeFromErrno(int errnoValue, FileOperation operation)
{
    if (operation == FileOperation::Read)
        return inout::DiskRead;
    if (operation == FileOperation::Write)
        return inout::DiskWrite;
    switch (errnoValue) {
    case ENOENT:
        return inout::FileNotFound;
    case ENOTDIR:
    case ELOOP:
        return inout::PathNotFound;
    case EMFILE:
    case ENFILE:
        return inout::TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
        return inout::AccessDenied;
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
        return inout::InvalidFilename;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EIO:
        return inout::DiskWrite;
    default:
        // An unlisted errno becomes the code itself; inOutErrorMessage shows it as "I/O error N"
        // where no inout constant matches.
        return errnoValue;
    }
}

namespace {

bool folderExists(const QFileInfo& info)
{
    // absolutePath() resolves a bare name against the current directory. For "/a/b.txt" this is
    // false when /a is missing or is itself a file.
    return QFileInfo(info.absolutePath()).isDir();
}

// What the file system shows about a name Qt would not open.
int codeFromFileSystem(const QFileDevice& file, FileOperation operation)
{
    const QString name = file.fileName();
    if (name.isEmpty())
        return inout::InvalidFilename;
    // Tested before the name is probed, since running out of resources says nothing about the
    // path.
    if (file.error() == QFileDevice::ResourceError)
        return inout::TooManyOpenFiles;
    const QFileInfo info(name);
    if (!folderExists(info))
        return inout::PathNotFound;
    if (info.isDir())
        return inout::AccessDenied;
    if (!info.exists())
        return operation == FileOperation::Open ? inout::FileNotFound : inout::AccessDenied;
    return inout::AccessDenied;
}

} // namespace

EInOutError openFailure(const QFileDevice& file, int savedErrno, FileOperation operation)
{
    if (file.fileName().isEmpty())
        return inOutError(inout::InvalidFilename);
    // Zero means no system call left a reason, so the file's state has to supply one.
    if (savedErrno == 0)
        return inOutError(codeFromFileSystem(file, operation));
    int code = inOutCodeFromErrno(savedErrno, operation);
    // ENOENT covers both a missing file and a missing folder; looking at the parent tells them
    // apart.
    if (code == inout::FileNotFound && !folderExists(QFileInfo(file.fileName())))
        code = inout::PathNotFound;
    return inOutError(code);
}

void writeWhole(QIODevice& device, QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    // A short count and -1 both throw, and bytes already accepted are not taken back. A buffered
    // device may still fail later, on flush or close.
    if (device.write(bytes.data(), bytes.size()) != bytes.size())
        throw inOutError(inout::DiskWrite);
}

EInOutError notRegularFileError(const QString& fileName, unsigned mode, FileOperation operation)
{
    QString what;
    if (S_ISFIFO(mode))
        what = u"именованный канал (FIFO)"_s;
    else if (S_ISCHR(mode) || S_ISBLK(mode))
        what = u"устройство"_s;
    else if (S_ISSOCK(mode))
        what = u"сокет"_s;
    else
        what = u"особый объект файловой системы"_s;
    // The two-argument arg() substitutes both markers in one pass, so a file name containing "%2"
    // stays intact.
    if (operation == FileOperation::Create)
        return EInOutError(
            inout::AccessDenied,
            u"Нельзя сохранить в «%1»: это не файл, а %2. Ведомость сохраняется только в обычный файл"_s.arg(fileName,
                                                                                                             what));
    return EInOutError(inout::AccessDenied,
                       u"Нельзя открыть «%1»: это не файл, а %2. Ведомость открывается только из обычного файла"_s.arg(
                           fileName, what));
}

} // namespace platform

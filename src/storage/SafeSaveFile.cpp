#include "storage/SafeSaveFile.h"

#include "platform/FileError.h"

#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace storage {

namespace {

[[noreturn]] void diskWriteError()
{
    throw platform::inOutError(platform::inout::DiskWrite);
}

// Makes the rename itself survive a power cut; a file system that cannot sync a folder loses nothing more.
void syncFolderOf(const QString& fileName)
{
    const int fd = ::open(QFile::encodeName(QFileInfo(fileName).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// work() on a thread of its own while whileWaiting() runs here every 10 ms, or work() here without it.
bool runWhile(const std::function<bool()>& work, const std::function<void()>& whileWaiting)
{
    if (!whileWaiting)
        return work();
    std::future<bool> done = std::async(std::launch::async, work);
    while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        whileWaiting();
    return done.get();
}

bool isRegularFile(const QString& fileName)
{
    struct stat st
    {};
    return ::stat(QFile::encodeName(fileName).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// The new file is the process's own: root saving over another user's file would hand it to root. It takes
// the old file's owner and group where the process may, or at least its group (a group the user is in).
void keepOwnerOf(const QString& fileName, int fd)
{
    struct stat old
    {};
    struct stat now
    {};
    if (::stat(QFile::encodeName(fileName).constData(), &old) != 0 || ::fstat(fd, &now) != 0 ||
        (old.st_uid == now.st_uid && old.st_gid == now.st_gid))
        return;
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, uid_t(-1), old.st_gid) != 0)
        return;
    // A new owner clears the set-user and set-group bits; the file keeps the old one's mode.
    ::fchmod(fd, old.st_mode & 07777);
}

} // namespace

SafeSaveFile::SafeSaveFile(const QString& fileName) : m_fileName(fileName), m_save(fileName), m_target(fileName) {}

SafeSaveFile::~SafeSaveFile()
{
    cancel();
}

void SafeSaveFile::create()
{
    // QSaveFile would take an empty name for a file in the working folder.
    if (m_fileName.isEmpty())
        throw platform::inOutError(platform::inout::InvalidFilename);
    // QSaveFile renames its new file over whatever the name (or the link it is) points at: a FIFO, a socket
    // or, for root, /dev/null itself would become a regular file.
    struct stat st
    {};
    if (::stat(QFile::encodeName(m_fileName).constData(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        throw platform::notRegularFileError(m_fileName, st.st_mode, platform::FileOperation::Create);
    errno = 0;
    if (m_save.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        return;
    }
    const int savedErrno = errno;
    // The folder refuses the new file, but the old one may still be written over.
    if ((savedErrno == EACCES || savedErrno == EPERM) && isRegularFile(m_fileName)) {
        openInPlace();
        return;
    }
    throw platform::openFailure(m_save, savedErrno, platform::FileOperation::Create);
}

void SafeSaveFile::openInPlace()
{
    errno = 0;
    if (!m_target.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        throw platform::openFailure(m_target, errno, platform::FileOperation::Create);
    const qint64 size = m_target.size();
    m_old = m_target.readAll();
    if (m_old.size() != size) {
        m_target.close();
        throw platform::inOutError(platform::inout::DiskRead);
    }
    m_inPlace = true;
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

bool SafeSaveFile::syncToDisk(int fd)
{
    return ::fsync(fd) == 0;
}

qint64 SafeSaveFile::readData(char*, qint64)
{
    return -1;
}

qint64 SafeSaveFile::writeData(const char* data, qint64 size)
{
    if (m_failed)
        return -1;
    if (m_inPlace) {
        m_pending.append(data, size);
        return size;
    }
    // A short write is no error to the system; the rest is tried once more, and only an error stops it.
    qint64 done = 0;
    while (done < size) {
        const qint64 n = m_save.write(data + done, size - done);
        if (n <= 0) {
            m_failed = true;
            return -1;
        }
        done += n;
    }
    m_written += done;
    return done;
}

void SafeSaveFile::commit(const std::function<void()>& whileSyncing)
{
    if (!isOpen())
        diskWriteError();
    if (m_inPlace) {
        commitInPlace();
        return;
    }
    // Every byte went out whole, is in the file and on disk before the new file takes the old one's place.
    struct stat st
    {};
    const int fd = m_save.handle();
    if (fd >= 0)
        keepOwnerOf(m_fileName, fd);
    const bool complete = !m_failed && fd >= 0 && ::fstat(fd, &st) == 0 && st.st_size == m_written &&
                          runWhile([this, fd] { return syncToDisk(fd); }, whileSyncing);
    if (!complete) {
        cancel();
        diskWriteError();
    }
    QIODevice::close();
    if (!m_save.commit())
        diskWriteError();
    runWhile(
        [name = m_fileName] {
            syncFolderOf(name);
            return true;
        },
        whileSyncing);
}

bool SafeSaveFile::writeAllAt(const QByteArray& bytes)
{
    if (!m_target.seek(0))
        return false;
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = m_target.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            return false;
        done += n;
    }
    return m_target.resize(bytes.size()) && syncToDisk(m_target.handle());
}

void SafeSaveFile::commitInPlace()
{
    QIODevice::close();
    // Written over, not emptied first: the old file's blocks stay its own until the new bytes are in.
    const bool written = writeAllAt(m_pending);
    const bool restored = written || writeAllAt(m_old);
    m_target.close();
    m_pending.clear();
    m_old.clear();
    m_inPlace = false;
    if (!written && !restored)
        throw platform::EInOutError(
            platform::inout::DiskWrite,
            u"Файл не записан, и его прежнее содержимое вернуть не удалось: файл может быть повреждён"_s);
    if (!written)
        diskWriteError();
}

void SafeSaveFile::cancel()
{
    if (isOpen())
        QIODevice::close();
    if (m_save.isOpen()) {
        m_save.cancelWriting();
        m_save.commit(); // refuses, and removes the new file now
    }
    m_target.close();
    m_pending.clear();
    m_old.clear();
    m_inPlace = false;
}

} // namespace storage

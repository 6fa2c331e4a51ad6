#pragma once

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QSaveFile>
#include <QString>

#include <functional>

namespace storage {

// A file that is replaced only once its new contents are complete and on disk. The bytes go unbuffered
// into a new file beside the old one, each write checked; commit() syncs that file and renames it over
// the old one. Any failure leaves the old file byte for byte. The new file keeps the old one's permissions,
// and its owner and group where the process may give them (root may; a user may give a group of its own).
//
// Where the folder refuses a new file (a writable file in a folder the user cannot write), the new
// contents are kept in memory and written over the old file at commit(), with the old bytes kept in
// memory too and written back when that write fails. A crash or power cut during that write can still
// leave the file damaged; nothing better is possible without a file beside it.
//
//     SafeSaveFile file(name);
//     file.create();           // throws EInOutError: "Path not found", "File access denied", ...
//     writeEverything(file);   // a failed or short write is remembered
//     file.commit();           // throws EInOutError "Disk write error"; the old file is as it was
//
// Leaving without commit() drops the new contents.
class SafeSaveFile : public QIODevice
{
public:
    explicit SafeSaveFile(const QString& fileName);
    ~SafeSaveFile() override;

    QString fileName() const { return m_fileName; }
    // The old file is written over at commit() because its folder took no new file.
    bool writesInPlace() const { return m_inPlace; }

    // Opens for writing. Throws EInOutError when the file can be neither created beside the old one nor
    // written in place.
    void create();
    // Throws EInOutError "Disk write error" when any write failed or fell short, or the sync or the
    // rename fails; the old file then stays as it was (or, written in place, is written back). The syncs,
    // which take the disk's time, run on a thread of their own while `whileSyncing` is called here every
    // few milliseconds (a window keeps answering); without it they run here.
    void commit(const std::function<void()>& whileSyncing = {});
    // Drops what was written; the old file stays.
    void cancel();

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;
    // Puts the file's bytes on disk (fsync); false when that fails. A seam: the tests make it fail.
    virtual bool syncToDisk(int fd);

private:
    void openInPlace();
    void commitInPlace();
    bool writeAllAt(const QByteArray& bytes);

    QString m_fileName;
    QSaveFile m_save;
    QFile m_target; // written in place
    QByteArray m_pending;
    QByteArray m_old;
    qint64 m_written = 0;
    bool m_inPlace = false;
    bool m_failed = false;
};

} // namespace storage

/*
 * Checks how a failed file operation becomes an error code and the message shown for it. The table
 * tests cover the two pure steps, code to message and errno to code, while the others provoke real
 * failures in a temporary folder and pass them through openError, which opens, throws and hands
 * back the message. The real failures matter because the same errno can need different messages,
 * which only the path or the Qt class involved can settle.
 */
#include "platform/FileError.h"
#include "support/Throws.h"
#include "support/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

using platform::FileOperation;

// Test data columns keep their values by meta type, so the enum has to be declared before
// addColumn and QFETCH can use it.
Q_DECLARE_METATYPE(platform::FileOperation)

namespace {

// Opens `name` the way the commands do and returns the error shown, or NothingThrown when it opened.
QString openError(const QString& name, FileOperation operation)
{
    return testsupport::thrownMessage<platform::EInOutError>([&] {
        // An open can fail before any system call is made and then leaves errno alone. Clearing it
        // first keeps the cause of an earlier failure from being reported for this one.
        errno = 0;
        if (operation == FileOperation::Open) {
            QFile file(name);
            if (!file.open(QIODevice::ReadOnly))
                throw platform::openFailure(file, errno, operation);
        } else {
            // QSaveFile writes to a temporary file and replaces the target only on commit. Nothing
            // is committed here, so even a successful open leaves the target as it was.
            QSaveFile file(name);
            if (!file.open(QIODevice::WriteOnly))
                throw platform::openFailure(file, errno, operation);
        }
    });
}

} // namespace

class TestFileError : public QObject
{
    Q_OBJECT

private slots:
    void message_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("2") << 2 << u"File not found"_s;
        QTest::newRow("3") << 3 << u"Path not found"_s;
        QTest::newRow("4") << 4 << u"Too many open files"_s;
        QTest::newRow("5") << 5 << u"File access denied"_s;
        QTest::newRow("100") << 100 << u"Disk read error"_s;
        QTest::newRow("101") << 101 << u"Disk write error"_s;
        QTest::newRow("123") << 123 << u"Invalid filename"_s;
        // A code without a text of its own is shown by its number.
        QTest::newRow("other") << 75 << u"I/O error 75"_s;
    }
    void message()
    {
        QFETCH(int, code);
        QFETCH(QString, message);
        QCOMPARE(platform::inOutErrorMessage(code), message);
        // The exception has to carry both the code it was made from and the same text that
        // inOutErrorMessage gives for it.
        const platform::EInOutError error = platform::inOutError(code);
        QCOMPARE(error.code(), code);
        QCOMPARE(error.message(), message);
    }

    void fromErrno_data()
    {
        QTest::addColumn<int>("err");
        QTest::addColumn<FileOperation>("operation");
        QTest::addColumn<int>("code");
        QTest::newRow("ENOENT") << ENOENT << FileOperation::Open << 2;
        QTest::newRow("ENOTDIR") << ENOTDIR << FileOperation::Open << 3;
        QTest::newRow("EMFILE") << EMFILE << FileOperation::Open << 4;
        // ENFILE is the limit of the whole system and EMFILE that of the process; both give code
        // 4.
        QTest::newRow("ENFILE") << ENFILE << FileOperation::Create << 4;
        QTest::newRow("EACCES") << EACCES << FileOperation::Open << 5;
        QTest::newRow("EPERM") << EPERM << FileOperation::Create << 5;
        QTest::newRow("EROFS") << EROFS << FileOperation::Create << 5;
        QTest::newRow("EISDIR") << EISDIR << FileOperation::Open << 5;
        QTest::newRow("ENAMETOOLONG") << ENAMETOOLONG << FileOperation::Open << 123;
        // A full disk counts as a write error already when the file is created, before any data is
        // written.
        QTest::newRow("ENOSPC on create") << ENOSPC << FileOperation::Create << 101;
        // For a read the operation decides and not errno: EACCES gives 5 on open but 100 here.
        QTest::newRow("read, any errno") << EACCES << FileOperation::Read << 100;
        QTest::newRow("write, ENOSPC") << ENOSPC << FileOperation::Write << 101;
        QTest::newRow("write, EIO") << EIO << FileOperation::Write << 101;
        // An errno without a mapping passes through as the code. The constant stands on both
        // sides, so the row does not depend on its number on the platform.
        QTest::newRow("unknown kept") << EOVERFLOW << FileOperation::Open << EOVERFLOW;
    }
    void fromErrno()
    {
        QFETCH(int, err);
        QFETCH(FileOperation, operation);
        QFETCH(int, code);
        QCOMPARE(platform::inOutCodeFromErrno(err, operation), code);
    }

    void realOpenFailures_data()
    {
        QTest::addColumn<QString>("relativeName");
        QTest::addColumn<FileOperation>("operation");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing file") << u"missing.dat"_s << FileOperation::Open << u"File not found"_s;
        // The system reports ENOENT for a missing folder as well as for a missing file, and the
        // table above maps ENOENT to code 2. The different message here therefore has to come from
        // openFailure looking at more than errno.
        QTest::newRow("missing folder") << u"nowhere/missing.dat"_s << FileOperation::Open << u"Path not found"_s;
        QTest::newRow("create in missing folder")
            << u"nowhere/new.dat"_s << FileOperation::Create << u"Path not found"_s;
        QTest::newRow("file used as folder") << u"plain.dat/x.dat"_s << FileOperation::Open << u"Path not found"_s;
        QTest::newRow("create under a file") << u"plain.dat/x.dat"_s << FileOperation::Create << u"Path not found"_s;
        // A read-only open(2) succeeds on a folder, so this failure comes from QFile's own check
        // and not from the system call.
        QTest::newRow("open a folder") << u"folder"_s << FileOperation::Open << u"File access denied"_s;
        QTest::newRow("save over a folder") << u"folder"_s << FileOperation::Create << u"File access denied"_s;
        // 300 characters exceed the 255 bytes that the usual Linux file systems allow for one
        // name.
        QTest::newRow("name too long") << QString(300, u'n') << FileOperation::Open << u"Invalid filename"_s;
        // The counterpart to the failures: it shows that the prepared file can be opened and that
        // openError does not report an error for every name.
        QTest::newRow("opens") << u"plain.dat"_s << FileOperation::Open << testsupport::NothingThrown;
    }
    void realOpenFailures()
    {
        QFETCH(QString, relativeName);
        QFETCH(FileOperation, operation);
        QFETCH(QString, message);
        // Each row gets its own folder, removed when dir goes out of scope, so no row sees what
        // another one left.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkdir(u"folder"_s));
        QFile plain(dir.filePath(u"plain.dat"_s));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        QCOMPARE(openError(dir.filePath(relativeName), operation), message);
    }

    void emptyName_isInvalidFilename()
    {
        // QSaveFile takes an empty name for a file in the working folder: the save command refuses it.
        QCOMPARE(openError(QString(), FileOperation::Open), u"Invalid filename"_s);
    }

    void noPermission_isAccessDenied()
    {
        if (geteuid() == 0)
            QSKIP("still root: file permissions do not stop root");
        QTemporaryDir dir;
        const QString name = dir.filePath(u"locked.dat"_s);
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // No permission bit is left, so even the owner cannot read the file.
        QVERIFY(file.setPermissions({}));
        QCOMPARE(openError(name, FileOperation::Open), u"File access denied"_s);
        // Now the file can be read but not written. The folder is still writable, so replacing the
        // file by a rename would be possible; the save has to be refused because of the existing
        // file's own permissions.
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner));
        QCOMPARE(openError(name, FileOperation::Create), u"File access denied"_s);
    }

    void noDescriptorLeft_isTooManyOpenFiles()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath(u"some.dat"_s);
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_NOFILE, &saved), 0);
        // The lowest free descriptor number is how many are in use (near enough); allow none more.
        const int probe = ::open("/dev/null", O_RDONLY);
        QVERIFY(probe >= 0);
        close(probe);
        // Only the soft limit is lowered. The hard limit stays, which lets an unprivileged process
        // raise the soft one again afterwards.
        rlimit tight = saved;
        // The limit is one more than the highest number allowed. With 0, 1 and 2 in use the probe
        // gets 3, and a limit of 3 allows just 0 to 2, so the next open fails with EMFILE.
        tight.rlim_cur = rlim_t(probe);
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &tight), 0);
        const QString shown = openError(name, FileOperation::Open);
        // The limit is restored before the message is compared, because a failing QCOMPARE returns
        // at once and would leave the process unable to open files.
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &saved), 0);
        QCOMPARE(shown, u"Too many open files"_s);
    }
};

TIMESHEET_UNPRIVILEGED_TEST_MAIN(TestFileError)
#include "tst_fileerror.moc"

// The file that replaces the old one at a save keeps the old one's owner, group and mode.
#include "storage/SafeSaveFile.h"

#include "support/RecordBytes.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

class TestSafeSaveFile : public QObject
{
    Q_OBJECT

private slots:
    // Root saving over a file of another user (as an administrator fixing a user's timesheet does): the file
    // stays the user's, with its group and mode, and holds the new bytes.
    void commit_asRoot_keepsTheOldFilesOwnerGroupAndMode_data()
    {
        QTest::addColumn<uint>("uid");
        QTest::addColumn<uint>("gid");
        QTest::addColumn<uint>("mode");
        QTest::newRow("another user and group") << 12345u << 23456u << 0640u;
        QTest::newRow("another user, root's group") << 12345u << 0u << 0600u;
        QTest::newRow("root's, another group") << 0u << 23456u << 0664u;
        QTest::newRow("set-group bit") << 12345u << 23456u << 02640u;
        QTest::newRow("root's own") << 0u << 0u << 0644u;
    }
    void commit_asRoot_keepsTheOldFilesOwnerGroupAndMode()
    {
        QFETCH(uint, uid);
        QFETCH(uint, gid);
        QFETCH(uint, mode);
        if (::geteuid() != 0)
            QSKIP("only root may give a file to another user");
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("ведомость.dat"));
        QVERIFY(testsupport::writeFile(name, QByteArray("old")));
        const QByteArray path = QFile::encodeName(name);
        QVERIFY(::chown(path.constData(), uid, gid) == 0);
        QVERIFY(::chmod(path.constData(), mode) == 0);

        storage::SafeSaveFile file(name);
        file.create();
        QVERIFY(!file.writesInPlace());
        QCOMPARE(file.write("new bytes"), qint64(9));
        file.commit();

        struct stat st
        {};
        QVERIFY(::stat(path.constData(), &st) == 0);
        QCOMPARE(uint(st.st_uid), uid);
        QCOMPARE(uint(st.st_gid), gid);
        QCOMPARE(uint(st.st_mode & 07777), mode);
        QCOMPARE(testsupport::readFile(name), QByteArray("new bytes"));
    }

    // A new file is the process's own.
    void commit_newFile_isTheProcesssOwn()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("new.dat"));
        storage::SafeSaveFile file(name);
        file.create();
        QCOMPARE(file.write("x"), qint64(1));
        file.commit();
        struct stat st
        {};
        QVERIFY(::stat(QFile::encodeName(name).constData(), &st) == 0);
        QCOMPARE(st.st_uid, ::geteuid());
        QCOMPARE(st.st_gid, ::getegid());
    }
};

QTEST_APPLESS_MAIN(TestSafeSaveFile)
#include "tst_safesavefile.moc"

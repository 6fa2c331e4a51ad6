#pragma once

// Test programs about file permissions run as an ordinary user: started as root (as CI does), they first
// become "nobody", for whom a file's mode and a folder's mode count.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace testsupport {

// Gives up root for good; true when the program now runs as an ordinary user.
inline bool dropRootRights()
{
    if (::geteuid() != 0)
        return true;
    const passwd* nobody = ::getpwnam("nobody");
    const uid_t uid = nobody ? nobody->pw_uid : 65534;
    const gid_t gid = nobody ? nobody->pw_gid : 65534;
    if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0)
        return false;
    // A changed user makes the process undumpable, which would keep LeakSanitizer from its own threads.
    ::prctl(PR_SET_DUMPABLE, 1);
    // Temporary files go where the new user may write.
    if (::access(QFile::encodeName(QDir::tempPath()).constData(), W_OK | X_OK) != 0)
        qputenv("TMPDIR", "/tmp");
    return ::geteuid() != 0;
}

} // namespace testsupport

// QTEST_GUILESS_MAIN, run as an ordinary user.
#define TIMESHEET_UNPRIVILEGED_TEST_MAIN(TestObject)                                                                   \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        if (!testsupport::dropRootRights())                                                                            \
            qWarning("cannot give up root: permission tests will skip");                                               \
        QCoreApplication app(argc, argv);                                                                              \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }

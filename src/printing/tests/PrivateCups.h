/*
 * Runs a private cupsd for tests and drives it with the CUPS command-line clients. start() checks
 * that the programs are installed, writes the configuration, launches the daemon and polls until
 * it answers. Queue calls then go through tool(), which points each client at the socket path
 * start() has set, so start() has to return an empty string before they are used. Results are read
 * back from lpstat's text and from the files the queues print into.
 */
#pragma once

// A CUPS scheduler of the test's own: config, spool and socket under a temporary folder, started in
// the foreground and stopped with the object. Queues print into files through the file: device.

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

class PrivateCups
{
public:
    PrivateCups() = default;
    PrivateCups(const PrivateCups&) = delete;
    PrivateCups& operator=(const PrivateCups&) = delete;
    ~PrivateCups() { stop(); }

    // On PATH, or in the sbin folders that a non-root PATH may lack.
    static QString executable(const QString& name)
    {
        // PATH wins; the fixed folders are searched only when it has no match, and an empty string
        // means neither has the program.
        const QString onPath = QStandardPaths::findExecutable(name);
        if (!onPath.isEmpty())
            return onPath;
        return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
    }

    // Starts cupsd; on failure returns why (and leaves nothing running).
    QString start()
    {
        const QString cupsd = executable(QStringLiteral("cupsd"));
        if (cupsd.isEmpty())
            return QStringLiteral("cupsd is not installed (Debian cups-daemon; run scripts/deps.sh)");
        // Checked before anything is launched, so a missing client is reported by name and not as
        // a scheduler that never came up.
        for (const char* tool : {"lpadmin", "lpstat"})
            if (executable(QLatin1String(tool)).isEmpty())
                return QStringLiteral("%1 is not installed (Debian cups-client)").arg(QLatin1String(tool));
        if (!QFileInfo::exists(QStringLiteral("/usr/lib/cups/filter/gziptoany")))
            return QStringLiteral("the gziptoany filter is not installed (Debian cups-core-drivers)");
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");
        // Filters run as the unprivileged CUPS user and must reach the spool below this folder.
        QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                                QFileDevice::ReadOther | QFileDevice::ExeOther);
        const QDir root(m_dir.path());
        for (const char* sub : {"spool", "tmp", "cache", "state", "log", "out"})
            root.mkpath(QLatin1String(sub));
        // Qt's flags use one hex digit each for owner, user, group and other, so this grants read,
        // write and execute to all four.
        QFile::setPermissions(root.filePath(QStringLiteral("out")), QFileDevice::Permissions(0x7777));

        m_socket = root.filePath(QStringLiteral("cups.sock"));
        const QString conf = root.filePath(QStringLiteral("cupsd.conf"));
        const QString files = root.filePath(QStringLiteral("cups-files.conf"));
        if (!write(conf, QStringLiteral("Listen %1\n"
                                        "LogLevel info\n"
                                        "WebInterface No\n"
                                        "Browsing No\n"
                                        "DefaultAuthType None\n"
                                        "MaxJobs 0\n"
                                        "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                        "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n"
                                        "  </Limit>\n</Policy>\n")
                             .arg(m_socket)) ||
            !write(files, QStringLiteral("FileDevice Yes\n"
                                         "ServerRoot %1\n"
                                         "RequestRoot %1/spool\n"
                                         "TempDir %1/tmp\n"
                                         "CacheDir %1/cache\n"
                                         "StateDir %1/state\n"
                                         "ErrorLog %1/log/error_log\n"
                                         "AccessLog %1/log/access_log\n"
                                         "PageLog %1/log/page_log\n"
                                         "ServerBin /usr/lib/cups\n"
                                         "DataDir /usr/share/cups\n")
                              .arg(m_dir.path())))
            return QStringLiteral("cannot write the CUPS configuration under %1").arg(m_dir.path());

        m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
        // With -f cupsd stays in the foreground as the direct child, so m_cupsd's state tells
        // whether it lives and stop() reaches it.
        m_cupsd.start(cupsd, {QStringLiteral("-f"), QStringLiteral("-c"), conf, QStringLiteral("-s"), files});
        if (!m_cupsd.waitForStarted(10000))
            return QStringLiteral("cupsd did not start: %1").arg(m_cupsd.errorString());
        const QDeadlineTimer deadline(15000);
        while (!deadline.hasExpired()) {
            // A cupsd that has already exited, say over its configuration, ends the wait at once
            // and not after the full 15 s.
            if (m_cupsd.state() != QProcess::Running)
                break;
            // The socket file is tested first, which spares launching lpstat in rounds where there
            // is nothing to connect to yet.
            if (QFileInfo::exists(m_socket) && tool(QStringLiteral("lpstat"), {QStringLiteral("-r")}))
                return {};
            QThread::msleep(50);
        }
        const QString why = QStringLiteral("cupsd did not come up within 15 s: %1 %2")
                                .arg(QString::fromLocal8Bit(m_cupsd.readAll()).trimmed(), errorLogTail());
        stop();
        return why;
    }

    // Does nothing when cupsd is not running, so the destructor may call it again after a failed
    // start(). Otherwise cupsd gets 10 s to end by itself before it is killed.
    void stop()
    {
        if (m_cupsd.state() == QProcess::NotRunning)
            return;
        m_cupsd.terminate();
        if (!m_cupsd.waitForFinished(10000)) {
            m_cupsd.kill();
            m_cupsd.waitForFinished(5000);
        }
    }

    const QString& socket() const { return m_socket; }
    QString outputFile(const QString& queue) const { return m_dir.filePath(QStringLiteral("out/%1.pdf").arg(queue)); }

    // A queue for the given PPD whose jobs land in outputFile(queue).
    bool addQueue(const QString& queue, const QString& ppd, bool makeDefault)
    {
        // The place of -E matters: after -p it enables the queue and makes it accept jobs, while
        // ahead of it lpadmin would take it as a request for encryption.
        if (!tool(QStringLiteral("lpadmin"),
                  {QStringLiteral("-p"), queue, QStringLiteral("-E"), QStringLiteral("-v"),
                   QStringLiteral("file://") + outputFile(queue), QStringLiteral("-P"), ppd}))
            return false;
        return !makeDefault || tool(QStringLiteral("lpadmin"), {QStringLiteral("-d"), queue});
    }

    bool removeQueue(const QString& queue) { return tool(QStringLiteral("lpadmin"), {QStringLiteral("-x"), queue}); }

    // "queue-7" ... for the jobs of that queue in the given state ("completed" or "not-completed").
    QStringList jobs(const QString& queue, const QString& which)
    {
        QString out;
        // A failed lpstat gives the same empty list as a queue without jobs.
        if (!tool(QStringLiteral("lpstat"), {QStringLiteral("-W"), which, QStringLiteral("-o"), queue}, &out))
            return {};
        QStringList ids;
        // The job id is the first field: a line starting "queue-7 user 1024" gives "queue-7".
        for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts))
            ids.append(line.section(u' ', 0, 0));
        return ids;
    }

    // Waits until the queue has no unfinished job and `count` completed ones.
    bool waitForCompleted(const QString& queue, int count, int msecs = 30000)
    {
        // The count covers the queue's completed jobs so far, not just new ones: after a second
        // print pass 2. It must match exactly, so with 3 completed jobs a wait for 2 runs until
        // the deadline.
        const QDeadlineTimer deadline(msecs);
        while (!deadline.hasExpired()) {
            if (jobs(queue, QStringLiteral("not-completed")).isEmpty() &&
                jobs(queue, QStringLiteral("completed")).size() == count)
                return true;
            QThread::msleep(100);
        }
        return false;
    }

    QString errorLogTail() const
    {
        // Gives at most the last 2000 bytes, or nothing when the log cannot be opened, as when
        // cupsd ended before creating it.
        QFile log(m_dir.filePath(QStringLiteral("log/error_log")));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLocal8Bit(log.readAll().right(2000));
    }

private:
    static bool write(const QString& path, const QString& text)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) >= 0;
    }

    // Runs one client to its end, blocking for up to 20 s. A program that is not found, a timeout,
    // a crash and a non-zero exit code all return false and leave output untouched.
    bool tool(const QString& name, const QStringList& arguments, QString* output = nullptr) const
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without this the clients would talk to the machine's own scheduler and change its
        // queues.
        env.insert(QStringLiteral("CUPS_SERVER"), m_socket);
        process.setProcessEnvironment(env);
        process.start(executable(name), arguments);
        if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return false;
        if (output)
            *output = QString::fromLocal8Bit(process.readAllStandardOutput());
        return true;
    }

    // Declared before m_cupsd and so destroyed after it: the folder is removed only once the
    // process object is gone.
    QTemporaryDir m_dir;
    QString m_socket;
    QProcess m_cupsd;
};

// A save onto a real full disk: a small tmpfs holds an existing timesheet, and a timesheet too large for
// what is left is saved over it through the save command and the default error handler. The old file
// must stay byte for byte, the user must be told, and no success may be claimed. Needs root to mount.

#include "platform/Progress.h"
#include "platform/RegionalSettings.h"
#include "storage/CsvFile.h"
#include "support/Fakes.h"
#include "timesheet/Timesheet.h"
#include "ui/DefaultErrorHandler.h"
#include "ui/FileCommands.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

using timesheet::TextGridModel;
using timesheet::Timesheet;

namespace {

// A tmpfs mounted on a fresh folder for the life of the object.
class TmpfsMount
{
public:
    explicit TmpfsMount(qint64 bytes)
    {
        if (!m_dir.isValid()) {
            m_error = QStringLiteral("no temporary folder");
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(bytes);
        if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    options.constData()) != 0) {
            m_error = QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        m_mounted = true;
    }
    ~TmpfsMount()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool mounted() const { return m_mounted; }
    QString error() const { return m_error; }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    QStringList entries() const { return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System); }
    qint64 blockSize() const
    {
        struct statvfs st
        {};
        return ::statvfs(QFile::encodeName(m_dir.path()).constData(), &st) == 0 ? qint64(st.f_frsize) : 4096;
    }
    qint64 freeBytes() const
    {
        struct statvfs st
        {};
        if (::statvfs(QFile::encodeName(m_dir.path()).constData(), &st) != 0)
            return -1;
        return qint64(st.f_bavail) * qint64(st.f_frsize);
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_error;
};

struct Fixture
{
    testsupport::FixedClock clock;
    testsupport::ScriptedRandom random;
    testsupport::ScriptedDialogs dialogs;
    Timesheet sheet{clock, random};
    platform::NoProgress progress;

    // `rows` processed rows: texts as a user types them, hours and pay as processing writes them.
    explicit Fixture(int rows)
    {
        sheet.setSettings(platform::RegionalSettings{}); // dd.MM.yyyy, 24 h, comma
        sheet.initTables();
        TextGridModel& grid = sheet.records();
        grid.setGridRowCount(rows + 1);
        for (int r = 1; r <= rows; ++r) {
            grid.setRowCells(r, 0,
                             {QString::number(r), QStringLiteral("Работник №%1").arg(r),
                              QStringLiteral("%1.11.2011 9:00:00").arg(1 + r % 28),
                              QStringLiteral("%1.11.2011 17:30:15").arg(1 + r % 28)});
        }
        sheet.setRecordCount(rows);
        sheet.process(u"12000");
    }

    // Button5Click as the window runs it: the save command inside the default error handler.
    void save(const QString& path)
    {
        dialogs.saveNames.push_back(path);
        ui::runGuarded(dialogs, [this] { ui::saveTimesheet(sheet, dialogs, clock, progress); });
    }
};

// The CSV table a save of the fixture writes: the byte order mark, the header row and every row.
QByteArray csvOf(const Fixture& fixture)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    buffer.write(storage::CsvByteOrderMark.data(), storage::CsvByteOrderMark.size());
    storage::CsvWriter writer(buffer, storage::csvSeparator(fixture.sheet.settings()));
    for (int r = 0; r <= fixture.sheet.recordCount(); ++r) {
        QString texts[timesheet::GridColumnCount];
        QStringView cells[timesheet::GridColumnCount];
        for (int c = 0; c < timesheet::GridColumnCount; ++c)
            cells[c] = texts[c] = fixture.sheet.records().cell(c, r);
        writer.appendRow(cells, timesheet::GridColumnCount);
    }
    writer.flush();
    return buffer.data();
}

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Takes all free space but `keep` bytes with a file of zeros (tmpfs counts whole pages).
bool leaveFree(const TmpfsMount& disk, qint64 keep)
{
    QFile f(disk.filePath(QStringLiteral("filler")));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray page(disk.blockSize(), '\0');
    while (disk.freeBytes() > keep && f.write(page) == page.size() && f.flush()) {
    }
    // Below one page on a disk of odd size.
    while (disk.freeBytes() > keep && f.write(page.constData(), 1) == 1 && f.flush()) {
    }
    return disk.freeBytes() == keep;
}

} // namespace

class TestFullDisk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void saveOntoFullDisk_keepsOldFileAndTellsTheUser_data();
    void saveOntoFullDisk_keepsOldFileAndTellsTheUser();
    void csvSaveOntoFullDisk_keepsOldFileAndTellsTheUser_data();
    void csvSaveOntoFullDisk_keepsOldFileAndTellsTheUser();
};

void TestFullDisk::initTestCase()
{
    if (::geteuid() != 0)
        QSKIP("mounting a tmpfs needs root (CI runs as root)");
}

void TestFullDisk::saveOntoFullDisk_keepsOldFileAndTellsTheUser_data()
{
    // Records saved, and the pages left free for them: -1 all but one of the pages they need, so that the
    // last write (below any write buffer, or the partial block after whole ones) is the one that fails;
    // -2 the disk as it is after the old file.
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("freePages");
    QTest::addColumn<bool>("fits");
    QTest::newRow("1 record, disk full") << 1 << 0 << false;
    QTest::newRow("3 records, disk full") << 3 << 0 << false;
    QTest::newRow("255 records, one page short") << 255 << -1 << false;
    QTest::newRow("1100 records, the partial last block fails") << 1100 << -1 << false;
    QTest::newRow("10000 records, room for part of them") << 10000 << -2 << false;
    QTest::newRow("1100 records, room for all") << 1100 << 18 << true;
}

void TestFullDisk::saveOntoFullDisk_keepsOldFileAndTellsTheUser()
{
    QFETCH(int, rows);
    QFETCH(int, freePages);
    QFETCH(bool, fits);

    TmpfsMount disk(256 * 1024);
    if (!disk.mounted())
        QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs: ") + disk.error()));

    // The existing timesheet, saved the ordinary way.
    const QString path = disk.filePath(QStringLiteral("ведомость.dat"));
    {
        Fixture old(500);
        old.save(path);
        QCOMPARE(old.dialogs.errors, QStringList());
        QCOMPARE(old.dialogs.messages, QStringList{ui::SaveSucceededMessage.toString()});
    }
    const QByteArray old = contents(path);
    QCOMPARE(old.size(), 32000);

    const qint64 page = disk.blockSize();
    const qint64 needed = (qint64(rows) * 64 + page - 1) / page;
    if (freePages != -2)
        QVERIFY(leaveFree(disk, (freePages == -1 ? needed - 1 : freePages) * page));
    const QStringList entriesBefore = disk.entries();
    const qint64 freeBefore = disk.freeBytes();
    QCOMPARE(freeBefore >= needed * page, fits);

    Fixture large(rows);
    QCOMPARE(large.sheet.records().cell(4, rows), QStringLiteral("8,50")); // processed, so every row saves
    large.save(path);

    if (fits) {
        QCOMPARE(large.dialogs.errors, QStringList());
        QCOMPARE(large.dialogs.messages, QStringList{ui::SaveSucceededMessage.toString()});
        QCOMPARE(contents(path).size(), rows * 64);
        QCOMPARE(disk.entries(), entriesBefore);
        return;
    }
    QCOMPARE(large.dialogs.errors, QStringList{QStringLiteral("Disk write error.")});
    QVERIFY2(large.dialogs.messages.isEmpty(), qPrintable(large.dialogs.messages.join(u'/')));
    QVERIFY(contents(path) == old);
    // Nothing left behind: no half-written file beside it, and the space it took is free again.
    QCOMPARE(disk.entries(), entriesBefore);
    QCOMPARE(disk.freeBytes(), freeBefore);
}

void TestFullDisk::csvSaveOntoFullDisk_keepsOldFileAndTellsTheUser_data()
{
    // As above, for a CSV table: -1 all but one of the pages the table needs, -2 the disk as it is after
    // the old table, -3 exactly the pages it needs.
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("freePages");
    QTest::addColumn<bool>("fits");
    QTest::newRow("1 row, disk full") << 1 << 0 << false;
    QTest::newRow("300 rows, one page short") << 300 << -1 << false;
    QTest::newRow("2500 rows, the partial last block fails") << 2500 << -1 << false;
    QTest::newRow("10000 rows, room for part of them") << 10000 << -2 << false;
    QTest::newRow("2500 rows, room for all") << 2500 << -3 << true;
}

void TestFullDisk::csvSaveOntoFullDisk_keepsOldFileAndTellsTheUser()
{
    QFETCH(int, rows);
    QFETCH(int, freePages);
    QFETCH(bool, fits);

    TmpfsMount disk(256 * 1024);
    if (!disk.mounted())
        QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs: ") + disk.error()));

    const QString path = disk.filePath(QStringLiteral("ведомость.csv"));
    {
        Fixture old(500);
        old.save(path);
        QCOMPARE(old.dialogs.errors, QStringList());
        QCOMPARE(old.dialogs.messages, QStringList{ui::SaveSucceededMessage.toString()});
    }
    const QByteArray old = contents(path);
    QVERIFY(old.startsWith("\xef\xbb\xbf  \xe2\x84\x96;"));

    Fixture large(rows);
    const QByteArray table = csvOf(large);
    const qint64 page = disk.blockSize();
    const qint64 needed = (table.size() + page - 1) / page;
    if (freePages != -2)
        QVERIFY(leaveFree(disk, (freePages == -1 ? needed - 1 : freePages == -3 ? needed : freePages) * page));
    const QStringList entriesBefore = disk.entries();
    const qint64 freeBefore = disk.freeBytes();
    QCOMPARE(freeBefore >= needed * page, fits);

    large.save(path);

    if (fits) {
        QCOMPARE(large.dialogs.errors, QStringList());
        QCOMPARE(large.dialogs.messages, QStringList{ui::SaveSucceededMessage.toString()});
        QVERIFY(contents(path) == table);
        QCOMPARE(disk.entries(), entriesBefore);
        return;
    }
    QCOMPARE(large.dialogs.errors, QStringList{QStringLiteral("Disk write error.")});
    QVERIFY2(large.dialogs.messages.isEmpty(), qPrintable(large.dialogs.messages.join(u'/')));
    QVERIFY(contents(path) == old);
    QCOMPARE(disk.entries(), entriesBefore);
    QCOMPARE(disk.freeBytes(), freeBefore);
}

QTEST_GUILESS_MAIN(TestFullDisk)
#include "tst_fulldisk.moc"

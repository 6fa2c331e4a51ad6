/*
 * Checks how a timesheet gets from a file or a device into the tables, and what stands there after
 * a refusal, a read error or a stop by the user. Fixtures build raw 64-byte records; a test either
 * writes them to a temporary folder and queues the path in a scripted open dialog, or hands a
 * device straight to the reader when the read itself must fail or the size must be unknown.
 * Results come back as cell texts, counters, messages and progress steps. A refusal before the
 * clear must leave the snapshot unchanged, while a failure during the read leaves a cleared table.
 */
#include "platform/Errors.h"
#include "platform/FileName.h"
#include "storage/MemoryBudget.h"
#include "support/FailingDevices.h"
#include "support/SheetFixture.h"
#include "support/Throws.h"
#include "support/Unprivileged.h"
#include "ui/FileCommands.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QSignalSpy>
#include <QTest>

#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

using platform::NoProgress;
using storagetest::Sheet;

namespace {

// Dates are day counts with the time of day as the fraction, so Thu3Nov2011 + 8 * Hour is 08:00 on
// that Thursday and a bare constant is midnight.
constexpr double Thu3Nov2011 = 40850;
constexpr double Sat5Nov2011 = 40852;
constexpr double Sun6Nov2011 = 40853;
constexpr double Hour = 1.0 / 24;

// Numbers 7, 8, 9; a Saturday, a Thursday and a Sunday start; hours and pay in the file deliberately wrong.
QByteArray threeRecords()
{
    using testsupport::bytesOf;
    using testsupport::named;
    // The first name is in Windows-1251 bytes and must come out as Cyrillic text. The spans give
    // 8.5, 12 and 6 hours, and Lee starts exactly at midnight, which the grid shows as a date with
    // no time.
    return bytesOf(
               named(7, "\xc8\xe2\xe0\xed\xee\xe2 \xc8.", Sat5Nov2011 + 9 * Hour, Sat5Nov2011 + 17.5 * Hour, 99, 1)) +
           bytesOf(named(8, "Smith", Thu3Nov2011 + 8 * Hour, Thu3Nov2011 + 20 * Hour, 99, 1)) +
           bytesOf(named(9, "Lee", Sun6Nov2011, Sun6Nov2011 + 6 * Hour, 99, 1));
}

// Record n has number n, starts at midnight n - 1 days after the Thursday and lasts 12 hours. Row
// n therefore shows the number n after a clean read, so the last row tells how far a read got, and
// at the rate 12000 its pay is 12 * 12000 = 144000.
QByteArray manyRecords(int count)
{
    QByteArray out;
    // A record takes 64 bytes in the file. The tests compute cut-off points and offsets from the
    // same size.
    out.reserve(count * 64);
    for (int i = 0; i < count; ++i)
        out += testsupport::bytesOf(testsupport::named(i + 1, "Worker", Thu3Nov2011 + i, Thu3Nov2011 + i + 0.5));
    return out;
}

// Fills the sheet with something that is not the start state, so that a change shows.
void editSomething(Sheet& s)
{
    // The second row has "x" where a start date belongs and no end, so the sheet also holds
    // content that could not have come from a timesheet file. The snapshots then cover raw cell
    // texts, not just valid records.
    s.setRows({{u"1"_s, u"Old"_s, u"01.01.2020 08:00:00"_s, u"01.01.2020 09:00:00"_s}, {u"2"_s, u"Older"_s, u"x"_s}});
    s.sheet.process(u"100");
}

} // namespace

// Qt Test runs the private slots as tests, and a slot named after a test with _data added supplies
// the rows for it. One object serves the whole run, so a test must not rely on state left in a
// member by another.
class TestOpenTimesheet : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so files from earlier tests are still there. Tests that
    // change permissions or create links, FIFOs or sockets use names of their own to keep clear of
    // the common sheet.dat.
    QTemporaryDir m_dir;

    // Returns the full path of the written file. A failure ends the program through qFatal,
    // because QVERIFY expands to a plain return and cannot be used in a function that returns a
    // value.
    QString fileWith(const QByteArray& bytes, const QString& name = u"sheet.dat"_s)
    {
        const QString path = m_dir.filePath(name);
        if (!testsupport::writeFile(path, bytes))
            qFatal("cannot write the fixture");
        return path;
    }

    // Opens `bytes` as a file through the scripted open dialog.
    ui::OpenOutcome open(Sheet& s, const QByteArray& bytes, QStringView rate = u"12000")
    {
        // The dialog hands out queued names. A test that queues none gets a cancelled dialog,
        // which is how the cancel case below is played.
        s.dialogs.openNames.push_back(fileWith(bytes));
        NoProgress progress;
        return ui::openTimesheet(s.sheet, s.dialogs, rate, progress);
    }

private slots:
    void dialog_hasTitleFilterAndExtension()
    {
        Sheet s;
        NoProgress progress;
        // No name is queued, so the call ends as a cancel, but the options passed to the dialog
        // have been recorded by then and can be compared.
        ui::openTimesheet(s.sheet, s.dialogs, u"12000", progress);
        QCOMPARE(s.dialogs.lastOptions.title, u"Открыть файл ведомости."_s);
        const QList<platform::FileType> types = {{u"Ведомости (*.dat)"_s, u"dat"_s},
                                                 {u"Таблица CSV (*.csv)"_s, u"csv"_s}};
        QCOMPARE(s.dialogs.lastOptions.types, types);
    }

    void dialogCancelled_changesNothing()
    {
        Sheet s;
        editSomething(s);
        const QStringList before = s.snapshot();
        // Counted after editSomething, so that a message shown by its own processing is not taken
        // for one from the cancelled dialog.
        const int messages = s.dialogs.messages.size();
        NoProgress progress;
        const ui::OpenOutcome outcome = ui::openTimesheet(s.sheet, s.dialogs, u"12000", progress);
        QVERIFY(!outcome.opened);
        QCOMPARE(s.snapshot(), before);
        QCOMPARE(s.dialogs.messages.size(), messages);
    }

    // An empty file is a valid timesheet of no records: it opens, replaces the old rows and
    // processes without failure. The selection counter must read 0, not the "..." that stands when
    // processing has not run.
    void emptyFile_clearsTablesWithNoRecord()
    {
        Sheet s;
        editSomething(s);
        const ui::OpenOutcome outcome = open(s, QByteArray());
        QVERIFY(outcome.opened);
        QVERIFY(!outcome.processFailure);
        QCOMPARE(s.sheet.recordCount(), 0);
        QCOMPARE(s.sheet.recordCountText(), u"0"_s);
        QCOMPARE(s.sheet.selectionCountText(), u"0"_s);
        // Row 0 of the grid is the heading, and a table without records keeps one blank row
        // numbered 1. Hence two grid rows for a record count of 0.
        QCOMPARE(s.sheet.records().gridRowCount(), 2);
        QCOMPARE(gridtexts::rowTexts(s.sheet.records(), 1), QStringList({u"1"_s, {}, {}, {}, {}, {}}));
        QCOMPARE(s.sheet.selection().gridRowCount(), 2);
        QCOMPARE(gridtexts::rowTexts(s.sheet.selection(), 1), QStringList({u"1"_s, {}, {}, {}, {}, {}}));
    }

    void truncatedFile_ignoresTail()
    {
        Sheet s;
        // 130 bytes are two records of 64 and two bytes of a third. The incomplete third must
        // yield neither a row nor an error.
        open(s, threeRecords().left(130));
        QCOMPARE(s.sheet.recordCount(), 2);
        QCOMPARE(s.sheet.recordCountText(), u"2"_s);
        QCOMPARE(s.sheet.records().gridRowCount(), 3);
        // The arguments of cell are the column first and then the grid row, with the heading as
        // row 0: this is the number in the second record's row.
        QCOMPARE(s.sheet.records().cell(0, 2), u"8"_s);
    }

    void threeRecords_rowsFilledNumbersKeptAndProcessed()
    {
        Sheet s;
        // The old rows have the numbers 1 and 2. Any of them left over after the open would show
        // in the row counts and texts below.
        editSomething(s);
        const ui::OpenOutcome outcome = open(s, threeRecords());
        QVERIFY(!outcome.processFailure);
        QCOMPARE(s.sheet.recordCount(), 3);
        QCOMPARE(s.sheet.recordCountText(), u"3"_s);
        const timesheet::TextGridModel& g1 = s.sheet.records();
        // Pay is hours times the rate of 12000: 8.5 gives 102000, 12 gives 144000 and 6 gives
        // 72000. The first table shows single pay for weekend rows too; the doubling appears only
        // in the selection.
        QCOMPARE(g1.gridRowCount(), 4);
        // Hours and pay recomputed at the rate, not the file's 99 and 1.
        QCOMPARE(gridtexts::rowTexts(g1, 1), QStringList({u"7"_s, u"Иванов И."_s, u"05.11.2011 09:00:00"_s,
                                                          u"05.11.2011 17:30:00"_s, u"8,50"_s, u"102000"_s}));
        QCOMPARE(gridtexts::rowTexts(g1, 2), QStringList({u"8"_s, u"Smith"_s, u"03.11.2011 08:00:00"_s,
                                                          u"03.11.2011 20:00:00"_s, u"12,00"_s, u"144000"_s}));
        QCOMPARE(gridtexts::rowTexts(g1, 3),
                 QStringList({u"9"_s, u"Lee"_s, u"06.11.2011"_s, u"06.11.2011 06:00:00"_s, u"6,00"_s, u"72000"_s}));
        // The weekend rows keep their own numbers, with double pay.
        const timesheet::TextGridModel& g2 = s.sheet.selection();
        // The Saturday and Sunday rows are taken over and the Thursday row left out, so Lee moves
        // from row 3 to row 2 but keeps the number 9. Pay doubles from 102000 to 204000 and from
        // 72000 to 144000.
        QCOMPARE(g2.gridRowCount(), 3);
        QCOMPARE(gridtexts::rowTexts(g2, 1), QStringList({u"7"_s, u"Иванов И."_s, u"05.11.2011 09:00:00"_s,
                                                          u"05.11.2011 17:30:00"_s, u"8,50"_s, u"204000"_s}));
        QCOMPARE(gridtexts::rowTexts(g2, 2),
                 QStringList({u"9"_s, u"Lee"_s, u"06.11.2011"_s, u"06.11.2011 06:00:00"_s, u"6,00"_s, u"144000"_s}));
        QCOMPARE(s.sheet.selectionCountText(), u"2"_s);
    }

    // The same record under three sets of regional settings. Date order, the 12-hour clock and the
    // decimal sign change, while the name and the whole-number pay stay the same.
    void texts_followRegionalSettings_data()
    {
        QTest::addColumn<platform::RegionalSettings>("settings");
        QTest::addColumn<QStringList>("row1");
        QTest::newRow("russian") << testsettings::ru()
                                 << QStringList({u"7"_s, u"Иванов И."_s, u"05.11.2011 09:00:00"_s,
                                                 u"05.11.2011 17:30:00"_s, u"8,50"_s, u"102000"_s});
        QTest::newRow("american") << testsettings::us()
                                  << QStringList({u"7"_s, u"Иванов И."_s, u"11/5/11 9:00:00 AM"_s,
                                                  u"11/5/11 5:30:00 PM"_s, u"8.50"_s, u"102000"_s});
        QTest::newRow("year first") << testsettings::iso()
                                    << QStringList({u"7"_s, u"Иванов И."_s, u"2011-11-05 09:00:00"_s,
                                                    u"2011-11-05 17:30:00"_s, u"8.50"_s, u"102000"_s});
    }
    void texts_followRegionalSettings()
    {
        QFETCH(platform::RegionalSettings, settings);
        QFETCH(QStringList, row1);
        Sheet s(settings);
        open(s, threeRecords());
        QCOMPARE(gridtexts::rowTexts(s.sheet.records(), 1), row1);
        // Finding both weekend rows under each of the settings shows that processing still
        // recognizes the dates when they are displayed in another format.
        QCOMPARE(s.sheet.selectionCountText(), u"2"_s);
    }

    void badRate_rowsShownAsInFile()
    {
        // Processing fails on the rate: the rows stay as read, hours and pay as the file held them.
        Sheet s;
        // A rate that is not a number does not throw out of the open: the file counts as read, and
        // the trouble is reported through processFailure and one message.
        const ui::OpenOutcome outcome = open(s, threeRecords(), u"abc");
        QVERIFY(outcome.processFailure);
        QCOMPARE(s.dialogs.messages, QStringList({u"Некорректные данные в таблице!"_s}));
        QCOMPARE(s.sheet.recordCountText(), u"3"_s);
        // The file's 99 is still formatted with two decimals and the regional decimal sign. Had
        // processing got as far as this row, 8,50 would stand here.
        QCOMPARE(s.sheet.records().cell(4, 1), u"99,00"_s);
        QCOMPARE(s.sheet.records().cell(5, 1), u"1"_s);
    }

    // The name field holds 20 characters, and its length byte can claim more. Both the nearest
    // value above the limit and the largest a byte can hold must be cut to 20.
    void lengthByteAbove20_readsTwentyCharacters_data()
    {
        QTest::addColumn<int>("lengthByte");
        QTest::newRow("21") << 21;
        QTest::newRow("255") << 255;
    }
    void lengthByteAbove20_readsTwentyCharacters()
    {
        QFETCH(int, lengthByte);
        testsupport::RawRecord raw = testsupport::named(1, "ABCDEFGHIJKLMNOPQRST", Thu3Nov2011, Thu3Nov2011);
        raw.nameLength = std::uint8_t(lengthByte);
        // The filler bytes are made visible, so reading past the twentieth character would add a
        // '#' to the name. The start date checked at the end shows that the fields after the name
        // are still read from their own place.
        raw.filler = '#';
        Sheet s;
        open(s, testsupport::bytesOf(raw));
        QCOMPARE(s.sheet.records().cell(1, 1), u"ABCDEFGHIJKLMNOPQRST"_s);
        QCOMPARE(s.sheet.records().cell(2, 1), u"03.11.2011"_s);
    }

    void damagedStartOrEnd_stopsWithClearMessage_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<QString>("part");
        constexpr double nan = std::numeric_limits<double>::quiet_NaN();
        constexpr double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("NaN start") << nan << Thu3Nov2011 << u"начало работы (nan)"_s;
        QTest::newRow("infinite start") << inf << Thu3Nov2011 << u"начало работы (inf)"_s;
        QTest::newRow("minus infinite start") << -inf << Thu3Nov2011 << u"начало работы (-inf)"_s;
        QTest::newRow("1e300 start") << 1e300 << Thu3Nov2011 << u"начало работы (1e+300)"_s;
        QTest::newRow("-1e300 start") << -1e300 << Thu3Nov2011 << u"начало работы (-1e+300)"_s;
        // The last valid day is 2958465, 31 December 9999, so 2958466 is the first value past the
        // upper end. On the lower side -693593 is 1 January of year 1.
        QTest::newRow("year 10000 start") << 2958466.0 << Thu3Nov2011 << u"начало работы (2958466)"_s;
        // Below zero the fraction still counts forward from midnight of the whole day, so
        // -693594.5 is noon of day -693594, the day before the first valid one.
        QTest::newRow("noon of the day before year 1") << -693594.5 << Thu3Nov2011 << u"начало работы (-693594.5)"_s;
        // The message must quote the value in full. Rounding to the usual six digits would hide
        // which number the file really held.
        QTest::newRow("all digits of a start")
            << 2958466.123456789 << Thu3Nov2011 << u"начало работы (2958466.123456789)"_s;
        QTest::newRow("NaN end") << Thu3Nov2011 << nan << u"конец работы (nan)"_s;
        QTest::newRow("1e300 end") << Thu3Nov2011 << 1e300 << u"конец работы (1e+300)"_s;
    }
    void damagedStartOrEnd_stopsWithClearMessage()
    {
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(QString, part);
        // Two good records come before the damaged one and another good one after it. The first
        // two must stay, and "Never" must not be read, since the error ends the reading at the
        // third.
        const QByteArray bytes = testsupport::bytesOf(testsupport::named(1, "Good", Thu3Nov2011, Thu3Nov2011 + 0.5)) +
                                 testsupport::bytesOf(testsupport::named(2, "Fine", Thu3Nov2011, Thu3Nov2011 + 0.5)) +
                                 testsupport::bytesOf(testsupport::named(3, "Bad", start, end)) +
                                 testsupport::bytesOf(testsupport::named(3, "Never", Thu3Nov2011, Thu3Nov2011));
        Sheet s;
        // The record number in the message counts from 1 by position in the file.
        QCOMPARE(testsupport::thrownMessage<platform::EConvertError>([&] { open(s, bytes); }),
                 u"Запись 3 файла повреждена: "_s + part + u" не является датой и временем."_s);
        // As after a failed read: cleared, the complete rows before it, counted in Label4, no processing.
        QCOMPARE(s.sheet.recordCount(), 2);
        QCOMPARE(s.sheet.records().gridRowCount(), 3);
        QCOMPARE(s.sheet.records().cell(1, 2), u"Fine"_s);
        QCOMPARE(s.sheet.recordCountText(), u"2"_s);
        QCOMPARE(s.sheet.selectionCountText(), u"..."_s);
    }

    void calendarEdges_open()
    {
        // The first and the last day the calendar holds are still date-times.
        Sheet s;
        // Both ends of the valid range in one record: the first day at midnight, shown without a
        // time, and noon of the last day. Together with the rejected values above, this pins the
        // limits exactly.
        open(s, testsupport::bytesOf(testsupport::named(1, "", -693593.0, 2958465.5)));
        QCOMPARE(s.sheet.records().cell(2, 1), u"01.01.0001"_s);
        QCOMPARE(s.sheet.records().cell(3, 1), u"31.12.9999 12:00:00"_s);
    }

    void specialHoursAndPay_areRecomputed()
    {
        // Only start and end must be date-times; odd hours and pay are shown and then recomputed.
        Sheet s;
        constexpr double nan = std::numeric_limits<double>::quiet_NaN();
        // The last two arguments are hours and pay as stored in the file. NaN and 1e300 would be
        // refused in the start or end, but here they must not stop the open, and 12 hours at 12000
        // give 144000 again.
        open(s, testsupport::bytesOf(testsupport::named(1, "", Thu3Nov2011, Thu3Nov2011 + 0.5, nan, 1e300)));
        QCOMPARE(s.sheet.records().cell(4, 1), u"12,00"_s);
        QCOMPARE(s.sheet.records().cell(5, 1), u"144000"_s);
    }

    void readOnlyFile_opens()
    {
        Sheet s;
        const QString path = fileWith(threeRecords(), u"readonly.dat"_s);
        const bool readOnly = storagetest::makeReadOnly(path);
        // Set up before the skip below, so the file becomes writable again on that way out as
        // well.
        auto cleanup = qScopeGuard([&] { storagetest::makeWritable(path); });
        if (!readOnly)
            QSKIP("still root: a read-only mode does not stop root");
        s.dialogs.openNames.push_back(path);
        NoProgress progress;
        ui::openTimesheet(s.sheet, s.dialogs, u"12000", progress);
        QCOMPARE(s.sheet.recordCount(), 3);
        QCOMPARE(s.sheet.selectionCountText(), u"2"_s);
    }

    // One case for each way the path can fail, with its own message. These are errors of opening,
    // found before the tables are cleared.
    void unopenableFile_tablesUnchanged_data()
    {
        QTest::addColumn<QString>("relativeName");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << u"missing.dat"_s << u"File not found"_s;
        QTest::newRow("missing folder") << u"nowhere/missing.dat"_s << u"Path not found"_s;
        QTest::newRow("a folder") << u"."_s << u"File access denied"_s;
        QTest::newRow("empty name") << QString() << u"Invalid filename"_s;
    }
    void unopenableFile_tablesUnchanged()
    {
        QFETCH(QString, relativeName);
        QFETCH(QString, message);
        Sheet s;
        editSomething(s);
        const QStringList before = s.snapshot();
        // An empty name is queued as a chosen name, which is different from a cancel: it must
        // raise an error. Passing it through filePath would give the folder's own path and repeat
        // the case above.
        s.dialogs.openNames.push_back(relativeName.isEmpty() ? QString() : m_dir.filePath(relativeName));
        NoProgress progress;
        QCOMPARE(testsupport::thrownMessage<platform::EInOutError>(
                     [&] { ui::openTimesheet(s.sheet, s.dialogs, u"12000", progress); }),
                 message);
        QCOMPARE(s.snapshot(), before);
    }

    // Things that exist under the name but are not regular files. The check has to come before the
    // open, because opening or reading some of them would never finish; a regression here can show
    // as a hang, not as a failed comparison.
    void notARegularFile_refusedBeforeOpen_tablesUnchanged_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("what");
        QTest::newRow("FIFO") << u"fifo"_s << u"именованный канал (FIFO)"_s;
        QTest::newRow("socket") << u"socket"_s << u"сокет"_s;
        QTest::newRow("link to /dev/zero") << u"link"_s << u"устройство"_s;
        QTest::newRow("/dev/null") << u"device"_s << u"устройство"_s;
    }
    void notARegularFile_refusedBeforeOpen_tablesUnchanged()
    {
        QFETCH(QString, kind);
        QFETCH(QString, what);
        QString path = m_dir.filePath(kind);
        // The system calls below need the name in the file system's own bytes, not as a QString.
        const QByteArray native = QFile::encodeName(path);
        if (kind == u"fifo")
            QCOMPARE(::mkfifo(native.constData(), 0600), 0); // open() of it would wait for a writer
        else if (kind == u"link")
            QVERIFY(QFile::link(u"/dev/zero"_s, path)); // reads zeros without end
        else if (kind == u"device")
            path = u"/dev/null"_s;
        sockaddr_un address{};
        // Stays -1 for the other kinds, and the guard below then closes nothing.
        const int listening = kind == u"socket" ? ::socket(AF_UNIX, SOCK_STREAM, 0) : -1;
        const auto closeSocket = qScopeGuard([&] {
            if (listening >= 0)
                ::close(listening);
        });
        if (kind == u"socket") {
            address.sun_family = AF_UNIX;
            // A Unix socket address has room for a short path only. The strict comparison also
            // leaves one zero byte from the initialization after the copied name; a long temporary
            // folder path fails here instead of overrunning the field.
            QVERIFY(size_t(native.size()) < sizeof address.sun_path);
            std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
            // Binding is what creates the socket file. Nothing has to listen on it, as the file
            // type alone must lead to the refusal.
            QCOMPARE(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        }
        Sheet s;
        editSomething(s);
        const QStringList before = s.snapshot();
        s.dialogs.openNames.push_back(path);
        NoProgress progress;
        QCOMPARE(testsupport::thrownMessage<platform::EInOutError>(
                     [&] { ui::openTimesheet(s.sheet, s.dialogs, u"12000", progress); }),
                 u"Нельзя открыть «%1»: это не файл, а %2. Ведомость открывается только из обычного файла"_s.arg(path,
                                                                                                                 what));
        QCOMPARE(s.snapshot(), before);
    }

    // The counterpart of the link to /dev/zero: what counts is the file a link leads to, so a link
    // to a regular file opens like the file itself.
    void linkToRegularFile_opens()
    {
        const QString link = m_dir.filePath(u"link.dat"_s);
        QVERIFY(QFile::link(fileWith(threeRecords(), u"target.dat"_s), link));
        Sheet s;
        s.dialogs.openNames.push_back(link);
        NoProgress progress;
        ui::openTimesheet(s.sheet, s.dialogs, u"12000", progress);
        QCOMPARE(s.sheet.recordCount(), 3);
    }

    void unreadableFile_isAccessDenied()
    {
        // Without this, root would read the file in spite of its permissions, and the expected
        // error would not come.
        if (geteuid() == 0)
            QSKIP("still root: file permissions do not stop root");
        Sheet s;
        const QString path = fileWith(threeRecords(), u"locked.dat"_s);
        QVERIFY(QFile::setPermissions(path, {}));
        // Gives the owner access again on each way out of the test, including a failed check.
        auto cleanup =
            qScopeGuard([&] { QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner); });
        const QStringList before = s.snapshot();
        s.dialogs.openNames.push_back(path);
        NoProgress progress;
        QVERIFY_THROWS_EXCEPTION(platform::EInOutError, ui::openTimesheet(s.sheet, s.dialogs, u"1", progress));
        QCOMPARE(s.snapshot(), before);
    }

    void readFailsMidway_keepsRowsReadSoFar()
    {
        // The buffer device keeps a pointer to this array and does not own it. Declared first, the
        // array is destroyed after the device.
        QByteArray bytes = manyRecords(6000);
        // The limit lies 10 bytes into record 5001, so the error comes in the middle of a record,
        // after at most 5000 whole ones.
        storagetest::FailingBuffer device(64 * 5000 + 10, storagetest::FailingBuffer::Mode::Error);
        device.setBuffer(&bytes);
        QVERIFY(device.open(QIODevice::ReadOnly));
        Sheet s;
        NoProgress progress;
        QCOMPARE(testsupport::thrownMessage<platform::EInOutError>(
                     [&] { ui::readTimesheet(s.sheet, device, u"12000", progress); }),
                 u"Disk read error"_s);
        const int rows = s.sheet.recordCount();
        // The exact count depends on how much the reader asks for at a time, so a range is
        // checked. What must hold is that some rows stay, that they are complete, and that grid,
        // last number and counter agree.
        QVERIFY(rows > 0 && rows <= 5000);
        QCOMPARE(s.sheet.records().gridRowCount(), rows + 1);
        QCOMPARE(s.sheet.records().cell(0, rows), QString::number(rows));
        QCOMPARE(s.sheet.recordCountText(), QString::number(rows));
        // The error leaves the reader before processing, so the selection counter keeps its
        // placeholder and does not claim a result of 0.
        QCOMPARE(s.sheet.selectionCountText(), u"..."_s);
    }

    // A sequential device cannot tell its size, so the total is announced as 0 and the table
    // cannot be sized in advance. The two extra bytes are an incomplete record and must be
    // ignored, as at the end of a file.
    void deviceOfUnknownSize_rowsGrowAsRead()
    {
        storagetest::SequentialDevice device(manyRecords(5000) + "xy");
        QVERIFY(device.open(QIODevice::ReadOnly));
        Sheet s;
        testsupport::ScriptedProgress progress;
        ui::readTimesheet(s.sheet, device, u"12000", progress);
        QCOMPARE(progress.totals, QList<qint64>({0}));
        QCOMPARE(s.sheet.recordCount(), 5000);
        QCOMPARE(s.sheet.records().gridRowCount(), 5001);
        QCOMPARE(s.sheet.records().cell(0, 5000), u"5000"_s);
        QCOMPARE(s.sheet.recordCountText(), u"5000"_s);
    }

    void tooLargeForMemory_refusedBeforeTheClear_data()
    {
        QTest::addColumn<qint64>("available");
        QTest::addColumn<QString>("error"); // empty: opens
        // Exactly as much memory as 1000 records need: the limit itself is still accepted.
        QTest::newRow("room for the records") << qint64(1000 * storage::MemoryPerRecord) << QString();
        // The message follows from the numbers: 1000 * 64 bytes are 62.5 KB, 20000 bytes are about
        // 19.5 KB, and 312.5 KB for the table come to 320 bytes a record.
        QTest::newRow("no room") << qint64(20000)
                                 << u"Файл слишком велик для памяти компьютера: 62,5 КБ (записей: 1000) займут в "
                                    u"таблице около 312,5 КБ, а свободно около 19,5 КБ. Таблицы не изменены"_s;
    }
    void tooLargeForMemory_refusedBeforeTheClear()
    {
        QFETCH(qint64, available);
        QFETCH(QString, error);
        Sheet s;
        editSomething(s);
        const QStringList before = s.snapshot();
        s.dialogs.openNames.push_back(fileWith(manyRecords(1000)));
        NoProgress progress;
        // The last argument stands in for the free memory of the machine, which makes the outcome
        // and the text the same wherever the test runs.
        QCOMPARE(testsupport::thrownMessage<platform::Exception>(
                     [&] { ui::openTimesheet(s.sheet, s.dialogs, u"12000", progress, available); }),
                 error.isEmpty() ? testsupport::NothingThrown : error);
        if (error.isEmpty())
            QCOMPARE(s.sheet.recordCount(), 1000);
        else
            QCOMPARE(s.snapshot(), before);
    }

    void sparseTebibyte_refusedWithTheMemoryThisMachineHas()
    {
        const QString path = m_dir.filePath(u"sparse.dat"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Enlarging a new file sets its size without filling the disk where sparse files are
        // supported. The size is 2^40 bytes, and divided by 64 that is 2^34 = 17179869184 records,
        // more than a 32-bit count can hold.
        if (!file.resize(qint64(1) << 40))
            QSKIP("the file system takes no sparse file of 1 TiB");
        file.close();
        const auto cleanup = qScopeGuard([&] { QFile::remove(path); });
        Sheet s;
        editSomething(s);
        const QStringList before = s.snapshot();
        s.dialogs.openNames.push_back(path);
        NoProgress progress;
        const QString message = testsupport::thrownMessage<platform::Exception>(
            [&] { ui::openTimesheet(s.sheet, s.dialogs, u"12000", progress); });
        // Only the beginning is compared, since the end of the message depends on the free memory
        // of the machine running the test.
        QVERIFY2(message.startsWith(u"Файл слишком велик для памяти компьютера: 1,0 ТБ (записей: 17179869184)"),
                 qPrintable(message));
        QCOMPARE(s.snapshot(), before);
    }

    // Unlike a read error, which keeps the rows so far, running out of memory drops them all and
    // leaves the one blank row. The exception still reaches the caller.
    void outOfMemoryMidway_rowsReadDropped_tableStillUpdates()
    {
        QByteArray bytes = manyRecords(6000);
        storagetest::FailingBuffer device(64 * 5000 + 10, storagetest::FailingBuffer::Mode::OutOfMemory);
        device.setBuffer(&bytes);
        QVERIFY(device.open(QIODevice::ReadOnly));
        Sheet s;
        timesheet::TextGridModel& grid = s.sheet.records();
        // Watches the model's signals for the rest of the test and fails it if they do not match
        // the row counts, for example when a reset is begun and not ended.
        QAbstractItemModelTester tester(&grid, QAbstractItemModelTester::FailureReportingMode::QtTest);
        NoProgress progress;
        QVERIFY_THROWS_EXCEPTION(std::bad_alloc, ui::readTimesheet(s.sheet, device, u"12000", progress));
        // As after an empty file: what was read would leave the views no memory to show it.
        QCOMPARE(s.sheet.recordCount(), 0);
        QCOMPARE(s.sheet.recordCountText(), u"0"_s);
        QCOMPARE(grid.gridRowCount(), 2);
        QCOMPARE(grid.rowCount(), 1);
        QCOMPARE(gridtexts::rowTexts(grid, 1), QStringList({u"1"_s, {}, {}, {}, {}, {}}));
        // Rows are added after the failure because a model left in the middle of an update could
        // still pass the checks above and only then fall out of step with its views.
        s.sheet.addRow();
        s.sheet.addRow();
        QVERIFY(grid.gridRowCount() > 2);
        QCOMPARE(grid.rowCount(), grid.gridRowCount() - 1); // the views hear of the rows added
    }

    void deviceOfUnknownSize_reportsProgressAndStops()
    {
        storagetest::SequentialDevice device(manyRecords(10000));
        QVERIFY(device.open(QIODevice::ReadOnly));
        Sheet s;
        // The argument is the report at which the script asks to stop. Reports come after 4096 and
        // 8192 records, so stopping at the second leaves exactly 8192 rows.
        testsupport::ScriptedProgress progress(2);
        const ui::OpenOutcome outcome = ui::readTimesheet(s.sheet, device, u"12000", progress);
        QVERIFY(outcome.cancelled);
        QCOMPARE(progress.steps, QList<qint64>({4096, 8192}));
        QCOMPARE(s.sheet.recordCount(), 8192);
        QCOMPARE(s.sheet.records().gridRowCount(), 8193);
    }

    // A file is read in pieces side by side: the rows that stand, the message and the progress steps are the
    // ones a device read record after record gives.
    void file_readInPieces_asRecordAfterRecord_data()
    {
        QTest::addColumn<int>("damaged");   // the record whose start holds no date-time; 0: none
        QTest::addColumn<int>("stopAfter"); // progress steps heard before the stop; -1: none
        QTest::newRow("whole") << 0 << -1;
        QTest::newRow("first damaged") << 1 << -1;
        // A piece is 4096 records long, so record 4096 ends the first one and 4097 begins the
        // second. These rows catch a record number or row count that is off by one where pieces
        // meet.
        QTest::newRow("last of a piece damaged") << 4096 << -1;
        QTest::newRow("first of a piece damaged") << 4097 << -1;
        QTest::newRow("last damaged") << 10000 << -1;
        QTest::newRow("stopped at the second step") << 0 << 2;
        // With the stop at 8192, damage in record 9000 must not be reported even if its piece has
        // already been read, while damage in record 5000 must be reported before the stop is
        // reached.
        QTest::newRow("damaged past the stop") << 9000 << 2;
        QTest::newRow("damaged before the stop") << 5000 << 2;
    }
    void file_readInPieces_asRecordAfterRecord()
    {
        QFETCH(int, damaged);
        QFETCH(int, stopAfter);
        QByteArray bytes = manyRecords(10000);
        if (damaged > 0) {
            const double nan = std::numeric_limits<double>::quiet_NaN();
            // The start lies 32 bytes into the record. For record 4097 that is 4096 * 64 + 32 =
            // 262176.
            std::memcpy(bytes.data() + qsizetype(damaged - 1) * 64 + 32, &nan, sizeof nan);
        }
        Sheet fromFile;
        testsupport::ScriptedProgress fileProgress(stopAfter);
        fromFile.dialogs.openNames.push_back(fileWith(bytes));
        const QString fileError = testsupport::thrownMessage<platform::Exception>(
            [&] { ui::openTimesheet(fromFile.sheet, fromFile.dialogs, u"12000", fileProgress); });
        Sheet fromDevice;
        testsupport::ScriptedProgress deviceProgress(stopAfter);
        QBuffer device(&bytes);
        QVERIFY(device.open(QIODevice::ReadOnly));
        // The file was written from the same bytes. If nothing is thrown, thrownMessage returns a
        // fixed text, so two clean reads also compare equal.
        const QString deviceError = testsupport::thrownMessage<platform::Exception>(
            [&] { ui::readTimesheet(fromDevice.sheet, device, u"12000", deviceProgress); });
        QCOMPARE(fileError, deviceError);
        QCOMPARE(fileProgress.steps, deviceProgress.steps);
        QCOMPARE(fromFile.snapshot(), fromDevice.snapshot());
    }

    void progress_reportsInCoarseSteps()
    {
        Sheet s;
        testsupport::ScriptedProgress progress;
        s.dialogs.openNames.push_back(fileWith(manyRecords(10000)));
        const ui::OpenOutcome outcome = ui::openTimesheet(s.sheet, s.dialogs, u"12000", progress);
        QVERIFY(!outcome.cancelled);
        QCOMPARE(progress.totals, QList<qint64>({10000}));
        // Progress is reported once per 4096 records. The remaining 1808 of the 10000 bring no
        // further step, so the last report stays below the total of 10000.
        QCOMPARE(progress.steps, QList<qint64>({4096, 8192}));
        QCOMPARE(progress.open, 0);
        QCOMPARE(s.sheet.recordCount(), 10000);
    }

    void cancelled_keepsRowsReadSoFarAsTheWholeFile()
    {
        Sheet s;
        testsupport::ScriptedProgress progress(1); // stop at the first report
        s.dialogs.openNames.push_back(fileWith(manyRecords(10000)));
        const ui::OpenOutcome outcome = ui::openTimesheet(s.sheet, s.dialogs, u"12000", progress);
        QVERIFY(outcome.opened);
        QVERIFY(outcome.cancelled);
        QCOMPARE(progress.open, 0);
        // A consistent table: as if the file had held those rows only, processed and counted.
        QCOMPARE(s.sheet.recordCount(), 4096);
        QCOMPARE(s.sheet.recordCountText(), u"4096"_s);
        QCOMPARE(s.sheet.records().gridRowCount(), 4097);
        // The last row kept already has its pay worked out, so processing also ran on the
        // shortened table and did not stop with the reading.
        QCOMPARE(s.sheet.records().cell(5, 4096), u"144000"_s);
        // One day after another from a Thursday: the 3rd and 4th of every 7 are a Saturday and a Sunday.
        int weekend = 0;
        // Day 0 is the Thursday, so 2 and 3 are Saturday and Sunday. 4096 days are 585 weeks and
        // one more Thursday, which makes 1170 weekend rows.
        for (int day = 0; day < 4096; ++day)
            weekend += day % 7 == 2 || day % 7 == 3;
        QCOMPARE(s.sheet.selectionCountText(), QString::number(weekend));
    }

    // Replacing the table must reach the views as a single reset. Signals for separate rows would
    // make them do work for each of the 3000 records.
    void viewsHearOfTheNewTableOnce()
    {
        Sheet s;
        editSomething(s);
        timesheet::TextGridModel& grid = s.sheet.records();
        QAbstractItemModelTester tester(&grid, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(&grid, &QAbstractItemModel::modelReset);
        QSignalSpy inserts(&grid, &QAbstractItemModel::rowsInserted);
        QSignalSpy removes(&grid, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changes(&grid, &QAbstractItemModel::dataChanged);
        open(s, manyRecords(3000));
        QCOMPARE(resets.size(), 1);
        QCOMPARE(inserts.size(), 0);
        QCOMPARE(removes.size(), 0);
        QVERIFY(changes.size() <= 1); // processing's hours and pay
        QCOMPARE(grid.rowCount(), 3000);
    }

    // A name whose bytes are not UTF-8 (given on the command line) opens the file that has those bytes, and a
    // FIFO of such a name is refused as a FIFO, not as a file that is not there.
    void openFile_nameNotUtf8_opensTheFileOfThoseBytes_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("csv");
        QTest::newRow("timesheet, invalid bytes") << QByteArray("bad\xff\xfename.dat") << false;
        QTest::newRow("timesheet, Windows-1251") << QByteArray("\xc2\xe5\xe4\xee\xec\xee\xf1\xf2\xfc.dat") << false;
        QTest::newRow("CSV, cut-off sequence") << QByteArray("t\xd0.csv") << true;
    }
    void openFile_nameNotUtf8_opensTheFileOfThoseBytes()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, csv);
        const QByteArray path = QFile::encodeName(m_dir.path()) + '/' + name;
        const QByteArray bytes = csv ? QByteArray("7;Lee;05.11.2011 9:00;05.11.2011 10:00\r\n") : threeRecords();
        // The file is created with system calls because QFile would encode the name itself and
        // could not produce these bytes.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
        ::close(fd);
        // Removes whatever has the name at the end: the regular file if a check fails early,
        // otherwise the FIFO that replaces it below.
        const auto remove = qScopeGuard([&] { ::unlink(path.constData()); });
        const QString fileName = platform::decodeFileName(path);
        // Confirms that the case tests something: if Qt found the file by its ordinary encoding,
        // opening it would prove nothing about the special handling of such names.
        QVERIFY(!QFile::exists(fileName)); // Qt's own encoding names another file

        Sheet s;
        NoProgress progress;
        const ui::OpenOutcome outcome = ui::openTimesheetFile(
            s.sheet, fileName, csv ? ui::FileKind::Csv : ui::FileKind::Timesheet, u"12000", progress);
        QVERIFY(outcome.opened);
        QCOMPARE(outcome.fileName, fileName);
        QCOMPARE(s.sheet.recordCount(), csv ? 1 : 3);

        ::unlink(path.constData());
        // Takes over the same name, so the only thing that changes between the two opens is the
        // type of the file.
        QVERIFY(::mkfifo(path.constData(), 0600) == 0);
        QVERIFY_THROWS_EXCEPTION(platform::EInOutError,
                                 ui::openTimesheetFile(s.sheet, fileName, ui::FileKind::Timesheet, u"12000", progress));
        // The macro above checks only the type of the exception and has already shown that one is
        // thrown. This second call is there to look at its text, which must speak of a FIFO and
        // not of a missing file.
        try {
            ui::openTimesheetFile(s.sheet, fileName, ui::FileKind::Timesheet, u"12000", progress);
        } catch (const platform::EInOutError& e) {
            QVERIFY2(e.message().contains(u"FIFO"), qPrintable(e.message()));
        }
    }
};

// Provides the main function of the test program. The moc output is included after it because a
// class with Q_OBJECT defined in a .cpp file needs its generated code in the same file.
TIMESHEET_UNPRIVILEGED_TEST_MAIN(TestOpenTimesheet)
#include "tst_opentimesheet.moc"

/*
 * Checks the save command from end to end: a fixture sheet is filled with rows, saved through fake
 * dialogs and a settable clock into a temporary folder, and then the messages, the outcome and the
 * bytes on disk are compared. Most tests go through ui::saveTimesheet, which asks the dialogs for
 * a name. The tests of failing writes and syncs hand their own file object to ui::saveTimesheetTo
 * or ui::saveCsvTo, to inject the fault there. The rule behind most cases is that a save which
 * fails, is cancelled or has no good row leaves the old file as it was and no temporary file
 * beside it. Records are 64 bytes each, so expected sizes and offsets are multiples of 64.
 */
#include "platform/Errors.h"
#include "storage/TimesheetRecord.h"
#include "support/FailingDevices.h"
#include "support/SheetFixture.h"
#include "support/Throws.h"
#include "support/Unprivileged.h"
#include "ui/DefaultErrorHandler.h"
#include "ui/FileCommands.h"

#include <QFileInfo>
#include <QTest>

#include <atomic>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

using platform::NoProgress;
using storagetest::FailingBuffer;
using storagetest::Sheet;

namespace {

// The three texts are compared with the dialogs' messages character for character, so a change of
// wording in the UI has to be made here too.
const QString BadRow = u"Некорректные данные в таблице!"_s;
const QString Success = u"Данные из таблицы успешно записаны в файл!"_s;
const QString NothingWritten = u"Файл не записан: в таблице нет ни одной строки с корректными данными."_s;
// 23 bytes repeated 20 times make 460, more than the 192 bytes of three records. A save that wrote
// over the file without cutting it would leave a tail of this text behind.
const QByteArray OldContent = QByteArray("old file, must survive ").repeated(20);

// Three processed rows: a Saturday, a Thursday and a Sunday.
void threeRows(Sheet& s)
{
    // Cells run number, name, start, end. The hours and pay columns are left out here and filled
    // by process(). The numbers 7, 8 and 9 let a test tell from the saved bytes which rows were
    // written and in what order.
    s.setRows({{u"7"_s, u"Иванов И."_s, u"05.11.2011 09:00:00"_s, u"05.11.2011 17:30:00"_s},
               {u"8"_s, u"Smith"_s, u"03.11.2011 08:00:00"_s, u"03.11.2011 20:00:00"_s},
               {u"9"_s, u"Lee"_s, u"06.11.2011"_s, u"06.11.2011 06:00:00"_s}});
    // Without this step the hours and pay cells stay blank and each row would be refused by the
    // save. QVERIFY returns from this helper only: on a failure the calling test is marked as
    // failed but still runs on.
    QVERIFY(!s.sheet.process(u"12000"));
}

// Lists what a save left in the folder. Hidden is included so that a temporary file with a leading
// dot shows up as well. FIFOs are not listed, since QDir reports them only with the System filter.
QStringList fileNames(const QTemporaryDir& dir)
{
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// A save file whose first `failures` syncs to disk fail, as a disk that reports an error only then does.
class FailingSyncFile final : public storage::SafeSaveFile
{
public:
    // Takes the number of syncs that are to fail. With 1, the first sync fails and later ones are
    // real, so old bytes written back after the failure can still be synced.
    FailingSyncFile(const QString& name, int failures) : storage::SafeSaveFile(name), m_failures(failures) {}
    int syncs() const { return m_syncs; }

protected:
    // Counts the call before it decides, so syncs() includes the failed ones. A simulated failure
    // returns false without touching fd; once m_failures has reached 0, the call goes on to the
    // real sync.
    bool syncToDisk(int fd) override
    {
        ++m_syncs;
        if (m_failures > 0) {
            --m_failures;
            return false;
        }
        return storage::SafeSaveFile::syncToDisk(fd);
    }

private:
    std::atomic<int> m_failures;
    std::atomic<int> m_syncs{0};
};

} // namespace

// QTest runs each private slot as a test and calls the slot with the same name plus _data first to
// get its rows. Each test builds its own Sheet, and its own temporary folder where it needs one,
// so the order of the tests does not matter. save() is no slot and so is not run as a test.
class TestSaveTimesheet : public QObject
{
    Q_OBJECT

private:
    // Queues path as the dialogs' answer and runs the whole command, including the choice of file.
    // The messages gather in s.dialogs over several calls, so a test that saves twice has to clear
    // them in between.
    ui::SaveOutcome save(Sheet& s, const QString& path)
    {
        s.dialogs.saveNames.push_back(path);
        NoProgress progress;
        return ui::saveTimesheet(s.sheet, s.dialogs, s.clock, progress);
    }

private slots:
    void dialog_hasTitleFilterAndExtension()
    {
        Sheet s;
        NoProgress progress;
        // No save name is queued, which stands for a dialog closed without a choice: chosen is
        // false and no message follows. The options are recorded all the same, so the title and
        // the file types can be checked without writing a file.
        const ui::SaveOutcome outcome = ui::saveTimesheet(s.sheet, s.dialogs, s.clock, progress);
        QVERIFY(!outcome.chosen);
        QVERIFY(s.dialogs.messages.isEmpty());
        QCOMPARE(s.dialogs.lastOptions.title, u"Сохранить таблицу-ведомость в файл"_s);
        const QList<platform::FileType> types = {{u"Ведомости (*.dat)"_s, u"dat"_s},
                                                 {u"Таблица CSV (*.csv)"_s, u"csv"_s}};
        QCOMPARE(s.dialogs.lastOptions.types, types);
    }

    void startState_oneErrorThenHonestMessage_fileUntouched_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::newRow("over an existing file") << true;
        QTest::newRow("new file") << false;
    }
    void startState_oneErrorThenHonestMessage_fileUntouched()
    {
        QFETCH(bool, existing);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"sheet.dat"_s);
        if (existing)
            QVERIFY(testsupport::writeFile(path, OldContent));
        Sheet s;
        const ui::SaveOutcome outcome = save(s, path);
        // A new sheet holds one row that was not processed. It gives one box for the row and then
        // the closing text for zero written rows, instead of the success message.
        QCOMPARE(s.dialogs.messages, QStringList({BadRow, NothingWritten}));
        QVERIFY(!outcome.committed);
        QCOMPARE(outcome.rowsSkipped, 1);
        // With no old file the folder has to stay empty: a save without a good row must not leave
        // an empty sheet.dat behind.
        QCOMPARE(fileNames(dir), existing ? QStringList{u"sheet.dat"_s} : QStringList{});
        if (existing)
            QCOMPARE(testsupport::readFile(path), OldContent);
    }

    void noRecordAfterEmptyOpen_writesEmptyFile()
    {
        QTemporaryDir dir;
        const QString empty = dir.filePath(u"empty.dat"_s);
        const QString target = dir.filePath(u"target.dat"_s);
        QVERIFY(testsupport::writeFile(empty, {}));
        QVERIFY(testsupport::writeFile(target, OldContent));
        Sheet s;
        s.dialogs.openNames.push_back(empty);
        NoProgress progress;
        // Opening an empty file is the way to a sheet with no record at all. That differs from a
        // sheet whose rows all fail: with 0 written and 0 skipped the save commits and replaces
        // the 460 old bytes with an empty file, while 0 written and 1 skipped leaves the file
        // alone.
        ui::openTimesheet(s.sheet, s.dialogs, u"12000", progress);
        QCOMPARE(s.sheet.recordCount(), 0);
        const ui::SaveOutcome outcome = save(s, target);
        QVERIFY(outcome.committed);
        QCOMPARE(s.dialogs.messages, QStringList({Success}));
        QCOMPARE(testsupport::readFile(target), QByteArray());
    }

    void neverProcessed_everyRowFails_thenProcessingMakesThemSavable()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"sheet.dat"_s);
        QVERIFY(testsupport::writeFile(path, OldContent));
        Sheet s;
        // Hours and pay are missing from both rows. Two cells per row are blank, yet one box per
        // row is expected, so the save stops looking at a row once it has failed.
        s.setRows({{u"1"_s, u"A"_s, u"03.11.2011 08:00:00"_s, u"03.11.2011 09:00:00"_s},
                   {u"2"_s, u"B"_s, u"04.11.2011 08:00:00"_s, u"04.11.2011 10:00:00"_s}});
        save(s, path);
        QCOMPARE(s.dialogs.messages, QStringList({BadRow, BadRow, NothingWritten}));
        QCOMPARE(testsupport::readFile(path), OldContent);

        s.dialogs.messages.clear();
        QVERIFY(!s.sheet.process(u"12000"));
        const ui::SaveOutcome outcome = save(s, path);
        QCOMPARE(s.dialogs.messages, QStringList({Success}));
        QCOMPARE(outcome.rowsWritten, 2);
        // Two records of 64 bytes; nothing of the 460 old bytes is left.
        QCOMPARE(testsupport::readFile(path).size(), 128);
    }

    void someRowsSkipped_honestMessage_goodRowsInOrder()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"sheet.dat"_s);
        Sheet s;
        threeRows(s);
        // setCell takes the column first, counted from 0, and then the row, counted from 1. This
        // spoils the start time of row 2 after processing, so its hours and pay are still filled
        // and the start cell alone makes the row fail.
        s.sheet.records().setCell(2, 2, u"not a date"_s);
        const ui::SaveOutcome outcome = save(s, path);
        QCOMPARE(
            s.dialogs.messages,
            QStringList({BadRow, u"В файл записано строк: 2 из 3. Строки с некорректными данными пропущены: 1."_s}));
        QVERIFY(outcome.committed);
        const QByteArray bytes = testsupport::readFile(path);
        QCOMPARE(bytes.size(), 128);
        // The skipped row leaves no gap: record 7 lies at offset 0 and record 9 follows directly
        // at offset 64.
        QCOMPARE(storage::decodeRecord(bytes.constData()).Number, 7);
        QCOMPARE(storage::decodeRecord(bytes.constData() + 64).Number, 9);
    }

    // A bad cell in row 2 of 3: its box, nothing written for it, the honest count; the window hears of the
    // failing cell before the box shows.
    void badCell_anyColumn_skipsTheRow_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::newRow("number") << 0 << u"7a"_s;
        // 2147483648 is 2^31, one more than a signed 32-bit number can hold.
        QTest::newRow("number out of range") << 0 << u"2147483648"_s;
        QTest::newRow("name with a Latin letter Windows-1251 lacks") << 1 << u"Müller Jürgen"_s;
        QTest::newRow("name with Greek") << 1 << u"Ωmega"_s;
        QTest::newRow("name with a character outside the BMP") << 1 << u"Ann \U0001F600"_s;
        // The first 19 letters can be stored and ü is the 20th, the last one that fits the field,
        // so it still counts and the row fails. In longName_aCharacterPastTheCut_savedAsFirst20
        // the ü is the 22nd character and does no harm.
        QTest::newRow("name with it as the 20th character") << 1 << u"Константинопольскийü"_s;
        QTest::newRow("start") << 2 << u"32.01.2011"_s;
        QTest::newRow("end") << 3 << QString();
        QTest::newRow("hours") << 4 << u"8.50"_s; // a point where the settings say comma
        QTest::newRow("pay") << 5 << u"inf"_s;
    }
    void badCell_anyColumn_skipsTheRow()
    {
        QFETCH(int, column);
        QFETCH(QString, text);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"x.dat"_s);
        Sheet s;
        threeRows(s);
        s.sheet.records().setCell(column, 2, text);
        s.dialogs.saveNames.push_back(path);
        // The cell callback writes to shown, and each message box copies what shown holds at that
        // moment. Had the callback run after the box, the first copy would be empty. The second
        // copy belongs to the closing message, which is why only the first is checked.
        std::optional<timesheet::CellPos> shown;
        QList<std::optional<timesheet::CellPos>> shownAtBox;
        s.dialogs.onMessage = [&](const QString&) { shownAtBox.append(shown); };
        NoProgress progress;
        const ui::SaveOutcome outcome = ui::saveTimesheet(s.sheet, s.dialogs, s.clock, progress, {},
                                                          [&](timesheet::CellPos cell) { shown = cell; });
        QCOMPARE(outcome.rowsSkipped, 1);
        QCOMPARE(outcome.rowsWritten, 2);
        QCOMPARE(
            s.dialogs.messages,
            QStringList({BadRow, u"В файл записано строк: 2 из 3. Строки с некорректными данными пропущены: 1."_s}));
        QVERIFY(shownAtBox.first().has_value());
        QCOMPARE(shownAtBox.first()->col, column);
        QCOMPARE(shownAtBox.first()->row, 2);
        const QByteArray bytes = testsupport::readFile(path);
        QCOMPARE(bytes.size(), 128);
        QCOMPARE(storage::decodeRecord(bytes.constData()).Number, 7);
        QCOMPARE(storage::decodeRecord(bytes.constData() + 64).Number, 9);
    }

    // Only the 20 characters stored count: one Windows-1251 lacks past them is cut as the rest is.
    void longName_aCharacterPastTheCut_savedAsFirst20()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"sheet.dat"_s);
        Sheet s;
        // The 19 letters and the space fill the 20 places, and Müller begins at the 21st. The
        // expected name therefore ends in a space, which must not be trimmed. Hours and pay are
        // typed in as 0, so the row can be saved without process().
        s.setRows({{u"1"_s, u"Константинопольский Müller"_s, u"03.11.2011"_s, u"03.11.2011"_s, u"0"_s, u"0"_s}});
        save(s, path);
        QCOMPARE(s.dialogs.messages, QStringList({Success}));
        QCOMPARE(storage::decodeRecord(testsupport::readFile(path).constData()).fullNameText(),
                 u"Константинопольский "_s);
    }

    void fields_storedByteForByte()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"sheet.dat"_s);
        Sheet s;
        // The times are stored as days with a fraction: 03.11.2011 is 40850.0 and 18:00 on that
        // day is 40850.75. The pay is 18 hours at 12000, which makes 216000. The name becomes one
        // Windows-1251 byte per letter, with ё as b8.
        s.setRows({{u"-3"_s, u"Иванов Пётр"_s, u"03.11.2011"_s, u"03.11.2011 18:00:00"_s, u"18,00"_s, u"216000"_s}});
        save(s, path);
        QCOMPARE(s.dialogs.messages, QStringList({Success}));
        const QByteArray bytes = testsupport::readFile(path);
        testsupport::RawRecord expected =
            testsupport::named(-3, "\xc8\xe2\xe0\xed\xee\xe2 \xcf\xb8\xf2\xf0", 40850.0, 40850.75, 18.0, 216000.0);
        // The whole record is compared, so the bytes of the name field behind the 11 used ones
        // have to match too. As hex text, a difference can be read in the test's output.
        QCOMPARE(bytes.toHex(), testsupport::bytesOf(expected).toHex());
    }

    void longName_storedAsFirst20()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"sheet.dat"_s);
        Sheet s;
        s.setRows({{u"1"_s, u"Константинопольский Александр"_s, u"03.11.2011"_s, u"03.11.2011"_s, u"0"_s, u"0"_s}});
        save(s, path);
        const QByteArray bytes = testsupport::readFile(path);
        // The name starts with its length byte at offset 4, after the number. For a name that is
        // too long it must hold the cut length of 20, not the typed one.
        QCOMPARE(int(quint8(bytes[4])), 20);
        QCOMPARE(storage::decodeRecord(bytes.constData()).fullNameText(), u"Константинопольский "_s);
    }

    void saveThenOpen_roundTrip_data()
    {
        QTest::addColumn<platform::RegionalSettings>("settings");
        QTest::addColumn<QList<QStringList>>("typed");
        QTest::addColumn<QList<QStringList>>("reopened");
        // 9:00 to 17:30:15 is 8.504166 hours, shown as 8,50. The pay is 102050 and not 102000, so
        // it comes from the exact hours and not from the rounded text. One second at 12000 an hour
        // is 3.33, shown as 3. The name is cut after its 20th letter, and a start at midnight
        // comes back without a time.
        QTest::newRow("russian")
            << testsettings::ru()
            << QList<QStringList>{{u"7"_s, u"Абвгдеёжзийклмнопрстуф"_s, u" 5.11.11 9:00"_s, u"05.11.2011 17:30:15"_s},
                                  {u"8"_s, u"Smith"_s, u"3.11.2011"_s, u"3.11.2011 0:00:01"_s}}
            << QList<QStringList>{{u"7"_s, u"Абвгдеёжзийклмнопрст"_s, u"05.11.2011 09:00:00"_s,
                                   u"05.11.2011 17:30:15"_s, u"8,50"_s, u"102050"_s},
                                  {u"8"_s, u"Smith"_s, u"03.11.2011"_s, u"03.11.2011 00:00:01"_s, u"0,00"_s, u"3"_s}};
        // 9 PM to 1:30 AM crosses midnight and gives 4.5 hours, so 54000. $10 is read as
        // hexadecimal and comes back as 16. In the second row year 50 means 2050 and 49 means
        // 2049, so the end lies one second before the start: the pay is -3, while the hours show
        // 0.00 without a minus sign.
        QTest::newRow("american 12 hours")
            << testsettings::us()
            << QList<QStringList>{{u"7"_s, u"Lee"_s, u"11/5/11 9:00 PM"_s, u"11/6/2011 1:30:00 AM"_s},
                                  // 2-digit years fall in 1976..2075 (clock in 2026): one second back
                                  {u"$10"_s, u""_s, u"1/1/50"_s, u"12/31/49 11:59:59 PM"_s}}
            << QList<QStringList>{
                   {u"7"_s, u"Lee"_s, u"11/5/11 9:00:00 PM"_s, u"11/6/11 1:30:00 AM"_s, u"4.50"_s, u"54000"_s},
                   {u"16"_s, u""_s, u"1/1/50"_s, u"12/31/49 11:59:59 PM"_s, u"0.00"_s, u"-3"_s}};
        // An end one hour before the start is not refused: the hours and the pay turn negative and
        // survive the round trip.
        QTest::newRow("year first") << testsettings::iso()
                                    << QList<QStringList>{{u"1"_s, u"Ann"_s, u"2011-11-05 09:00:00"_s,
                                                           u"2011-11-05 08:00:00"_s}}
                                    << QList<QStringList>{{u"1"_s, u"Ann"_s, u"2011-11-05 09:00:00"_s,
                                                           u"2011-11-05 08:00:00"_s, u"-1.00"_s, u"-12000"_s}};
    }
    void saveThenOpen_roundTrip()
    {
        QFETCH(platform::RegionalSettings, settings);
        QFETCH(QList<QStringList>, typed);
        QFETCH(QList<QStringList>, reopened);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"sheet.dat"_s);
        const QDateTime now(QDate(2026, 12, 22), QTime(10, 30, 15)); // the window the rows were chosen for
        Sheet s(settings);
        // Both sheets get the same fixed clock, since two-digit years are read by it. With the
        // real date the expected rows would stop matching in some later year.
        s.clock.set(now);
        s.setRows(typed);
        QVERIFY(!s.sheet.process(u"12000"));
        save(s, path);
        QCOMPARE(s.dialogs.messages, QStringList({Success}));

        // A second sheet shares nothing with the first but the settings and the clock, so what it
        // shows can only have come from the file.
        Sheet t(settings);
        t.clock.set(now);
        t.dialogs.openNames.push_back(path);
        NoProgress progress;
        ui::openTimesheet(t.sheet, t.dialogs, u"12000", progress);
        QCOMPARE(t.sheet.recordCount(), reopened.size());
        // Sheet rows count from 1 and the expected list from 0, hence r - 1.
        for (int r = 1; r <= reopened.size(); ++r)
            QCOMPARE(gridtexts::rowTexts(t.sheet.records(), r), reopened[r - 1]);
        // The same tables as processing the typed rows gave, but for the date-time forms.
        for (int r = 1; r <= reopened.size(); ++r) {
            QCOMPARE(s.sheet.records().cell(4, r), reopened[r - 1][4]);
            QCOMPARE(s.sheet.records().cell(5, r), reopened[r - 1][5]);
        }
        QCOMPARE(t.sheet.selectionCountText(), s.sheet.selectionCountText());
    }

    // Two-digit years fall in the hundred years around the year of the clock the command is given.
    void twoDigitYear_fallsNearTheGivenClocksYear_data()
    {
        QTest::addColumn<int>("clockYear");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        // A clock in 2026 covers 1976 to 2075, so 11 means 2011; a clock in 2080 covers 2030 to
        // 2129, so it means 2111. The two starts lie 36524 days apart: 100 years with 24 leap
        // days, as 2100 has none. The fraction .375 is 9:00 and .7291666 is 17:30.
        QTest::newRow("clock in 2026: 2011") << 2026 << 40852.375 << 40852.729166666664;
        QTest::newRow("clock in 2080: 2111") << 2080 << 77376.375 << 77376.72916666667;
    }
    void twoDigitYear_fallsNearTheGivenClocksYear()
    {
        QFETCH(int, clockYear);
        QFETCH(double, start);
        QFETCH(double, end);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"sheet.dat"_s);
        Sheet s;
        s.clock.set(QDateTime(QDate(clockYear, 6, 1), QTime(12, 0)));
        s.setRows({{u"1"_s, u"Иванов"_s, u"05.11.11 9:00"_s, u"05.11.11 17:30"_s, u"8,50"_s, u"102000"_s}});
        save(s, path);
        QCOMPARE(s.dialogs.messages, QStringList({Success}));
        const QByteArray bytes = testsupport::readFile(path);
        QCOMPARE(bytes.size(), 64);
        const storage::TTimesheetRecord record = storage::decodeRecord(bytes.constData());
        // QCOMPARE allows doubles a relative difference of about one part in 10^12. For these day
        // numbers that is a few milliseconds, so a time wrong by a second would still fail.
        QCOMPARE(record.StartTime, start);
        QCOMPARE(record.EndTime, end);
    }

    void failingWrite_atEveryOffset_oldFileIntact_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("write error") << int(FailingBuffer::Mode::Error);
        // A device may take fewer bytes than it was given and report no error. The save has to
        // notice the missing bytes itself and raise the same error as for a failed write.
        QTest::newRow("short write, no error") << int(FailingBuffer::Mode::Short);
    }
    void failingWrite_atEveryOffset_oldFileIntact()
    {
        QFETCH(int, mode);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"sheet.dat"_s);
        Sheet s;
        threeRows(s);
        // Three records take 192 bytes, so each limit from 0 to 191 cuts the save short somewhere:
        // between records, inside a field or before the first byte. The old file and the message
        // list are reset for each limit, so one round cannot hide the result of another.
        for (int limit = 0; limit < 3 * 64; ++limit) {
            QVERIFY(testsupport::writeFile(path, OldContent));
            s.dialogs.messages.clear();
            storagetest::FailingSaveFile file(path, limit, FailingBuffer::Mode(mode));
            NoProgress progress;
            // saveTimesheetTo gets the file ready made and the plain year for reading two-digit
            // years, where saveTimesheet gets a clock.
            QCOMPARE(testsupport::thrownMessage<platform::EInOutError>(
                         [&] { ui::saveTimesheetTo(file, s.sheet, s.dialogs, 2026, progress); }),
                     u"Disk write error"_s);
            QVERIFY2(s.dialogs.messages.isEmpty(), qPrintable(s.dialogs.messages.join(u'|')));
            QVERIFY2(testsupport::readFile(path) == OldContent, qPrintable(QString::number(limit)));
        }
        QCOMPARE(fileNames(dir), QStringList{u"sheet.dat"_s}); // no temporary file left beside it
        // With room for every byte the same save goes through.
        storagetest::FailingSaveFile file(path, 3 * 64, FailingBuffer::Mode(mode));
        // A limit of exactly 192 must succeed. This shows that the errors above came from the
        // limit and not from the rows or the fixture.
        NoProgress progress;
        QVERIFY(ui::saveTimesheetTo(file, s.sheet, s.dialogs, 2026, progress).committed);
        QCOMPARE(testsupport::readFile(path).size(), 3 * 64);
        QCOMPARE(s.dialogs.messages, QStringList({Success}));
    }

    void cannotCreate_raisesFileError_data()
    {
        QTest::addColumn<QString>("relativeName");
        QTest::addColumn<QString>("message");
        // Each kind of bad target has its own text. The folder named in the second row is made by
        // the test, so that the target exists but is no file.
        QTest::newRow("missing folder") << u"nowhere/sheet.dat"_s << u"Path not found"_s;
        QTest::newRow("a folder") << u"folder"_s << u"File access denied"_s;
        QTest::newRow("empty name") << QString() << u"Invalid filename"_s;
    }
    void cannotCreate_raisesFileError()
    {
        QFETCH(QString, relativeName);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(u"folder"_s));
        Sheet s;
        threeRows(s);
        // An empty name is passed on as it is. dir.filePath() would turn it into the path of the
        // temporary folder and so repeat the case of a folder as target.
        QCOMPARE(testsupport::thrownMessage<platform::EInOutError>(
                     [&] { save(s, relativeName.isEmpty() ? QString() : dir.filePath(relativeName)); }),
                 message);
        QVERIFY(s.dialogs.messages.isEmpty());
        QCOMPARE(fileNames(dir), QStringList{u"folder"_s});
    }

    void notARegularFile_refusedAndLeftAsItIs_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("what");
        QTest::newRow("FIFO") << u"fifo"_s << u"именованный канал (FIFO)"_s;
        // As a link to /dev/null would be, without putting the system's own at risk.
        QTest::newRow("link to a FIFO") << u"link"_s << u"именованный канал (FIFO)"_s;
    }
    void notARegularFile_refusedAndLeftAsItIs()
    {
        QFETCH(QString, kind);
        QFETCH(QString, what);
        QTemporaryDir dir;
        const QString fifo = dir.filePath(u"fifo"_s);
        // Opening a FIFO for writing only waits until someone reads from it, and nobody does here.
        // The refusal has to come before such an open, or the test would hang.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString path = dir.filePath(kind);
        if (kind == u"link")
            QVERIFY(QFile::link(fifo, path));
        Sheet s;
        threeRows(s);
        QCOMPARE(testsupport::thrownMessage<platform::EInOutError>([&] { save(s, path); }),
                 u"Нельзя сохранить в «%1»: это не файл, а %2. Ведомость сохраняется только в обычный файл"_s.arg(
                     path, what));
        QVERIFY(s.dialogs.messages.isEmpty());
        struct stat st
        {};
        // lstat looks at the link itself, where stat would follow it to the FIFO. So this also
        // catches a save that replaced the link with a regular file.
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st), 0);
        QVERIFY(kind == u"link" ? S_ISLNK(st.st_mode) : S_ISFIFO(st.st_mode));
        // fileNames() would leave the FIFO out, so the folder is listed here with the System
        // filter. One entry is expected for the FIFO alone, and two when the link stands beside
        // it.
        QCOMPARE(
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot).size(),
            kind == u"link" ? 2 : 1);
    }

    void renameRefused_targetBecameFolder_diskWriteErrorNoClosingMessage()
    {
        // While the box for the bad row is up, the target turns into a folder that is not empty, so the
        // rename at commit() fails after every write went through.
        QTemporaryDir dir;
        const QString path = dir.filePath(u"sheet.dat"_s);
        QVERIFY(testsupport::writeFile(path, OldContent));
        Sheet s;
        threeRows(s);
        s.sheet.records().setCell(2, 2, u"not a date"_s);
        // The bad row's box is the moment between opening the file and commit() at which a test
        // can step in. The isFile() check makes the swap happen once: on a later message the path
        // is already a folder.
        s.dialogs.onMessage = [&](const QString&) {
            if (QFileInfo(path).isFile() && QFile::remove(path))
                QDir(dir.path()).mkpath(u"sheet.dat/inside"_s);
        };
        QCOMPARE(testsupport::thrownMessage<platform::EInOutError>([&] { save(s, path); }), u"Disk write error"_s);
        // The box for the bad row had been shown before the failure. No closing message may follow
        // it, since nothing was saved.
        QCOMPARE(s.dialogs.messages, QStringList{BadRow});
        QVERIFY(QFileInfo(dir.filePath(u"sheet.dat/inside"_s)).isDir());
        QCOMPARE(fileNames(dir), QStringList{u"sheet.dat"_s});
    }

    void readOnlyFolder_writesInPlaceOnlyOverAWritableFile_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<QString>("error"); // empty: saved
        QTest::newRow("writable file: written in place") << true << true << QString();
        QTest::newRow("read-only file") << true << false << u"File access denied"_s;
        QTest::newRow("no file yet") << false << false << u"File access denied"_s;
    }
    void readOnlyFolder_writesInPlaceOnlyOverAWritableFile()
    {
        QFETCH(bool, existing);
        QFETCH(bool, writable);
        QFETCH(QString, error);
        // Root may create files in a folder whatever its permissions are, so the locked folder
        // would stop nothing and the test would prove nothing.
        if (geteuid() == 0)
            QSKIP("still root: folder permissions do not stop root");
        QTemporaryDir dir;
        const QString path = dir.filePath(u"sheet.dat"_s);
        if (existing)
            QVERIFY(testsupport::writeFile(path, OldContent));
        // The mode is 0640 or 0440. It is compared again after the save, where a file created anew
        // could have come out with other permissions.
        const QFileDevice::Permissions mode = QFileDevice::ReadOwner | QFileDevice::ReadGroup |
                                              (writable ? QFileDevice::WriteOwner : QFileDevice::Permissions());
        if (existing)
            QVERIFY(QFile::setPermissions(path, mode));
        const QFileDevice::Permissions folderMode = QFile::permissions(dir.path());
        // Read and execute without write: files in the folder can be reached, but none can be
        // created, renamed or removed. This has to come after the old file is written and its mode
        // is set.
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        // Runs on each way out, also when a failed check returns early. It is declared after dir
        // and so runs before dir is destroyed; in a folder still locked, the temporary files could
        // not be deleted.
        const auto unlock = qScopeGuard([&] { QFile::setPermissions(dir.path(), folderMode); });
        Sheet s;
        threeRows(s);
        QCOMPARE(testsupport::thrownMessage<platform::EInOutError>([&] { save(s, path); }),
                 error.isEmpty() ? testsupport::NothingThrown : error);
        if (error.isEmpty()) {
            QCOMPARE(s.dialogs.messages, QStringList{Success});
            const QByteArray bytes = testsupport::readFile(path);
            QCOMPARE(bytes.size(), 3 * 64); // shorter than the old file: cut to the new size
            QCOMPARE(storage::decodeRecord(bytes.constData() + 2 * 64).Number, 9);
            // QFile::permissions() also reports what the current user may do, next to the owner,
            // group and other bits. Those user bits were not part of mode and are masked out
            // before the comparison.
            const auto userBits = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
            QCOMPARE(QFile::permissions(path) & ~userBits, mode); // still the file it was
        } else {
            QVERIFY(s.dialogs.messages.isEmpty());
            // readFile() gives the text <missing> for a file that does not exist, so this also
            // checks that no file was created.
            QCOMPARE(testsupport::readFile(path), existing ? OldContent : QByteArray("<missing>"));
        }
        QCOMPARE(fileNames(dir), existing ? QStringList{u"sheet.dat"_s} : QStringList{});
    }

    // Every byte written and then a sync that fails: the save is no save, and the old file stays as it was.
    void syncFails_diskWriteErrorOldFileIntact_data()
    {
        QTest::addColumn<bool>("csv");
        QTest::addColumn<bool>("inPlace"); // the folder takes no new file: the old one is written over
        QTest::newRow("timesheet file") << false << false;
        QTest::newRow("CSV table") << true << false;
        QTest::newRow("timesheet file written in place") << false << true;
        QTest::newRow("CSV table written in place") << true << true;
    }
    void syncFails_diskWriteErrorOldFileIntact()
    {
        QFETCH(bool, csv);
        QFETCH(bool, inPlace);
        if (inPlace && geteuid() == 0)
            QSKIP("still root: folder permissions do not stop root");
        QTemporaryDir dir;
        const QString path = dir.filePath(csv ? u"sheet.csv"_s : u"sheet.dat"_s);
        QVERIFY(testsupport::writeFile(path, OldContent));
        const QFileDevice::Permissions folderMode = QFile::permissions(dir.path());
        if (inPlace)
            QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        const auto unlock = qScopeGuard([&] { QFile::setPermissions(dir.path(), folderMode); });
        Sheet s;
        threeRows(s);
        // Only the first sync fails. In the two cases in place the new bytes are already in the
        // old file by then, so the old content has to be written back, and that later sync goes
        // through.
        FailingSyncFile file(path, 1);
        NoProgress progress;
        // runGuarded catches the exception and reports it through the dialogs, as for a user. The
        // text in errors ends with a full stop, which the exception's own message does not have.
        ui::runGuarded(s.dialogs, [&] {
            if (csv)
                ui::saveCsvTo(file, s.sheet, s.dialogs, progress);
            else
                ui::saveTimesheetTo(file, s.sheet, s.dialogs, 2026, progress);
        });
        QCOMPARE(s.dialogs.errors, QStringList{u"Disk write error."_s});
        QVERIFY2(s.dialogs.messages.isEmpty(), qPrintable(s.dialogs.messages.join(u'|')));
        // This holds for the cases in place as well: after the failed save the file object no
        // longer counts as writing in place.
        QCOMPARE(file.writesInPlace(), false);
        // Shows that the save got as far as the sync, so the error was not raised by something
        // earlier.
        QVERIFY(file.syncs() >= 1);
        QCOMPARE(testsupport::readFile(path), OldContent);
        QCOMPARE(fileNames(dir), QStringList{QFileInfo(path).fileName()});
    }

    void inPlaceWriteFails_oldBytesWrittenBack_data()
    {
        QTest::addColumn<QByteArray>("old");
        QTest::addColumn<QString>("error");
        // The new file (three records, 192 bytes) may grow to 128 bytes only.
        QTest::newRow("old bytes fit back") << QByteArray(64, 'o') << u"Disk write error"_s;
        // The 192 new bytes break the limit of 128 in both cases. Going back to 64 old bytes fits,
        // so the plain write error is enough. Going back to 256 does not, and the user has to be
        // told that the file may be damaged.
        QTest::newRow("old bytes do not fit back either")
            << QByteArray(256, 'o')
            << u"Файл не записан, и его прежнее содержимое вернуть не удалось: файл может быть повреждён"_s;
    }
    void inPlaceWriteFails_oldBytesWrittenBack()
    {
        QFETCH(QByteArray, old);
        QFETCH(QString, error);
        if (geteuid() == 0)
            QSKIP("still root: folder permissions do not stop root");
        QTemporaryDir dir;
        const QString path = dir.filePath(u"sheet.dat"_s);
        QVERIFY(testsupport::writeFile(path, old));
        const QFileDevice::Permissions folderMode = QFile::permissions(dir.path());
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        const auto unlock = qScopeGuard([&] { QFile::setPermissions(dir.path(), folderMode); });
        Sheet s;
        threeRows(s);
        storage::SafeSaveFile file(path);
        NoProgress progress;
        {
            // The limit lives in a block of its own so that it ends before the file is read and
            // the other checks run.
            const storagetest::FileSizeLimit limit(128);
            QCOMPARE(testsupport::thrownMessage<platform::EInOutError>(
                         [&] { ui::saveTimesheetTo(file, s.sheet, s.dialogs, 2026, progress); }),
                     error);
        }
        QVERIFY(file.writesInPlace() || !file.isOpen());
        QVERIFY(s.dialogs.messages.isEmpty());
        // Content is checked only where the old bytes fit back. For 256 bytes no particular
        // content is promised, only the message.
        if (old.size() <= 128)
            QCOMPARE(testsupport::readFile(path), old);
        QCOMPARE(fileNames(dir), QStringList{u"sheet.dat"_s});
    }

    void cancelled_atAnyRow_fileUntouched_noClosingMessage_data()
    {
        QTest::addColumn<int>("stopAt");
        QTest::addColumn<QStringList>("boxes"); // one per failing row before the stop
        // Rows 2 and 3 of five fail (never processed); the rest save.
        QTest::newRow("at a good row") << 1 << QStringList{};
        // A stop at row 2 still shows that row's box, so a row is tried first and its progress
        // step reported afterwards. A stop at row 5 comes after the last row, and even then
        // nothing may be committed.
        QTest::newRow("at a failing row") << 2 << QStringList{BadRow};
        QTest::newRow("at the next failing row") << 3 << QStringList{BadRow, BadRow};
        QTest::newRow("at the last row") << 5 << QStringList{BadRow, BadRow};
    }
    void cancelled_atAnyRow_fileUntouched_noClosingMessage()
    {
        QFETCH(int, stopAt);
        QFETCH(QStringList, boxes);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"sheet.dat"_s);
        QVERIFY(testsupport::writeFile(path, OldContent));
        Sheet s;
        QList<QStringList> rows;
        for (int r = 1; r <= 5; ++r) {
            // process() is not run here. The typed hours and pay alone make rows 1, 4 and 5
            // savable, and the blank cells make rows 2 and 3 fail.
            const bool processed = r != 2 && r != 3;
            rows.append({QString::number(r), u"W"_s, u"03.11.2011"_s, u"04.11.2011"_s, processed ? u"24"_s : QString(),
                         processed ? u"1"_s : QString()});
        }
        s.setRows(rows);
        s.dialogs.saveNames.push_back(path);
        testsupport::ScriptedProgress progress(stopAt);
        const ui::SaveOutcome outcome = ui::saveTimesheet(s.sheet, s.dialogs, s.clock, progress);
        QVERIFY(outcome.cancelled);
        QVERIFY(!outcome.committed);
        // One step per row up to the stop and none after it, so no further row is handled once the
        // user has cancelled.
        QCOMPARE(progress.steps.size(), stopAt);
        QCOMPARE(progress.steps.last(), stopAt);
        // The progress must be closed on a cancel too, not only after a finished save.
        QCOMPARE(progress.open, 0);
        QCOMPARE(s.dialogs.messages, boxes);
        QCOMPARE(testsupport::readFile(path), OldContent);
        QCOMPARE(fileNames(dir), QStringList{u"sheet.dat"_s});
    }

    // The time a bad row's box is open is no time of the save's: the progress is paused around each box.
    void badRow_boxShowsWithTheProgressPaused()
    {
        QTemporaryDir dir;
        Sheet s;
        threeRows(s);
        s.sheet.records().setCell(2, 1, u"x"_s);
        s.sheet.records().setCell(2, 3, u"y"_s);
        s.dialogs.saveNames.push_back(dir.filePath(u"sheet.dat"_s));
        testsupport::ScriptedProgress progress;
        QList<int> pausedAtBox;
        // Records how deep the progress is paused at each box. Rows 1 and 3 are bad, so two boxes
        // come with a pause of 1, and the closing message is the third.
        s.dialogs.onMessage = [&](const QString&) { pausedAtBox.append(progress.paused); };
        ui::saveTimesheet(s.sheet, s.dialogs, s.clock, progress);
        QCOMPARE(s.dialogs.messages.size(), 3);
        QCOMPARE(pausedAtBox, QList<int>({1, 1, 0})); // the closing message comes after the progress
        QCOMPARE(progress.paused, 0);
        // Bad rows count as steps too, so the progress reaches 3 of 3 although only one row is
        // written.
        QCOMPARE(progress.steps, QList<qint64>({1, 2, 3}));
    }

    void closingMessage_data()
    {
        QTest::addColumn<int>("written");
        QTest::addColumn<int>("skipped");
        QTest::addColumn<QString>("message");
        QTest::newRow("all") << 3 << 0 << Success;
        // Zero written rows mean success only when none was skipped either; with 4 skipped the
        // same zero gives the text that nothing was written. The total in the mixed text is the
        // sum of both numbers: 1 written and 2 skipped make 3.
        QTest::newRow("none to write") << 0 << 0 << Success;
        QTest::newRow("some") << 1 << 2
                              << u"В файл записано строк: 1 из 3. Строки с некорректными данными пропущены: 2."_s;
        QTest::newRow("nothing") << 0 << 4 << NothingWritten;
    }
    void closingMessage()
    {
        QFETCH(int, written);
        QFETCH(int, skipped);
        QFETCH(QString, message);
        QCOMPARE(ui::saveClosingMessage(written, skipped), message);
    }
};

// The moc include below has to stay, because the class with Q_OBJECT is defined in this .cpp and
// not in a header; without it the class's meta-object code would be missing at link time.
TIMESHEET_UNPRIVILEGED_TEST_MAIN(TestSaveTimesheet)
#include "tst_savetimesheet.moc"

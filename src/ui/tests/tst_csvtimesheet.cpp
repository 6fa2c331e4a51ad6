// Saving and opening CSV tables through the open and save commands: what goes out, what comes in, what
// is refused with the tables untouched, the round trip back to the same timesheet file, and what
// LibreOffice Calc makes of a saved table where it is installed.

#include "platform/Errors.h"
#include "storage/CsvFile.h"
#include "storage/SafeSaveFile.h"
#include "support/FailingDevices.h"
#include "support/SheetFixture.h"
#include "support/Throws.h"
#include "ui/DefaultErrorHandler.h"
#include "ui/FileCommands.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

using platform::NoProgress;
using storagetest::FailingBuffer;
using storagetest::Sheet;

namespace {

constexpr double Thu3Nov2011 = 40850;
constexpr double Sat5Nov2011 = 40852;
constexpr double Hour = 1.0 / 24;

const QString Success = u"Данные из таблицы успешно записаны в файл!"_s;
const QByteArray Bom = "\xEF\xBB\xBF";
// The title line as UTF-8 bytes, closed by CR LF. The leading blanks of the titles matter:
// openCsv_rowsAsTheyStandThenProcessed shows that a first line with other blanks is taken as a
// record.
const QByteArray HeaderRu =
    "  \xe2\x84\x96;  \xd0\xa4\xd0\x98\xd0\x9e; \xd0\x9d\xd0\xb0\xd1\x87\xd0\xb0\xd0\xbb\xd0\xbe;"
    " \xd0\x9a\xd0\xbe\xd0\xbd\xd0\xb5\xd1\x86; \xd0\x9a\xd0\xbe\xd0\xbb-\xd0\xb2\xd0\xbe "
    "\xd1\x87\xd0\xb0\xd1\x81\xd0\xbe\xd0\xb2; \xd0\x9d\xd0\xb0\xd1\x87\xd0\xb8\xd1\x81\xd0\xbb"
    "\xd0\xb5\xd0\xbd\xd0\xbe\r\n";

// Two processed rows at the start rate: a Saturday and a Thursday; the name asks for quotes.
void twoRows(Sheet& s)
{
    // The rows leave hours and pay blank and processing fills them in: 09:00 to 17:30 is 8.5
    // hours, times 12000 gives 102000; 08:00 to 20:00 is 12 hours and gives 144000.
    s.setRows({{u"1"_s, u"Иванов \"Ваня\"; мл."_s, u"05.11.2011 09:00:00"_s, u"05.11.2011 17:30:00"_s},
               {u"2"_s, u"Lee"_s, u"03.11.2011 08:00:00"_s, u"03.11.2011 20:00:00"_s}});
    s.sheet.process(u"12000");
}

// What twoRows has to look like in a file. The first name holds a separator and quotes, so it is
// enclosed in quotes and its inner ones are doubled; the decimal comma in 8,50 needs none, as the
// separator is a semicolon.
const QByteArray TwoRowsCsv =
    HeaderRu + "1;\"\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd\xd0\xbe\xd0\xb2 \"\"\xd0\x92\xd0\xb0\xd0\xbd\xd1\x8f\"\"; "
               "\xd0\xbc\xd0\xbb.\";05.11.2011 09:00:00;05.11.2011 17:30:00;8,50;102000\r\n"
               "2;Lee;03.11.2011 08:00:00;03.11.2011 20:00:00;12,00;144000\r\n";

// Hidden and system files are listed too, so a temporary file left behind by a save cannot go
// unnoticed.
QStringList fileNames(const QTemporaryDir& dir)
{
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// Records built byte by byte: Cyrillic, a separator and quotes, a comma, a line break in the names;
// weekend and weekday starts with seconds, hours that are not whole.
QByteArray rawRecords()
{
    using testsupport::bytesOf;
    using testsupport::named;
    // The first name is in a single-byte encoding and is not valid UTF-8, which
    // openCsv_notCsv_refusedNamingTheLine_tablesUnchanged relies on. 17.5 * Hour is 17:30 and 15.0
    // / 86400 adds 15 seconds. The third record starts on the Sunday, and the last has a negative
    // number, an empty name and a start equal to its end.
    return bytesOf(named(7, "\xc8\xe2\xe0\xed\xee\xe2 \xc8.\xc8.", Sat5Nov2011 + 9 * Hour, Sat5Nov2011 + 17.5 * Hour)) +
           bytesOf(named(8, "Smith, \"J\"; K", Thu3Nov2011 + 8 * Hour + 15.0 / 86400, Thu3Nov2011 + 20.25 * Hour)) +
           bytesOf(named(9, "Line\nbreak", Sat5Nov2011 + 1, Sat5Nov2011 + 1 + 6 * Hour)) +
           bytesOf(named(-3, "", Thu3Nov2011, Thu3Nov2011));
}

// The byte order mark and rows 0 to `lastRow` of the records as one writer writes them, cell by cell, row by row.
QByteArray csvWrittenRowByRow(const Sheet& s, int lastRow)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    buffer.write(storage::CsvByteOrderMark.data(), storage::CsvByteOrderMark.size());
    storage::CsvWriter writer(buffer, u';');
    for (int r = 0; r <= lastRow; ++r) {
        QString texts[6];
        QStringView cells[6];
        for (int c = 0; c < 6; ++c)
            cells[c] = texts[c] = s.sheet.records().cell(c, r);
        writer.appendRow(cells, 6);
    }
    writer.flush();
    return buffer.data();
}

} // namespace

class TestCsvTimesheet : public QObject
{
    Q_OBJECT

private:
    // One folder for all tests of the class, so names are chosen not to clash. Tests that list the
    // folder or write several related files make a folder of their own.
    QTemporaryDir m_dir;

    QString fileWith(const QByteArray& bytes, const QString& name)
    {
        const QString path = m_dir.filePath(name);
        // Ends the whole run, because QVERIFY returns without a value and cannot be used in a
        // function that returns a path.
        if (!testsupport::writeFile(path, bytes))
            qFatal("cannot write the fixture");
        return path;
    }

    // The save command, as the window runs it: the dialog answers `name` with the type `filter`.
    static void save(Sheet& s, const QString& name, int filter = 0)
    {
        // The answers are queued before the command runs, since the fixture's dialogs hand them
        // out when asked. The guard turns an exception into an entry in dialogs.errors, so callers
        // check that list instead of catching anything.
        s.dialogs.saveNames.push_back(name);
        s.dialogs.saveFilters.push_back(filter);
        NoProgress progress;
        ui::runGuarded(s.dialogs, [&] { ui::saveTimesheet(s.sheet, s.dialogs, s.clock, progress); });
    }
    static void open(Sheet& s, const QString& name, int filter = 0)
    {
        // Works as save does, with the answers in the open queues. The rate 12000 is handed to the
        // command for the processing that follows the reading.
        s.dialogs.openNames.push_back(name);
        s.dialogs.openFilters.push_back(filter);
        NoProgress progress;
        ui::runGuarded(s.dialogs, [&] { ui::openTimesheet(s.sheet, s.dialogs, u"12000", progress); });
    }

    // What LibreOffice Calc, reading `csv` with the import options `infilter` on a UTF-8 desktop, writes back
    // as text separated by tabs (every field quoted but numbers).
    static QByteArray calcConverted(const QString& soffice, const QTemporaryDir& dir, const QString& csv,
                                    const QString& infilter)
    {
        QProcess calc;
        calc.setProgram(soffice);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"LC_ALL"_s, u"C.UTF-8"_s);
        calc.setProcessEnvironment(environment);
        calc.setArguments({u"-env:UserInstallation=file://%1"_s.arg(dir.filePath(u"profile"_s)), u"--headless"_s,
                           u"--infilter=%1"_s.arg(infilter), u"--convert-to"_s,
                           u"txt:Text - txt - csv (StarCalc):9,34,76,1"_s, u"--outdir"_s, dir.filePath(u"out"_s), csv});
        // A first start that sets up the fresh profile sometimes exits non-zero on a loaded machine (seen: 77)
        // without converting; a second start, on the profile it made, is LibreOffice's real answer.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            calc.start();
            if (!calc.waitForFinished(180000)) {
                QTest::qFail("soffice did not finish in 3 minutes", __FILE__, __LINE__);
                return {};
            }
            if (calc.exitStatus() == QProcess::NormalExit && calc.exitCode() == 0)
                break;
            if (attempt == 1)
                qWarning("soffice exited with %d on its first start, once more: %s", calc.exitCode(),
                         calc.readAllStandardError().constData());
        }
        if (calc.exitCode() != 0) {
            QTest::qFail(qPrintable(u"soffice exited with %1"_s.arg(calc.exitCode())), __FILE__, __LINE__);
            return {};
        }
        const QByteArray converted =
            testsupport::readFile(dir.filePath(u"out/%1.txt"_s.arg(QFileInfo(csv).completeBaseName())));
        if (converted == "<missing>")
            QTest::qFail(calc.readAllStandardError().constData(), __FILE__, __LINE__);
        return converted;
    }

private slots:
    void fileKind_byTypeOrName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("filter");
        QTest::addColumn<bool>("csv");
        // A name ending in .csv, in either case, or the CSV type is enough by itself. The last two
        // rows guard the suffix test: "csv" without a dot does not count, nor does a .csv that
        // belongs to a folder in the path.
        QTest::newRow("timesheet type, .dat") << u"a.dat"_s << 0 << false;
        QTest::newRow("timesheet type, .csv") << u"a.csv"_s << 0 << true;
        QTest::newRow("timesheet type, .CSV") << u"/x/a.CSV"_s << 0 << true;
        QTest::newRow("CSV type, other name") << u"a.txt"_s << 1 << true;
        QTest::newRow("no suffix") << u"csv"_s << 0 << false;
        QTest::newRow("csv in the folder only") << u"/t.csv/a"_s << 0 << false;
    }
    void fileKind_byTypeOrName()
    {
        QFETCH(QString, name);
        QFETCH(int, filter);
        QFETCH(bool, csv);
        QCOMPARE(ui::fileKindOf(name, filter) == ui::FileKind::Csv, csv);
    }

    void saveCsv_writesHeaderAndEveryRecordRowAsShown_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("filter");
        QTest::newRow("name ends in .csv") << u"table.csv"_s << 0;
        QTest::newRow("CSV type chosen") << u"table.txt"_s << 1;
    }
    void saveCsv_writesHeaderAndEveryRecordRowAsShown()
    {
        QFETCH(QString, name);
        QFETCH(int, filter);
        Sheet s;
        twoRows(s);
        const QString path = m_dir.filePath(name);
        save(s, path, filter);
        QCOMPARE(s.dialogs.errors, QStringList());
        QCOMPARE(s.dialogs.messages, QStringList{Success});
        QCOMPARE(testsupport::readFile(path), Bom + TwoRowsCsv);
    }

    // Every cell as shown, also those no timesheet file could hold: nothing is skipped.
    void saveCsv_unprocessedRows_writtenAsTheyStand()
    {
        // US settings make the comma the separator. The rows are set and not processed, so the
        // unreadable date stays in its cell.
        Sheet s(testsettings::us());
        s.setRows({{u"1"_s, u"Ann"_s, u"not a date"_s}, {u"x"_s}});
        const QString path = m_dir.filePath(u"raw.csv"_s);
        save(s, path);
        QCOMPARE(s.dialogs.messages, QStringList{Success});
        // mid(1) drops the title line. Splitting at line feeds leaves the carriage return on each
        // row and an empty piece after the last one. Short rows are filled up to six fields, hence
        // five commas even where only "x" was given.
        QCOMPARE(testsupport::readFile(path).split('\n').mid(1),
                 QByteArrayList({"1,Ann,not a date,,,\r", "x,,,,,\r", ""}));
    }

    void saveCsv_noRecord_headerOnly()
    {
        Sheet s;
        s.setRows({});
        s.sheet.setRecordCount(0);
        const QString path = m_dir.filePath(u"empty.csv"_s);
        save(s, path);
        QCOMPARE(testsupport::readFile(path), Bom + HeaderRu);
        QCOMPARE(s.dialogs.messages, QStringList{Success});
    }

    // Rows past several chunks of those made side by side come out whole, in order, as one writer writes them.
    void saveCsv_manyRows_asOneWriterWritesThem()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"sheet.csv"_s);
        Sheet s;
        QList<QStringList> rows;
        for (int r = 1; r <= 20000; ++r) {
            // Each seventh name holds quotes, a separator and a line break, so quoted fields fall
            // at many different places within the chunks, and counting line feeds would not give
            // the number of rows.
            rows.append({QString::number(r), r % 7 == 0 ? u"Работник \"%1\";\n"_s.arg(r) : u"Работник %1"_s.arg(r),
                         u"05.11.2011 09:00:00"_s, u"05.11.2011 17:30:00"_s});
        }
        s.setRows(rows);
        s.sheet.process(u"12000");
        // Taken after processing, so the reference holds the same hours and pay as the cells that
        // are about to be saved.
        const QByteArray expected = csvWrittenRowByRow(s, 20000);
        storage::SafeSaveFile file(path);
        NoProgress progress;
        // Called directly rather than through the save helper, because the outcome is needed:
        // rowsWritten counts the 20000 records without the title line.
        const ui::SaveOutcome saved = ui::saveCsvTo(file, s.sheet, s.dialogs, progress);
        QVERIFY(saved.committed);
        QCOMPARE(saved.rowsWritten, 20000);
        QCOMPARE(testsupport::readFile(path), expected);
    }

    void saveCsv_failingWrite_oldFileIntact_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("write error") << int(FailingBuffer::Mode::Error);
        QTest::newRow("short write, no error") << int(FailingBuffer::Mode::Short);
    }
    void saveCsv_failingWrite_oldFileIntact()
    {
        QFETCH(int, mode);
        // A folder of its own, so that the listing further down can demand exactly one file.
        QTemporaryDir dir;
        const QString path = dir.filePath(u"sheet.csv"_s);
        const QByteArray old = "old;contents\r\n";
        // Enough rows for several blocks; the limit falls in the first block, at a block's end and in the last.
        Sheet s;
        QList<QStringList> rows;
        for (int r = 1; r <= 5000; ++r)
            rows.append({QString::number(r), u"Работник %1"_s.arg(r), u"05.11.2011 09:00:00"_s});
        s.setRows(rows);
        const qint64 full = csvWrittenRowByRow(s, 5000).size();
        // Makes sure that the limits around 65536 lie well before the end of the output. With
        // fewer rows they would no longer test a failure between blocks.
        QVERIFY(full > 3 * 65536);
        // The device gives out after `limit` bytes: at once, after one byte, just before, at and
        // just after a block's end, and with a single byte missing. That last one must fail as
        // well, although nearly all of the table was accepted.
        for (const qint64 limit : {qint64(0), qint64(1), qint64(65535), qint64(65536), qint64(65537), full - 1}) {
            // The old contents are written afresh and the messages cleared for each limit, so a
            // result cannot come from the round before.
            QVERIFY(testsupport::writeFile(path, old));
            s.dialogs.messages.clear();
            storagetest::FailingSaveFile file(path, limit, FailingBuffer::Mode(mode));
            NoProgress progress;
            // No guard stands around this call, so the exception reaches thrownMessage with its
            // type and text. A short write that reports no error has to end in the same exception
            // as a real one.
            QCOMPARE(testsupport::thrownMessage<platform::EInOutError>(
                         [&] { ui::saveCsvTo(file, s.sheet, s.dialogs, progress); }),
                     u"Disk write error"_s);
            QVERIFY2(s.dialogs.messages.isEmpty(), qPrintable(s.dialogs.messages.join(u'|')));
            QVERIFY2(testsupport::readFile(path) == old, qPrintable(QString::number(limit)));
        }
        // The failed saves have left nothing beside the old file.
        QCOMPARE(fileNames(dir), QStringList{u"sheet.csv"_s});
        // The counterpart: the same device with room for exactly the whole table lets the save
        // through, so the failures above came from the limit. The single message shows that
        // success is reported once, and then only.
        storagetest::FailingSaveFile file(path, full, FailingBuffer::Mode(mode));
        NoProgress progress;
        QVERIFY(ui::saveCsvTo(file, s.sheet, s.dialogs, progress).committed);
        QCOMPARE(testsupport::readFile(path).size(), full);
        QCOMPARE(s.dialogs.messages, QStringList({Success}));
    }

    void openCsv_rowsAsTheyStandThenProcessed_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("records");
        QTest::addColumn<QStringList>("firstRow");
        QTest::addColumn<QString>("label7");
        // The program's own output read back: the title line is recognised and does not become a
        // record. The last column is the expected selection count, here 1 for one Saturday and one
        // Thursday.
        QTest::newRow("header row left out") << TwoRowsCsv << 2 << QStringList{u"1"_s,
                                                                               u"Иванов \"Ваня\"; мл."_s,
                                                                               u"05.11.2011 09:00:00"_s,
                                                                               u"05.11.2011 17:30:00"_s,
                                                                               u"8,50"_s,
                                                                               u"102000"_s}
                                             << u"1"_s;
        // Numbers as they come, short rows padded, old hours and pay replaced by processing.
        QTest::newRow("no header, short rows, own numbers")
            << QByteArray("7;Ann;05.11.2011 9:00;05.11.2011 10:00;99;1\n8;Bob;03.11.2011 9:00;03.11.2011 9:30\n") << 2
            << QStringList{u"7"_s, u"Ann"_s, u"05.11.2011 9:00"_s, u"05.11.2011 10:00"_s, u"1,00"_s, u"12000"_s}
            << u"1"_s;
        // With no record the grid still keeps one blank row numbered 1, while the record count is
        // 0.
        QTest::newRow("header alone") << HeaderRu << 0 << QStringList{u"1"_s, {}, {}, {}, {}, {}} << u"0"_s;
        QTest::newRow("empty file") << QByteArray() << 0 << QStringList{u"1"_s, {}, {}, {}, {}, {}} << u"0"_s;
        // The titles carry no leading blanks here, so the line becomes a record. Its cells are no
        // dates, so processing stops, the count shows "..." and one message appears.
        QTest::newRow("header with other blanks is data") << QByteArray("\xe2\x84\x96;\xd0\xa4\xd0\x98\xd0\x9e\n") << 1
                                                          << QStringList{u"№"_s, u"ФИО"_s, {}, {}, {}, {}} << u"..."_s;
    }
    void openCsv_rowsAsTheyStandThenProcessed()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, records);
        QFETCH(QStringList, firstRow);
        QFETCH(QString, label7);
        Sheet s;
        // The sheet starts with three rows, more than the files bring, so rows left over from
        // before would show in the counts.
        twoRows(s);
        s.sheet.addRow();
        open(s, fileWith(bytes, u"in.csv"_s));
        QCOMPARE(s.dialogs.errors, QStringList());
        QCOMPARE(s.sheet.recordCount(), records);
        QCOMPARE(s.sheet.recordCountText(), QString::number(records));
        // The title row is counted too, and at least one row stays below it: two records give 3
        // grid rows, none gives 2.
        QCOMPARE(s.sheet.records().gridRowCount(), std::max(records, 1) + 1);
        QCOMPARE(gridtexts::rowTexts(s.sheet.records(), 1), firstRow);
        QCOMPARE(s.sheet.selectionCountText(), label7);
        // Processing's own message where a row does not read; none otherwise.
        QCOMPARE(s.dialogs.messages.size(), label7 == u"..." ? 1 : 0);
    }

    // Inside an open the rows are processed in pieces side by side: what they show, where a bad cell stops the
    // run and the selection are what processing row after row gives.
    void openCsv_processedInPieces_asRowAfterRow_data()
    {
        QTest::addColumn<int>("badRow"); // the row whose start (or end) is no date-time; 0: none
        QTest::addColumn<int>("badColumn");
        QTest::newRow("all good") << 0 << 2;
        QTest::newRow("first start bad") << 1 << 2;
        QTest::newRow("last of a piece, its end") << 4096 << 3;
        QTest::newRow("first of a piece") << 4097 << 2;
        QTest::newRow("last row") << 10000 << 3;
    }
    void openCsv_processedInPieces_asRowAfterRow()
    {
        QFETCH(int, badRow);
        QFETCH(int, badColumn);
        QByteArray bytes;
        for (int r = 1; r <= 10000; ++r) {
            const QByteArray day = QByteArray::number(1 + r % 28).rightJustified(2, '0') + ".11.2011 ";
            QByteArray start = day + "09:00:00", end = day + "17:30:0" + QByteArray::number(r % 10);
            if (r == badRow)
                (badColumn == 2 ? start : end) = "no date";
            bytes += QByteArray::number(r) + ";W" + QByteArray::number(r) + ";" + start + ";" + end + ";;\r\n";
        }
        const QString name = fileWith(bytes, u"many.csv"_s);
        Sheet inPieces;
        open(inPieces, name);
        // Opened with a rate that does not read, then processed on its own as a command, row after row.
        Sheet rowAfterRow;
        rowAfterRow.dialogs.openNames.push_back(name);
        NoProgress progress;
        ui::openTimesheet(rowAfterRow.sheet, rowAfterRow.dialogs, u"x", progress);
        const std::optional<timesheet::ProcessFailure> failure = rowAfterRow.sheet.process(u"12000");
        QCOMPARE(failure.has_value(), badRow > 0);
        if (failure)
            QCOMPARE(failure->cell.row, badRow);
        QCOMPARE(inPieces.snapshot(), rowAfterRow.snapshot());
        QCOMPARE(inPieces.dialogs.messages.size(), badRow > 0 ? 1 : 0);
    }

    // A file that is no CSV of six columns is refused through the default handler before the tables change.
    void openCsv_notCsv_refusedNamingTheLine_tablesUnchanged_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::newRow("unbalanced quote")
            << (TwoRowsCsv + "3;\"Cy;x;y\r\n")
            << u"Файл не является таблицей CSV: кавычка, открытая в строке 4, не закрыта."_s;
        QTest::newRow("seven fields") << (TwoRowsCsv + "3;Cy;a;b;c;d;e\r\n")
                                      << u"Файл не является таблицей ведомости: в строке 4 больше шести полей, "
                                         "разделённых «;»."_s;
        QTest::newRow("not UTF-8") << (TwoRowsCsv + "3;\xc8\xe2\xe0\xed\r\n")
                                   << u"Файл не является таблицей CSV в кодировке UTF-8: в строке 4 есть байты не в "
                                      "UTF-8."_s;
        QTest::newRow("seven fields by either separator, no headers")
            << QByteArray("1;2;3;4;5;6;7\n1,2,3,4,5,6,7\n")
            << u"Файл не является таблицей ведомости: в строке 1 больше шести полей, разделённых «;»."_s;
        QTest::newRow("headers by ',' after a byte order mark, then seven fields")
            << QByteArray("\xef\xbb\xbf" + QByteArray(HeaderRu).replace(';', ',') + "1,2,3,4,5,6,7\r\n")
            << u"Файл не является таблицей ведомости: в строке 2 больше шести полей, разделённых «,»."_s;
        QTest::newRow("a timesheet file named .csv")
            << rawRecords() << u"Файл не является таблицей CSV в кодировке UTF-8: в строке 1 есть байты не в UTF-8."_s;
    }
    void openCsv_notCsv_refusedNamingTheLine_tablesUnchanged()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        Sheet s;
        twoRows(s);
        s.sheet.addRow();
        const QStringList before = s.snapshot();
        const int messages = s.dialogs.messages.size();
        open(s, fileWith(bytes, u"bad.csv"_s));
        QCOMPARE(s.dialogs.errors, QStringList{message});
        QCOMPARE(s.dialogs.messages.size(), messages);
        QCOMPARE(s.snapshot(), before);
    }

    void openCsv_tooLargeForMemory_refusedNamingTheSize_tablesUnchanged_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("available");
        QTest::addColumn<QString>("error"); // its start; empty: opens
        QTest::newRow("room for it") << TwoRowsCsv << qint64(1 << 20) << QString();
        // 1000 bytes would hold the 236 bytes of the file, but reading is reckoned at about 1.6
        // KB, so the size of the file alone does not decide.
        QTest::newRow("no room to read it")
            << TwoRowsCsv << qint64(1000)
            << u"Файл слишком велик для памяти компьютера: 236 байт займут при чтении около 1,6 КБ, а свободно около "
               "1000 байт. Таблицы не изменены."_s;
        // Rows of one byte each: the bytes fit, the rows they make do not.
        QTest::newRow("room to read it, not for its rows")
            << QByteArray(3000, '\n') << qint64(1 << 20)
            << u"Файл слишком велик для памяти компьютера: 2,9 КБ (записей: 3000) займут в таблице около 937,5 КБ, а "
               "свободно около "_s;
    }
    void openCsv_tooLargeForMemory_refusedNamingTheSize_tablesUnchanged()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, available);
        QFETCH(QString, error);
        Sheet s;
        twoRows(s);
        const QStringList before = s.snapshot();
        const int steps = s.sheet.undoStack().count();
        NoProgress progress;
        const QString path = fileWith(bytes, u"large.csv"_s);
        // The free memory is passed in, so the outcome does not depend on the machine the test
        // runs on.
        ui::runGuarded(s.dialogs,
                       [&] { ui::openTimesheetFile(s.sheet, path, ui::FileKind::Csv, u"12000", progress, available); });
        // The row that expects no error ends here; what follows applies to refusals.
        if (error.isEmpty()) {
            QCOMPARE(s.dialogs.errors, QStringList());
            QCOMPARE(s.sheet.recordCountText(), u"2"_s);
            return;
        }
        QCOMPARE(s.dialogs.errors.size(), 1);
        QVERIFY2(s.dialogs.errors[0].startsWith(error), qPrintable(s.dialogs.errors[0]));
        QVERIFY2(s.dialogs.errors[0].endsWith(u"Таблицы не изменены."), qPrintable(s.dialogs.errors[0]));
        QCOMPARE(s.snapshot(), before);
        // A refused file must not leave an undo step that would do nothing when taken back.
        QCOMPARE(s.sheet.undoStack().count(), steps);
    }

    // An open of a CSV table is one undo step, as an open of a timesheet file is; a refused one is none.
    void openCsv_oneUndoStep_refusedOneNone()
    {
        Sheet s;
        twoRows(s);
        const QStringList before = s.snapshot();
        // The sheet has steps of its own already, so the test looks at the increase and not at a
        // fixed count.
        const int steps = s.sheet.undoStack().count();
        open(s, fileWith("7;Ann;05.11.2011 9:00;05.11.2011 10:00\n", u"one.csv"_s));
        const QStringList opened = s.snapshot();
        QCOMPARE(s.sheet.recordCountText(), u"1"_s);
        QCOMPARE(s.sheet.undoStack().count(), steps + 1);
        // One undo has to bring back the whole former table and one redo the whole opened one,
        // processing included. If the rows and the processing were separate steps, the first
        // comparison would fail.
        s.sheet.undo();
        QCOMPARE(s.snapshot(), before);
        s.sheet.redo();
        QCOMPARE(s.snapshot(), opened);
        // A lone quote never closes, so the file is refused while the undo stack and the opened
        // table stay as they were.
        open(s, fileWith("\"", u"refused.csv"_s));
        QCOMPARE(s.dialogs.errors.size(), 1);
        QCOMPARE(s.sheet.undoStack().count(), steps + 1);
        QCOMPARE(s.snapshot(), opened);
    }

    // A table saved under one settings opens under others into the same six columns: the separator comes from
    // the table; the cells are then read under the settings of the open (dates of other forms stay texts).
    void openCsv_savedUnderOtherSettings_sixColumns_data()
    {
        QTest::addColumn<QString>("savedUnder");
        QTest::addColumn<QString>("openedUnder");
        QTest::newRow("en_US ',' opened under ru_RU") << u"en_US"_s << u"ru_RU"_s;
        QTest::newRow("en_US ',' opened under de_DE") << u"en_US"_s << u"de_DE"_s;
        QTest::newRow("ru_RU ';' opened under en_US") << u"ru_RU"_s << u"en_US"_s;
        QTest::newRow("de_DE ';' opened under ja_JP") << u"de_DE"_s << u"ja_JP"_s;
    }
    void openCsv_savedUnderOtherSettings_sixColumns()
    {
        QFETCH(QString, savedUnder);
        QFETCH(QString, openedUnder);
        const auto settings = [](const QString& name) { return platform::RegionalSettings::fromLocale(QLocale(name)); };
        QTemporaryDir dir;
        const QString csv = dir.filePath(u"table.csv"_s);
        Sheet saved(settings(savedUnder));
        open(saved, fileWith(rawRecords(), u"raw-%1.dat"_s.arg(savedUnder)));
        save(saved, csv);
        QCOMPARE(saved.dialogs.errors, QStringList());

        Sheet opened(settings(openedUnder));
        open(opened, csv);
        QCOMPARE(opened.dialogs.errors, QStringList());
        QCOMPARE(opened.sheet.recordCount(), 4);
        for (int r = 1; r <= 4; ++r) {
            const QStringList want = gridtexts::rowTexts(saved.sheet.records(), r);
            const QStringList got = gridtexts::rowTexts(opened.sheet.records(), r);
            // Processing under the other settings rewrites hours and pay where it reads the dates.
            QCOMPARE(got.mid(0, 4), want.mid(0, 4));
            if (opened.dialogs.messages.isEmpty())
                continue;
            QCOMPARE(got.mid(4), want.mid(4));
        }
    }

    // Texts a spreadsheet would run as formulas are saved behind an apostrophe, which the open takes off
    // again; numbers, negative hours among them, stay as they are, and so does every character.
    void csv_formulaGuard_bothWays_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("hours");
        QTest::addColumn<QByteArray>("written"); // the row's name and hours fields as saved
        QTest::newRow("=") << u"=1+2"_s << u"-1,50"_s << QByteArray("'=1+2;08.11.2011;09.11.2011;-1,50;");
        QTest::newRow("a link, quoted for its ';'")
            << u"=HYPERLINK(\"http://x\";\"y\")"_s << u"1,00"_s
            << QByteArray("\"'=HYPERLINK(\"\"http://x\"\";\"\"y\"\")\";08.11.2011;09.11.2011;1,00;");
        QTest::newRow("+") << u"+7 999"_s << u"+1,5"_s << QByteArray("'+7 999;08.11.2011;09.11.2011;+1,5;");
        QTest::newRow("-") << u"-Иванов"_s << u"-"_s
                           << QByteArray(
                                  "'-\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd\xd0\xbe\xd0\xb2;08.11.2011;09.11.2011;'-;");
        QTest::newRow("@") << u"@x"_s << u"-0,25"_s << QByteArray("'@x;08.11.2011;09.11.2011;-0,25;");
        QTest::newRow("tab") << u"\tx"_s << u"2,00"_s << QByteArray("'\tx;08.11.2011;09.11.2011;2,00;");
        QTest::newRow("carriage return, quoted")
            << u"\rx"_s << u"2,00"_s << QByteArray("\"'\rx\";08.11.2011;09.11.2011;2,00;");
        QTest::newRow("typed apostrophe before =")
            << u"'=1"_s << u"'-1,50"_s << QByteArray("''=1;08.11.2011;09.11.2011;'-1,50;");
        QTest::newRow("typed apostrophe before a name")
            << u"'Brien"_s << u"1,00"_s << QByteArray("'Brien;08.11.2011;09.11.2011;1,00;");
        QTest::newRow("characters Windows-1251 lacks") << u"Müller \U0001F600"_s << u"1,00"_s
                                                       << QByteArray("M\xc3\xbcller \xf0\x9f\x98\x80;08.11.2011;"
                                                                     "09.11.2011;1,00;");
    }
    void csv_formulaGuard_bothWays()
    {
        QFETCH(QString, name);
        QFETCH(QString, hours);
        QFETCH(QByteArray, written);
        Sheet s;
        s.setRows({{u"1"_s, name, u"08.11.2011"_s, u"09.11.2011"_s, hours, u"-"_s}});
        const QStringList typed = gridtexts::rowTexts(s.sheet.records(), 1);
        const QString path = m_dir.filePath(u"guard.csv"_s);
        save(s, path);
        QCOMPARE(s.dialogs.messages, QStringList{Success});
        QCOMPARE(testsupport::readFile(path), Bom + HeaderRu + "1;" + written + "'-\r\n");

        // Opened without processing's rewriting: a rate that does not read leaves hours and pay as they came.
        Sheet back;
        back.dialogs.openNames.push_back(path);
        NoProgress progress;
        ui::runGuarded(back.dialogs, [&] { ui::openTimesheet(back.sheet, back.dialogs, u"x", progress); });
        QCOMPARE(back.dialogs.errors, QStringList());
        QCOMPARE(gridtexts::rowTexts(back.sheet.records(), 1), typed);
    }

    // The path is inside the test folder but nothing is written there, so the command has to
    // report the missing file through the guard.
    void openCsv_missingFile_fileNotFound()
    {
        Sheet s;
        open(s, m_dir.filePath(u"missing.csv"_s));
        QCOMPARE(s.dialogs.errors, QStringList{u"File not found."_s});
    }

    // A timesheet file, saved as CSV, opened and saved as a timesheet file again, gives the same bytes;
    // and the CSV saved from the opened table is the CSV it was opened from.
    void roundTrip_timesheetFileThroughCsv_sameBytes_data()
    {
        // The locales differ in how dates and numbers are written and in the separator, so each
        // must be able to read back its own output.
        QTest::addColumn<QString>("locale");
        QTest::newRow("ru_RU") << u"ru_RU"_s;
        QTest::newRow("en_US") << u"en_US"_s;
        QTest::newRow("de_DE") << u"de_DE"_s;
    }
    void roundTrip_timesheetFileThroughCsv_sameBytes()
    {
        QFETCH(QString, locale);
        const platform::RegionalSettings settings = platform::RegionalSettings::fromLocale(QLocale(locale));
        QTemporaryDir dir;
        const QString original = dir.filePath(u"original.dat"_s);
        {
            // The timesheet file as the program writes it: opened from raw records, processed, saved.
            Sheet s(settings);
            // The raw records are not the bytes compared at the end; the file that the program
            // saves from them is. The locale in the name keeps the runs apart in the shared
            // folder.
            open(s, fileWith(rawRecords(), u"raw-%1.dat"_s.arg(locale)));
            save(s, original);
            QCOMPARE(s.dialogs.errors, QStringList());
            QCOMPARE(s.dialogs.messages, QStringList{Success});
        }
        const QString csv = dir.filePath(u"table.csv"_s);
        {
            // A new sheet for each stage, so that nothing but the file carries data to the next.
            Sheet s(settings);
            open(s, original);
            save(s, csv);
            QCOMPARE(s.dialogs.errors, QStringList());
        }
        const QByteArray csvBytes = testsupport::readFile(csv);
        // A name with quotes is enclosed in them whatever the separator is. Looking for the
        // separator in front as well shows that the quoted text begins a field.
        QVERIFY(
            csvBytes.contains(QByteArray(1, storage::csvSeparator(settings).toLatin1()) + "\"Smith, \"\"J\"\"; K\""));

        Sheet s(settings);
        open(s, csv);
        QCOMPARE(s.dialogs.errors, QStringList());
        QCOMPARE(s.dialogs.messages, QStringList());
        // All four records come back, including the one with a line break in its name and the one
        // with an empty name. Two of them start on a weekend, which matches the selection count of
        // 2.
        QCOMPARE(s.sheet.recordCount(), 4);
        QCOMPARE(s.sheet.selectionCountText(), u"2"_s);
        const QString again = dir.filePath(u"again.dat"_s);
        save(s, again);
        QCOMPARE(s.dialogs.messages, QStringList{Success});
        // Compared as hex, so that a mismatch in the binary file can be read in the test's output.
        QCOMPARE(testsupport::readFile(again).toHex(), testsupport::readFile(original).toHex());
        const QString csvAgain = dir.filePath(u"again.csv"_s);
        save(s, csvAgain);
        QCOMPARE(testsupport::readFile(csvAgain), csvBytes);
    }

    // LibreOffice Calc, told only the separator, quote and encoding (every column as text, so that it keeps
    // the texts), reads the saved table into the same six columns; it writes them back separated by tabs.
    void libreOfficeCalc_readsTheSavedTableIntoSixColumns_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("ru_RU, ';'") << u"ru_RU"_s;
        QTest::newRow("en_US, ','") << u"en_US"_s;
    }
    void libreOfficeCalc_readsTheSavedTableIntoSixColumns()
    {
        QFETCH(QString, locale);
        const QString soffice = QStandardPaths::findExecutable(u"soffice"_s);
        if (soffice.isEmpty())
            QSKIP("LibreOffice is not installed (no soffice on PATH): Calc's reading of a saved table is not checked");
        const platform::RegionalSettings settings = platform::RegionalSettings::fromLocale(QLocale(locale));
        QTemporaryDir dir;
        Sheet s(settings);
        open(s, fileWith(rawRecords(), u"raw-calc-%1.dat"_s.arg(locale)));
        const QString csv = dir.filePath(u"table.csv"_s);
        save(s, csv);
        QCOMPARE(s.dialogs.errors, QStringList());

        const QByteArray converted =
            calcConverted(soffice, dir, csv,
                          u"CSV:%1,34,76,1,1/2/2/2/3/2/4/2/5/2/6/2"_s.arg(storage::csvSeparator(settings).unicode()));
        QVERIFY(!QTest::currentTestFailed());

        const storage::CsvTable table = storage::readCsv(converted, u'\t');
        QCOMPARE(table.rowCount(), 5);
        for (int r = 0; r <= 4; ++r) {
            for (int c = 0; c < 6; ++c)
                QCOMPARE(table.cell(r, c).toString(), s.sheet.records().cell(c, r));
        }
    }

    // Told only the separator, Calc keeps the Cyrillic and the byte order mark out of the first cell, and runs
    // none of the names as a formula: the apostrophe keeps them texts.
    void libreOfficeCalc_toldOnlyTheSeparator_keepsCyrillicRunsNoFormula_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("ru_RU, ';'") << u"ru_RU"_s;
        QTest::newRow("en_US, ','") << u"en_US"_s;
    }
    void libreOfficeCalc_toldOnlyTheSeparator_keepsCyrillicRunsNoFormula()
    {
        QFETCH(QString, locale);
        const QString soffice = QStandardPaths::findExecutable(u"soffice"_s);
        if (soffice.isEmpty())
            QSKIP("LibreOffice is not installed (no soffice on PATH): Calc's reading of a saved table is not checked");
        const platform::RegionalSettings settings = platform::RegionalSettings::fromLocale(QLocale(locale));
        QTemporaryDir dir;
        Sheet s(settings);
        s.setRows({{u"1"_s, u"Иванов Пётр"_s}, {u"2"_s, u"=1+2"_s}, {u"3"_s, u"@SUM(1;2)"_s}, {u"4"_s, u"-Ёж"_s}});
        const QString csv = dir.filePath(u"names.csv"_s);
        save(s, csv);
        QCOMPARE(s.dialogs.errors, QStringList());
        const QByteArray converted =
            calcConverted(soffice, dir, csv, u"CSV:%1,34"_s.arg(storage::csvSeparator(settings).unicode()));
        QVERIFY(!QTest::currentTestFailed());
        const storage::CsvTable table = storage::readCsv(converted, u'\t');
        QCOMPARE(table.rowCount(), 5);
        QCOMPARE(table.cell(0, 0).toString(), u"  №"_s);
        QCOMPARE(table.cell(0, 1).toString(), u"  ФИО"_s);
        const QStringList names = {u"Иванов Пётр"_s, u"'=1+2"_s, u"'@SUM(1;2)"_s, u"'-Ёж"_s};
        for (int r = 1; r <= 4; ++r)
            QCOMPARE(table.cell(r, 1).toString(), names[r - 1]);
    }
};

// No GUI application is created: the commands talk to the fixture's dialogs, and no window is
// opened.
QTEST_GUILESS_MAIN(TestCsvTimesheet)
#include "tst_csvtimesheet.moc"

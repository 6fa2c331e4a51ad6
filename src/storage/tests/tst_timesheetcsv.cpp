// A CSV table into the timesheet and the timesheet out as CSV: cells kept as their texts, the header row
// told from a record, stopping through the progress at any size, and the bytes one writer gives.

#include "platform/Parallel.h"
#include "storage/CsvFile.h"
#include "storage/RecordReader.h"
#include "storage/TimesheetFile.h"
#include "support/FailingDevices.h"
#include "support/SheetFixture.h"

#include <QBuffer>
#include <QTest>

using namespace Qt::StringLiterals;

using storagetest::Sheet;

namespace {

constexpr int ChunkRows = 8192; // the rows writeCsv makes into text at a time

QByteArray utf8Lines(const QStringList& lines)
{
    return (lines.join(u"\r\n"_s) + u"\r\n"_s).toUtf8();
}

QString headerLine(const Sheet& s)
{
    return gridtexts::rowTexts(s.sheet.records(), 0).join(u';');
}

// The table read with the sheet's settings and filled in.
bool fill(Sheet& s, const QByteArray& bytes, platform::Progress& progress)
{
    const storage::CsvRows table = storage::readCsvRows(bytes, u';', s.sheet.settings());
    return storage::fillFromCsv(s.sheet, table, progress);
}

QByteArray writeCsv(const Sheet& s, platform::Progress& progress, storage::WriteOutcome* outcome = nullptr)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const storage::WriteOutcome written = storage::writeCsv(buffer, s.sheet, progress);
    if (outcome)
        *outcome = written;
    return buffer.data();
}

// Rows 1..rows of the records, numbered, each with a name, a start and an end; RecordCount rows.
void numberedRows(Sheet& s, int rows)
{
    timesheet::TextGridModel& grid = s.sheet.records();
    grid.setGridRowCount(std::max(rows, 1) + 1);
    for (int r = 1; r <= rows; ++r) {
        const QString number = QString::number(r);
        const QString name = r % 5 == 0 ? u"Работник \"%1\";"_s.arg(r) : u"Работник %1"_s.arg(r);
        grid.setRowCells(r, 0, {number, name, u"05.11.2011 09:00:00", u"05.11.2011 17:30:00"});
    }
    s.sheet.setRecordCount(rows);
}

// The byte order mark, the header row and rows 1..RecordCount as one writer writes them, row by row.
QByteArray writtenRowByRow(const Sheet& s)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    buffer.write(storage::CsvByteOrderMark.data(), storage::CsvByteOrderMark.size());
    storage::CsvWriter writer(buffer, u';');
    QString texts[timesheet::GridColumnCount];
    QStringView cells[timesheet::GridColumnCount];
    for (int r = 0; r <= s.sheet.recordCount(); ++r) {
        for (int c = 0; c < timesheet::GridColumnCount; ++c)
            cells[c] = texts[c] = s.sheet.records().cell(c, r);
        writer.appendRow(cells, timesheet::GridColumnCount);
    }
    writer.flush();
    return buffer.data();
}

// Records 1..count as a timesheet file holds them.
QByteArray records(int count)
{
    QByteArray bytes;
    for (int i = 1; i <= count; ++i)
        bytes += testsupport::bytesOf(testsupport::named(i, "Worker", 40850 + i, 40850 + i + 0.5));
    return bytes;
}

} // namespace

class TestTimesheetCsv : public QObject
{
    Q_OBJECT

private slots:
    // A cell whose text no value writes back the same stays that text, in the table and in the CSV saved.
    void open_cellNoValueWritesAlike_keepsItsText_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::newRow("number -0") << 0 << u"-0"_s;
        QTest::newRow("number +1") << 0 << u"+1"_s;
        QTest::newRow("number 007") << 0 << u"007"_s;
        QTest::newRow("number with a blank") << 0 << u" 5"_s;
        QTest::newRow("number past int") << 0 << u"2147483648"_s;
        QTest::newRow("start without seconds") << 2 << u"05.11.2011 9:00"_s;
        QTest::newRow("end with a two-digit year") << 3 << u"05.11.11 17:30:00"_s;
        QTest::newRow("hours -0,00") << 4 << u"-0,00"_s;
        QTest::newRow("hours with one decimal") << 4 << u"8,5"_s;
        QTest::newRow("pay -0") << 5 << u"-0"_s;
        QTest::newRow("pay with decimals") << 5 << u"102000,00"_s;
    }
    void open_cellNoValueWritesAlike_keepsItsText()
    {
        QFETCH(int, column);
        QFETCH(QString, text);
        Sheet s;
        QStringList row{u"1"_s, u"Ann"_s, u"05.11.2011 09:00:00"_s, u"05.11.2011 17:30:00"_s, u"8,50"_s, u"102000"_s};
        row[column] = text;
        const QByteArray bytes = utf8Lines({headerLine(s), row.join(u';')});
        platform::NoProgress progress;
        QVERIFY(fill(s, bytes, progress));
        QCOMPARE(s.sheet.recordCount(), 1);
        QCOMPARE(gridtexts::rowTexts(s.sheet.records(), 1), row);
        QCOMPARE(writeCsv(s, progress), storage::CsvByteOrderMark.toByteArray() + bytes);
    }

    // Only a first row equal to the headers in all six columns is the header row; one cell apart, it is a record.
    void open_firstRowDifferingFromTheHeadersInOneColumn_isARecord_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("records");
        QTest::newRow("the headers") << -1 << 1;
        for (int c = 0; c < timesheet::GridColumnCount; ++c)
            QTest::addRow("column %d differs", c) << c << 2;
    }
    void open_firstRowDifferingFromTheHeadersInOneColumn_isARecord()
    {
        QFETCH(int, column);
        QFETCH(int, records);
        Sheet s;
        QStringList first = gridtexts::headerTexts();
        if (column >= 0)
            first[column] += u'x';
        const QStringList record{u"1"_s, u"Ann"_s, u"05.11.2011 09:00:00"_s, u"05.11.2011 17:30:00"_s, {}, {}};
        platform::NoProgress progress;
        QVERIFY(fill(s, utf8Lines({first.join(u';'), record.join(u';')}), progress));
        QCOMPARE(s.sheet.recordCount(), records);
        QCOMPARE(gridtexts::rowTexts(s.sheet.records(), records), record);
        if (records == 2)
            QCOMPARE(gridtexts::rowTexts(s.sheet.records(), 1), first);
    }

    // Stopped at its n-th report, an open keeps the rows read so far as the whole file, from a CSV table as
    // from a timesheet file.
    void open_stoppedAtAReport_keepsTheRowsSoFar_data()
    {
        QTest::addColumn<bool>("csv");
        QTest::addColumn<int>("stopAt");
        QTest::addColumn<int>("rows");
        for (const bool csv : {false, true}) {
            const char* const kind = csv ? "CSV" : "timesheet file";
            QTest::addRow("%s, first report", kind) << csv << 1 << 4096;
            QTest::addRow("%s, second report", kind) << csv << 2 << 8192;
        }
    }
    void open_stoppedAtAReport_keepsTheRowsSoFar()
    {
        QFETCH(bool, csv);
        QFETCH(int, stopAt);
        QFETCH(int, rows);
        constexpr int Records = 10000;
        Sheet s;
        testsupport::ScriptedProgress progress(stopAt);
        bool complete = true;
        if (csv) {
            Sheet source;
            numberedRows(source, Records);
            platform::NoProgress none;
            const QByteArray bytes = writeCsv(source, none);
            complete = fill(s, bytes, progress);
        } else {
            QBuffer device;
            device.setData(records(Records));
            device.open(QIODevice::ReadOnly);
            complete = storage::readRecords(s.sheet, device, progress);
        }
        QVERIFY(!complete);
        QCOMPARE(progress.steps.size(), stopAt);
        QCOMPARE(progress.open, 0);
        QCOMPARE(s.sheet.recordCount(), rows);
        QCOMPARE(s.sheet.records().gridRowCount(), rows + 1);
        QCOMPARE(s.sheet.records().cell(0, rows), QString::number(rows));
    }

    // Sizes around the chunks of rows made side by side and the rounds of them, one a thread: the bytes are
    // the ones one writer gives, the last row included.
    void save_anySize_givesTheBytesOneWriterGives_data()
    {
        QTest::addColumn<int>("rows");
        const int round = platform::parallelThreads() * ChunkRows;
        for (const int rows : {0, 1, ChunkRows - 1, ChunkRows, ChunkRows + 1, 2 * ChunkRows, 2 * ChunkRows + 1,
                               round - 1, round, round + 1})
            QTest::addRow("%d rows", rows) << rows;
    }
    void save_anySize_givesTheBytesOneWriterGives()
    {
        QFETCH(int, rows);
        Sheet s;
        numberedRows(s, rows);
        platform::NoProgress progress;
        storage::WriteOutcome outcome;
        const QByteArray bytes = writeCsv(s, progress, &outcome);
        QVERIFY(!outcome.cancelled);
        QCOMPARE(outcome.rowsWritten, rows);
        QVERIFY(bytes == writtenRowByRow(s)); // QCOMPARE would print megabytes
    }

    // Stopping is heard at any size, at the first report and at the reports that follow, however many threads
    // make the rows.
    void save_stoppedAtAReport_atAnySize_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("stopAt");
        const int threads = platform::parallelThreads();
        const int round = threads * ChunkRows;
        for (const int rows : {0, 1, ChunkRows - 1, ChunkRows, round - 1, round, round + 1})
            QTest::addRow("%d rows, first report", rows) << rows << 1;
        QTest::addRow("%d rows, report %d", round, threads + 1) << round << threads + 1;
        QTest::addRow("%d rows, report 2", 2 * ChunkRows) << 2 * ChunkRows << 2;
    }
    void save_stoppedAtAReport_atAnySize()
    {
        QFETCH(int, rows);
        QFETCH(int, stopAt);
        Sheet s;
        numberedRows(s, rows);
        testsupport::ScriptedProgress progress(stopAt);
        storage::WriteOutcome outcome;
        writeCsv(s, progress, &outcome);
        QVERIFY(outcome.cancelled);
        QCOMPARE(progress.steps.size(), stopAt);
        QCOMPARE(progress.open, 0);
        // The header row and 8,191 records make the first chunk.
        QCOMPARE(outcome.rowsWritten, std::min(qint64(stopAt) * ChunkRows - 1, qint64(rows)));
    }
};

QTEST_GUILESS_MAIN(TestTimesheetCsv)
#include "tst_timesheetcsv.moc"

/*
 * Checks that 64-byte timesheet records pass through a QIODevice whole and in order, and that
 * device failures are reported. Helpers build the expected bytes, which are read back from plain,
 * sequential and failing devices or compared with what the writer produced. Records are numbered
 * in sequence, so a lost, repeated or misplaced one shows up. Failures must arrive as EInOutError,
 * with code 100 for reading and 101 for writing.
 */
#include "platform/Errors.h"
#include "storage/RecordReader.h"
#include "storage/RecordWriter.h"
#include "support/FailingDevices.h"
#include "support/RecordBytes.h"
#include "support/Throws.h"

#include <QBuffer>
#include <QTest>

using namespace Qt::StringLiterals;

using storage::RecordReader;
using storage::RecordWriter;
using storage::TTimesheetRecord;
using storagetest::FailingBuffer;

namespace {

// Numbers start at 1 while the names start at N0. The times differ from record to record, so no
// two are alike.
QByteArray records(int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += testsupport::bytesOf(testsupport::named(i + 1, "N" + QByteArray::number(i), 40850 + i, 40850.5 + i));
    return out;
}

// Reads from the device's current position until next() returns false. One buffer serves all
// records, so the number is taken out before the next call.
QList<int> numbersRead(QIODevice& device)
{
    RecordReader reader(device);
    QList<int> numbers;
    TTimesheetRecord buffer;
    while (reader.next(buffer))
        numbers.append(buffer.Number);
    return numbers;
}

} // namespace

class TestRecordFile : public QObject
{
    Q_OBJECT

private slots:
    void read_countIsSizeOver64_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("count");
        QTest::newRow("0 bytes") << QByteArray() << 0;
        // Less than one record counts as none and is not an error.
        QTest::newRow("63 bytes") << records(1).left(63) << 0;
        QTest::newRow("64 bytes") << records(1) << 1;
        QTest::newRow("130 bytes, tail ignored") << records(2) + "ab" << 2;
        QTest::newRow("3 records") << records(3) << 3;
        // 2500 records and 63 bytes are 160063 bytes; the tail is one byte short of another
        // record.
        QTest::newRow("2500 records, several blocks, tail") << records(2500) + QByteArray(63, 'x') << 2500;
    }
    void read_countIsSizeOver64()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, count);
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        // Asking for the count must not use up any records, since numbersRead() puts a second
        // reader on the same device.
        QCOMPARE(RecordReader(buffer).recordCount(), count);
        QList<int> expected;
        for (int i = 1; i <= count; ++i)
            expected.append(i);
        QCOMPARE(numbersRead(buffer), expected);
    }

    void read_sequentialDevice_readsUntilShortTail()
    {
        storagetest::SequentialDevice device(records(1500) + "tail");
        QVERIFY(device.open(QIODevice::ReadOnly));
        RecordReader reader(device);
        // A sequential device has no size to divide by 64, so the count is unknown and given as
        // -1. The four-byte tail is then dropped without an error.
        QCOMPARE(reader.recordCount(), -1);
        const QList<int> numbers = numbersRead(device);
        QCOMPARE(numbers.size(), 1500);
        QCOMPARE(numbers.last(), 1500);
    }

    void read_failingDevice_isDiskReadError_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("mode");
        // The limits fall before, on and after the first record's end, and beyond 64 KiB. All are
        // below the 128000 bytes of the 2000 records, so each run must meet the failure.
        for (int limit : {0, 1, 63, 64, 100, 64 * 1024 + 5})
            for (auto mode : {FailingBuffer::Mode::Error, FailingBuffer::Mode::Short})
                QTest::addRow("%d %s", limit, mode == FailingBuffer::Mode::Error ? "error" : "cut short")
                    << limit << int(mode);
    }
    void read_failingDevice_isDiskReadError()
    {
        // Short here is a file that got shorter while it was read: less than its size promised.
        QFETCH(int, limit);
        QFETCH(int, mode);
        QByteArray bytes = records(2000);
        FailingBuffer device(limit, FailingBuffer::Mode(mode));
        device.setBuffer(&bytes);
        QVERIFY(device.open(QIODevice::ReadOnly));
        RecordReader reader(device);
        TTimesheetRecord buffer;
        int read = 0;
        const auto error = testsupport::thrown<platform::EInOutError>([&] {
            while (reader.next(buffer))
                ++read;
        });
        QVERIFY(error);
        QCOMPARE(error->code(), 100);
        QCOMPARE(error->message(), u"Disk read error"_s);
        // Only records that arrived whole may be handed out. With a limit of 100 that is one at
        // most, as two would need 128 bytes.
        QVERIFY(read * 64 <= limit);
    }

    void write_appendsRecordsInOrder()
    {
        QByteArray bytes;
        QBuffer device(&bytes);
        QVERIFY(device.open(QIODevice::WriteOnly));
        RecordWriter writer(device);
        QByteArray expected;
        for (int i = 0; i < 3000; ++i) {
            // Each field gets its own value, so swapped fields would show: record 2 has start 1.0,
            // end 1.5, hours 2 and accrued -2.
            const auto raw = testsupport::named(i, "W" + QByteArray::number(i), i * 0.5, i * 0.75, i, -i);
            writer.append(storage::decodeRecord(testsupport::bytesOf(raw).constData()));
            expected += testsupport::bytesOf(raw);
        }
        // The bytes are compared only after this, as records may still wait in the writer.
        writer.flush();
        QCOMPARE(writer.recordsAppended(), 3000);
        QCOMPARE(bytes.size(), expected.size());
        QVERIFY(bytes == expected);
    }

    void write_failingDevice_throwsAtEveryOffset()
    {
        // Wherever the device gives up, the writer reports it, never a silent short file.
        constexpr int Records = 3;
        for (auto mode : {FailingBuffer::Mode::Error, FailingBuffer::Mode::Short}) {
            // Three records take 192 bytes, so the limits 0 to 191 each leave at least one byte
            // unwritten.
            for (int limit = 0; limit < Records * 64; ++limit) {
                QByteArray bytes;
                FailingBuffer device(limit, mode);
                device.setBuffer(&bytes);
                QVERIFY(device.open(QIODevice::WriteOnly));
                RecordWriter writer(device);
                // Covers both append() and flush(), as either may be the one that reaches the
                // device and throws.
                const auto error = testsupport::thrown<platform::EInOutError>([&] {
                    for (int i = 0; i < Records; ++i)
                        writer.append(TTimesheetRecord{});
                    writer.flush();
                });
                QVERIFY2(error, qPrintable(QString::number(limit)));
                QCOMPARE(error->code(), 101);
                QCOMPARE(error->message(), u"Disk write error"_s);
            }
        }
    }
};

// Runs without an application object, which these tests do not need.
QTEST_APPLESS_MAIN(TestRecordFile)
#include "tst_recordfile.moc"

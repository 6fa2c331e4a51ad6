/*
 * Checks the conversion between TTimesheetRecord and its fixed byte form in both directions. Most
 * tests compare with a RawRecord that the helpers fill separately, so a mistake shared by encoding
 * and decoding cannot cancel itself out; one test compares with bytes spelled out by hand. The
 * number comes first, the name's length byte is at offset 4, and the start, end and hours are
 * doubles at 32, 40 and 48. The remaining tests cover the name: its limit of 20 bytes, its length
 * byte and its single-byte Cyrillic encoding.
 */
#include "storage/TimesheetRecord.h"
#include "support/FailingDevices.h"
#include "support/RecordBytes.h"

#include <QTest>

using namespace Qt::StringLiterals;

using storage::TTimesheetRecord;
using testsupport::RawRecord;

class TestTimesheetRecord : public QObject
{
    Q_OBJECT

private slots:
    void encode_matchesLayout_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<double>("hours");
        QTest::addColumn<double>("accrued");
        QTest::newRow("plain") << 1 << QByteArray("Smith") << 40850.375 << 40850.75 << 9.0 << 108000.0;
        QTest::newRow("negative number") << -2 << QByteArray("A") << -1.25 << 0.0 << -30.0 << -360000.0;
        // The four bytes of the number all differ, so a wrong byte order would show. The name
        // bytes would be negative as signed chars and must pass unchanged.
        QTest::newRow("bytes above 0x7f")
            << 0x01020304 << QByteArray("\xc8\xe2\xe0\xed\xee\xe2") << 1.0 << 2.0 << 24.0 << 0.5;
        // The longest name, with no unused bytes left in its field.
        QTest::newRow("full 20") << 7 << QByteArray("ABCDEFGHIJKLMNOPQRST") << 0.0 << 0.0 << 0.0 << 0.0;
        QTest::newRow("empty name") << 0 << QByteArray() << 40850.0 << 40850.0 << 0.0 << 0.0;
    }
    void encode_matchesLayout()
    {
        QFETCH(int, number);
        QFETCH(QByteArray, name);
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(double, hours);
        QFETCH(double, accrued);
        TTimesheetRecord record;
        record.Number = number;
        // The length must not exceed 20, or the copy below would run past the name array.
        record.FullNameLength = std::uint8_t(name.size());
        std::copy(name.begin(), name.end(), record.FullName.begin());
        record.StartTime = start;
        record.EndTime = end;
        record.Hours = hours;
        record.Accrued = accrued;

        const storage::RecordBytes bytes = storage::encodeRecord(record);
        QCOMPARE(QByteArray(bytes.data(), bytes.size()),
                 testsupport::bytesOf(testsupport::named(number, name, start, end, hours, accrued)));
    }

    void encode_knownBytes()
    {
        // 3 November 2011 is day 40850; 18:00 adds three quarters of a day.
        TTimesheetRecord record;
        record.Number = -2;
        record.StartTime = 40850.0;
        record.EndTime = 40850.75;
        record.Hours = 8.5;
        const storage::RecordBytes bytes = storage::encodeRecord(record);
        // -2 is FFFFFFFE in two's complement, stored with the lowest byte first.
        QCOMPARE(QByteArray(bytes.data(), 4).toHex(), QByteArray("feffffff"));
        QCOMPARE(QByteArray(bytes.data() + 32, 8).toHex(), QByteArray("0000000040f2e340"));
        // The doubles are little-endian too. Three quarters of a day changes only one byte against
        // the start time, 0x40 to 0x58.
        QCOMPARE(QByteArray(bytes.data() + 40, 8).toHex(), QByteArray("0000000058f2e340"));
        QCOMPARE(QByteArray(bytes.data() + 48, 8).toHex(), QByteArray("0000000000002140"));
    }

    void decode_readsFieldsAndSkipsGap()
    {
        RawRecord raw = testsupport::named(9, "Petrov", 40850.25, 40851.5, 1.5, 18000);
        raw.filler = 'Z'; // not significant: neither the name past its count nor the gap
        const QByteArray bytes = testsupport::bytesOf(raw);
        const TTimesheetRecord record = storage::decodeRecord(bytes.constData());
        QCOMPARE(record.Number, 9);
        QCOMPARE(int(record.FullNameLength), 6);
        QCOMPARE(QByteArray(record.FullName.data(), 6), QByteArray("Petrov"));
        QCOMPARE(record.StartTime, 40850.25);
        QCOMPARE(record.EndTime, 40851.5);
        QCOMPARE(record.Hours, 1.5);
        QCOMPARE(record.Accrued, 18000.0);

        // Written again, the insignificant bytes come out as zeros.
        raw.filler = 0;
        // Decoding drops the filler, so encoding cannot bring the Z bytes back. The expected
        // record therefore needs its filler set to 0.
        const storage::RecordBytes again = storage::encodeRecord(record);
        QCOMPARE(QByteArray(again.data(), again.size()), testsupport::bytesOf(raw));
    }

    void decode_specialDoublesPassUnchanged()
    {
        // The record layer shows a file as it is; judging the values is the open command's business.
        const double values[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity(), 1e300, -0.0};
        for (double v : values) {
            const QByteArray bytes = testsupport::bytesOf(testsupport::named(1, "", v, v, v, v));
            const TTimesheetRecord record = storage::decodeRecord(bytes.constData());
            // Compares the bits, because == would not do: NaN is unequal to itself, and -0.0
            // equals 0.0.
            QCOMPARE(std::memcmp(&record.StartTime, &v, sizeof v), 0);
            QCOMPARE(std::memcmp(&record.Accrued, &v, sizeof v), 0);
        }
    }

    // The length byte can hold up to 255, but the name field has only 20 characters. Larger
    // lengths read as 20, so 21 and 255 give the same text as 20.
    void fullNameText_lengthByte_data()
    {
        QTest::addColumn<int>("lengthByte");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << QString();
        QTest::newRow("5") << 5 << u"ABCDE"_s;
        QTest::newRow("20") << 20 << u"ABCDEFGHIJKLMNOPQRST"_s;
        QTest::newRow("21") << 21 << u"ABCDEFGHIJKLMNOPQRST"_s;
        QTest::newRow("255") << 255 << u"ABCDEFGHIJKLMNOPQRST"_s;
    }
    void fullNameText_lengthByte()
    {
        QFETCH(int, lengthByte);
        QFETCH(QString, text);
        RawRecord raw = testsupport::named(1, "ABCDEFGHIJKLMNOPQRST", 0, 0);
        // Replaces the length that named() set, while the 20 letters stay in place. With 5 only
        // ABCDE may be read.
        raw.nameLength = std::uint8_t(lengthByte);
        raw.filler = 'X'; // the gap right after the name must never be read as part of it
        const QByteArray bytes = testsupport::bytesOf(raw);
        const TTimesheetRecord record = storage::decodeRecord(bytes.constData());
        QCOMPARE(record.fullNameText(), text);
        // Never written back with a length the format does not allow.
        QCOMPARE(int(storage::encodeRecord(record)[4]), std::min(lengthByte, 20));
    }

    void setFullNameText_cutsTo20()
    {
        TTimesheetRecord record;
        // Fills the field with a visible character, so bytes the setter leaves untouched would
        // show.
        record.FullName.fill('x');
        record.setFullNameText(u"Abcdefghijklmnopqrstuvwxy"); // 25 characters
        QCOMPARE(int(record.FullNameLength), 20);
        QCOMPARE(QByteArray(record.FullName.data(), 20), QByteArray("Abcdefghijklmnopqrst"));
        record.setFullNameText(u"Ann");
        QCOMPARE(int(record.FullNameLength), 3);
        // The shorter name must also clear what the longer one left: 3 letters, then 17 zeros.
        QCOMPARE(QByteArray(record.FullName.data(), 20), QByteArray("Ann").append(17, '\0'));
    }

    void setFullNameText_cyrillicRoundTrip()
    {
        TTimesheetRecord record;
        record.setFullNameText(u"Иванов Пётр");
        // The count is in stored bytes. Each of the 11 characters takes one byte in Windows-1251,
        // where UTF-8 would need 21 for the same name.
        QCOMPARE(int(record.FullNameLength), 11);
        QCOMPARE(QByteArray(record.FullName.data(), 11).toHex(), QByteArray("c8e2e0edeee220cfb8f2f0"));
        const storage::RecordBytes bytes = storage::encodeRecord(record);
        // The name has to survive both the byte form and the way back to Unicode, including the
        // letter ё, stored as b8 outside the run of the other letters.
        QCOMPARE(storage::decodeRecord(bytes.data()).fullNameText(), u"Иванов Пётр"_s);
    }
};

QTEST_APPLESS_MAIN(TestTimesheetRecord)
#include "tst_timesheetrecord.moc"

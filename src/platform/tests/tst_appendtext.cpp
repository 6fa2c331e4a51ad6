/*
 * Checks that the writers of dates, hours, money, integers and cp1251 names add their text at the
 * end of a string and leave alone what stands before it. A data row names the writer, the
 * settings, the input and the text wanted; appendText turns the row into the call. The text is
 * written three times: to a fresh string, behind a prefix in a roomy buffer, and again after that
 * buffer is cut to nothing, where the buffer must not move. A second test gives date-times that
 * cannot be written and expects an error and an unchanged string.
 */
#include "platform/Cp1251.h"
#include "platform/DateTime.h"
#include "platform/Errors.h"
#include "platform/NumberText.h"
#include "support/TestSettings.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

using namespace platform;

namespace {

// Selects the function a data row calls. DateTime, Hours, Money and Int take the row's value and
// leave its bytes unused; Cp1251 takes the bytes and leaves the value.
enum class Writer
{
    DateTime,
    Hours,
    Money,
    Int,
    Cp1251
};

// Appends one text to out the way the open and processing do, from the row's number column.
void appendText(QString& out, Writer writer, double value, const QByteArray& bytes, const RegionalSettings& s)
{
    switch (writer) {
    case Writer::DateTime:
        appendDateTimeText(out, value, s);
        return;
    case Writer::Hours:
        appendHoursText(out, value, s);
        return;
    case Writer::Money:
        appendMoneyText(out, value, s);
        return;
    case Writer::Int:
        // A double holds each 32-bit integer exactly, so the shared column loses nothing; the cast
        // is defined only for values within that range.
        appendIntText(out, std::int32_t(value));
        return;
    case Writer::Cp1251:
        appendFromCp1251(out, bytes);
        return;
    }
}

// Adds one set of settings to the named ones; it starts from ko because there the marker stands
// before the time.
RegionalSettings settingsFor(const QString& name)
{
    if (name == u"three-letter year") {
        // The widest date for its form: three letters of year write four digits, and a long marker stands before.
        RegionalSettings s = testsettings::ko();
        s.shortDateFormat = QStringLiteral("d/M/yyy");
        s.dateSeparator = u'/';
        s.amText = QStringLiteral("vormittags");
        return s;
    }
    return testsettings::byName(name);
}

} // namespace

// Lets Writer travel in a column of test data. The macro specializes a Qt template, so it has to
// stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Writer)

class TestAppendText : public QObject
{
    Q_OBJECT

private slots:
    void append_keepsWhatWasThere_data()
    {
        QTest::addColumn<Writer>("writer");
        QTest::addColumn<QString>("settings");
        QTest::addColumn<double>("value");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        const double morning = 45297.0 + (9 * 60 + 5) / 1440.0; // 06.01.2024 09:05
        QTest::newRow("date-time ru") << Writer::DateTime << u"ru"_s << morning << QByteArray()
                                      << u"06.01.2024 09:05:00"_s;
        QTest::newRow("date alone") << Writer::DateTime << u"ru"_s << 45297.0 << QByteArray() << u"06.01.2024"_s;
        QTest::newRow("date-time ko, marker before")
            << Writer::DateTime << u"ko"_s << morning << QByteArray() << u"24.1.6 오전 9:05:00"_s;
        QTest::newRow("widest date-time") << Writer::DateTime << u"three-letter year"_s << morning << QByteArray()
                                          << u"6/1/2024 vormittags 9:05:00"_s;
        QTest::newRow("hours") << Writer::Hours << u"ru"_s << 8.499999999941792 << QByteArray() << u"8,50"_s;
        QTest::newRow("hours below 1") << Writer::Hours << u"ru"_s << 0.05 << QByteArray() << u"0,05"_s;
        QTest::newRow("negative quarter hours") << Writer::Hours << u"ru"_s << -8.25 << QByteArray() << u"-8,25"_s;
        QTest::newRow("hours of 10 digits")
            << Writer::Hours << u"us"_s << 99999999.99 << QByteArray() << u"99999999.99"_s;
        // Ten significant digits are kept before the two decimals are written: 123456789.25
        // becomes 123456789.3, then "123456789.30". The row above has exactly ten digits and keeps
        // them.
        QTest::newRow("hours of 11 digits")
            << Writer::Hours << u"us"_s << 123456789.25 << QByteArray() << u"123456789.30"_s;
        QTest::newRow("whole negative hours") << Writer::Hours << u"ru"_s << -3.0 << QByteArray() << u"-3,00"_s;
        // The whole part alone has eleven digits here, so the text turns to the exponent form and
        // has no decimals.
        QTest::newRow("whole hours past 10 digits") << Writer::Hours << u"ru"_s << 1e10 << QByteArray() << u"1E10"_s;
        QTest::newRow("hours NaN") << Writer::Hours << u"ru"_s << std::nan("") << QByteArray() << u"NAN"_s;
        QTest::newRow("money exponent") << Writer::Money << u"us"_s << -1.5e20 << QByteArray() << u"-1.5E20"_s;
        QTest::newRow("money -INF") << Writer::Money << u"us"_s << -std::numeric_limits<double>::infinity()
                                    << QByteArray() << u"-INF"_s;
        // The negative of this number does not fit in 32 bits, so a writer that drops the sign
        // before it takes the digits would overflow.
        QTest::newRow("least int") << Writer::Int << u"ru"_s << -2147483648.0 << QByteArray() << u"-2147483648"_s;
        QTest::newRow("name") << Writer::Cp1251 << u"ru"_s << 0.0 << QByteArray("\xC8\xE2\xE0\xED \x98", 6)
                              << u"Иван \u0098"_s;
        QTest::newRow("empty name") << Writer::Cp1251 << u"ru"_s << 0.0 << QByteArray() << QString();
    }
    void append_keepsWhatWasThere()
    {
        QFETCH(Writer, writer);
        QFETCH(QString, settings);
        QFETCH(double, value);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        const RegionalSettings s = settingsFor(settings);

        QString fresh;
        appendText(fresh, writer, value, bytes, s);
        QCOMPARE(fresh, text);

        // After earlier texts, into a buffer with room to spare: the block stays where it is.
        const QString prefix = QStringLiteral("17|Петров|");
        QString out;
        // Room is taken before the prefix goes in, so the address noted below belongs to the large
        // block. 256 characters are far more than the prefix of 10 and the longest text of 27
        // need.
        out.reserve(256);
        out.append(prefix);
        const QChar* block = out.constData();
        appendText(out, writer, value, bytes, s);
        QCOMPARE(out, prefix + text);
        // A different address would mean that the writer built a new string or made the buffer
        // grow, although there was room.
        QCOMPARE(out.constData(), block);
        // And again after a cut back to nothing, as each row starts.
        out.resize(0);
        appendText(out, writer, value, bytes, s);
        QCOMPARE(out, text);
        QCOMPARE(out.constData(), block);
    }

    void appendDateTime_invalid_leavesTextAsItWas_data()
    {
        QTest::addColumn<double>("value");
        QTest::newRow("NaN") << std::nan("");
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
        QTest::newRow("after 9999") << MaxDateTime + 1;
        QTest::newRow("before year 1") << MinDateTime - 1;
    }
    void appendDateTime_invalid_leavesTextAsItWas()
    {
        QFETCH(double, value);
        // The text stands for a row already half written: the writer has to find the value invalid
        // before it appends, or take back what it added.
        QString out = QStringLiteral("1|Иванов|");
        QVERIFY_THROWS_EXCEPTION(EConvertError, appendDateTimeText(out, value, testsettings::ru()));
        QCOMPARE(out, u"1|Иванов|"_s);
    }
};

QTEST_GUILESS_MAIN(TestAppendText)
#include "tst_appendtext.moc"

// dateTimeAsRead against the text path it stands for: textToDateTime(dateTimeToText(value)), bit for bit;
// and DateTimeReader::momentAsRead against msecsSinceDayZero of that. For edge values in a table, for every
// value the fuzz corpora hold, and for random values, each under every regional setting the fuzz targets
// read with and three current years.

#include "FuzzSupport.h"
#include "platform/DateTime.h"
#include "platform/Errors.h"
#include "support/TestSettings.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <cstring>
#include <optional>
#include <random>
#include <vector>

using namespace Qt::StringLiterals;
using platform::DateTimeValue;
using platform::RegionalSettings;

namespace {

// Each year shifts the window for two-digit years: 1976 to 2075, 1900 to 1999 and 2100 to 2199. A
// year written as 00 is thus read as 2000, 1900 or 2100, and only the first of these has a 29
// February.
const int CurrentYears[] = {2026, 1950, 2150};

// The slow path that serves as the reference. A text that cannot be read back gives no value; for
// example 29 February 2000 written with two year digits and read in 2150, where it would mean
// 2100.
std::optional<DateTimeValue> throughText(DateTimeValue v, const RegionalSettings& s, int currentYear)
{
    try {
        return platform::textToDateTime(platform::dateTimeToText(v, s), s, currentYear);
    } catch (const platform::EConvertError&) {
        return std::nullopt;
    }
}

// Compares the bytes, so a difference in the last bit counts, 0.0 differs from -0.0, and a NaN
// equals its own copy. The contents are looked at only when both sides have one.
bool sameBits(const std::optional<DateTimeValue>& a, const std::optional<DateTimeValue>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || std::memcmp(&*a, &*b, sizeof(double)) == 0;
}

QString describe(const std::optional<DateTimeValue>& v)
{
    // Seventeen significant digits tell any two doubles apart, so a mismatch of a single bit shows
    // in the message.
    return v ? QString::number(*v, 'g', 17) : u"none"_s;
}

// A moment, none, or the conversion's error.
struct Moment
{
    // Keeps "no value" and "the conversion threw" apart, so that one cannot pass for the other in
    // a comparison.
    enum class Kind
    {
        None,
        Value,
        Throws
    } kind = Kind::None;
    qint64 ms = 0;
    bool operator==(const Moment& o) const { return kind == o.kind && ms == o.ms; }
};

// Runs read, which returns an optional count of milliseconds, and folds its three outcomes into a
// Moment. Other exceptions pass through and end the test.
template <class F>
Moment momentOf(F read)
{
    try {
        const std::optional<qint64> ms = read();
        return ms ? Moment{Moment::Kind::Value, *ms} : Moment{};
    } catch (const platform::EConvertError&) {
        return {Moment::Kind::Throws, 0};
    }
}

QString describe(const Moment& m)
{
    return m.kind == Moment::Kind::Value  ? QString::number(m.ms)
           : m.kind == Moment::Kind::None ? u"none"_s
                                          : u"throws"_s;
}

// A reader for each settings and year, in that order.
const std::vector<platform::DateTimeReader>& readers()
{
    // Built on the first call and kept, so a reader serves many values in turn and one that let a
    // value affect the next would be noticed. The order, years inside settings, is what mismatch
    // counts on.
    static const std::vector<platform::DateTimeReader> all = [] {
        std::vector<platform::DateTimeReader> r;
        for (const RegionalSettings& s : fuzzing::regionalSettings())
            for (int year : CurrentYears)
                r.emplace_back(s, year);
        return r;
    }();
    return all;
}

// Every settings and year; the first mismatch, or an empty text.
QString mismatch(DateTimeValue v)
{
    // Index into readers(). It moves in step with the two loops, so they must nest as they do
    // where the readers are built.
    std::size_t k = 0;
    for (const RegionalSettings& s : fuzzing::regionalSettings())
        for (int year : CurrentYears) {
            // A value outside the calendar has no text, so the reference is set to none without
            // trying to write it.
            const auto expected = platform::isValidDateTime(v) ? throughText(v, s, year) : std::nullopt;
            const auto got = platform::dateTimeAsRead(v, s, year);
            // A lambda, so that the description is put together only after a mismatch and not for
            // each of the many comparisons that pass.
            const auto where = [&] {
                return u"%1 %2 in %3"_s.arg(QString::number(v, 'g', 17), fuzzing::describe(s)).arg(year);
            };
            if (!sameBits(got, expected))
                return where() + u": "_s + describe(got) + u", the text gives "_s + describe(expected);
            const Moment moment = momentOf([&] {
                // Left unset on purpose: it is read only when momentAsRead returns true.
                qint64 ms;
                return readers()[k].momentAsRead(v, ms) ? std::optional<qint64>(ms) : std::nullopt;
            });
            // Taken from the value read back and not from v, because the text drops the
            // milliseconds and a two-digit year can move the date to another century.
            const Moment expectedMoment = momentOf([&] {
                return expected ? std::optional<qint64>(platform::msecsSinceDayZero(*expected)) : std::nullopt;
            });
            if (!(moment == expectedMoment))
                return where() + u": moment "_s + describe(moment) + u", the text gives "_s + describe(expectedMoment);
            ++k;
        }
    return {};
}

// Every 8 bytes at every offset of a file as a double, and every record's start and end: what the
// corpora hold, and more.
std::vector<double> valuesIn(const QByteArray& bytes)
{
    std::vector<double> values;
    // A file of n bytes gives n - 7 values, and one shorter than 8 bytes gives none.
    for (qsizetype at = 0; at + 8 <= bytes.size(); ++at) {
        double v;
        // Copied because most offsets are not aligned for a double, and a cast pointer could not
        // be read there.
        std::memcpy(&v, bytes.constData() + at, sizeof v);
        values.push_back(v);
    }
    return values;
}

} // namespace

class TestDateTimeAsRead : public QObject
{
    Q_OBJECT

private slots:
    void edgeValues_data()
    {
        QTest::addColumn<double>("value");
        const double ms = 1.0 / 86400000.0;
        QTest::newRow("day zero, midnight") << 0.0;
        QTest::newRow("midnight") << 45000.0;
        QTest::newRow("a second past midnight") << 45000.0 + 1000 * ms;
        QTest::newRow("a millisecond below a second") << 45000.0 + 999 * ms;
        QTest::newRow("23:59:59.999") << 45000.0 + 86399999 * ms;
        // 86399999.6 ms rounds to 86400000, so both paths have to carry into the following day.
        QTest::newRow("23:59:59.9996 rounds to the next day") << 45000.0 + 86399999.6 * ms;
        QTest::newRow("negative day, 06:00") << -1.25;
        // Its text is the same as that of 0.5, so only one of the two numbers can come back from
        // reading.
        QTest::newRow("negative day, half a day") << -0.5;
        QTest::newRow("negative day, 23:59:59.999") << -2.0 - 86399999 * ms;
        QTest::newRow("first day") << platform::MinDateTime;
        // Subtracting the time stays on the first day, since fractions count downwards before day
        // zero; the row that subtracts a whole day leaves the calendar.
        QTest::newRow("first day, last millisecond") << platform::MinDateTime - 86399999 * ms;
        QTest::newRow("last day") << 2958465.0;
        QTest::newRow("last moment") << platform::MaxDateTime;
        QTest::newRow("29.02.2000 (no 29 February in 2100)") << 36585.5;
        QTest::newRow("29.02.1900 does not exist, 01.03.1900") << 61.0;
        QTest::newRow("31.12.1999 23:59:59") << 36525.0 - 1000 * ms;
        QTest::newRow("before the calendar") << platform::MinDateTime - 1;
        QTest::newRow("after the calendar") << 2958466.0;
        QTest::newRow("not a number") << std::nan("");
        QTest::newRow("infinity") << HUGE_VAL;
    }
    void edgeValues()
    {
        QFETCH(double, value);
        const QString wrong = mismatch(value);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    void ruSettings_fastValues()
    {
        // Spot checks of what the text shows: the seconds stay, the milliseconds go.
        const RegionalSettings ru = testsettings::ru();
        const double ms = 1.0 / 86400000.0;
        // 999 ms past midnight is written as the date alone and so reads back as the bare day.
        QCOMPARE(platform::dateTimeAsRead(45000.0 + 999 * ms, ru, 2026), std::optional<double>(45000.0));
        QCOMPARE(platform::dateTimeAsRead(-1.25, ru, 2026), std::optional<double>(-1.25));
        QCOMPARE(platform::dateTimeAsRead(std::nan(""), ru, 2026), std::nullopt);
    }

    void fuzzCorpora()
    {
        // The path comes from the build as a string literal. Each folder in it belongs to one fuzz
        // target, and its name is compared further down.
        const QDir corpora(QStringLiteral(TIMESHEET_FUZZ_CORPUS_DIR));
        QVERIFY(corpora.exists());
        qsizetype files = 0, values = 0;
        for (const QString& target : corpora.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QDir dir(corpora.filePath(target));
            for (const QString& name : dir.entryList(QDir::Files)) {
                QFile file(dir.filePath(name));
                QVERIFY(file.open(QIODevice::ReadOnly));
                const QByteArray bytes = file.readAll();
                ++files;
                std::vector<double> found = valuesIn(bytes);
                // A text of the date-time target read under its settings, where it reads.
                if (target == u"datetime_text" && !bytes.isEmpty() && !(bytes[0] & 0x80)) {
                    // The first byte of such a file picks the settings and the rest is the text in
                    // UTF-8. Files whose first byte has the top bit set are left out by the
                    // condition above.
                    const RegionalSettings& s = fuzzing::pickSettings(std::uint8_t(bytes[0]) & 0x7f);
                    // Many fuzzed texts are not dates; those add no value here, but the bytes of
                    // the file are still tested as doubles.
                    try {
                        found.push_back(
                            platform::textToDateTime(QString::fromUtf8(bytes.mid(1)), s, fuzzing::CurrentYear));
                    } catch (const platform::EConvertError&) {
                    }
                }
                for (double v : found) {
                    ++values;
                    const QString wrong = mismatch(v);
                    QVERIFY2(wrong.isEmpty(), qPrintable(target + u'/' + name + u": "_s + wrong));
                }
            }
        }
        // Keeps the test from passing on an empty or nearly empty corpus.
        QVERIFY(files > 100);
        qInfo("%lld files, %lld values", qlonglong(files), qlonglong(values));
    }

    void randomValues()
    {
        // A fixed seed: the same values on every run. Whole seconds and odd milliseconds, over the calendar.
        std::mt19937_64 engine(20261222);
        // The lower end lies a day below MinDateTime because the times of the first day reach down
        // to there.
        std::uniform_real_distribution<double> anywhere(platform::MinDateTime - 1, 2958466.0);
        std::uniform_int_distribution<qint64> day(-693593, 2958465);
        std::uniform_int_distribution<qint64> msec(0, 86399999);
        for (int i = 0; i < 20000; ++i) {
            // Odd rounds draw from the whole range. Even rounds join a whole day and a whole
            // millisecond, subtracting when i is a multiple of 4 and adding otherwise. A sign
            // against that of the day just lands on a neighbour: day 100 less 21600000 ms is
            // 99.75, or 18:00 on day 99.
            const double v =
                i % 2 ? anywhere(engine) : double(day(engine)) + (i % 4 ? 1 : -1) * double(msec(engine)) / 86400000.0;
            const QString wrong = mismatch(v);
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        }
    }
};

QTEST_GUILESS_MAIN(TestDateTimeAsRead)
#include "tst_datetimeasread.moc"

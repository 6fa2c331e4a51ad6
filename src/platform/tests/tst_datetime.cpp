/*
 * Checks the conversions between date-time values, calendar parts and text. A value counts days
 * from 1899-12-30, with the time of day as its fraction; expected values come from fixed numbers
 * or from at(), which relies on QDate instead of the code under test. Encoding and decoding are
 * covered first, then writing, then reading with its rules for missing parts, short years and
 * markers. The last test joins writing and reading for the locales Qt knows.
 */
#include "platform/DateTime.h"
#include "platform/Errors.h"
#include "support/TestSettings.h"
#include "support/Throws.h"

#include <QDate>
#include <QTest>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

using namespace platform;

namespace {

// The value of a local date and time, worked out with QDate alone (OLE rule for days before 1899-12-30).
double at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    // The difference of Julian days is the day count, negative before 1899-12-30. The parts are
    // not checked, so callers must pass a date that exists.
    const double day = double(QDate(y, mo, d).toJulianDay() - QDate(1899, 12, 30).toJulianDay());
    const double time = (((h * 60 + mi) * 60 + s) * 1000 + ms) / 86400000.0;
    // The fraction moves away from zero on negative days: 1899-12-29 06:00 is -1 - 0.25 = -1.25.
    // Adding it would give -0.75, which is 18:00 on day zero.
    return day < 0 ? day - time : day + time;
}

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// The message a failed reading must carry: the whole text as it was given, blanks included,
// between single quotes.
QString convertError(const QString& text)
{
    return u'\'' + text + u"' is not a valid date and time"_s;
}

} // namespace

class TestDateTime : public QObject
{
    Q_OBJECT

private slots:
    void encodeDate_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::addColumn<double>("value");
        QTest::newRow("day zero") << 1899 << 12 << 30 << 0.0;
        QTest::newRow("day before") << 1899 << 12 << 29 << -1.0;
        // 1900-02-28 is day 60 and the next day is 61. A calendar that took 1900 for a leap year
        // would give 62.
        QTest::newRow("1900 not leap") << 1900 << 3 << 1 << 61.0;
        QTest::newRow("saturday 2024") << 2024 << 1 << 6 << 45297.0;
        QTest::newRow("leap day") << 2024 << 2 << 29 << 45351.0;
        QTest::newRow("first day") << 1 << 1 << 1 << -693593.0;
        QTest::newRow("last day") << 9999 << 12 << 31 << 2958465.0;
    }
    void encodeDate()
    {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, day);
        QFETCH(double, value);
        // The namespace has to be written out: inside the class the plain name finds the test slot
        // encodeDate, which hides the free function. The same goes for the other functions that
        // share a name with a slot.
        QCOMPARE(platform::encodeDate(year, month, day), value);
    }

    // Parts outside their range are an error and are not carried over: 24:00 does not become the
    // next day, nor 1000 milliseconds a second. Of the three century years, 2000 alone has a 29
    // February.
    void encode_rejectsWhatDoesNotExist()
    {
        QVERIFY_THROWS_EXCEPTION(EConvertError, platform::encodeDate(2023, 2, 29));
        QVERIFY_THROWS_EXCEPTION(EConvertError, platform::encodeDate(1900, 2, 29));
        QVERIFY_THROWS_EXCEPTION(EConvertError, platform::encodeDate(2100, 2, 29));
        QCOMPARE(platform::encodeDate(2000, 2, 29), 36585.0);
        QVERIFY_THROWS_EXCEPTION(EConvertError, platform::encodeDate(2024, 13, 1));
        QVERIFY_THROWS_EXCEPTION(EConvertError, platform::encodeDate(0, 1, 1));
        QVERIFY_THROWS_EXCEPTION(EConvertError, platform::encodeDate(10000, 1, 1));
        QVERIFY_THROWS_EXCEPTION(EConvertError, platform::encodeTime(24, 0, 0, 0));
        QVERIFY_THROWS_EXCEPTION(EConvertError, platform::encodeTime(0, 60, 0, 0));
        QVERIFY_THROWS_EXCEPTION(EConvertError, platform::encodeTime(0, 0, 0, 1000));
        QCOMPARE(platform::encodeTime(6, 0, 0, 0), 0.25);
    }

    void decode_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QDateTime>("parts");
        QTest::addColumn<int>("dayOfWeek");
        QTest::newRow("day zero is a saturday") << 0.0 << QDateTime(QDate(1899, 12, 30), QTime(0, 0)) << 7;
        // The whole part -1 gives the day and 0.25, taken without its sign, gives 06:00. On the
        // straight time line that is -86400000 + 21600000 = -64800000 ms, not -1.25 days' worth of
        // milliseconds.
        QTest::newRow("negative: day then time") << -1.25 << QDateTime(QDate(1899, 12, 29), QTime(6, 0)) << 6;
        // The whole part is zero, so the sign has no day to act on: -0.5 and 0.5 are the same
        // noon.
        QTest::newRow("minus a half is noon of day zero") << -0.5 << QDateTime(QDate(1899, 12, 30), QTime(12, 0)) << 7;
        QTest::newRow("sunday") << 1.75 << QDateTime(QDate(1899, 12, 31), QTime(18, 0)) << 1;
        QTest::newRow("friday evening") << 45296.99 << QDateTime(QDate(2024, 1, 5), QTime(23, 45, 36)) << 6;
        // The missing 0.00000001 day is 0.864 ms, so the time rounds to 86399999 ms and stays on
        // this day.
        QTest::newRow("last millisecond")
            << 45297.99999999 << QDateTime(QDate(2024, 1, 6), QTime(23, 59, 59, 999)) << 7;
        // Here 0.0000000001 day is missing, under 0.01 ms. The time rounds to a full 86400000 ms
        // and has to carry into the date, as there is no hour 24.
        QTest::newRow("rounds into the next day") << 45297.9999999999 << QDateTime(QDate(2024, 1, 7), QTime(0, 0)) << 1;
        // The day is 1899-12-29 and its time rounds up to midnight, so the carry leads to day
        // zero, although the number itself lies close to -2, which is 1899-12-28.
        QTest::newRow("negative rounds into the later day")
            << -1.9999999999 << QDateTime(QDate(1899, 12, 30), QTime(0, 0)) << 7;
        QTest::newRow("first day") << -693593.5 << QDateTime(QDate(1, 1, 1), QTime(12, 0)) << 2;
        QTest::newRow("last day") << 2958465.5 << QDateTime(QDate(9999, 12, 31), QTime(12, 0)) << 6;
    }
    void decode()
    {
        QFETCH(double, value);
        QFETCH(QDateTime, parts);
        QFETCH(int, dayOfWeek);
        QVERIFY(isValidDateTime(value));
        const DateTimeParts p = decodeDateTime(value);
        QCOMPARE(QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second, p.msec)), parts);
        // Days are numbered from Sunday as 1 to Saturday as 7. The fetched column is a local
        // variable of the same name, hence the qualified call.
        QCOMPARE(platform::dayOfWeek(value), dayOfWeek);
        // On the straight time line the moment lies as far from day zero as the calendar says.
        QCOMPARE(msecsSinceDayZero(value),
                 QDate(1899, 12, 30).daysTo(parts.date()) * 86400000 + parts.time().msecsSinceStartOfDay());
    }

    void invalidValues_data()
    {
        QTest::addColumn<double>("value");
        QTest::newRow("nan") << NaN;
        QTest::newRow("infinity") << Inf;
        QTest::newRow("minus infinity") << -Inf;
        QTest::newRow("year 10000") << 2958466.0;
        // The whole part is still the last valid day, but less than 0.05 ms is missing to
        // midnight, so rounding leaves the calendar. Validity therefore depends on the rounded
        // moment, not on the day alone.
        QTest::newRow("rounds into year 10000") << 2958465.9999999995;
        // One day below the first. Values between this one and -693593 are still times on
        // 0001-01-01, because the fraction counts downwards there.
        QTest::newRow("before year 1") << -693594.0;
        // Even the day count is too large for 64 bits, so the range has to be checked before a
        // conversion to an integer.
        QTest::newRow("far out") << 1e20;
    }
    void invalidValues()
    {
        QFETCH(double, value);
        QVERIFY(!isValidDateTime(value));
        QVERIFY_THROWS_EXCEPTION(EConvertError, platform::dateTimeToText(value, testsettings::ru()));
        QVERIFY_THROWS_EXCEPTION(EConvertError, decodeDateTime(value));
        QVERIFY_THROWS_EXCEPTION(EConvertError, platform::dayOfWeek(value));
        QVERIFY_THROWS_EXCEPTION(EConvertError, msecsSinceDayZero(value));
        // timeToText throws the same type as the others but with a message of its own, which is
        // why the text is compared here and not just the type.
        QCOMPARE(testsupport::thrownMessage<EConvertError>([&] { platform::timeToText(value, testsettings::ru()); }),
                 u"Invalid floating point operation"_s);
    }

    void fromQt()
    {
        QCOMPARE(dateFromQt(QDate(2024, 1, 6)), 45297.0);
        QCOMPARE(dateTimeFromQt(QDateTime(QDate(2024, 1, 6), QTime(18, 0))), 45297.75);
        QCOMPARE(dateTimeFromQt(QDateTime(QDate(1899, 12, 29), QTime(6, 0))), -1.25);
        // Noon of day -2 is -2.5; a plain sum would give -1.5, which is noon of the day after.
        QCOMPARE(combineDateTime(-2.0, 0.5), -2.5);
        QCOMPARE(combineDateTime(2.0, 0.5), 2.5);
    }

    void dateTimeToText_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        const double evening = at(2024, 1, 6, 17, 30, 5);
        QTest::newRow("ru") << u"ru"_s << evening << u"06.01.2024 17:30:05"_s;
        QTest::newRow("ru midnight: date alone") << u"ru"_s << 45297.0 << u"06.01.2024"_s;
        // The time is left out when hour, minute and second are zero; milliseconds do not count
        // and are not written.
        QTest::newRow("ru milliseconds alone: date alone")
            << u"ru"_s << at(2024, 1, 6, 0, 0, 0, 999) << u"06.01.2024"_s;
        // The value is first rounded to milliseconds, 999.6 to 1000, and only then cut to seconds,
        // so one second appears where the row above has none.
        QTest::newRow("ru rounds up to a second") << u"ru"_s << 45297.0 + 0.9996 / 86400 << u"06.01.2024 00:00:01"_s;
        QTest::newRow("ru leading zero hour") << u"ru"_s << at(2024, 1, 6, 9, 5) << u"06.01.2024 09:05:00"_s;
        QTest::newRow("ru before day zero") << u"ru"_s << -1.25 << u"29.12.1899 06:00:00"_s;
        // The year 24 of the calendar, not 2024: a form with four digits fills up with zeros.
        QTest::newRow("ru year 24") << u"ru"_s << at(24, 3, 1) << u"01.03.0024"_s;
        QTest::newRow("us pm") << u"us"_s << evening << u"1/6/24 5:30:05 PM"_s;
        // On the 12-hour clock hour 0 is written as 12 AM and hour 12 as 12 PM.
        QTest::newRow("us half past midnight") << u"us"_s << at(2024, 1, 6, 0, 30) << u"1/6/24 12:30:00 AM"_s;
        QTest::newRow("us noon") << u"us"_s << at(2024, 12, 16, 12, 0, 1) << u"12/16/24 12:00:01 PM"_s;
        QTest::newRow("us two-digit year 2005") << u"us"_s << at(2005, 7, 4) << u"7/4/05"_s;
        QTest::newRow("ja") << u"ja"_s << at(2024, 1, 6, 9, 5) << u"2024/01/06 9:05:00"_s;
        QTest::newRow("ko am before") << u"ko"_s << at(2024, 1, 6, 9, 5) << u"24.1.6 오전 9:05:00"_s;
        QTest::newRow("ko pm before") << u"ko"_s << evening << u"24.1.6 오후 5:30:05"_s;
        QTest::newRow("form with blanks") << u"ko blanks"_s << evening << u"24. 1. 6 오후 5:30:05"_s;
        QTest::newRow("form with another separator") << u"ru slash"_s << evening << u"06-01-2024 17:30:05"_s;
    }
    void dateTimeToText()
    {
        QFETCH(QString, settings);
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(platform::dateTimeToText(value, testsettings::byName(settings)), text);
    }

    void timeToText_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // Midnight is written out in full here, while dateTimeToText drops it.
        QTest::newRow("ru midnight") << u"ru"_s << 45297.0 << u"00:00:00"_s;
        QTest::newRow("ru evening") << u"ru"_s << at(2024, 1, 6, 18, 7, 9) << u"18:07:09"_s;
        QTest::newRow("us midnight") << u"us"_s << 45297.0 << u"12:00:00 AM"_s;
        QTest::newRow("us 11 pm") << u"us"_s << at(2024, 1, 6, 23, 59, 59) << u"11:59:59 PM"_s;
        QTest::newRow("ko") << u"ko"_s << at(2024, 1, 6, 13, 0) << u"오후 1:00:00"_s;
        // The day is ignored and the fraction taken without its sign, as in decoding.
        QTest::newRow("negative value keeps the time") << u"ru"_s << -1.25 << u"06:00:00"_s;
    }
    void timeToText()
    {
        QFETCH(QString, settings);
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(platform::timeToText(value, testsettings::byName(settings)), text);
    }

    // Settings without marker texts but with a 12-hour form fall back to "AM" and "PM"; without
    // them 5:00 and 17:00 would look the same. The reader has to know the fallback too, or the
    // text could not be read back.
    void emptyMarkerText_writesAmPm()
    {
        RegionalSettings s = testsettings::us();
        s.amText.clear();
        s.pmText.clear();
        const QString text = platform::dateTimeToText(at(2024, 1, 6, 17, 0), s);
        QCOMPARE(text, u"1/6/24 5:00:00 PM"_s);
        QCOMPARE(platform::textToDateTime(text, s, 2026), at(2024, 1, 6, 17, 0));
    }

    void textToDateTime_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("currentYear");
        QTest::addColumn<double>("value");
        const double evening = at(2024, 1, 6, 17, 30);
        QTest::newRow("ru full") << u"ru"_s << u"06.01.2024 17:30:00"_s << 2026 << evening;
        QTest::newRow("ru short numbers") << u"ru"_s << u"6.1.2024 17:30"_s << 2026 << evening;
        QTest::newRow("ru blanks everywhere") << u"ru"_s << u"  6 . 1 . 2024   17 : 30 "_s << 2026 << evening;
        QTest::newRow("ru date alone") << u"ru"_s << u"06.01.2024"_s << 2026 << 45297.0;
        // A separator after the year is skipped, so dates written with a closing dot can be read;
        // the ko row with a trailing dot needs the same.
        QTest::newRow("ru trailing date separator") << u"ru"_s << u"06.01.2024. 17:30"_s << 2026 << evening;
        // What follows a complete date and time is ignored. Text straight after a date, or after a
        // time that stands alone, is an error, as the rows of the failing test show.
        QTest::newRow("ru text after the time") << u"ru"_s << u"06.01.2024 17:30:00 Moscow"_s << 2026 << evening;
        QTest::newRow("ru milliseconds") << u"ru"_s << u"06.01.2024 17:30:00,250"_s << 2026
                                         << at(2024, 1, 6, 17, 30, 0, 250);
        // The digits after the decimal sign are a number of milliseconds, not a fraction of a
        // second: ",5" is 5 ms, not 500.
        QTest::newRow("ru milliseconds are a count")
            << u"ru"_s << u"06.01.2024 17:30:00,5"_s << 2026 << at(2024, 1, 6, 17, 30, 0, 5);
        QTest::newRow("ru hour alone") << u"ru"_s << u"06.01.2024 17"_s << 2026 << at(2024, 1, 6, 17);
        QTest::newRow("ru day and month: current year") << u"ru"_s << u"06.01"_s << 2026 << at(2026, 1, 6);
        QTest::newRow("ru day and month with time") << u"ru"_s << u"6.1 9:00"_s << 2031 << at(2031, 1, 6, 9);
        QTest::newRow("ru two-digit year") << u"ru"_s << u"06.01.24"_s << 2026 << at(2024, 1, 6);
        // One- and two-digit years fall in the hundred years from currentYear - 50 to currentYear
        // + 49. For 2026 that is 1976 to 2075, so 76 reads as 1976 and 75 as 2075.
        QTest::newRow("ru window starts 50 years back") << u"ru"_s << u"01.01.76"_s << 2026 << at(1976, 1, 1);
        QTest::newRow("ru window ends 49 years on") << u"ru"_s << u"31.12.75"_s << 2026 << at(2075, 12, 31);
        QTest::newRow("ru window in 2000, first") << u"ru"_s << u"1.1.50"_s << 2000 << at(1950, 1, 1);
        QTest::newRow("ru window in 2000, last") << u"ru"_s << u"1.1.49"_s << 2000 << at(2049, 1, 1);
        QTest::newRow("ru one-digit year") << u"ru"_s << u"1.1.5"_s << 2026 << at(2005, 1, 1);
        // The number of digits decides, not the value: "24" goes through the window and gives
        // 2024, while "024" stays the year 24.
        QTest::newRow("ru three-digit year as written") << u"ru"_s << u"1.1.024"_s << 2026 << at(24, 1, 1);
        QTest::newRow("ru before day zero") << u"ru"_s << u"29.12.1899 06:00"_s << 2026 << -1.25;
        // Without a date separator a number is an hour, and the result has no day part: 10 / 24.
        QTest::newRow("ru time alone") << u"ru"_s << u"10"_s << 2026 << 10 / 24.0;
        QTest::newRow("ru time alone with minutes") << u"ru"_s << u" 10:30 "_s << 2026 << 10.5 / 24;
        // The English markers are understood under ru as well, although ru writes the 24-hour
        // clock.
        QTest::newRow("ru time alone pm") << u"ru"_s << u"10:30 PM"_s << 2026 << 22.5 / 24;
        QTest::newRow("us pm after") << u"us"_s << u"1/6/24 5:30:00 PM"_s << 2026 << evening;
        QTest::newRow("us pm lower case") << u"us"_s << u"1/6/2024 5:30 pm"_s << 2026 << evening;
        QTest::newRow("us pm before") << u"us"_s << u"1/6/24 PM 5:30"_s << 2026 << evening;
        // 12 with AM becomes hour 0 and 12 with PM stays 12; adding 12 for each PM would give hour
        // 24.
        QTest::newRow("us 12 am is midnight") << u"us"_s << u"1/6/24 12:00:00 AM"_s << 2026 << 45297.0;
        QTest::newRow("us 12 pm is noon") << u"us"_s << u"1/6/24 12:00 PM"_s << 2026 << at(2024, 1, 6, 12);
        QTest::newRow("us 24 hours without marker") << u"us"_s << u"1/6/24 17:30"_s << 2026 << evening;
        QTest::newRow("us month and day") << u"us"_s << u"1/6"_s << 2026 << at(2026, 1, 6);
        QTest::newRow("ja") << u"ja"_s << u"2024/01/06 17:30:00"_s << 2026 << evening;
        QTest::newRow("ja own marker") << u"ja"_s << u"2024/01/06 午後 5:30"_s << 2026 << evening;
        // The order of the form is year, month, day. With two numbers the year is taken as the
        // missing one, so this is 6 January and not a year and a month.
        QTest::newRow("ja month and day") << u"ja"_s << u"1/6"_s << 2026 << at(2026, 1, 6);
        QTest::newRow("ja two-digit year first") << u"ja"_s << u"24/1/6"_s << 2026 << at(2024, 1, 6);
        QTest::newRow("ko pm before") << u"ko"_s << u"24.1.6 오후 5:30:00"_s << 2026 << evening;
        QTest::newRow("ko trailing dot") << u"ko"_s << u"24. 1. 6. 오전 9:05:00"_s << 2026 << at(2024, 1, 6, 9, 5);
        QTest::newRow("ko form with blanks")
            << u"ko blanks"_s << u"24. 1. 6 오후 5:30:05"_s << 2026 << at(2024, 1, 6, 17, 30, 5);
        QTest::newRow("ko marker after also reads") << u"ko"_s << u"24.1.6 5:30 오후"_s << 2026 << evening;
    }
    void textToDateTime()
    {
        QFETCH(QString, settings);
        QFETCH(QString, text);
        QFETCH(int, currentYear);
        QFETCH(double, value);
        // QCOMPARE accepts doubles within a relative 1e-12, near these dates about 4 ms, so
        // rounding in the last bits of a sum does not matter.
        QCOMPARE(platform::textToDateTime(text, testsettings::byName(settings), currentYear), value);
    }

    void textToDateTime_fails_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << u"ru"_s << QString();
        QTest::newRow("blanks") << u"ru"_s << u"   "_s;
        QTest::newRow("letters") << u"ru"_s << u"abc"_s;
        QTest::newRow("date then text") << u"ru"_s << u"06.01.2024 abc"_s;
        QTest::newRow("time alone then text") << u"ru"_s << u"10 abc"_s;
        QTest::newRow("no such day") << u"ru"_s << u"31.02.2024"_s;
        // Centuries are leap years only when divisible by 400: 2000 is, 1900 and 2100 are not.
        QTest::newRow("29 February 1900") << u"ru"_s << u"29.02.1900"_s;
        QTest::newRow("29 February 2100") << u"ru"_s << u"29.02.2100 10:00"_s;
        QTest::newRow("month 13") << u"ru"_s << u"01.13.2024"_s;
        QTest::newRow("year 0") << u"ru"_s << u"01.01.0000"_s;
        QTest::newRow("year 10000") << u"ru"_s << u"01.01.10000"_s;
        // The hour ends at 23; midnight at the end of a day has to be written as 00:00 of the
        // next.
        QTest::newRow("hour 24") << u"ru"_s << u"06.01.2024 24:00"_s;
        QTest::newRow("minute 60") << u"ru"_s << u"06.01.2024 10:60"_s;
        QTest::newRow("second 60") << u"ru"_s << u"06.01.2024 10:00:60"_s;
        QTest::newRow("millisecond 1000") << u"ru"_s << u"06.01.2024 10:00:00,1000"_s;
        // A separator promises a part: once the colon or the decimal sign is there, digits must
        // follow.
        QTest::newRow("separator without minutes") << u"ru"_s << u"06.01.2024 10:"_s;
        QTest::newRow("decimal without milliseconds") << u"ru"_s << u"06.01.2024 10:00:00,"_s;
        QTest::newRow("wrong date separator") << u"ru"_s << u"06/01/2024"_s;
        QTest::newRow("separator first") << u"ru"_s << u".01.2024"_s;
        QTest::newRow("negative number") << u"ru"_s << u"-1"_s;
        // With a marker the hour must lie between 1 and 12, so 13 PM and 0 AM fail, while 17:30
        // without one is accepted.
        QTest::newRow("hour 13 pm") << u"us"_s << u"1/6/24 13:00 PM"_s;
        QTest::newRow("hour 0 am") << u"us"_s << u"1/6/24 0:30 AM"_s;
        QTest::newRow("marker alone") << u"us"_s << u"PM"_s;
        // Only the digits 0 to 9 count. A test for digits in the Unicode sense would let these
        // through.
        QTest::newRow("arabic digits") << u"ru"_s << u"٠٦.٠١.٢٠٢٤"_s;
    }
    void textToDateTime_fails()
    {
        QFETCH(QString, settings);
        QFETCH(QString, text);
        QCOMPARE(testsupport::thrownMessage<EConvertError>(
                     [&] { platform::textToDateTime(text, testsettings::byName(settings), 2026); }),
                 convertError(text));
    }

    // Every locale Qt knows: the text written for a value inside the two-digit-year window reads back
    // as that value, to the second.
    void roundTrip_everyLocale()
    {
        const int currentYear = 2026;
        // The first and last values sit on the two ends of the window for 2026, where a year off
        // by one would land a century away. The others cover a second past midnight, both halves
        // of the 12-hour clock and the leap day of 2000.
        const double values[] = {
            at(1976, 1, 1),           at(1976, 1, 1, 0, 0, 1), at(1999, 12, 31, 23, 59, 59), at(2000, 2, 29, 12, 0),
            at(2024, 1, 6, 0, 30, 5), at(2024, 10, 5, 11, 59), at(2024, 11, 30, 12, 30, 45), at(2075, 12, 31, 13, 1, 2),
        };
        const QList<QLocale> locales =
            QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
        // Guards the loop below, which would pass without testing anything if the list were empty.
        QVERIFY(locales.size() > 100);
        for (const QLocale& locale : locales) {
            const RegionalSettings s = RegionalSettings::fromLocale(locale);
            for (double value : values) {
                const QString text = platform::dateTimeToText(value, s);
                // Set only when the reading succeeds; on an error QFAIL leaves the test before the
                // value is used.
                double back = NaN;
                if (const auto e = testsupport::thrown<EConvertError>(
                        [&] { back = platform::textToDateTime(text, s, currentYear); }))
                    QFAIL(qPrintable(locale.name() + u": "_s + e->message()));
                // Compared in whole seconds, the finest unit the text shows. Multiplying is
                // correct here because all the values are positive; before day zero the fraction
                // runs the other way.
                if (std::llround(back * 86400) != std::llround(value * 86400))
                    QFAIL(qPrintable(locale.name() + u": "_s + text + u" reads as "_s +
                                     platform::dateTimeToText(back, s)));
            }
        }
    }
};

QTEST_APPLESS_MAIN(TestDateTime)
#include "tst_datetime.moc"

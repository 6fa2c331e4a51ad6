/*
 * Checks the conversions between numbers and text under given regional settings, in both
 * directions and with the exact messages of failures. Writing a float rounds twice, first to 10
 * significant digits and then to the decimals asked for, with halves going away from zero; most
 * expected texts follow from that order. floatAsRead is held against the long way through
 * floatToText and textToFloat, on the same table and on a large set of generated values. The last
 * test writes and reads back under every locale, which ties the number code to RegionalSettings.
 */
#include "platform/Errors.h"
#include "platform/NumberText.h"
#include "support/TestSettings.h"
#include "support/Throws.h"

#include <QTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <utility>

using namespace Qt::StringLiterals;

using namespace platform;
using testsupport::describeRead;

// Several slots bear the names of the functions they test and hide them inside the class, so those
// functions are called with the platform prefix in spite of the using directive.
class TestNumberText : public QObject
{
    Q_OBJECT

private slots:
    void floatToText_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");
        QTest::newRow("hours") << u"ru"_s << 8.5 << 2 << u"8,50"_s;
        QTest::newRow("hours, point") << u"us"_s << 8.5 << 2 << u"8.50"_s;
        // Ten significant digits of 8.499999999941792 are 8.500000000, so the noise of a date
        // subtraction is gone before the decimals are cut.
        QTest::newRow("day difference just below 8.5") << u"ru"_s << 8.499999999941792 << 2 << u"8,50"_s;
        QTest::newRow("money") << u"ru"_s << 102000.0 << 0 << u"102000"_s;
        // The first rounding gives 102000.0000. Cutting off the fraction instead would lose a
        // whole unit and show 101999.
        QTest::newRow("money just below a whole") << u"ru"_s << 101999.99999930151 << 0 << u"102000"_s;
        QTest::newRow("money rounds down") << u"ru"_s << 1.4 << 0 << u"1"_s;
        QTest::newRow("money rounds up") << u"ru"_s << 2.8 << 0 << u"3"_s;
        // 0.125 is exact in binary, so this is a true half. Rounding halves to even would give
        // 0,12.
        QTest::newRow("exact half away from zero") << u"ru"_s << 0.125 << 2 << u"0,13"_s;
        QTest::newRow("exact negative half") << u"ru"_s << -0.125 << 2 << u"-0,13"_s;
        QTest::newRow("half of a whole") << u"ru"_s << 2.5 << 0 << u"3"_s;
        QTest::newRow("negative half of a whole") << u"ru"_s << -0.5 << 0 << u"-1"_s;
        // The nearest double to 2.675 is slightly below it, and rounding it directly to two places
        // would give 2.67. Ten digits first make it 2.675000000, a half that goes up.
        QTest::newRow("half as typed, double below") << u"us"_s << 2.675 << 2 << u"2.68"_s;
        QTest::newRow("1.005 as typed") << u"us"_s << 1.005 << 2 << u"1.01"_s;
        QTest::newRow("below a half") << u"ru"_s << 0.1249 << 2 << u"0,12"_s;
        // When all digits round away the sign goes too, so no "-0,00" is shown.
        QTest::newRow("no minus zero") << u"ru"_s << -0.004 << 2 << u"0,00"_s;
        QTest::newRow("no minus zero, money") << u"ru"_s << -0.4 << 0 << u"0"_s;
        QTest::newRow("negative zero") << u"ru"_s << -0.0 << 2 << u"0,00"_s;
        QTest::newRow("zero") << u"ru"_s << 0.0 << 0 << u"0"_s;
        QTest::newRow("tiny") << u"ru"_s << 1e-20 << 2 << u"0,00"_s;
        // No digit of the value lies within the two places, yet the half still has to produce a 1
        // in the last of them.
        QTest::newRow("rounds up into the first digit") << u"ru"_s << 0.005 << 2 << u"0,01"_s;
        // The carry runs through every digit and adds one in front, so the text grows from two
        // integer digits to three.
        QTest::newRow("carry through nines") << u"ru"_s << 99.995 << 2 << u"100,00"_s;
        QTest::newRow("negative hours") << u"ru"_s << -8.5 << 2 << u"-8,50"_s;
        // Ten digits of 123456789.126 are 123456789.1. The second decimal lies past them and is
        // filled with a zero, not with the 3 that rounding to two places alone would give.
        QTest::newRow("10 digits, then zeros") << u"ru"_s << 123456789.126 << 2 << u"123456789,10"_s;
        QTest::newRow("10 integer digits stay fixed") << u"ru"_s << 9999999999.0 << 2 << u"9999999999,00"_s;
        // Ten digits turn 9999999999.5 into 10000000000, which has eleven integer digits. The
        // choice of the exponent form is made after the rounding, not before it.
        QTest::newRow("rounds past 10 integer digits") << u"ru"_s << 9999999999.5 << 0 << u"1E10"_s;
        // Above ten integer digits the number of decimals no longer matters. The mantissa is
        // 1,234567890 and its trailing zero is dropped.
        QTest::newRow("exponent form") << u"ru"_s << 12345678901.0 << 2 << u"1,23456789E10"_s;
        // The eleventh digit is a 5, so the mantissa 1.2345678965 goes up to 1.234567897.
        QTest::newRow("exponent form rounds to 10 digits") << u"us"_s << 12345678965.0 << 0 << u"1.234567897E10"_s;
        QTest::newRow("negative exponent form") << u"ru"_s << -1.5e20 << 0 << u"-1,5E20"_s;
        QTest::newRow("largest double") << u"us"_s << std::numeric_limits<double>::max() << 2 << u"1.797693135E308"_s;
        // The three values that are not finite have fixed texts, whatever the separator or the
        // number of decimals.
        QTest::newRow("nan") << u"ru"_s << std::numeric_limits<double>::quiet_NaN() << 2 << u"NAN"_s;
        QTest::newRow("infinity") << u"ru"_s << std::numeric_limits<double>::infinity() << 2 << u"INF"_s;
        QTest::newRow("minus infinity") << u"ru"_s << -std::numeric_limits<double>::infinity() << 0 << u"-INF"_s;
    }
    void floatToText()
    {
        QFETCH(QString, settings);
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(QString, text);
        QCOMPARE(platform::floatToText(value, decimals, testsettings::byName(settings)), text);
    }

    // floatAsRead stands for the text path: the value its text reads as, bit for bit, or the same failure.
    void floatAsRead_isWhatItsTextReads_data() { floatToText_data(); }
    void floatAsRead_isWhatItsTextReads()
    {
        QFETCH(QString, settings);
        QFETCH(double, value);
        QFETCH(int, decimals);
        const RegionalSettings s = testsettings::byName(settings);
        QCOMPARE(describeRead([&] { return platform::floatAsRead(value, decimals, s); }),
                 describeRead([&] { return platform::textToFloat(platform::floatToText(value, decimals, s), s); }));
    }
    // The same for hours and pay as processing makes them: whole milliseconds times a rate, and random doubles.
    void floatAsRead_isWhatItsTextReads_processingValues()
    {
        const RegionalSettings s = testsettings::byName(u"ru"_s);
        // The seed is fixed so that a failure comes back on the next run.
        std::mt19937_64 random(20261222);
        // The range is about 13,889 hours to either side of zero.
        std::uniform_int_distribution<std::int64_t> msecs(-50'000'000'000LL, 50'000'000'000LL);
        const double rates[] = {12000, 250.75, 0.01, 1e7, -3.3};
        for (int i = 0; i < 200'000; ++i) {
            // An hour has 3,600,000 milliseconds: 30,600,000 of them give 8.5. Most quotients have
            // no exact double, which is the noise the rounding has to cope with.
            const double hours = double(msecs(random)) / 3600000.0;
            const double pay = rates[i % 5] * hours;
            double noise = 0;
            const std::uint64_t bits = random();
            // Copying the bits reaches doubles of every size, and also infinities and NaNs, where
            // converting the random integer would give only large whole numbers.
            std::memcpy(&noise, &bits, sizeof noise);
            for (const auto& [v, d] : {std::pair(hours, 2), std::pair(pay, 0), std::pair(pay * 2, 0),
                                       std::pair(noise, 2), std::pair(noise, 0)}) {
                // Copies: C++17 lambdas cannot capture structured bindings (clang refuses).
                const double value = v;
                const int decimals = d;
                // Both sides are compared as descriptions, so a value and a failure can be told
                // apart by one string comparison.
                const QString got = describeRead([&] { return platform::floatAsRead(value, decimals, s); });
                const QString expected =
                    describeRead([&] { return platform::textToFloat(platform::floatToText(value, decimals, s), s); });
                // The million comparisons are plain ones, and the message is built only on a
                // mismatch. It gives the value with 17 significant digits, enough to get the same
                // double back.
                if (got != expected)
                    QFAIL(
                        qPrintable(u"%1 with %2 decimals: %3, the text gives %4"_s.arg(QString::number(value, 'g', 17))
                                       .arg(decimals)
                                       .arg(got, expected)));
            }
        }
    }

    // The same value as hours and as money: rounded to 10 significant digits, then to the places.
    void hoursAndMoney_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("hours");
        QTest::addColumn<QString>("money");
        // The products' doubles lie just below the half: 961.4999999999999, 31.499999999999996.
        QTest::newRow("rate 128,2 for 7,5 hours") << 128.2 * 7.5 << u"961,50"_s << u"962"_s;
        QTest::newRow("rate 0,7 for 45 hours") << 0.7 * 45 << u"31,50"_s << u"32"_s;
        QTest::newRow("negative half, noise below") << -128.2 * 7.5 << u"-961,50"_s << u"-962"_s;
        QTest::newRow("below a half") << 961.49 << u"961,49"_s << u"961"_s;
        // 961.4999999 has exactly ten significant digits, so the first rounding changes nothing.
        // Two places then give 961,50, but the whole number has to be made from the ten digits and
        // not from that text, which would give 962.
        QTest::newRow("noise under a half stays below") << 961.4999999 << u"961,50"_s << u"961"_s;
        QTest::newRow("negative half") << -0.5 << u"-0,50"_s << u"-1"_s;
        // The half counts at the second decimal and gives -0,01; as money the same value rounds to
        // nothing and loses its sign.
        QTest::newRow("negative hundredth half") << -0.005 << u"-0,01"_s << u"0"_s;
        QTest::newRow("2.675 as typed") << 2.675 << u"2,68"_s << u"3"_s;
        // As money this is 9: the ten digits make it 8.5, a half, although the double itself is
        // below it.
        QTest::newRow("day difference below 8.5") << 8.499999999941792 << u"8,50"_s << u"9"_s;
        QTest::newRow("pay from that difference") << 12000 * 8.499999999941792 << u"102000,00"_s << u"102000"_s;
        // All ten digits are used up before the separator, so the .25 is lost and the decimals are
        // zeros.
        QTest::newRow("10 integer digits, places past the tenth digit")
            << 1234567890.25 << u"1234567890,00"_s << u"1234567890"_s;
        // The first rounding already settles the half at the eleventh digit, which is why the
        // hours show a whole number more and no ,50.
        QTest::newRow("10 integer digits, half in the 11th") << 1234567890.5 << u"1234567891,00"_s << u"1234567891"_s;
        QTest::newRow("negative, half in the 11th") << -1234567890.5 << u"-1234567891,00"_s << u"-1234567891"_s;
        QTest::newRow("carry into the 11th digit") << 9999999999.5 << u"1E10"_s << u"1E10"_s;
    }
    void hoursAndMoney()
    {
        QFETCH(double, value);
        QFETCH(QString, hours);
        QFETCH(QString, money);
        QCOMPARE(hoursToText(value, testsettings::ru()), hours);
        QCOMPARE(moneyToText(value, testsettings::ru()), money);
        // Starting with a character shows that the append functions keep what is there, and
        // calling both in turn that they add no separator of their own.
        QString appended = u"x"_s;
        appendHoursText(appended, value, testsettings::ru());
        appendMoneyText(appended, value, testsettings::ru());
        QCOMPARE(appended, u"x"_s + hours + money);
    }

    void textToFloat_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("comma") << u"ru"_s << u"8,5"_s << 8.5;
        QTest::newRow("point") << u"us"_s << u"8.5"_s << 8.5;
        QTest::newRow("integer") << u"ru"_s << u"12000"_s << 12000.0;
        QTest::newRow("blanks around") << u"ru"_s << u"  -2,5  "_s << -2.5;
        QTest::newRow("plus") << u"ru"_s << u"+7"_s << 7.0;
        QTest::newRow("exponent") << u"ru"_s << u"1,5E3"_s << 1500.0;
        QTest::newRow("exponent lower, signed") << u"ru"_s << u"25e-1"_s << 2.5;
        QTest::newRow("exponent plus") << u"us"_s << u"1e+2"_s << 100.0;
        QTest::newRow("no integer digits") << u"ru"_s << u",5"_s << 0.5;
        QTest::newRow("no fraction digits") << u"ru"_s << u"5,"_s << 5.0;
        QTest::newRow("written exponent form") << u"ru"_s << u"1,23456789E10"_s << 12345678900.0;
        // A value too small for a double reads as zero, while one too large is an error, as
        // "1e309" among the failures shows.
        QTest::newRow("below the range is zero") << u"ru"_s << u"1e-400"_s << 0.0;
        // The digits alone stand for 1e-201 and the exponent brings them back to 1. A reader that
        // cut off the long run of zeros would get 0.
        QTest::newRow("many digits") << u"us"_s << QString(u"0."_s + QString(200, u'0') + u"1e201"_s) << 1.0;
        QTest::newRow("arabic decimal separator") << u"ar"_s << u"8٫5"_s << 8.5;
    }
    void textToFloat()
    {
        QFETCH(QString, settings);
        QFETCH(QString, text);
        QFETCH(double, value);
        RegionalSettings s = testsettings::byName(settings);
        // The separator is set here, so the row tests U+066B itself and does not depend on the
        // settings found by name.
        if (settings == u"ar")
            s.decimalSeparator = QChar(0x066B);
        // QCOMPARE lets doubles differ by a relative 1e-12 or so, but against an expected zero
        // only zero passes.
        QCOMPARE(platform::textToFloat(text, s), value);
    }

    void textToFloat_fails_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << u"ru"_s << QString();
        QTest::newRow("blanks") << u"ru"_s << u"   "_s;
        QTest::newRow("separator alone") << u"ru"_s << u","_s;
        QTest::newRow("sign alone") << u"ru"_s << u"-"_s;
        // Only the separator of the settings is accepted; the point is not a second choice under
        // ru, nor the comma under us.
        QTest::newRow("the other separator") << u"ru"_s << u"8.5"_s;
        QTest::newRow("comma in en_US") << u"us"_s << u"8,5"_s;
        QTest::newRow("two separators") << u"ru"_s << u"1,5,5"_s;
        QTest::newRow("blank after sign") << u"ru"_s << u"- 5"_s;
        // Blanks are skipped at the ends only, so digits grouped by blanks are refused.
        QTest::newRow("blank inside") << u"ru"_s << u"1 000"_s;
        QTest::newRow("exponent without digits") << u"ru"_s << u"1e"_s;
        QTest::newRow("exponent sign without digits") << u"ru"_s << u"1e+"_s;
        QTest::newRow("exponent alone") << u"ru"_s << u"e5"_s;
        QTest::newRow("trailing letter") << u"ru"_s << u"5x"_s;
        // The words that the C library's number parser would take, and hexadecimal below, are not
        // numbers here.
        QTest::newRow("inf") << u"us"_s << u"inf"_s;
        QTest::newRow("nan") << u"us"_s << u"nan"_s;
        QTest::newRow("hex") << u"us"_s << u"0x10"_s;
        QTest::newRow("past the range") << u"us"_s << u"1e309"_s;
        // The exponent itself is too long for a 64-bit integer. It has to end as a failure and
        // must not wrap round to a small exponent.
        QTest::newRow("huge exponent") << u"us"_s << u"1e99999999999999999999"_s;
        // The character is a digit in Unicode, but only the ASCII digits count.
        QTest::newRow("arabic digits") << u"ru"_s << u"٨"_s;
    }
    void textToFloat_fails()
    {
        QFETCH(QString, settings);
        QFETCH(QString, text);
        // The message quotes the text as it was passed, so for the row of blanks all three of them
        // stand between the quotes.
        QCOMPARE(testsupport::thrownMessage<EConvertError>(
                     [&] { platform::textToFloat(text, testsettings::byName(settings)); }),
                 u'\'' + text + u"' is not a valid floating point value"_s);
    }

    void intToText()
    {
        QCOMPARE(platform::intToText(0), u"0"_s);
        QCOMPARE(platform::intToText(-42), u"-42"_s);
        // The least value has no positive counterpart in 32 bits, so writing a minus and then the
        // negated number would overflow.
        QCOMPARE(platform::intToText(std::numeric_limits<std::int32_t>::min()), u"-2147483648"_s);
    }

    void textToInt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("zero") << u"0"_s << 0;
        QTest::newRow("leading blanks") << u"   42"_s << 42;
        QTest::newRow("leading zeros") << u"0012"_s << 12;
        QTest::newRow("plus") << u"+7"_s << 7;
        QTest::newRow("largest") << u"2147483647"_s << 2147483647;
        // The digits alone are one above the largest int, so the sign has to be taken into account
        // before the range is checked.
        QTest::newRow("least") << u"-2147483648"_s << std::numeric_limits<int>::min();
        QTest::newRow("dollar") << u"$FF"_s << 255;
        QTest::newRow("dollar lower case") << u"$ff"_s << 255;
        QTest::newRow("x") << u"x10"_s << 16;
        QTest::newRow("X") << u"XaB"_s << 171;
        QTest::newRow("0x") << u"0x1F"_s << 31;
        QTest::newRow("0X") << u"0X1f"_s << 31;
        // Hexadecimal digits give the 32 bits directly: all bits set are -1, and the top bit alone
        // is the least int. The decimal forms of these numbers are out of range.
        QTest::newRow("8 hex digits wrap") << u"$FFFFFFFF"_s << -1;
        QTest::newRow("8 hex digits, top bit") << u"$80000000"_s << std::numeric_limits<int>::min();
        QTest::newRow("8 hex digits, leading zeros") << u"$0000000A"_s << 10;
        QTest::newRow("sign before hex") << u"-$10"_s << -16;
        QTest::newRow("sign before 0x") << u" -0x10"_s << -16;
        // Negating the least int gives the same 32 bits again, and the result is that value, not
        // an error.
        QTest::newRow("minus wraps") << u"-$80000000"_s << std::numeric_limits<int>::min();
    }
    void textToInt()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QCOMPARE(platform::textToInt(text), value);
    }

    void textToInt_fails_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks") << u"  "_s;
        // Leading blanks are skipped but trailing ones are refused, unlike in textToFloat, which
        // takes both.
        QTest::newRow("trailing blank") << u"5 "_s;
        QTest::newRow("blank after sign") << u"- 5"_s;
        QTest::newRow("sign alone") << u"-"_s;
        QTest::newRow("two signs") << u"--5"_s;
        QTest::newRow("above the range") << u"2147483648"_s;
        QTest::newRow("below the range") << u"-2147483649"_s;
        QTest::newRow("far above") << u"99999999999999999999"_s;
        QTest::newRow("decimal point") << u"1.0"_s;
        QTest::newRow("exponent") << u"1e3"_s;
        QTest::newRow("dollar alone") << u"$"_s;
        QTest::newRow("0x alone") << u"0x"_s;
        QTest::newRow("9 hex digits") << u"$123456789"_s;
        // The digits are counted, not the size of the number: nine are refused even when the value
        // is 1, while eight with leading zeros pass.
        QTest::newRow("9 hex digits, leading zero") << u"$000000001"_s;
        QTest::newRow("not a hex digit") << u"$1G"_s;
        QTest::newRow("blank after dollar") << u"$ 1"_s;
        QTest::newRow("hex after digits") << u"10x1"_s;
        QTest::newRow("arabic digits") << u"٣"_s;
    }
    void textToInt_fails()
    {
        QFETCH(QString, text);
        QCOMPARE(testsupport::thrownMessage<EConvertError>([&] { platform::textToInt(text); }),
                 u'\'' + text + u"' is not a valid integer value"_s);
    }

    // Hours and money written under every locale Qt knows read back as the rounded value.
    void roundTrip_everyLocale()
    {
        const double values[] = {8.5, -0.25, 102000.0, 1234567.891, 12345678901.0};
        // What is left after writing: 1234567.891 loses its third decimal, and 12345678901 its
        // eleventh digit.
        const double shown[] = {8.5, -0.25, 102000.0, 1234567.89, 12345678900.0};
        for (const QLocale& locale :
             QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
            const RegionalSettings s = RegionalSettings::fromLocale(locale);
            for (size_t i = 0; i < std::size(values); ++i) {
                const QString text = hoursToText(values[i], s);
                double back = 0;
                // The exception is caught here so that the failure can name the locale.
                if (const auto e = testsupport::thrown<EConvertError>([&] { back = platform::textToFloat(text, s); }))
                    QFAIL(qPrintable(locale.name() + u": "_s + e->message()));
                // The tolerance of QCOMPARE is finer than the eleventh digit: 12345678901 and
                // 12345678900 differ by a relative 8e-11 and would not pass as equal.
                QCOMPARE(back, shown[i]);
            }
        }
    }
};

QTEST_APPLESS_MAIN(TestNumberText)
#include "tst_numbertext.moc"

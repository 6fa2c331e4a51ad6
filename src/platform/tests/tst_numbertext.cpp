#include "platform/Errors.h"
#include "platform/NumberText.h"
#include "support/TestSettings.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace platform;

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
        QTest::newRow("hours") << u"ru"_qs << 8.5 << 2 << u"8,50"_qs;
        QTest::newRow("hours, point") << u"us"_qs << 8.5 << 2 << u"8.50"_qs;
        QTest::newRow("day difference just below 8.5") << u"ru"_qs << 8.499999999941792 << 2 << u"8,50"_qs;
        QTest::newRow("money") << u"ru"_qs << 102000.0 << 0 << u"102000"_qs;
        QTest::newRow("money just below a whole") << u"ru"_qs << 101999.99999930151 << 0 << u"102000"_qs;
        QTest::newRow("money rounds down") << u"ru"_qs << 1.4 << 0 << u"1"_qs;
        QTest::newRow("money rounds up") << u"ru"_qs << 2.8 << 0 << u"3"_qs;
        QTest::newRow("exact half away from zero") << u"ru"_qs << 0.125 << 2 << u"0,13"_qs;
        QTest::newRow("exact negative half") << u"ru"_qs << -0.125 << 2 << u"-0,13"_qs;
        QTest::newRow("half of a whole") << u"ru"_qs << 2.5 << 0 << u"3"_qs;
        QTest::newRow("negative half of a whole") << u"ru"_qs << -0.5 << 0 << u"-1"_qs;
        QTest::newRow("half as typed, double below") << u"us"_qs << 2.675 << 2 << u"2.68"_qs;
        QTest::newRow("1.005 as typed") << u"us"_qs << 1.005 << 2 << u"1.01"_qs;
        QTest::newRow("below a half") << u"ru"_qs << 0.1249 << 2 << u"0,12"_qs;
        QTest::newRow("no minus zero") << u"ru"_qs << -0.004 << 2 << u"0,00"_qs;
        QTest::newRow("no minus zero, money") << u"ru"_qs << -0.4 << 0 << u"0"_qs;
        QTest::newRow("negative zero") << u"ru"_qs << -0.0 << 2 << u"0,00"_qs;
        QTest::newRow("zero") << u"ru"_qs << 0.0 << 0 << u"0"_qs;
        QTest::newRow("tiny") << u"ru"_qs << 1e-20 << 2 << u"0,00"_qs;
        QTest::newRow("rounds up into the first digit") << u"ru"_qs << 0.005 << 2 << u"0,01"_qs;
        QTest::newRow("carry through nines") << u"ru"_qs << 99.995 << 2 << u"100,00"_qs;
        QTest::newRow("negative hours") << u"ru"_qs << -8.5 << 2 << u"-8,50"_qs;
        QTest::newRow("10 digits, then zeros") << u"ru"_qs << 123456789.126 << 2 << u"123456789,10"_qs;
        QTest::newRow("10 integer digits stay fixed") << u"ru"_qs << 9999999999.0 << 2 << u"9999999999,00"_qs;
        QTest::newRow("rounds past 10 integer digits") << u"ru"_qs << 9999999999.5 << 0 << u"1E10"_qs;
        QTest::newRow("exponent form") << u"ru"_qs << 12345678901.0 << 2 << u"1,23456789E10"_qs;
        QTest::newRow("exponent form rounds to 10 digits") << u"us"_qs << 12345678965.0 << 0 << u"1.234567897E10"_qs;
        QTest::newRow("negative exponent form") << u"ru"_qs << -1.5e20 << 0 << u"-1,5E20"_qs;
        QTest::newRow("largest double") << u"us"_qs << std::numeric_limits<double>::max() << 2 << u"1.797693135E308"_qs;
        QTest::newRow("nan") << u"ru"_qs << std::numeric_limits<double>::quiet_NaN() << 2 << u"NAN"_qs;
        QTest::newRow("infinity") << u"ru"_qs << std::numeric_limits<double>::infinity() << 2 << u"INF"_qs;
        QTest::newRow("minus infinity") << u"ru"_qs << -std::numeric_limits<double>::infinity() << 0 << u"-INF"_qs;
    }
    void floatToText()
    {
        QFETCH(QString, settings);
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(QString, text);
        QCOMPARE(platform::floatToText(value, decimals, testsettings::byName(settings)), text);
    }

    void hoursAndMoney()
    {
        QCOMPARE(hoursToText(8.499999999941792, testsettings::ru()), u"8,50"_qs);
        QCOMPARE(moneyToText(12000 * 8.499999999941792, testsettings::ru()), u"102000"_qs);
    }

    void textToFloat_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("comma") << u"ru"_qs << u"8,5"_qs << 8.5;
        QTest::newRow("point") << u"us"_qs << u"8.5"_qs << 8.5;
        QTest::newRow("integer") << u"ru"_qs << u"12000"_qs << 12000.0;
        QTest::newRow("blanks around") << u"ru"_qs << u"  -2,5  "_qs << -2.5;
        QTest::newRow("plus") << u"ru"_qs << u"+7"_qs << 7.0;
        QTest::newRow("exponent") << u"ru"_qs << u"1,5E3"_qs << 1500.0;
        QTest::newRow("exponent lower, signed") << u"ru"_qs << u"25e-1"_qs << 2.5;
        QTest::newRow("exponent plus") << u"us"_qs << u"1e+2"_qs << 100.0;
        QTest::newRow("no integer digits") << u"ru"_qs << u",5"_qs << 0.5;
        QTest::newRow("no fraction digits") << u"ru"_qs << u"5,"_qs << 5.0;
        QTest::newRow("written exponent form") << u"ru"_qs << u"1,23456789E10"_qs << 12345678900.0;
        QTest::newRow("below the range is zero") << u"ru"_qs << u"1e-400"_qs << 0.0;
        QTest::newRow("many digits") << u"us"_qs << QString(u"0."_qs + QString(200, u'0') + u"1e201"_qs) << 1.0;
        QTest::newRow("arabic decimal separator") << u"ar"_qs << u"8٫5"_qs << 8.5;
    }
    void textToFloat()
    {
        QFETCH(QString, settings);
        QFETCH(QString, text);
        QFETCH(double, value);
        RegionalSettings s = testsettings::byName(settings);
        if (settings == u"ar")
            s.decimalSeparator = QChar(0x066B);
        QCOMPARE(platform::textToFloat(text, s), value);
    }

    void textToFloat_fails_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << u"ru"_qs << QString();
        QTest::newRow("blanks") << u"ru"_qs << u"   "_qs;
        QTest::newRow("separator alone") << u"ru"_qs << u","_qs;
        QTest::newRow("sign alone") << u"ru"_qs << u"-"_qs;
        QTest::newRow("the other separator") << u"ru"_qs << u"8.5"_qs;
        QTest::newRow("comma in en_US") << u"us"_qs << u"8,5"_qs;
        QTest::newRow("two separators") << u"ru"_qs << u"1,5,5"_qs;
        QTest::newRow("blank after sign") << u"ru"_qs << u"- 5"_qs;
        QTest::newRow("blank inside") << u"ru"_qs << u"1 000"_qs;
        QTest::newRow("exponent without digits") << u"ru"_qs << u"1e"_qs;
        QTest::newRow("exponent sign without digits") << u"ru"_qs << u"1e+"_qs;
        QTest::newRow("exponent alone") << u"ru"_qs << u"e5"_qs;
        QTest::newRow("trailing letter") << u"ru"_qs << u"5x"_qs;
        QTest::newRow("inf") << u"us"_qs << u"inf"_qs;
        QTest::newRow("nan") << u"us"_qs << u"nan"_qs;
        QTest::newRow("hex") << u"us"_qs << u"0x10"_qs;
        QTest::newRow("past the range") << u"us"_qs << u"1e309"_qs;
        QTest::newRow("huge exponent") << u"us"_qs << u"1e99999999999999999999"_qs;
        QTest::newRow("arabic digits") << u"ru"_qs << u"٨"_qs;
    }
    void textToFloat_fails()
    {
        QFETCH(QString, settings);
        QFETCH(QString, text);
        try {
            platform::textToFloat(text, testsettings::byName(settings));
            QFAIL("no error");
        } catch (const EConvertError& e) {
            QCOMPARE(e.message(), u'\'' + text + u"' is not a valid floating point value"_qs);
        }
    }

    void intToText()
    {
        QCOMPARE(platform::intToText(0), u"0"_qs);
        QCOMPARE(platform::intToText(-42), u"-42"_qs);
        QCOMPARE(platform::intToText(std::numeric_limits<std::int32_t>::min()), u"-2147483648"_qs);
    }

    void textToInt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("zero") << u"0"_qs << 0;
        QTest::newRow("leading blanks") << u"   42"_qs << 42;
        QTest::newRow("leading zeros") << u"0012"_qs << 12;
        QTest::newRow("plus") << u"+7"_qs << 7;
        QTest::newRow("largest") << u"2147483647"_qs << 2147483647;
        QTest::newRow("least") << u"-2147483648"_qs << std::numeric_limits<int>::min();
        QTest::newRow("dollar") << u"$FF"_qs << 255;
        QTest::newRow("dollar lower case") << u"$ff"_qs << 255;
        QTest::newRow("x") << u"x10"_qs << 16;
        QTest::newRow("X") << u"XaB"_qs << 171;
        QTest::newRow("0x") << u"0x1F"_qs << 31;
        QTest::newRow("0X") << u"0X1f"_qs << 31;
        QTest::newRow("8 hex digits wrap") << u"$FFFFFFFF"_qs << -1;
        QTest::newRow("8 hex digits, top bit") << u"$80000000"_qs << std::numeric_limits<int>::min();
        QTest::newRow("8 hex digits, leading zeros") << u"$0000000A"_qs << 10;
        QTest::newRow("sign before hex") << u"-$10"_qs << -16;
        QTest::newRow("sign before 0x") << u" -0x10"_qs << -16;
        QTest::newRow("minus wraps") << u"-$80000000"_qs << std::numeric_limits<int>::min();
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
        QTest::newRow("blanks") << u"  "_qs;
        QTest::newRow("trailing blank") << u"5 "_qs;
        QTest::newRow("blank after sign") << u"- 5"_qs;
        QTest::newRow("sign alone") << u"-"_qs;
        QTest::newRow("two signs") << u"--5"_qs;
        QTest::newRow("above the range") << u"2147483648"_qs;
        QTest::newRow("below the range") << u"-2147483649"_qs;
        QTest::newRow("far above") << u"99999999999999999999"_qs;
        QTest::newRow("decimal point") << u"1.0"_qs;
        QTest::newRow("exponent") << u"1e3"_qs;
        QTest::newRow("dollar alone") << u"$"_qs;
        QTest::newRow("0x alone") << u"0x"_qs;
        QTest::newRow("9 hex digits") << u"$123456789"_qs;
        QTest::newRow("9 hex digits, leading zero") << u"$000000001"_qs;
        QTest::newRow("not a hex digit") << u"$1G"_qs;
        QTest::newRow("blank after dollar") << u"$ 1"_qs;
        QTest::newRow("hex after digits") << u"10x1"_qs;
        QTest::newRow("arabic digits") << u"٣"_qs;
    }
    void textToInt_fails()
    {
        QFETCH(QString, text);
        try {
            platform::textToInt(text);
            QFAIL("no error");
        } catch (const EConvertError& e) {
            QCOMPARE(e.message(), u'\'' + text + u"' is not a valid integer value"_qs);
        }
    }

    // Hours and money written under every locale Qt knows read back as the rounded value.
    void roundTrip_everyLocale()
    {
        const double values[] = {8.5, -0.25, 102000.0, 1234567.891, 12345678901.0};
        const double shown[] = {8.5, -0.25, 102000.0, 1234567.89, 12345678900.0};
        for (const QLocale& locale :
             QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
            const RegionalSettings s = RegionalSettings::fromLocale(locale);
            for (size_t i = 0; i < std::size(values); ++i) {
                const QString text = hoursToText(values[i], s);
                try {
                    QCOMPARE(platform::textToFloat(text, s), shown[i]);
                } catch (const EConvertError& e) {
                    QFAIL(qPrintable(locale.name() + u": "_qs + e.message()));
                }
            }
        }
    }
};

QTEST_APPLESS_MAIN(TestNumberText)
#include "tst_numbertext.moc"

/*
 * Checks how the date, time and number forms of a locale are reduced to the few simple settings
 * used by the conversions. fromLocale is tested against real locales with awkward forms, and
 * fromFormats takes the raw strings directly, to reach the fallbacks. The loop over every locale
 * then checks the rules that hold whatever the input: three numeric date fields joined by one
 * separator, usable separators, and two AM/PM texts that can be told apart. The expected values of
 * the first table come from Qt's own locale data, so a Qt with other data can change them.
 */
#include "platform/RegionalSettings.h"

#include <QTest>

using namespace Qt::StringLiterals;

using namespace platform;

// Needed for the DateOrder column, whose values are stored by meta type.
Q_DECLARE_METATYPE(platform::DateOrder)

class TestRegionalSettings : public QObject
{
    Q_OBJECT

private slots:
    void fromLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("shortDate");
        // The type of each value in a row has to match its column when the test runs, so
        // characters are wrapped in QChar and not given as bare literals.
        QTest::addColumn<QChar>("dateSeparator");
        QTest::addColumn<DateOrder>("order");
        QTest::addColumn<QChar>("timeSeparator");
        QTest::addColumn<bool>("leadingZero");
        QTest::addColumn<bool>("twelveHour");
        QTest::addColumn<bool>("amPmBefore");
        QTest::addColumn<QString>("am");
        QTest::addColumn<QString>("pm");
        QTest::addColumn<QChar>("decimal");
        const auto dmy = DateOrder::DayMonthYear, mdy = DateOrder::MonthDayYear, ymd = DateOrder::YearMonthDay;
        QTest::newRow("ru_RU") << u"ru_RU"_s << u"dd.MM.yyyy"_s << QChar(u'.') << dmy << QChar(u':') << true << false
                               << false << u"AM"_s << u"PM"_s << QChar(u',');
        QTest::newRow("en_US: 12 hours, after") << u"en_US"_s << u"M/d/yyyy"_s << QChar(u'/') << mdy << QChar(u':')
                                                << false << true << false << u"AM"_s << u"PM"_s << QChar(u'.');
        // Month names: the order stays, the month becomes a number and the missing separator '/'.
        QTest::newRow("C: month name") << u"C"_s << u"d/MM/yyyy"_s << QChar(u'/') << dmy << QChar(u':') << true << false
                                       << false << u"AM"_s << u"PM"_s << QChar(u'.');
        // Without one separator common to the time fields ':' is used. The hour has no leading
        // zero and yet runs to 24, so the two flags are independent.
        QTest::newRow("ja_JP: no single time separator")
            << u"ja_JP"_s << u"yyyy/MM/dd"_s << QChar(u'/') << ymd << QChar(u':') << false << false << false
            << u"午前"_s << u"午後"_s << QChar(u'.');
        // The blanks after the dots and the dot at the end are dropped, which leaves one bare
        // separator between the fields.
        QTest::newRow("ko_KR: AM/PM before, blanks and a final dot")
            << u"ko_KR"_s << u"yyyy.M.d"_s << QChar(u'.') << ymd << QChar(u':') << false << true << true << u"오전"_s
            << u"오후"_s << QChar(u'.');
        // The invisible direction marks must not be taken for the separator, nor stay in the date
        // form.
        QTest::newRow("ar_SA: direction marks") << u"ar_SA"_s << u"d/M/yyyy"_s << QChar(u'/') << dmy << QChar(u':')
                                                << false << true << false << u"ص"_s << u"م"_s << QChar(0x066B);
        // The time zone stands before the time here and must not be mistaken for an AM/PM mark, so
        // the flag stays false.
        QTest::newRow("zh_CN: time zone before") << u"zh_CN"_s << u"yyyy/M/d"_s << QChar(u'/') << ymd << QChar(u':')
                                                 << true << false << false << u"上午"_s << u"下午"_s << QChar(u'.');
        // Quoted letters are text and not fields or separators, so the time gets ':' as in the
        // Japanese row.
        QTest::newRow("fr_CA: quoted letters between fields")
            << u"fr_CA"_s << u"yyyy-MM-dd"_s << QChar(u'-') << ymd << QChar(u':') << true << false << false << u"a.m."_s
            << u"p.m."_s << QChar(u',');
        // The quoted text after the year is dropped with the dot that follows it.
        QTest::newRow("bg_BG: quoted suffix") << u"bg_BG"_s << u"d.MM.yyyy"_s << QChar(u'.') << dmy << QChar(u':')
                                              << false << false << false << u"пр.об."_s << u"сл.об."_s << QChar(u',');
        // Date and time may share a separator: the dot is kept for both and not replaced by ':'.
        QTest::newRow("fi_FI: dot for time") << u"fi_FI"_s << u"d.M.yyyy"_s << QChar(u'.') << dmy << QChar(u'.')
                                             << false << false << false << u"ap."_s << u"ip."_s << QChar(u',');
        // The decimal separator is kept as well when it equals the one of the date.
        QTest::newRow("de_CH: decimal point like the date separator")
            << u"de_CH"_s << u"dd.MM.yyyy"_s << QChar(u'.') << dmy << QChar(u':') << true << false << false << u"AM"_s
            << u"PM"_s << QChar(u'.');
    }
    void fromLocale()
    {
        QFETCH(QString, locale);
        const RegionalSettings s = RegionalSettings::fromLocale(QLocale(locale));
        // QTEST compares with the named column of the current row, so the expected values need no
        // variables of their own. The names must match those given to addColumn.
        QTEST(s.shortDateFormat, "shortDate");
        QTEST(s.dateSeparator, "dateSeparator");
        QTEST(s.dateOrder, "order");
        QTEST(s.timeSeparator, "timeSeparator");
        QTEST(s.hourLeadingZero, "leadingZero");
        QTEST(s.twelveHour, "twelveHour");
        QTEST(s.amPmBeforeTime, "amPmBefore");
        QTEST(s.amText, "am");
        QTEST(s.pmText, "pm");
        QTEST(s.decimalSeparator, "decimal");
    }

    // Forms no locale of this Qt has, for the fallbacks.
    void fromFormats_fallbacks_data()
    {
        QTest::addColumn<QString>("shortDate");
        QTest::addColumn<QString>("longTime");
        QTest::addColumn<QString>("am");
        QTest::addColumn<QString>("point");
        QTest::addColumn<QString>("expectShortDate");
        QTest::addColumn<QChar>("expectTimeSeparator");
        QTest::addColumn<bool>("expectTwelveHour");
        QTest::addColumn<bool>("expectBefore");
        QTest::addColumn<QString>("expectAm");
        QTest::addColumn<QChar>("expectPoint");
        // The fields are told apart by their letters, so their order survives and '/' is put
        // between them.
        QTest::newRow("no date separator") << u"yyyyMMdd"_s << u"HH:mm:ss"_s << u"vm"_s << u","_s << u"yyyy/MM/dd"_s
                                           << QChar(u':') << false << false << u"vm"_s << QChar(u',');
        // A digit between the fields would run together with the numbers of a written date, so it
        // is replaced as if it were missing.
        QTest::newRow("digits are no separator")
            << u"dd0MM0yy"_s << u"HH:mm:ss"_s << u"vm"_s << u","_s << u"dd/MM/yyyy"_s << QChar(u':') << false << false
            << u"vm"_s << QChar(u',');
        // The comma and blank belong to the day name and go with it. The separator is the dot
        // found between the remaining fields, and MMMM becomes MM.
        QTest::newRow("day name dropped, month name numeric")
            << u"dddd, d. MMMM yyyy"_s << u"HH:mm:ss"_s << u"vm"_s << u","_s << u"d.MM.yyyy"_s << QChar(u':') << false
            << false << u"vm"_s << QChar(u',');
        // With a field missing nothing of the form is kept, neither the order nor the '-': the
        // whole form becomes dd.MM.yyyy.
        QTest::newRow("no year: default form") << u"MM-dd"_s << u"HH:mm:ss"_s << u"vm"_s << u","_s << u"dd.MM.yyyy"_s
                                               << QChar(u':') << false << false << u"vm"_s << QChar(u',');
        // Years are always written with four digits, so that no date leaves the two-digit window.
        QTest::newRow("one y is four digits") << u"d/M/y"_s << u"HH:mm:ss"_s << u"vm"_s << u","_s << u"d/M/yyyy"_s
                                              << QChar(u':') << false << false << u"vm"_s << QChar(u',');
        // Only the texts are replaced. The clock still has twelve hours, because that follows from
        // the time form.
        QTest::newRow("empty AM/PM texts with AP")
            << u"M/d/yy"_s << u"h:mm:ss AP"_s << QString() << u"."_s << u"M/d/yyyy"_s << QChar(u':') << true << false
            << u"AM"_s << QChar(u'.');
        // A text that begins with a digit is refused, and so is one that begins with the decimal
        // separator in the next row.
        QTest::newRow("AM text like a number") << u"M/d/yy"_s << u"h:mm:ss AP"_s << u"1a"_s << u"."_s << u"M/d/yyyy"_s
                                               << QChar(u':') << true << false << u"AM"_s << QChar(u'.');
        QTest::newRow("AM text starting with the decimal point")
            << u"M/d/yy"_s << u"h:mm:ss AP"_s << u".m"_s << u"."_s << u"M/d/yyyy"_s << QChar(u':') << true << false
            << u"AM"_s << QChar(u'.');
        // The mark may be written as a small a. It stands before the hour, which sets the flag,
        // and the blanks around the text are removed.
        QTest::newRow("AM text trimmed") << u"M/d/yy"_s << u"a h:mm:ss"_s << u" vorm "_s << u"."_s << u"M/d/yyyy"_s
                                         << QChar(u':') << true << true << u"vorm"_s << QChar(u'.');
        // In Qt's forms H is the hour of 24 even beside an AM/PM mark, so the mark alone does not
        // make a twelve-hour clock.
        QTest::newRow("H with AP stays 24 hours")
            << u"M/d/yy"_s << u"HH:mm:ss AP"_s << u"vm"_s << u"."_s << u"M/d/yyyy"_s << QChar(u':') << false << false
            << u"vm"_s << QChar(u'.');
        // The small h counts to twelve only when the form has an AM/PM mark.
        QTest::newRow("h without AP is 24 hours") << u"M/d/yy"_s << u"h:mm:ss"_s << u"vm"_s << u"."_s << u"M/d/yyyy"_s
                                                  << QChar(u':') << false << false << u"vm"_s << QChar(u'.');
        // The dot and the colon disagree, so neither is taken from the form and the default ':' is
        // used.
        QTest::newRow("two time separators") << u"M/d/yy"_s << u"HH.mm:ss"_s << u"vm"_s << u"."_s << u"M/d/yyyy"_s
                                             << QChar(u':') << false << false << u"vm"_s << QChar(u'.');
        // One separator is enough to settle it, so the dot is kept although the seconds are
        // missing.
        QTest::newRow("no seconds") << u"M/d/yy"_s << u"HH.mm"_s << u"vm"_s << u","_s << u"M/d/yyyy"_s << QChar(u'.')
                                    << false << false << u"vm"_s << QChar(u',');
        QTest::newRow("no time at all") << u"M/d/yy"_s << QString() << u"vm"_s << u","_s << u"M/d/yyyy"_s << QChar(u':')
                                        << false << false << u"vm"_s << QChar(u',');
        // The decimal separator has to be exactly one character that is not a digit; none, two or
        // a digit all give '.'.
        QTest::newRow("decimal point missing") << u"M/d/yy"_s << u"HH:mm:ss"_s << u"vm"_s << QString() << u"M/d/yyyy"_s
                                               << QChar(u':') << false << false << u"vm"_s << QChar(u'.');
        QTest::newRow("decimal point of two characters")
            << u"M/d/yy"_s << u"HH:mm:ss"_s << u"vm"_s << u",,"_s << u"M/d/yyyy"_s << QChar(u':') << false << false
            << u"vm"_s << QChar(u'.');
        QTest::newRow("decimal point a digit") << u"M/d/yy"_s << u"HH:mm:ss"_s << u"vm"_s << u"0"_s << u"M/d/yyyy"_s
                                               << QChar(u':') << false << false << u"vm"_s << QChar(u'.');
    }
    void fromFormats_fallbacks()
    {
        QFETCH(QString, shortDate);
        QFETCH(QString, longTime);
        QFETCH(QString, am);
        QFETCH(QString, point);
        // The PM text is the same valid one in every row, so any change to it comes from the AM
        // text.
        const RegionalSettings s = RegionalSettings::fromFormats(shortDate, longTime, am, u"nm"_s, point);
        QTEST(s.shortDateFormat, "expectShortDate");
        QTEST(s.timeSeparator, "expectTimeSeparator");
        QTEST(s.twelveHour, "expectTwelveHour");
        QTEST(s.amPmBeforeTime, "expectBefore");
        QTEST(s.amText, "expectAm");
        QTEST(s.decimalSeparator, "expectPoint");
        // The two texts are replaced as a pair: a refused AM text also turns the valid "nm" into
        // PM, so that no mixture such as AM and nm arises. No row passes AM itself, so finding it
        // means the fallback was used.
        QCOMPARE(s.pmText, s.amText == u"AM" ? u"PM"_s : u"nm"_s);
    }

    void fromFormats_sameAmPm_fallsBack()
    {
        // The texts differ only in case. They count as the same, since a reader that ignores case
        // could not tell morning from afternoon.
        const RegionalSettings s = RegionalSettings::fromFormats(u"M/d/yy", u"h:mm:ss AP", u"x"_s, u"X"_s, u"."_s);
        QCOMPARE(s.amText, u"AM"_s);
        QCOMPARE(s.pmText, u"PM"_s);
    }

    // What the conversions rely on, for every locale Qt knows.
    void everyLocale_isNumericAndReadable()
    {
        for (const QLocale& locale :
             QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
            const RegionalSettings s = RegionalSettings::fromLocale(locale);
            const QString where = locale.name() + u": "_s;
            // This rules out letters, digits and blanks at once. The locale's name goes into the
            // message because the loop has no data rows to identify it.
            for (QChar sep : {s.dateSeparator, s.timeSeparator})
                QVERIFY2(sep.isPunct() || sep.isSymbol(), qPrintable(where + sep));
            const QChar d = s.decimalSeparator;
            QVERIFY2(!d.isDigit() && !d.isLetter() && !d.isSpace(), qPrintable(where + d));
            // Three numeric fields, in the order the settings give, joined by the separator.
            const QString& f = s.shortDateFormat;
            // The first letter expected of the form is worked out from dateOrder, so the two
            // settings cannot contradict each other unnoticed.
            const QChar first = s.dateOrder == DateOrder::DayMonthYear   ? u'd'
                                : s.dateOrder == DateOrder::MonthDayYear ? u'M'
                                                                         : u'y';
            QVERIFY2(f.startsWith(first), qPrintable(where + f));
            QCOMPARE(f.count(s.dateSeparator), 2);
            // The field letters and the two separators must make up the whole length, which leaves
            // no room for quotes, blanks or marks: dd.MM.yyyy has 2 + 2 + 4 + 2 = 10 characters.
            QCOMPARE(f.count(u'd') + f.count(u'M') + f.count(u'y') + 2, f.size());
            // At most two letters each means that the day and month are numbers, since three or
            // more would stand for names.
            QVERIFY2(f.count(u'd') <= 2 && f.count(u'M') <= 2 && f.count(u'd') >= 1 && f.count(u'M') >= 1,
                     qPrintable(where + f));
            QVERIFY2(f.count(u'y') == 2 || f.count(u'y') == 4, qPrintable(where + f));
            // The same rule as in the test of equal texts above, here for the texts that the
            // locales supply.
            QVERIFY2(!s.amText.isEmpty() && !s.pmText.isEmpty() && s.amText.compare(s.pmText, Qt::CaseInsensitive) != 0,
                     qPrintable(where + s.amText + u'/' + s.pmText));
        }
    }

    void equality()
    {
        const RegionalSettings ru = RegionalSettings::fromLocale(QLocale(u"ru_RU"_s));
        // Both sides are built separately, so equality has to come from the contents.
        QCOMPARE(RegionalSettings::fromLocale(QLocale(u"ru_RU"_s)), ru);
        RegionalSettings other = ru;
        other.decimalSeparator = u'.';
        QVERIFY(other != ru);
        // The copy is reset first, so that the PM text is the only difference and has to be
        // noticed by itself.
        other = ru;
        other.pmText = u"pm"_s;
        QVERIFY(other != ru);
    }
};

QTEST_APPLESS_MAIN(TestRegionalSettings)
#include "tst_regionalsettings.moc"

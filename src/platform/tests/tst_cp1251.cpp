/*
 * Checks the Windows-1251 conversion in both directions, together with the query that tells
 * whether a text fits the page. Decoding is compared byte by byte with an independent converter,
 * then the 256 byte values are sent through decoding and encoding again. Tables of rows give
 * characters that fit and characters that don't, and one row drives several checks, so encoding,
 * decoding and fitsCp1251() have to agree on it.
 */
#include "platform/Cp1251.h"

#include <QStringDecoder>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace platform;

class TestCp1251 : public QObject
{
    Q_OBJECT

private slots:
    // Every byte against ICU's windows-1251, which Qt links on this platform.
    void decode_matchesIcu()
    {
        QStringDecoder icu("windows-1251");
        if (!icu.isValid())
            QSKIP("no ICU windows-1251 converter");
        QByteArray all(256, Qt::Uninitialized);
        for (int b = 0; b < 256; ++b)
            all[b] = char(b);
        const QString ours = fromCp1251(all);
        const QString theirs = icu(all);
        // The length is compared first because the loop indexes `ours` up to 255.
        QCOMPARE(ours.size(), 256);
        for (int b = 0; b < 256; ++b)
            QVERIFY2(ours[b] == theirs[b], qPrintable(QString::number(b, 16)));
    }

    void everyByte_roundTrips()
    {
        QByteArray all(256, Qt::Uninitialized);
        for (int b = 0; b < 256; ++b)
            all[b] = char(b);
        QCOMPARE(toCp1251(fromCp1251(all)), all);
    }

    void characters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ascii") << u"Ivanov I.I. 12"_s << QByteArray("Ivanov I.I. 12");
        QTest::newRow("cyrillic") << u"АЯая"_s << QByteArray("\xC0\xDF\xE0\xFF");
        QTest::newRow("yo") << u"Ёё"_s << QByteArray("\xA8\xB8");
        QTest::newRow("ukrainian and serbian") << u"ЇїЂџҐґ"_s << QByteArray("\xAF\xBF\x80\x9F\xA5\xB4");
        QTest::newRow("signs") << u"№€™–—«»"_s << QByteArray("\xB9\x88\x99\x96\x97\xAB\xBB");
        QTest::newRow("nbsp") << u"\u00A0"_s << QByteArray("\xA0");
        QTest::newRow("0x98 is U+0098") << u"\u0098"_s << QByteArray("\x98");
        // The byte array is built by count, since one made from a literal would end at the NUL and
        // be empty.
        QTest::newRow("nul") << QString(QChar(0)) << QByteArray(1, '\0');
    }
    void characters()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(toCp1251(text), bytes);
        QCOMPARE(fromCp1251(bytes), text);
        QVERIFY(platform::fitsCp1251(text));
    }

    void everyDecodedByte_fits()
    {
        for (int b = 0; b < 256; ++b)
            QVERIFY2(platform::fitsCp1251(fromCp1251(QByteArray(1, char(b)))), qPrintable(QString::number(b)));
        // A question mark fits the page itself, so a '?' in the encoded bytes does not prove that
        // a character was lost.
        QVERIFY(platform::fitsCp1251(u"?"));
        QVERIFY(platform::fitsCp1251(u""));
    }

    void unencodable_becomesQuestionMark_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("latin accent") << u"café"_s << QByteArray("caf?");
        QTest::newRow("greek") << u"Ωx"_s << QByteArray("?x");
        QTest::newRow("check mark") << u"\u2713"_s << QByteArray("?");
        QTest::newRow("control of another page") << u"\u0081"_s << QByteArray("?");
        QTest::newRow("cyrillic outside the page") << u"\u0460"_s << QByteArray("?");
        // U+1F600 is two UTF-16 units, each replaced on its own: four units in, four bytes out.
        QTest::newRow("surrogate pair: one byte per unit") << u"a\U0001F600b"_s << QByteArray("a??b");
    }
    void unencodable_becomesQuestionMark()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(toCp1251(text), bytes);
        QVERIFY(!platform::fitsCp1251(text));
    }
};

QTEST_APPLESS_MAIN(TestCp1251)
#include "tst_cp1251.moc"

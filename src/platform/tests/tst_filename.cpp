// File names as the file system gives their bytes: every byte string comes back byte for byte, and a name in
// UTF-8 is the text Qt makes of it.
#include "platform/FileName.h"

#include <QTest>

class TestFileName : public QObject
{
    Q_OBJECT

private:
    static QString units(std::initializer_list<char16_t> list)
    {
        QString text;
        for (const char16_t unit : list)
            text += QChar(unit);
        return text;
    }

    // Appends byte by byte, so a zero byte is kept like the others and does not end the string.
    static QByteArray bytesOf(std::initializer_list<int> list)
    {
        QByteArray bytes;
        for (const int byte : list)
            bytes += char(byte);
        return bytes;
    }

private slots:
    void decode_keepsEveryByte_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::newRow("ASCII") << QByteArray("two.dat") << QStringLiteral("two.dat");
        QTest::newRow("UTF-8 Cyrillic") << QByteArray("Ведомость.dat") << QStringLiteral("Ведомость.dat");
        QTest::newRow("4-byte UTF-8") << QByteArray("\xf0\x9f\x98\x80.dat")
                                      << QString::fromUtf8("\xf0\x9f\x98\x80.dat");
        // A byte that is not part of valid UTF-8 becomes the lone low surrogate 0xDC00 + byte:
        // 0xFF gives U+DCFF. Valid UTF-8 never decodes to a surrogate on its own, so the encoder
        // can tell these units from real text.
        QTest::newRow("not UTF-8") << QByteArray("bad\xff\xfename.dat")
                                   << QStringLiteral("bad") + units({0xDCFF, 0xDCFE}) + QStringLiteral("name.dat");
        QTest::newRow("Windows-1251") << QByteArray("\xc2\xe5\xe4.dat")
                                      << units({0xDCC2, 0xDCE5, 0xDCE4}) + QStringLiteral(".dat");
        QTest::newRow("lone continuation byte") << QByteArray("a\x80") << u'a' + units({0xDC80});
        // E2 announces three bytes and only two are there, so both are kept as separate units, not
        // as one for the broken sequence.
        QTest::newRow("cut off at the end") << QByteArray("a\xe2\x82") << u'a' + units({0xDCE2, 0xDC82});
        QTest::newRow("cut off before ASCII") << QByteArray("\xd0x") << units({0xDCD0}) + u'x';
        // C0 AF would be '/' spelled in two bytes. Decoded as '/', it would come back as the
        // single byte 2F and name a different path.
        QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << units({0xDCC0, 0xDCAF});
        QTest::newRow("overlong 3-byte") << QByteArray("\xe0\x80\xaf") << units({0xDCE0, 0xDC80, 0xDCAF});
        // ED A0 80 is the three-byte pattern of U+D800, which UTF-8 forbids, so its bytes are kept
        // one by one.
        QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << units({0xDCED, 0xDCA0, 0xDC80});
        // These four bytes work out to 0x110000, one past the last code point.
        QTest::newRow("past U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << units({0xDCF4, 0xDC90, 0xDC80, 0xDC80});
        // Decoding picks up again right after the bad byte: the two bytes of the letter still give
        // one character.
        QTest::newRow("valid after invalid") << QByteArray("\xffЖ") << units({0xDCFF}) + u'Ж';
    }
    void decode_keepsEveryByte()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        QCOMPARE(platform::decodeFileName(bytes), name);
        QCOMPARE(platform::encodeFileName(name), bytes);
    }

    // Every string of one or two bytes, and three- and four-byte ones around every boundary of UTF-8.
    void roundTrip_everyShortByteString()
    {
        QList<QByteArray> strings;
        for (int a = 0; a < 256; ++a) {
            strings.append(bytesOf({a}));
            for (int b = 0; b < 256; ++b)
                strings.append(bytesOf({a, b}));
        }
        const uchar edges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                               0xC0, 0xC2, 0xDF, 0xE0, 0xED, 0xF0, 0xF4, 0xFF};
        // Lead bytes from 0xC0 up are combined with the 17 edge values: 64 * 17 * 17 = 18496
        // strings of three bytes, and 17 times as many of four. Lower first bytes are ASCII or
        // stray continuation bytes, which the one- and two-byte strings above already cover.
        for (int a = 0xC0; a < 256; ++a)
            for (const uchar b : edges)
                for (const uchar c : edges) {
                    strings.append(bytesOf({a, b, c}));
                    for (const uchar d : edges)
                        strings.append(bytesOf({a, b, c, d}));
                }
        for (const QByteArray& bytes : std::as_const(strings)) {
            // fromUtf8() puts U+FFFD in place of invalid bytes, so the bytes survive Qt's own
            // round trip below only where they were valid; the comparison with Qt's text is
            // limited to those.
            const QString name = platform::decodeFileName(bytes);
            if (platform::encodeFileName(name) != bytes)
                QFAIL(qPrintable(QStringLiteral("no round trip for ") + QString::fromLatin1(bytes.toHex())));
            // Valid UTF-8 is the text Qt makes of it.
            if (QString::fromUtf8(bytes).toUtf8() == bytes && name != QString::fromUtf8(bytes))
                QFAIL(qPrintable(QStringLiteral("not Qt's text for ") + QString::fromLatin1(bytes.toHex())));
        }
    }

    // A name of any text Qt can hold in a file name encodes as Qt does, a surrogate pair included.
    void encode_textIsUtf8()
    {
        for (const QString& name : {QStringLiteral("отчёт.csv"), QString::fromUtf8("\xf0\x9f\x98\x80\xf0\x9f\x8f\xa0"),
                                    QStringLiteral("/tmp/a b/c.dat"), QString()})
            QCOMPARE(platform::encodeFileName(name), name.toUtf8());
    }
};

QTEST_APPLESS_MAIN(TestFileName)
#include "tst_filename.moc"

/*
 * Checks that withFullStop adds a full stop to a message ending in a letter or digit, Cyrillic
 * included, and returns it unchanged when it ends in punctuation or a blank or is empty.
 */
#include "platform/Errors.h"

#include <QTest>

using namespace Qt::StringLiterals;

using platform::withFullStop;

class TestErrors : public QObject
{
    Q_OBJECT

private slots:
    void withFullStop_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << u"File not found"_s << u"File not found."_s;
        QTest::newRow("cyrillic") << u"Ошибка"_s << u"Ошибка."_s;
        QTest::newRow("full stop kept") << u"Done."_s << u"Done."_s;
        QTest::newRow("digit") << u"I/O error 5"_s << u"I/O error 5."_s;
        QTest::newRow("minus sorts before") << u"a-"_s << u"a-"_s;
        QTest::newRow("blank") << u"a "_s << u"a "_s;
        QTest::newRow("comma") << u"a,"_s << u"a,"_s;
        QTest::newRow("empty") << QString() << QString();
    }
    void withFullStop()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        // The slot hides the function of the same name, so the call has to be qualified.
        QCOMPARE(platform::withFullStop(message), shown);
    }
};

QTEST_APPLESS_MAIN(TestErrors)
#include "tst_errors.moc"

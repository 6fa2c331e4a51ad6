#include "platform/Errors.h"

#include <QTest>

using platform::withFullStop;

class TestErrors : public QObject
{
    Q_OBJECT

private slots:
    void withFullStop_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << u"File not found"_qs << u"File not found."_qs;
        QTest::newRow("cyrillic") << u"Ошибка"_qs << u"Ошибка."_qs;
        QTest::newRow("full stop kept") << u"Done."_qs << u"Done."_qs;
        QTest::newRow("digit") << u"I/O error 5"_qs << u"I/O error 5."_qs;
        QTest::newRow("minus sorts before") << u"a-"_qs << u"a-"_qs;
        QTest::newRow("blank") << u"a "_qs << u"a "_qs;
        QTest::newRow("comma") << u"a,"_qs << u"a,"_qs;
        QTest::newRow("empty") << QString() << QString();
    }
    void withFullStop()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(platform::withFullStop(message), shown);
    }
};

QTEST_APPLESS_MAIN(TestErrors)
#include "tst_errors.moc"

// The one guard every window handler runs in.
#include "support/Fakes.h"

#include "platform/Errors.h"
#include "ui/DefaultErrorHandler.h"

#include <QTest>

#include <new>
#include <stdexcept>

// Checks that ui::runGuarded turns whatever a handler throws into one error text and a false
// result, and shows no error when nothing is thrown. A data row gives the number of an exception
// kind, and the handler under test throws what that number selects. ScriptedDialogs records the
// texts, so errors and plain messages are compared apart.
class TestDefaultErrorHandler : public QObject
{
    Q_OBJECT

private slots:
    void runGuarded_showsWhatLeavesTheHandler_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("shown");
        // The text is thrown without its closing full stop and shown with one. The last two rows
        // show fixed sentences instead, since bad_alloc and an int bring no text for the user.
        QTest::newRow("file error") << 0 << "File not found.";
        QTest::newRow("convert error, Cyrillic") << 1 << "'абв' is not a valid integer value.";
        QTest::newRow("standard exception") << 2 << "vector::_M_range_check.";
        QTest::newRow("out of memory") << 3 << "Не хватило памяти: команда прервана.";
        QTest::newRow("anything else") << 4 << "Неизвестная ошибка.";
    }
    void runGuarded_showsWhatLeavesTheHandler()
    {
        QFETCH(int, kind);
        QFETCH(QString, shown);
        testsupport::ScriptedDialogs dialogs;
        const bool ok = ui::runGuarded(dialogs, [kind] {
            switch (kind) {
            case 0:
                throw platform::EInOutError(2, QStringLiteral("File not found"));
            case 1:
                throw platform::EConvertError(QStringLiteral("'абв' is not a valid integer value"));
            case 2:
                throw std::out_of_range("vector::_M_range_check");
            case 3:
                throw std::bad_alloc();
            default:
                throw 42;
            }
        });
        QVERIFY(!ok);
        QCOMPARE(dialogs.errors, QStringList{shown});
        QVERIFY(dialogs.messages.isEmpty());
    }

    void runGuarded_quietWhenNothingThrows()
    {
        testsupport::ScriptedDialogs dialogs;
        int runs = 0;
        QVERIFY(ui::runGuarded(dialogs, [&] { ++runs; }));
        // The true result alone would not prove that the handler ran, and ran once.
        QCOMPARE(runs, 1);
        QVERIFY(dialogs.errors.isEmpty());
    }
};

QTEST_MAIN(TestDefaultErrorHandler)
#include "tst_defaulterrorhandler.moc"

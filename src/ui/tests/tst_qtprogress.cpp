#include "ui/QtProgress.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>

using namespace Qt::StringLiterals;

using ui::QtProgress;

namespace {

// Hidden dialogs are left out because a QProgressDialog can exist long before it is shown; only
// visibility tells whether the user sees one.
QList<QProgressDialog*> visibleProgressDialogs()
{
    QList<QProgressDialog*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QProgressDialog*>(w); d && d->isVisible())
            found.append(d);
    return found;
}

// A shown window and a clock that ticks every 5 ms while the event loop runs.
struct TickingWindow
{
    QWidget window;
    int ticks = 0;
    QTimer clock;

    // The lambda holds this, and clock, declared last, is destroyed first, which ends the
    // connection before ticks goes away.
    TickingWindow()
    {
        window.show();
        QObject::connect(&clock, &QTimer::timeout, [this] { ++ticks; });
        clock.start(5);
    }
};

} // namespace

class TestQtProgress : public QObject
{
    Q_OBJECT

private slots:
    void shortWork_showsNothing()
    {
        QWidget window;
        window.show();
        QtProgress progress(&window);
        progress.begin(u"Чтение"_s, 1000);
        for (int done = 100; done <= 1000; done += 100)
            QVERIFY(progress.advance(done));
        QVERIFY(visibleProgressDialogs().isEmpty());
        progress.end();
        QVERIFY(!progress.dialog());
    }

    void beforeTheDialog_timersRun()
    {
        TickingWindow shown;
        QWidget& window = shown.window;
        const int& ticks = shown.ticks;

        QtProgress progress(&window);
        progress.begin(u"Чтение"_s, 1000);
        // Ten steps of 25 ms that look like ending soon: no dialog, yet the clock ticks.
        for (int done = 100; done <= 1000; done += 100) {
            // The sleeps add up to 250 ms, and each step projects about the same total: 25 ms for
            // 100 of 1000 gives 250 ms.
            QThread::msleep(25);
            QVERIFY(progress.advance(done));
        }
        QVERIFY(visibleProgressDialogs().isEmpty());
        QVERIFY(ticks > 0);
        progress.end();
    }

    void stillWorking_timersRunPastTheSteps()
    {
        TickingWindow shown;
        QWidget& window = shown.window;
        const int& ticks = shown.ticks;

        QtProgress progress(&window);
        progress.stillWorking(); // no work yet: nothing happens
        progress.begin(u"Обработка"_s, 1000);
        // The work is already at its total, so the ticks during the next 100 ms have to come from
        // stillWorking.
        QVERIFY(progress.advance(1000));
        for (int i = 0; i < 4; ++i) {
            QThread::msleep(25);
            progress.stillWorking();
        }
        QVERIFY(ticks > 0);
        QVERIFY(visibleProgressDialogs().isEmpty());
        progress.end();
        progress.stillWorking();
    }

    void longWork_showsModalDialog_eventLoopKeepsRunning_cancelStops_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::newRow("known length") << qint64(1000);
        QTest::newRow("unknown length") << qint64(0);
    }
    void longWork_showsModalDialog_eventLoopKeepsRunning_cancelStops()
    {
        QFETCH(qint64, total);
        TickingWindow shown;
        QWidget& window = shown.window;
        const int& ticks = shown.ticks;

        QtProgress progress(&window);
        progress.begin(u"Чтение файла ведомости…"_s, total);
        QProgressDialog* dialog = progress.dialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QCOMPARE(dialog->labelText(), u"Чтение файла ведомости…"_s);
        QVERIFY(visibleProgressDialogs().isEmpty());

        // Work that goes slowly enough to last far longer than half a second.
        int done = 0;
        while (visibleProgressDialogs().isEmpty() && done < 400) {
            QThread::msleep(5);
            QVERIFY(progress.advance(++done));
        }
        QCOMPARE(visibleProgressDialogs(), QList<QProgressDialog*>{dialog});
        QVERIFY(dialog->isModal());

        // Once it is up the timer fires between the steps, also when the bar does not move.
        const int before = ticks;
        for (int i = 0; i < 5; ++i) {
            QThread::msleep(25);
            QVERIFY(progress.advance(done));
        }
        QVERIFY(ticks > before);

        auto* cancel = dialog->findChild<QPushButton*>();
        QVERIFY(cancel);
        QCOMPARE(cancel->text(), u"Отмена"_s);
        cancel->click();
        QVERIFY(!progress.advance(done + 1));
        progress.end();
        QVERIFY(visibleProgressDialogs().isEmpty());
    }

    // Work that goes on long past its last step still shows the dialog, once it has lasted the minimum.
    void stillWorking_longPastTheSteps_showsTheDialog()
    {
        TickingWindow shown;
        QtProgress progress(&shown.window);
        progress.begin(u"Обработка ведомости…"_s, 10);
        QVERIFY(progress.advance(10));
        QElapsedTimer work;
        work.start();
        while (visibleProgressDialogs().isEmpty() && work.elapsed() < 4 * QtProgress::MinimumDurationMs) {
            QThread::msleep(5);
            progress.stillWorking();
        }
        QCOMPARE(visibleProgressDialogs().size(), 1);
        QVERIFY(work.elapsed() >= QtProgress::MinimumDurationMs - 50);
        progress.end();
    }

    // While the work waits on a message box the event loop runs there for as long as the user takes: the
    // dialog does not come up meanwhile, nor afterwards for work that itself was short.
    void paused_theTimeDoesNotCount_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::newRow("known length") << qint64(3);
        QTest::newRow("unknown length") << qint64(0);
    }
    void paused_theTimeDoesNotCount()
    {
        QFETCH(qint64, total);
        TickingWindow shown;
        QtProgress progress(&shown.window);
        progress.begin(u"Запись файла ведомости…"_s, total);
        QVERIFY(progress.advance(1));
        for (int box = 0; box < 2; ++box) {
            progress.pause();
            progress.pause(); // pauses nest
            const int before = shown.ticks;
            QTest::qWait(2 * QtProgress::MinimumDurationMs);
            QVERIFY(shown.ticks > before);
            QVERIFY(visibleProgressDialogs().isEmpty());
            progress.resume();
            QVERIFY(progress.advance(2));
            QVERIFY(visibleProgressDialogs().isEmpty());
            progress.resume();
            QVERIFY(progress.advance(2 + box));
            QVERIFY(visibleProgressDialogs().isEmpty());
        }
        progress.end();
        QVERIFY(visibleProgressDialogs().isEmpty());
    }

    // The work's own time before and after a pause adds up: long work still shows the dialog.
    void paused_theWorkBeforeAndAfterCounts()
    {
        TickingWindow shown;
        QtProgress progress(&shown.window);
        progress.begin(u"Запись файла ведомости…"_s, 0);
        QElapsedTimer work;
        work.start();
        while (work.elapsed() < QtProgress::MinimumDurationMs / 2) {
            QThread::msleep(5);
            QVERIFY(progress.advance(1));
        }
        const bool earlyShown = !visibleProgressDialogs().isEmpty();
        progress.pause();
        QTest::qWait(QtProgress::MinimumDurationMs);
        progress.resume();
        QVERIFY(progress.advance(1));
        QCOMPARE(!visibleProgressDialogs().isEmpty(), earlyShown); // only a loaded machine makes half a second
        QElapsedTimer after;
        after.start();
        while (visibleProgressDialogs().isEmpty() && after.elapsed() < 4 * QtProgress::MinimumDurationMs) {
            QThread::msleep(5);
            QVERIFY(progress.advance(1));
        }
        QCOMPARE(visibleProgressDialogs().size(), 1);
        // It came up before the work alone had lasted the minimum twice over.
        QVERIFY2(after.elapsed() < QtProgress::MinimumDurationMs + 100 || earlyShown,
                 qPrintable(QString::number(after.elapsed())));
        progress.end();
    }
};

QTEST_MAIN(TestQtProgress)
#include "tst_qtprogress.moc"

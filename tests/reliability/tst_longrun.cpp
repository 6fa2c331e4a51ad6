// Long runs on the main window that must not grow memory: the clock ticking through a whole simulated day,
// and thousands of open/process/save cycles. The heap in use (mallinfo2) is compared before and after,
// past a warm-up; under the sanitizers the allocator is theirs, so LeakSanitizer does the checking instead.

#include "platform/RegionalSettings.h"
#include "support/Fakes.h"
#include "support/PrintFakes.h"
#include "support/TestSettings.h"
#include "timesheet/Timesheet.h"
#include "ui/FileCommands.h"
#include "ui/QtProgress.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <malloc.h>

#include <memory>

#if defined(__SANITIZE_ADDRESS__)
#define TIMESHEET_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TIMESHEET_UNDER_ASAN 1
#endif
#endif

using platform::RegionalSettings;
using ui::TForm1;

namespace {

qint64 heapInUse()
{
    return qint64(mallinfo2().uordblks);
}

} // namespace

class TestLongRun : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void clockTicksForADay_growsNoMemory_data();
    void clockTicksForADay_growsNoMemory();
    void openProcessSaveCycles_growNoMemory();

private:
    void makeForm();
    // Compares the heap's growth since `before` with `allowed` bytes, or says why it cannot.
    void checkGrowth(qint64 before, qint64 allowed, const char* what);

    testsupport::FixedClock clock;
    testsupport::ScriptedRandom random;
    testsupport::ScriptedDialogs dialogs;
    RegionalSettings settings;
    std::unique_ptr<TForm1> form;
};

void TestLongRun::init()
{
    settings = RegionalSettings{};
    dialogs = testsupport::ScriptedDialogs{};
}

void TestLongRun::cleanup()
{
    form.reset();
}

void TestLongRun::makeForm()
{
    form = std::make_unique<TForm1>(ui::FormServices{clock, random, dialogs, [this] { return settings; },
                                                     testsupport::cancelledPrint(), &ui::makeProgressDialog,
                                                     &ui::makeProgressDialog});
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // The window's own timer must not tick in between: the test is the clock here.
    form->Timer1->stop();
}

void TestLongRun::checkGrowth(qint64 before, qint64 allowed, const char* what)
{
#ifdef TIMESHEET_UNDER_ASAN
    Q_UNUSED(before);
    Q_UNUSED(allowed);
    qInfo("%s: heap figures are the sanitizer's; LeakSanitizer checks at exit", what);
#else
    const qint64 after = heapInUse();
    qInfo("%s: heap in use %lld -> %lld bytes (%+lld)", what, before, after, after - before);
    QVERIFY2(after - before < allowed,
             qPrintable(QStringLiteral("%1: grew by %2 bytes").arg(QLatin1String(what)).arg(after - before)));
#endif
}

void TestLongRun::clockTicksForADay_growsNoMemory_data()
{
    QTest::addColumn<bool>("twelveHourClock");
    QTest::addColumn<QString>("lastTick");
    QTest::newRow("24-hour") << false << QStringLiteral("23:59:59");
    QTest::newRow("12-hour") << true << QStringLiteral("11:59:59 PM");
}

void TestLongRun::clockTicksForADay_growsNoMemory()
{
    QFETCH(bool, twelveHourClock);
    QFETCH(QString, lastTick);
    if (twelveHourClock)
        settings = testsettings::usLongYear();
    const QDateTime midnight(QDate(2026, 12, 22), QTime(0, 0));
    clock.set(midnight);
    makeForm();

    constexpr int Day = 86400;
    constexpr int WarmUp = 600;
    qint64 before = 0;
    for (int second = 0; second < Day; ++second) {
        if (second == WarmUp) {
            QCoreApplication::processEvents();
            before = heapInUse();
        }
        clock.set(midnight.addSecs(second));
        form->Timer1Timer();
        // Let the window repaint now and then, as it would between real ticks.
        if (second % 3600 == 0)
            QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    QCOMPARE(form->Label8->text(), lastTick);
    QVERIFY(dialogs.errors.isEmpty());
    // What a leak of one small allocation per tick would pass; measured noise stays far below.
    checkGrowth(before, 16 * 1024, QTest::currentDataTag());
}

void TestLongRun::openProcessSaveCycles_growNoMemory()
{
    makeForm();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ведомость.dat"));
    timesheet::Timesheet& sheet = form->timesheet();

    // A timesheet of 50 rows, three of them on a weekend, saved once.
    constexpr int Rows = 50;
    sheet.records().setGridRowCount(Rows + 1);
    for (int r = 1; r <= Rows; ++r) {
        sheet.records().setRowCells(r, 0,
                                    {QString::number(r), QStringLiteral("Сотрудник номер %1").arg(r),
                                     QStringLiteral("%1.11.2011 9:00:00").arg(1 + r % 30),
                                     QStringLiteral("%1.11.2011 17:30:00").arg(1 + r % 30)});
    }
    sheet.setRecordCount(Rows);
    form->Button6->click();
    dialogs.saveNames.push_back(path);
    form->Button5->click();
    QCOMPARE(dialogs.errors, QStringList());
    QCOMPARE(dialogs.messages, QStringList{ui::SaveSucceededMessage.toString()});
    const QByteArray saved = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QCOMPARE(saved.size(), Rows * 64);

    constexpr int Cycles = 4000;
    // Past the first repaints and the caches the cycles fill once: the heap climbs for some hundred cycles, then
    // only swings by a few KiB.
    constexpr int WarmUp = 1000;
    qint64 before = 0;
    for (int cycle = 0; cycle < Cycles + WarmUp; ++cycle) {
        if (cycle == WarmUp) {
            QCoreApplication::processEvents();
            before = heapInUse();
        }
        // Through the buttons, as the user does it: each handler runs in the window's error guard and
        // makes its own progress dialog.
        dialogs.messages.clear();
        dialogs.openNames.push_back(path);
        form->Button4->click();
        form->Button6->click();
        dialogs.saveNames.push_back(path);
        form->Button5->click();
        QVERIFY2(dialogs.errors.isEmpty(), qPrintable(dialogs.errors.join(u'/')));
        QCOMPARE(dialogs.messages, QStringList{ui::SaveSucceededMessage.toString()});
        if (cycle % 100 == 0)
            QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    QCOMPARE(sheet.recordCount(), Rows);
    QCOMPARE(form->Label4->text(), QString::number(Rows));
    QVERIFY(dialogs.errors.isEmpty());
    // Half of what a leak of the smallest allocation (32 bytes of heap) a cycle would add. The heap's own
    // noise does not grow with the cycles: 1,000 grew it by 6 to 18 KiB, 4,000 by 14 to 22 KiB.
    checkGrowth(before, Cycles * 16, "open/process/save");
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll() == saved); // thousands of saves later, still the same bytes
}

QTEST_MAIN(TestLongRun)
#include "tst_longrun.moc"

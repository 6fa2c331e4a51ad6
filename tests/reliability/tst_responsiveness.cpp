// The window keeps answering while it opens and processes a million records: a timer that ticks every
// 5 ms keeps firing. The longest gap between two ticks is printed; bench_window reports it as a figure.

#include "storage/TimesheetRecord.h"
#include "support/Fakes.h"
#include "support/PrintFakes.h"
#include "support/TestSettings.h"
#include "timesheet/Timesheet.h"
#include "ui/QtProgress.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int Records = 1'000'000;

// A shift a day from a Thursday on, so that two of every seven are a weekend's.
bool writeRecords(const QString& path, int records)
{
    // One buffer holds the whole file, and each record is encoded straight into its own slot. The
    // count is widened before the multiplication, as is the index below, so large sizes are not
    // computed in int.
    QByteArray bytes(qsizetype(records) * storage::RecordSize, '\0');
    for (int i = 0; i < records; ++i) {
        storage::TTimesheetRecord r;
        r.Number = i + 1;
        r.setFullNameText(u"Иванов"_s);
        // Day 40850 is Thursday 2011-11-03 and 0.375 is 9:00, so i = 2 starts on Saturday at 9:00
        // and ends six hours later. The remainder brings the dates back to the first day after
        // 3000 records.
        r.StartTime = 40850 + i % 3000 + 0.375;
        r.EndTime = r.StartTime + 0.25;
        storage::encodeRecord(r, bytes.data() + qsizetype(i) * storage::RecordSize);
    }
    QFile file(path);
    // A short write counts as failure too, so the test never measures a truncated file.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestResponsiveness : public QObject
{
    Q_OBJECT

private slots:
    void millionRecordOpen_eventsKeepRunning()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"million.dat"_s);
        QVERIFY(writeRecords(path, Records));
        testsupport::FixedClock clock;
        testsupport::ScriptedRandom random;
        testsupport::ScriptedDialogs dialogs;
        ui::TForm1 form(ui::FormServices{clock, random, dialogs, [] { return testsettings::ru(); },
                                         testsupport::cancelledPrint(), &ui::makeProgressDialog,
                                         &ui::makeProgressDialog});
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        int ticks = 0;
        qint64 longestGapMs = 0;
        QElapsedTimer sinceTick;
        QTimer timer;
        // restart() returns the milliseconds since the previous tick and begins the next gap in
        // one step.
        QObject::connect(&timer, &QTimer::timeout, [&] {
            ++ticks;
            longestGapMs = std::max(longestGapMs, sinceTick.restart());
        });
        timer.start(5);
        dialogs.openNames.push_back(path);
        // Started right before the click, so that the first gap does not include showing the
        // window.
        sinceTick.start();
        QElapsedTimer took;
        took.start();
        // Runs the whole open and processing before it returns. No event loop runs in the test
        // meanwhile, so the timer can fire only when the handler itself lets events through.
        form.Button4Click();
        const qint64 tookMs = took.elapsed();
        // Counts the stretch after the last tick as well; with no tick at all, the gap would be
        // the entire run.
        longestGapMs = std::max(longestGapMs, sinceTick.elapsed());

        QCOMPARE(form.Label4->text(), QString::number(Records));
        QVERIFY(dialogs.messages.isEmpty());
        qInfo("open and processing of %d records: %lld ms, %d ticks, longest gap %lld ms", Records, tookMs, ticks,
              longestGapMs);
        QVERIFY(ticks > 0);
    }
};

QTEST_MAIN(TestResponsiveness)
#include "tst_responsiveness.moc"

// An open processes the records as it reads them: it leaves exactly what reading the file and then processing
// the table would, in every way either can stop, over more than one round of the reading.

#include "platform/Errors.h"
#include "platform/Parallel.h"
#include "storage/TimesheetFile.h"
#include "support/SheetFixture.h"
#include "ui/FileCommands.h"

#include <QTest>

#include <cmath>
#include <functional>
#include <limits>

#include <sched.h>

using namespace Qt::StringLiterals;

using storagetest::Sheet;

namespace {

constexpr double Mon2Jan2012 = 40910;
constexpr double Hour = 1.0 / 24;

// What an open of a file leaves: the tables, counts and labels, and how it ended.
struct Ending
{
    QStringList tables;
    QString thrown; // the message of what it threw
    std::optional<timesheet::ProcessFailure> failure;
};

// A change to the records written: to the one at the row the case names, or to every other.
using Change = std::function<void(bool named, testsupport::RawRecord& record)>;

} // namespace

class TestOpenProcessed : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void open_leavesWhatReadingThenProcessingLeaves_data();
    void open_leavesWhatReadingThenProcessingLeaves();

private:
    QString writeFile(int rows, const Change& change);
    QTemporaryDir m_dir;
    cpu_set_t m_cores{};
    int m_changedRow = 0;
};

void TestOpenProcessed::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QCOMPARE(::sched_getaffinity(0, sizeof m_cores, &m_cores), 0);
}

void TestOpenProcessed::cleanup()
{
    ::sched_setaffinity(0, sizeof m_cores, &m_cores);
}

QString TestOpenProcessed::writeFile(int rows, const Change& change)
{
    QByteArray bytes;
    bytes.reserve(qsizetype(rows) * 64);
    for (int i = 0; i < rows; ++i) {
        // A day each row, so that weekends come and go; hours and pay in the file deliberately wrong.
        const double start = Mon2Jan2012 + i % 3000 + 9 * Hour;
        testsupport::RawRecord record = testsupport::named(i + 1, "Worker", start, start + 8.5 * Hour, 99, 1);
        if (change)
            change(i + 1 == m_changedRow, record);
        bytes += testsupport::bytesOf(record);
    }
    const QString name = m_dir.filePath(u"records.dat"_s);
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return {};
    return name;
}

void TestOpenProcessed::open_leavesWhatReadingThenProcessingLeaves_data()
{
    QTest::addColumn<int>("cores");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<int>("atRound"); // the round of the reading the change or stop falls in, from 0
    QTest::addColumn<Change>("change");
    QTest::addColumn<int>("stopAfter"); // advances the progress answers before it asks to stop; -1: never

    const Change none;
    const auto named = [](const std::function<void(testsupport::RawRecord&)>& f) {
        return Change([f](bool isNamed, testsupport::RawRecord& r) {
            if (isNamed)
                f(r);
        });
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int cores : {1, 2}) {
        const QByteArray c = QByteArray::number(cores) + " core(s): ";
        QTest::newRow(c + "all rows") << cores << u"ru"_s << u"100"_s << 1 << none << -1;
        QTest::newRow(c + "two-digit years read back")
            << cores << u"us"_s << u"100.5"_s << 1 << Change([](bool, testsupport::RawRecord& r) {
                   r.start -= 80 * 365.25; // shown as a year of this century
                   r.end -= 80 * 365.25;
               })
            << -1;
        QTest::newRow(c + "bad rate") << cores << u"ru"_s << u"x"_s << 1 << none << -1;
        QTest::newRow(c + "bad start in the second round")
            << cores << u"ru"_s << u"100"_s << 1 << named([nan](testsupport::RawRecord& r) { r.start = nan; }) << -1;
        QTest::newRow(c + "bad end in the first round")
            << cores << u"ru"_s << u"100"_s << 0 << named([nan](testsupport::RawRecord& r) { r.end = nan; }) << -1;
        QTest::newRow(c + "pay past the range in the second round")
            << cores << u"ru"_s << u"1E306"_s << 1 << named([](testsupport::RawRecord& r) { r.end = r.start + 100; })
            << -1;
        QTest::newRow(c + "doubled pay past the range at the first weekend")
            << cores << u"ru"_s << u"1,5E307"_s << 1 << none << -1;
        QTest::newRow(c + "stopped in the second round") << cores << u"ru"_s << u"100"_s << 1 << none << -2;
    }
}

void TestOpenProcessed::open_leavesWhatReadingThenProcessingLeaves()
{
    QFETCH(int, cores);
    QFETCH(QString, settings);
    QFETCH(QString, rate);
    QFETCH(int, atRound);
    QFETCH(Change, change);
    QFETCH(int, stopAfter);

    cpu_set_t few;
    CPU_ZERO(&few);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu)
        if (CPU_ISSET(cpu, &m_cores)) {
            CPU_SET(cpu, &few);
            ++taken;
        }
    QCOMPARE(::sched_setaffinity(0, sizeof few, &few), 0);
    QCOMPARE(platform::parallelThreads(), cores);
    // Rounds of the reading as it makes them; the change or stop falls in round `atRound`, away from its ends.
    const int round = cores * 4 * 4096;
    const int rows = 2 * round + 3000;
    const int changed = atRound * round + 1234;
    m_changedRow = changed;
    // -2: the stop is asked at the progress step in round `atRound`.
    if (stopAfter == -2)
        stopAfter = changed / 4096 + 1;
    const QString name = writeFile(rows, change);
    QVERIFY(!name.isEmpty());

    const auto ending = [&](bool inOnePass) {
        Sheet s(testsettings::byName(settings));
        const QStringList before = s.snapshot();
        testsupport::ScriptedProgress progress(stopAfter);
        Ending e;
        try {
            if (inOnePass) {
                e.failure =
                    ui::openTimesheetFile(s.sheet, name, ui::FileKind::Timesheet, rate, progress).processFailure;
            } else {
                QFile file(name);
                storage::openForReading(file);
                storage::readRecords(s.sheet, file, progress);
                e.failure = s.sheet.process(rate);
            }
        } catch (const platform::Exception& error) {
            e.thrown = error.message();
        }
        e.tables = s.snapshot();
        if (inOnePass) {
            // One step, which undo takes back whole and redo makes again.
            s.sheet.undo();
            if (s.snapshot() != before)
                e.thrown += u" / undo: not as before"_s;
            s.sheet.redo();
            if (s.snapshot() != e.tables)
                e.thrown += u" / redo: not as after"_s;
        }
        return e;
    };
    const Ending onePass = ending(true);
    const Ending twoPasses = ending(false);
    QCOMPARE(onePass.thrown, twoPasses.thrown);
    QCOMPARE(onePass.failure.has_value(), twoPasses.failure.has_value());
    if (onePass.failure) {
        QCOMPARE(int(onePass.failure->where), int(twoPasses.failure->where));
        QCOMPARE(onePass.failure->cell, twoPasses.failure->cell);
        QCOMPARE(onePass.failure->message, twoPasses.failure->message);
    }
    QCOMPARE(onePass.tables.size(), twoPasses.tables.size());
    for (qsizetype i = 0; i < onePass.tables.size(); ++i)
        if (onePass.tables[i] != twoPasses.tables[i])
            QFAIL(qPrintable(u"text %1: %2 against %3"_s.arg(i).arg(onePass.tables[i], twoPasses.tables[i])));
}

QTEST_GUILESS_MAIN(TestOpenProcessed)
#include "tst_openprocessed.moc"

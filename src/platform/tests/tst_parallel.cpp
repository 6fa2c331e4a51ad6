/*
 * Runs platform::parallelFor() with task counts from none to thousands and checks what its callers
 * rely on. An index is run exactly once, a single task stays on the calling thread, and an
 * exception thrown in a task reaches the caller with its type and data intact. The call also may
 * not return or throw while a task is still running, since tasks usually work on the caller's
 * local variables.
 */
#include "platform/Parallel.h"

#include <QObject>
#include <QTest>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// An exception type of the tests' own: it must come back as itself, not wrapped.
struct TaskError : std::runtime_error
{
    TaskError(const std::string& what, int index) : std::runtime_error(what), index(index) {}
    int index;
};

} // namespace

class TestParallel : public QObject
{
    Q_OBJECT

private slots:
    void everyIndexRunsOnce_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("two") << 2;
        QTest::newRow("fewer than the threads") << 3;
        QTest::newRow("many more than the threads") << 10000;
    }
    void everyIndexRunsOnce()
    {
        QFETCH(int, count);
        // The extra last slot counts indexes out of range, and keeps the vector from being empty
        // when count is 0.
        std::vector<std::atomic<int>> runs(std::size_t(count) + 1);
        platform::parallelFor(count, [&](int i) {
            if (i < 0 || i >= count)
                runs[std::size_t(count)].fetch_add(1); // an index out of range is counted apart
            else
                runs[std::size_t(i)].fetch_add(1);
        });
        for (int i = 0; i < count; ++i)
            QCOMPARE(runs[std::size_t(i)].load(), 1);
        QCOMPARE(runs[std::size_t(count)].load(), 0);
    }

    void oneTask_runsOnTheCallingThread()
    {
        std::thread::id ran;
        platform::parallelFor(1, [&](int) { ran = std::this_thread::get_id(); });
        // `ran` starts as the id of no thread, so the comparison also fails if the task was never
        // run.
        QCOMPARE(ran, std::this_thread::get_id());
    }

    void exceptionComesBackWhole_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("failing");
        QTest::newRow("the only task") << 1 << 0;
        QTest::newRow("the first of many") << 1000 << 0;
        QTest::newRow("the last of many") << 1000 << 999;
    }
    void exceptionComesBackWhole()
    {
        QFETCH(int, count);
        QFETCH(int, failing);
        try {
            platform::parallelFor(count, [&](int i) {
                if (i == failing)
                    throw TaskError("task failed", i);
            });
            QFAIL("no exception came back");
        } catch (const TaskError& e) {
            QCOMPARE(std::string(e.what()), std::string("task failed"));
            // The index exists only in TaskError, so it would be lost if the exception came back
            // as a copy of its base class.
            QCOMPARE(e.index, failing);
        }
    }

    void exceptionWaitsForEveryThread()
    {
        // When parallelFor throws, every task that began has ended: the state they share may go.
        std::atomic<int> running{0};
        try {
            platform::parallelFor(200, [&](int i) {
                ++running;
                if (i == 0)
                    throw TaskError("first", i);
                // The pause makes it likely that other tasks are still under way when task 0
                // throws.
                std::this_thread::sleep_for(std::chrono::microseconds(100));
                --running;
            });
            QFAIL("no exception came back");
        } catch (const TaskError&) {
            // Task 0 throws between its increment and its decrement and leaves 1 behind. A task
            // still asleep would make it more, while one that never began adds nothing.
            QCOMPARE(running.load(), 1); // the failed task's alone
        }
    }
};

QTEST_GUILESS_MAIN(TestParallel)
#include "tst_parallel.moc"

/*
 * Hands objects to a Releaser and reads from a shared log in which order, and on which thread,
 * they were destroyed. Noted writes its number to the log from its destructor, so the log shows
 * real destruction and not just the handing over. The tests wait with waitUntilIdle() or let the
 * releaser end before they compare, because freeing runs beside them. The log is declared before
 * the releaser throughout: locals go in reverse order, so the releaser's thread has been joined
 * before the log disappears.
 */
#include "platform/Releaser.h"

#include <QObject>
#include <QTest>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Where the objects handed say that they went: their numbers in the order freed, and the threads that freed them.
struct Log
{
    std::mutex lock;
    std::vector<int> freed;
    std::vector<std::thread::id> threads;
};

// Notes its number in the log when it goes (a moved-from one notes nothing); `slow` goes after a pause.
class Noted
{
public:
    Noted(Log& log, int number, std::chrono::milliseconds slow = {}) : m_log(&log), m_number(number), m_slow(slow) {}
    // Taking the log pointer away from `other` leaves one object that reports. release() moves its
    // argument into a holder, and without this the emptied temporary would log the same number a
    // second time.
    Noted(Noted&& other) noexcept
        : m_log(std::exchange(other.m_log, nullptr)), m_number(other.m_number), m_slow(other.m_slow)
    {}
    Noted& operator=(Noted&&) = delete;
    ~Noted()
    {
        if (!m_log)
            return;
        // The pause comes before the lock, so a slow object does not keep the log closed to
        // others.
        std::this_thread::sleep_for(m_slow);
        const std::lock_guard<std::mutex> lock(m_log->lock);
        m_log->freed.push_back(m_number);
        m_log->threads.push_back(std::this_thread::get_id());
    }

private:
    Log* m_log;
    int m_number;
    std::chrono::milliseconds m_slow;
};

std::vector<int> upTo(int count)
{
    std::vector<int> numbers;
    for (int i = 0; i < count; ++i)
        numbers.push_back(i);
    return numbers;
}

} // namespace

class TestReleaser : public QObject
{
    Q_OBJECT

private slots:
    void everythingHanded_isFreedInOrderOnItsThread_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("slowFirstMs");
        QTest::newRow("one") << 1 << 0;
        QTest::newRow("many") << 1000 << 0;
        // While object 0 takes 50 ms to go, the others can pile up in the queue, which tests the
        // order with a real backlog.
        QTest::newRow("many behind a slow one") << 200 << 50;
    }
    void everythingHanded_isFreedInOrderOnItsThread()
    {
        QFETCH(int, count);
        QFETCH(int, slowFirstMs);
        Log log;
        platform::Releaser releaser;
        for (int i = 0; i < count; ++i)
            releaser.release(Noted(log, i, std::chrono::milliseconds(i == 0 ? slowFirstMs : 0)));
        releaser.waitUntilIdle();
        QVERIFY(releaser.idle());
        const std::lock_guard<std::mutex> lock(log.lock);
        QCOMPARE(log.freed, upTo(count));
        for (const std::thread::id thread : log.threads)
            QVERIFY(thread != std::this_thread::get_id());
    }

    void handedAfterIdle_isFreedToo()
    {
        Log log;
        platform::Releaser releaser;
        releaser.release(Noted(log, 0));
        releaser.waitUntilIdle();
        // By now the thread exists and may be asleep, so this object has to wake it rather than
        // start it.
        releaser.release(Noted(log, 1));
        releaser.waitUntilIdle();
        const std::lock_guard<std::mutex> lock(log.lock);
        QCOMPARE(log.freed, upTo(2));
    }

    void ending_freesWhatStillWaits()
    {
        Log log;
        {
            platform::Releaser releaser;
            // The 100 ms leave the thread busy with object 0 while the other 49 are queued and the
            // destructor begins. The destructor must let the queue run empty before it joins.
            releaser.release(Noted(log, 0, std::chrono::milliseconds(100)));
            for (int i = 1; i < 50; ++i)
                releaser.release(Noted(log, i));
        }
        // No lock is needed here: the join in the destructor has ended the only other thread that
        // wrote to the log.
        QCOMPARE(log.freed, upTo(50));
    }

    void ending_withNothingHanded_startsNoThread()
    {
        platform::Releaser releaser;
        QVERIFY(releaser.idle());
        // With no thread to signal it, this returns only because an empty queue that is not busy
        // already counts as idle.
        releaser.waitUntilIdle();
    }

    void sharedObject_goesWithItsLastOwner()
    {
        Log log;
        platform::Releaser releaser;
        auto shared = std::make_shared<Noted>(log, 7);
        std::shared_ptr<Noted> kept = shared;
        // Only one of two owners is handed over. Freeing it lowers the count from 2 to 1, so the
        // object lives on until `kept` lets go, on the test's own thread.
        releaser.release(std::move(shared));
        releaser.waitUntilIdle();
        {
            const std::lock_guard<std::mutex> lock(log.lock);
            QVERIFY(log.freed.empty());
        }
        kept.reset();
        QCOMPARE(log.freed, std::vector<int>{7});
        QCOMPARE(log.threads, std::vector<std::thread::id>{std::this_thread::get_id()});
    }

    // What is freed may hand more and wait for the releaser itself, from its own thread.
    void freeingThatHandsMore_runsThroughWithoutWaitingForItself()
    {
        Log log;
        platform::Releaser releaser;
        struct HandsMore
        {
            platform::Releaser* releaser;
            Log* log;
            HandsMore(platform::Releaser& r, Log& l) : releaser(&r), log(&l) {}
            HandsMore(HandsMore&& other) noexcept : releaser(std::exchange(other.releaser, nullptr)), log(other.log) {}
            ~HandsMore()
            {
                if (!releaser)
                    return;
                // This runs inside serve(), which has let go of its lock before destroying the
                // object; otherwise handing more from here would deadlock.
                releaser->release(Noted(*log, 1));
                releaser->waitUntilIdle(); // returns at once on the releaser's thread
            }
        };
        releaser.release(Noted(log, 0));
        releaser.release(HandsMore(releaser, log));
        // The releaser stays busy while HandsMore is destroyed, and object 1 is queued before that
        // ends, so this wait covers it too.
        releaser.waitUntilIdle();
        const std::lock_guard<std::mutex> lock(log.lock);
        QCOMPARE(log.freed, upTo(2));
    }
};

QTEST_GUILESS_MAIN(TestReleaser)
#include "tst_releaser.moc"

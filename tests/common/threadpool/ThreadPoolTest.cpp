/*
 * Drives the thread pool from outside: makeTask pairs a job with a future, push hands the task to
 * the queue, and workers brought up by start run it and make the future ready. Gates and promises
 * hold workers at known points, so that order, the limit per tag and a full queue can be checked
 * without relying on sleeps. Several tests start no worker, or start one late, so that the queue
 * stands still while it is examined. Most use the real clock; the test of ages and time limits
 * moves a fake one by hand.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/threadpool/RoundRobinTasksQueue.h"
#include "common/threadpool/SimpleTasksQueue.h"
#include "common/threadpool/TaggedThreadPoolTask.h"
#include "common/threadpool/ThreadPool.h"
#include "platform/TraceProvider.h"
#include "tests/support/FakeTimeSource.h"
#include "tests/support/RealTime.h"

namespace
{

using Pool = utils::ThreadPool<int, utils::TaggedThreadPoolTask<int>, utils::SimpleTasksQueue>;
using RoundRobinPool = utils::ThreadPool<int, utils::TaggedThreadPoolTask<int>, utils::RoundRobinTasksQueue>;

// A gate that tasks wait on until the test opens it.
class Gate
{
public:
    // Opening is final, as m_open is never set back, so a task that reaches wait after this passes
    // straight through.
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_cv.notify_all();
    }
    void wait()
    {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
};

// Records the order in which tasks ran.
class Journal
{
public:
    void add(std::string entry)
    {
        std::lock_guard lock(m_mutex);
        m_entries.push_back(std::move(entry));
    }
    // Returns a copy made under the lock, so the caller can compare it while workers may still be
    // adding entries.
    std::vector<std::string> entries()
    {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_entries;
};

// Makes a task for the tag, expects the pool to queue it and returns the future that becomes ready
// when the job has run. Callers may drop that future: unlike one from std::async, its destructor
// does not wait for the job.
template <typename P, typename Job>
std::future<void> pushJob(P& pool, int tag, Job job, typename P::Priority priority = P::Priority::Normal)
{
    auto [task, future] = pool.makeTask(tag, std::move(job));
    EXPECT_EQ(pool.push(priority, task), P::PushResult::Queued);
    // The name comes from a structured binding, which a return statement does not move from by
    // itself, and a future cannot be copied.
    return std::move(future);
}

std::string currentThreadName()
{
    // 16 bytes is the smallest buffer the call accepts: 15 for the name and one for the
    // terminating zero.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// The size limit is handed to the pool as a callback. This one gives the largest 32-bit value, so
// pushes in these tests do not meet a full queue.
Pool::QueueSizeLimit unlimited()
{
    return [] { return 4294967295u; };
}

}  // namespace

TEST(ThreadPool, TasksOfOneTagRunOneAtATimeWhileOtherTagsProceed)
{
    Pool pool("Server Pool", vqtest::realTime(), unlimited(), Pool::defaultConcurrentTasksLimitPerTagCbk(), 0);
    // Three workers leave one idle even while tag 7 blocks one and tag 8 uses another. The second
    // task of tag 7 is therefore held back by its tag and not by a lack of workers.
    pool.start(&utils::makeThreadWorker, 3);
    Gate firstOfSeven;
    std::promise<void> firstStarted, eightRan;
    std::atomic<int> sevenRunning{0}, maxSevenRunning{0};
    auto seven = [&](bool first) {
        // The count on entry would be 2 if another task of tag 7 were still inside, so a maximum
        // of 1 at the end means that they did not overlap.
        int now = ++sevenRunning;
        maxSevenRunning = std::max(maxSevenRunning.load(), now);
        if (first)
        {
            firstStarted.set_value();
            firstOfSeven.wait();
        }
        --sevenRunning;
    };
    auto f1 = pushJob(pool, 7, [&] { seven(true); });
    auto f2 = pushJob(pool, 7, [&] { seven(false); });
    firstStarted.get_future().wait();
    // Tag 8 runs while the first task of tag 7 is still blocked, and the second of tag 7 waits.
    auto f3 = pushJob(pool, 8, [&] { eightRan.set_value(); });
    eightRan.get_future().wait();
    // A wait of zero only reads the state: tag 8 has already run its job, while the earlier pushed
    // second task of tag 7 is not done.
    EXPECT_EQ(f2.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    firstOfSeven.open();
    f1.get();
    f2.get();
    f3.get();
    EXPECT_EQ(maxSevenRunning.load(), 1);
}

TEST(ThreadPool, DefaultTagTasksRunInParallel)
{
    Pool pool("Server Pool", vqtest::realTime(), unlimited(), Pool::defaultConcurrentTasksLimitPerTagCbk(), 0);
    pool.start(&utils::makeThreadWorker, 3);
    std::mutex m;
    std::condition_variable cv;
    int arrived = 0;
    std::vector<std::future<void>> futures;
    for (int i = 0; i < 3; ++i)
    {
        // Tag 0, the default value of int, is exempt from the one-at-a-time rule that binds tag 7.
        // If it were not, the first task would wait without end for arrived to reach 3, and the
        // test would hang instead of failing.
        futures.push_back(pushJob(pool, 0, [&] {
            std::unique_lock lock(m);
            ++arrived;
            cv.notify_all();
            // Only returns once all three run at the same time.
            cv.wait(lock, [&] { return arrived == 3; });
        }));
    }
    for (auto& f : futures)
        f.get();
    EXPECT_EQ(arrived, 3);
}

TEST(ThreadPool, HighPriorityGoesToTheFront)
{
    Pool pool("Server Pool", vqtest::realTime(), unlimited(), Pool::defaultConcurrentTasksLimitPerTagCbk(), 0);
    Journal journal;
    Gate gate;
    std::promise<void> busy;
    pool.start(&utils::makeThreadWorker, 1);
    // Occupies the only worker, so the four tasks pushed next gather in the queue and their
    // running order shows the queue's order.
    auto blocker = pushJob(pool, 0, [&] {
        busy.set_value();
        gate.wait();
    });
    // The blocker has to be running before the rest is pushed; while still queued, it could be
    // overtaken by a High task.
    busy.get_future().wait();
    auto a = pushJob(pool, 0, [&] { journal.add("A"); });
    auto b = pushJob(pool, 0, [&] { journal.add("B"); });
    auto c = pushJob(
        pool, 0, [&] { journal.add("C"); }, Pool::Priority::High);
    auto d = pushJob(
        pool, 0, [&] { journal.add("D"); }, Pool::Priority::High);
    gate.open();
    for (auto* f : {&blocker, &a, &b, &c, &d})
        f->get();
    // Every High push goes to the very front, ahead of earlier High tasks too. The queue grows as
    // A, then A B, then C A B, then D C A B.
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"D", "C", "A", "B"}));
}

TEST(ThreadPool, FullQueueTimesOutButHighPushIsQueued)
{
    Pool pool(
        "Webhooks Pool", vqtest::realTime(), [] { return 2u; }, Pool::defaultConcurrentTasksLimitPerTagCbk(), 0);
    // No worker is started in this test, so these two tasks stay queued and use up the limit of 2.
    pushJob(pool, 0, [] {});
    pushJob(pool, 0, [] {});
    EXPECT_TRUE(pool.isQueueFull());

    struct Case
    {
        std::optional<utils::Ticks> limit;
    };
    // With no worker to free a place, a zero, a negative and a short positive limit all end in
    // TimedOut.
    for (Case c : {Case{utils::Ticks(0)}, Case{utils::Ticks(-5)}, Case{utils::Ticks(200'000)}})
    {
        auto [task, future] = pool.makeTask(0, [] {});
        EXPECT_EQ(pool.push(Pool::Priority::Normal, task, c.limit), Pool::PushResult::TimedOut);
        EXPECT_NE(task, nullptr) << "the caller keeps a task that was not queued";
    }
    auto [task, future] = pool.makeTask(0, [] {});
    // High priority passes the size limit, so the queue reaches 3 although the limit is 2. A
    // successful push takes the task and leaves the caller's pointer null, whereas a failed one
    // leaves it set.
    EXPECT_EQ(pool.push(Pool::Priority::High, task), Pool::PushResult::Queued);
    EXPECT_EQ(task, nullptr);
    EXPECT_EQ(pool.pendingTaskCount(), 3u);
}

TEST(ThreadPool, WaitsAgesAndPushTimeLimitsAreMeasuredOnThePoolsClock)
{
    vqtest::FakeTimeSource clock;
    Pool pool(
        "Webhooks Pool", clock, [] { return 1u; }, Pool::defaultConcurrentTasksLimitPerTagCbk(), 0);
    auto queued = pushJob(pool, 7, [] {});
    clock.advanceSteady(std::chrono::seconds(3));
    // Ages are counted in nanoseconds, so 3 s reads as 3'000'000'000.
    EXPECT_EQ(pool.snapshotPerTag().at(7).oldestQueuedTaskAge, 3'000'000'000);

    // The queue is full: a push with a 5 s limit waits on the pool's clock, in whole milliseconds of
    // what is left, and gives up only once that clock has passed the limit.
    std::promise<Pool::PushResult> waitingResult;
    // The push blocks, so it needs a thread of its own. Its result comes back through a promise,
    // which the test can poll without blocking.
    std::thread pusher([&] {
        auto [task, future] = pool.makeTask(7, [] {});
        waitingResult.set_value(pool.push(Pool::Priority::Normal, task, utils::Ticks(std::chrono::seconds(5))));
    });
    // The clock may move only once the pusher is waiting. Moved earlier, it could shift the start
    // of the limit or shorten the first wait, and the timeouts checked here would no longer be
    // certain.
    ASSERT_TRUE(clock.awaitWaits(1));
    EXPECT_EQ(clock.lastTimeout(), std::chrono::milliseconds(5000));
    // After 4500 of the 5000 ms the pusher looks at the clock again, finds 500 ms left and begins
    // a second wait.
    clock.advanceSteady(std::chrono::milliseconds(4500));
    clock.advance(utils::Ticks(0));
    ASSERT_TRUE(clock.awaitWaits(2));
    EXPECT_EQ(clock.lastTimeout(), std::chrono::milliseconds(500));
    auto result = waitingResult.get_future();
    EXPECT_EQ(result.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    // 4500 + 500 ms brings the clock exactly to the 5 s limit, and reaching it is enough for
    // TimedOut.
    clock.advanceSteady(std::chrono::milliseconds(500));
    clock.advance(utils::Ticks(0));
    EXPECT_EQ(result.get(), Pool::PushResult::TimedOut);
    pusher.join();

    // A worker takes the queued task 9 s after it was made: that is the wait the pool keeps.
    clock.advanceSteady(std::chrono::seconds(1));
    pool.start(&utils::makeThreadWorker, 1);
    queued.get();
    // The wait is 3 + 4.5 + 0.5 + 1 = 9 s. The count is 1 because the push that timed out never
    // entered the queue.
    EXPECT_EQ(pool.queueWaitSample().count, 1);
    EXPECT_EQ(pool.queueWaitSample().max, std::chrono::duration<double>(9.0));
}

TEST(ThreadPool, WaitingPushEndsWithStoppedAndQueuedTasksNeverRun)
{
    Pool pool(
        "Webhooks Pool", vqtest::realTime(), [] { return 1u; }, Pool::defaultConcurrentTasksLimitPerTagCbk(), 0);
    std::atomic<bool> ran{false};
    // Fills the limit of 1 with no worker to empty it. The pusher's task has no time limit, so
    // only stop can end that push.
    auto queued = pushJob(pool, 0, [&] { ran = true; });
    std::promise<Pool::PushResult> waitingResult;
    std::thread pusher([&] {
        auto [task, future] = pool.makeTask(0, [&] { ran = true; });
        waitingResult.set_value(pool.push(Pool::Priority::Normal, task));
    });
    // Give the pusher a chance to block; stop must release it either way.
    auto result = waitingResult.get_future();
    while (result.wait_for(std::chrono::milliseconds(1)) == std::future_status::timeout && !pool.isQueueFull())
    {
    }
    // A push that begins after the stop is refused with Stopped as well, so the result is the same
    // whichever thread comes first.
    pool.stop();
    pusher.join();
    EXPECT_EQ(result.get(), Pool::PushResult::Stopped);
    // The queued task is destroyed without running. Its promise is then broken, and get throws
    // instead of waiting for ever.
    EXPECT_THROW(queued.get(), std::future_error);
    EXPECT_FALSE(ran);
    auto [task, future] = pool.makeTask(0, [] {});
    // High priority gets past a full queue but not past a stopped pool.
    EXPECT_EQ(pool.push(Pool::Priority::High, task), Pool::PushResult::Stopped);
}

TEST(ThreadPool, RestartKeepsQueuedTasksAndRenamesWorkersFromZero)
{
    Pool pool("Server Pool", vqtest::realTime(), unlimited(), Pool::defaultConcurrentTasksLimitPerTagCbk(), 0);
    pool.start(&utils::makeThreadWorker, 2);
    // The argument is the new number of workers, so two are replaced by one.
    pool.restart(1);
    EXPECT_EQ(pool.workerCount(), 1);
    std::promise<std::string> name;
    auto f = pushJob(pool, 3, [&] { name.set_value(currentThreadName()); });
    EXPECT_EQ(name.get_future().get(), "Server Pool Thr");  // 15 bytes: the kernel's limit
    f.get();

    // Tasks queued while no worker runs wait, and run after a restart.
    Pool idle("Idle", vqtest::realTime(), unlimited(), Pool::defaultConcurrentTasksLimitPerTagCbk(), 0);
    std::atomic<int> count{0};
    auto g = pushJob(idle, 1, [&] { ++count; });
    // Restart also serves a pool that was never started. The get below returns only after the job
    // has run, which makes count ready to read.
    idle.restart(1);
    g.get();
    EXPECT_EQ(count, 1);
}

TEST(ThreadPool, RoundRobinServesANewUserNext)
{
    RoundRobinPool pool(
        "Async Requests Pool", vqtest::realTime(), [] { return 512u; }, [](const int&) -> std::size_t { return 12; },
        -1);
    Journal journal;
    Gate gate;
    std::promise<void> busy;
    pool.start(&utils::makeThreadWorker, 1);
    std::vector<std::future<void>> futures;
    futures.push_back(pushJob(pool, 1, [&] {
        busy.set_value();
        gate.wait();
        journal.add("A0");
    }));
    busy.get_future().wait();
    // These nine tasks pile up behind the gate. i is captured by value because they run only after
    // the loop has moved on.
    for (int i = 1; i < 10; ++i)
        futures.push_back(pushJob(pool, 1, [&journal, i] { journal.add("A" + std::to_string(i)); }));
    futures.push_back(pushJob(pool, 2, [&] { journal.add("B"); }));
    gate.open();
    for (auto& f : futures)
        f.get();
    auto entries = journal.entries();
    ASSERT_EQ(entries.size(), 11u);
    EXPECT_EQ(entries[0], "A0");
    // Served strictly in order of arrival, B would come last, at index 10. Taking turns between
    // tags puts it right after A0, ahead of the nine waiting tasks of tag 1.
    EXPECT_EQ(entries[1], "B");
}

TEST(ThreadPool, SnapshotAndPendingCount)
{
    RoundRobinPool pool(
        "Async Requests Pool", vqtest::realTime(), [] { return 512u; }, [](const int&) -> std::size_t { return 1; },
        -1);
    EXPECT_EQ(pool.pendingTaskCount(), 0u);
    EXPECT_TRUE(pool.snapshotPerTag().empty());
    // No worker runs here, so the three tasks stay queued: the counts are exact and no worker is
    // busy.
    pushJob(pool, 4, [] {});
    pushJob(pool, 4, [] {});
    pushJob(pool, 5, [] {});
    auto snapshot = pool.snapshotPerTag();
    ASSERT_EQ(snapshot.size(), 2u);
    EXPECT_EQ(snapshot[4].queuedTaskCount, 2);
    EXPECT_EQ(snapshot[5].queuedTaskCount, 1);
    EXPECT_EQ(snapshot[4].busyWorkerCount, 0);
    // The oldest age is the longest wait among the queued tasks, so the average cannot exceed it.
    EXPECT_GE(snapshot[4].oldestQueuedTaskAge, snapshot[4].avgQueueWaitTime);
    // The callback gets at the queue under the pool's lock. Taking one task of tag 4 out directly
    // lowers the pending count from 3 to 2.
    auto removed = pool.withLockedAccess([](auto& access) { return access.queue().removeNewest(4); });
    EXPECT_NE(removed, nullptr);
    EXPECT_EQ(pool.pendingTaskCount(), 2u);

    // Times are nanoseconds, printed as whole milliseconds that are cut and not rounded: 7'999'999
    // becomes 7ms and 2'500'000 becomes 2ms.
    utils::TaskStatistics line{3, 2'500'000, 7'999'999, 1, 12'000'000, 15'000'001};
    EXPECT_EQ(line.toString(), "{queuedTaskCount=3, avgQueueWaitTime=2ms, oldestQueuedTaskAge=7ms, busyWorkerCount=1, "
                               "avgRunningTaskDuration=12ms, maxRunningTaskDuration=15ms}");
}

TEST(ThreadPool, WaitSampleMeasuresQueueDelay)
{
    Pool pool("Server Pool", vqtest::realTime(), unlimited(), Pool::defaultConcurrentTasksLimitPerTagCbk(), 0);
    pushJob(pool, 0, [] {});
    pushJob(pool, 0, [] {});
    pool.start(&utils::makeThreadWorker, 1);
    // The single worker takes the tasks in order, so once this last one is done the waits of all
    // three are in the sample.
    auto last = pushJob(pool, 0, [] {});
    last.get();
    auto sample = pool.queueWaitSample();
    EXPECT_EQ(sample.count, 3);
    EXPECT_LE(sample.min, sample.max);
    EXPECT_EQ(sample.outFields, 24);
}

TEST(ThreadPoolRetry, RetriesUntilSuccessAndStopsOnTheStopEvent)
{
    Pool pool("Server Pool", vqtest::realTime(), unlimited(), Pool::defaultConcurrentTasksLimitPerTagCbk(), 0);
    pool.start(&utils::makeThreadWorker, 2);
    utils::StopEvent stop;

    std::atomic<int> attempts{0};
    std::promise<void> done;
    // The job is called again for as long as it returns false, here without a pause. Calls 1 to 3
    // fail and the fourth succeeds, so the promise is set just once.
    pool.retryUntilSuccess(
        [&] {
            if (++attempts < 4)
                return false;
            done.set_value();
            return true;
        },
        utils::Ticks(0), stop);
    done.get_future().wait();
    EXPECT_EQ(attempts, 4);

    // A stop during the pause ends the chain: the job is not called again.
    std::atomic<int> stoppedAttempts{0};
    std::promise<void> firstAttempt;
    pool.retryUntilSuccess(
        [&] {
            // Only the first call may set the promise, since a second set_value would throw. An
            // unwanted repeat shows up in the counter instead.
            if (++stoppedAttempts == 1)
                firstAttempt.set_value();
            return false;
        },
        std::chrono::hours(1), stop);
    firstAttempt.get_future().wait();
    // The event is set before the pool is stopped, because stopping waits for the paused task,
    // whose pause would otherwise last an hour.
    stop.set();
    pool.stop();  // returns once the paused task has ended
    EXPECT_EQ(stoppedAttempts, 1);
}

TEST(ThreadPoolTrace, QueueInsertionIsTracedWhenASessionListens)
{
    platform::RecordingTraceSink sink;
    // The sink is shared by the whole process, so the previous one is kept and put back at the
    // end.
    platform::ITraceSink* previous = platform::setTraceSink(&sink);
    platform::registerTraceProvider();
    // Plays the part of a session that begins to listen: 1 as the second argument turns tracing
    // on, and the later call with 0 turns it off.
    platform::traceEnableCallback(nullptr, 1, 0, 0x100000000000ULL, 0, nullptr, nullptr);

    Pool named("Server Pool", vqtest::realTime(), unlimited(), Pool::defaultConcurrentTasksLimitPerTagCbk(), 0);
    Pool unnamed(nullptr, vqtest::realTime(), unlimited(), Pool::defaultConcurrentTasksLimitPerTagCbk(), 0);
    pushJob(named, 0, [] {});
    pushJob(named, 0, [] {});
    pushJob(unnamed, 0, [] {});

    platform::traceEnableCallback(nullptr, 0, 0, 0, 0, nullptr, nullptr);
    // Pushed after tracing was turned off, so four pushes leave three events.
    pushJob(named, 0, [] {});
    platform::unregisterTraceProvider();
    platform::setTraceSink(previous);

    auto events = sink.events();
    ASSERT_EQ(events.size(), 3u);
    using Fields = std::vector<platform::TraceField>;
    // The number rises from 0 to 1 on the second push to the same pool, as no worker takes tasks
    // out, and is 0 again for the other pool. A pool made with a null name is traced as "NULL".
    EXPECT_EQ(events[0].fields, (Fields{std::uint32_t(0), std::string("Server Pool")}));
    EXPECT_EQ(events[1].fields, (Fields{std::uint32_t(1), std::string("Server Pool")}));
    EXPECT_EQ(events[2].fields, (Fields{std::uint32_t(0), std::string("NULL")}));
}

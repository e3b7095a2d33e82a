/*
 * Runs PeriodicScheduler and PeriodicTask against a fake clock and checks the log lines, due times
 * and thread waits that result. The scheduler's thread sleeps on the clock; a test advances it,
 * the thread wakes and starts what is due, and the test waits for the expected line in
 * WaitingReporter. The order matters: before advancing again, a test waits until the last run has
 * fully ended, or the next due time would be skipped as still running. Waiting for the timeout of
 * the next sleep shows which due time the scheduler has worked out. Gate holds a run open while
 * tasks or the scheduler are removed around it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "common/scheduler/PeriodicScheduler.h"
#include "common/scheduler/PeriodicTask.h"
#include "common/scheduler/PeriodicTaskStartError.h"
#include "common/system/ThreadName.h"
#include "platform/TraceProvider.h"
#include "tests/support/Eventually.h"
#include "tests/support/FakeTimeSource.h"
#include "tests/support/RealTime.h"
#include "tests/support/RecordingReporter.h"

namespace
{

using utils::Ticks;
using utils::TimePoint;

// Plain tick counts, so that the tests can write an interval as Ticks(10 * s).
constexpr std::int64_t ms = utils::kTicksPerMillisecond;
constexpr std::int64_t s = utils::kTicksPerSecond;

// 2026-12-16 20:00:00 UTC
const TimePoint start{Ticks(std::int64_t{1797451200} * s)};

// A recording sink that lets a test wait for a line to appear.
class WaitingReporter : public vqtest::RecordingReporter
{
public:
    using RecordingReporter::RecordingReporter;

    void report(int level, const std::string& text) override
    {
        // The line has to be stored before the waiters are notified, or they would check again
        // without finding it. Taking m_mutex in between closes the gap in which a waiter has just
        // checked but is not asleep yet.
        RecordingReporter::report(level, text);
        std::lock_guard lock(m_mutex);
        m_changed.notify_all();
    }

    // Waits for a line holding the fragment `count` times; the bound is only reached on failure.
    bool awaitCount(const std::string& fragment, int count = 1)
    {
        std::unique_lock lock(m_mutex);
        // Returns false when the time runs out. Lines that arrived before the call count too, so
        // it doesn't matter whether the run or the test gets there first.
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return countOf(fragment) >= count; });
    }

    // Counts lines, not occurrences: a line that holds the fragment twice adds one.
    int countOf(const std::string& fragment) const
    {
        int n = 0;
        for (const auto& [level, text] : lines())
            n += text.find(fragment) != std::string::npos ? 1 : 0;
        return n;
    }

    // Gives the level of the first matching line, or -1 when no line matches.
    int levelOf(const std::string& fragment) const
    {
        for (const auto& [level, text] : lines())
            if (text.find(fragment) != std::string::npos)
                return level;
        return -1;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

// A gate a task body can wait at until the test opens it.
class Gate
{
public:
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    // The gate is never closed again, so a run that arrives after open() passes without waiting.
    void pass()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

// Waits until the named task's run has fully ended (its finish line is written just before), so that
// the next due time finds it idle.
bool awaitIdle(utils::PeriodicScheduler& scheduler, const char* name)
{
    // The task is looked up anew on each attempt, as it may be removed meanwhile. A task that is
    // gone counts as idle.
    return vqtest::eventually([&] {
        utils::PeriodicTask* task = scheduler.findTask(name);
        return task == nullptr || !task->isRunning();
    });
}

class PeriodicSchedulerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Log lines carry local times; fix the zone so that the expected texts hold everywhere.
        setenv("TZ", "UTC", 1);
        // The C library reads TZ again only when told to.
        tzset();
    }

    // Builds a task on the fixture's log and clock. Without an initial function the task only has
    // its scheduled runs.
    std::unique_ptr<utils::PeriodicTask> makeTask(const std::string& name, utils::PeriodicTask::Function body,
                                                  Ticks interval, TimePoint firstRun,
                                                  utils::PeriodicTask::Function initial = {})
    {
        return std::make_unique<utils::PeriodicTask>(std::move(body), log, name, std::move(initial), interval, firstRun,
                                                     clock);
    }

    // The log and the clock belong to the fixture, so they outlive the schedulers created inside
    // the test bodies, whose threads use both until they stop.
    WaitingReporter log;
    vqtest::FakeTimeSource clock{start};
};

// Lateness is reported only above 300 ms: 301 is written, 300 is not. The run itself starts at
// once in all three cases.
TEST_F(PeriodicSchedulerTest, PastFirstRunRunsAtOnceAndLatenessIsLoggedOnlyAboveThreshold)
{
    struct Case
    {
        std::int64_t lateMs;
        bool logged;
    };
    for (const Case c : {Case{301, true}, Case{300, false}, Case{0, false}})
    {
        WaitingReporter sink;
        utils::PeriodicScheduler scheduler(sink, clock);
        scheduler.addTask(std::make_unique<utils::PeriodicTask>([] {}, sink, "Late", utils::PeriodicTask::Function{},
                                                                Ticks(60 * s), clock.now() - Ticks(c.lateMs * ms),
                                                                clock));
        ASSERT_TRUE(sink.awaitCount("Periodic task Late has finished in"));
        // The scheduled time lies in the second before 20:00:00. For 301 ms the fraction is (1000
        // - 301) % 1000 = 699, so the line ends in 19:59:59.699.
        const std::string lateLine = fmt::format(
            "Periodic scheduler for Late is {}ms late, threshold is 300ms (now is 2026-12-16 20:00:00.000 / "
            "scheduled at 2026-12-16 19:59:59.{:03})",
            c.lateMs, (1000 - c.lateMs) % 1000);
        EXPECT_EQ(sink.contains(lateLine), c.logged) << c.lateMs;
        // Looks for a lateness line with any number, so that one with other figures is noticed
        // too.
        EXPECT_EQ(sink.contains("ms late"), c.logged) << c.lateMs;
        EXPECT_EQ(sink.levelOf("Periodic task Late is starting"), Debug);
    }
}

// A task made without a first run is due when it is added, by the scheduler's clock rather than the one the
// task was made with (the wall clock; the test's clock stands days before the real time), and then every
// interval from there.
TEST_F(PeriodicSchedulerTest, ATaskWithoutAFirstRunIsDueWhenAddedByTheSchedulersClock)
{
    std::atomic<int> runs{0};
    utils::PeriodicScheduler scheduler(log, clock);
    scheduler.addTask(std::make_unique<utils::PeriodicTask>(
        [&] { ++runs; }, log, "AtOnce", utils::PeriodicTask::Function{}, Ticks(60 * s), vqtest::realTime()));
    ASSERT_TRUE(log.awaitCount("Periodic task AtOnce has finished in"));
    EXPECT_EQ(runs, 1);
    ASSERT_TRUE(awaitIdle(scheduler, "AtOnce"));
    // A sleep of 60 s shows that the next due time was counted from the fake clock's present. It
    // also makes sure the thread has planned that run before the clock moves.
    ASSERT_TRUE(clock.awaitLastTimeout(std::chrono::milliseconds(60'000)));
    clock.advance(Ticks(60 * s));
    ASSERT_TRUE(log.awaitCount("Periodic task AtOnce has finished in", 2));
    EXPECT_EQ(runs, 2);
}

// The first run is held at the gate while the clock passes 10 s and 20 s. Both due times are
// dropped rather than queued, and the grid of 10 s from the start stays as it is.
TEST_F(PeriodicSchedulerTest, RunsDueWhileTheLastIsActiveAreSkippedAndThePhaseIsKept)
{
    Gate gate;
    std::atomic<int> runs{0};
    // Written by the first run only and read after that run's finish line has been seen, so it
    // needs no lock of its own.
    std::string threadName;
    utils::PeriodicScheduler scheduler(log, clock);
    scheduler.addTask(makeTask(
        "Slow",
        [&] {
            if (++runs == 1)
            {
                char buffer[16];
                threadName = std::string(utils::currentThreadName(buffer));
                gate.pass();
            }
        },
        Ticks(10 * s), start));
    ASSERT_TRUE(log.awaitCount("Periodic task Slow is starting"));

    // Two more runs fall due while the first is held: both are skipped.
    for (int i = 1; i <= 2; ++i)
    {
        clock.advance(Ticks(10 * s));
        // Each skip is awaited before the clock moves on, so that the two due times are handled
        // one by one.
        ASSERT_TRUE(log.awaitCount("Periodic task Slow execution is skipped - it is already running", i));
    }
    gate.open();
    ASSERT_TRUE(log.awaitCount("Periodic task Slow has finished in"));
    ASSERT_TRUE(awaitIdle(scheduler, "Slow"));

    // 32 s after the start: due at 30 s, so 2 s late; the next run stays at 40 s, not 42 s.
    auto waits = clock.waits();
    clock.advance(Ticks(12 * s));
    ASSERT_TRUE(log.awaitCount("Periodic task Slow has finished in", 2));
    ASSERT_TRUE(log.contains("Periodic scheduler for Slow is 2000ms late"));
    ASSERT_TRUE(clock.awaitWaits(waits + 1));
    // From 32 s to the due time at 40 s. Counting the interval from the late start would give
    // 10000 here.
    ASSERT_TRUE(clock.awaitLastTimeout(std::chrono::milliseconds(8000)));
    EXPECT_EQ(runs, 2);
    // Linux keeps 15 bytes of a thread name.
    EXPECT_EQ(threadName, "Periodic Task \"");
}

// A type of its own, so that the classifier below can tell it from other runtime errors.
struct FakeDatabaseError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

TEST_F(PeriodicSchedulerTest, AFailingRunIsLoggedAndTheTaskKeepsItsSchedule)
{
    // The classifier is not tied to this scheduler or task, so the test removes it again at the
    // end.
    utils::setDatabaseErrorClassifier(
        [](const std::exception& e) { return dynamic_cast<const FakeDatabaseError*>(&e) != nullptr; });
    std::atomic<int> runs{0};
    utils::PeriodicScheduler scheduler(log, clock);
    scheduler.addTask(makeTask(
        "Failing",
        [&] {
            // The first three runs end in a standard exception, a database error and a thrown int.
            // The fourth falls through the switch and ends normally.
            switch (++runs)
            {
            case 1:
                throw std::runtime_error("disk full");
            case 2:
                throw FakeDatabaseError("lost connection");
            case 3:
                throw 42;
            }
        },
        Ticks(5 * s), start));
    ASSERT_TRUE(log.awaitCount("Periodic task Failing error.. disk full"));
    EXPECT_EQ(log.levelOf("Periodic task Failing error.. disk full"), Error);
    ASSERT_TRUE(awaitIdle(scheduler, "Failing"));
    clock.advance(Ticks(5 * s));
    ASSERT_TRUE(log.awaitCount("Periodic task Failing database error.. lost connection"));
    ASSERT_TRUE(awaitIdle(scheduler, "Failing"));
    clock.advance(Ticks(5 * s));
    // The second match comes from the third run. The database line doesn't count, as it reads
    // "Failing database error.." and so lacks the fragment.
    ASSERT_TRUE(log.awaitCount("Periodic task Failing error..", 2));
    ASSERT_TRUE(awaitIdle(scheduler, "Failing"));
    clock.advance(Ticks(5 * s));
    ASSERT_TRUE(log.awaitCount("Periodic task Failing has finished in"));
    EXPECT_EQ(runs, 4);
    utils::setDatabaseErrorClassifier(nullptr);
}

TEST_F(PeriodicSchedulerTest, RunDurationIsWrittenWithThreeDigitsOfMilliseconds)
{
    struct Case
    {
        std::int64_t runMs;
        const char* expected;
    };
    for (const Case c : {Case{2005, "2.005"}, Case{200, "0.200"}, Case{61'000, "61.000"}})
    {
        WaitingReporter sink;
        utils::PeriodicScheduler scheduler(sink, clock);
        // The body moves the steady time itself, so the measured duration is exact and the test
        // doesn't really wait. 61 s stays in seconds and is not split into minutes.
        scheduler.addTask(std::make_unique<utils::PeriodicTask>(
            [&] { clock.advanceSteady(std::chrono::milliseconds(c.runMs)); }, sink, "Timed",
            utils::PeriodicTask::Function{}, Ticks(60 * s), clock.now(), clock));
        ASSERT_TRUE(sink.awaitCount("Periodic task Timed has finished in"));
        EXPECT_TRUE(sink.contains(fmt::format("Periodic task Timed has finished in {} seconds", c.expected)));
    }
}

TEST_F(PeriodicSchedulerTest, NonPositiveIntervalIsRefusedBeforeAnythingRuns)
{
    utils::PeriodicScheduler scheduler(log, clock);
    for (std::int64_t interval : {std::int64_t{0}, std::int64_t{-s}})
    {
        // Set by the body as well as by the initial function, so a start of either one would show.
        std::atomic<bool> ran{false};
        EXPECT_THROW(scheduler.addTask(makeTask(
                         "Zero", [&] { ran = true; }, Ticks(interval), start, [&] { ran = true; })),
                     utils::PeriodicTaskStartError);
        EXPECT_FALSE(ran);
        // The refused task must not stay listed, and the next pass uses the same name again.
        EXPECT_EQ(scheduler.findTask("Zero"), nullptr);
    }
}

// The first scheduled run is due at the very time the task is added. It meets the initial run,
// still held at the gate, and is skipped; the body first runs one interval later.
TEST_F(PeriodicSchedulerTest, InitialRunStartsQuietlyAtAddAndAScheduledRunDuringItIsSkipped)
{
    Gate gate;
    std::atomic<int> initialRuns{0}, bodyRuns{0};
    utils::PeriodicScheduler scheduler(log, clock);
    scheduler.addTask(makeTask(
        "Init", [&] { ++bodyRuns; }, Ticks(10 * s), start,
        [&] {
            ++initialRuns;
            gate.pass();
        }));
    ASSERT_TRUE(log.awaitCount("Periodic task Init execution is skipped - it is already running"));
    // The skip line has proved that the initial run is active, so a missing start line means it
    // began without one and not that it has yet to begin.
    EXPECT_FALSE(log.contains("Periodic task Init is starting"));
    gate.open();
    ASSERT_TRUE(awaitIdle(scheduler, "Init"));
    clock.advance(Ticks(10 * s));
    ASSERT_TRUE(log.awaitCount("Periodic task Init has finished in"));
    EXPECT_EQ(initialRuns, 1);
    EXPECT_EQ(bodyRuns, 1);
}

TEST_F(PeriodicSchedulerTest, RescheduleAndAdvanceMoveOnlyAsAsked)
{
    std::atomic<int> runs{0};
    utils::PeriodicScheduler scheduler(log, clock);
    // With an interval of an hour, no second run can fall into the 10 s the test covers.
    scheduler.addTask(makeTask(
        "Moved", [&] { ++runs; }, Ticks(3600 * s), start + Ticks(10 * s)));
    // The thread has to be asleep on the first due time, so that the calls below change a wait
    // that is already under way.
    ASSERT_TRUE(clock.awaitWaits(1));

    // An unknown name is no error for the caller. It leaves a line at Debug and the queue as it
    // was.
    scheduler.rescheduleTask("Missing", start);
    EXPECT_TRUE(log.contains("Task Missing called to be rescheduled not found in the task queue."));
    EXPECT_EQ(log.levelOf("called to be rescheduled"), Debug);

    // Later than scheduled: advance changes nothing; reschedule moves it.
    scheduler.advanceTask("Moved", start + Ticks(20 * s));
    scheduler.advanceTask("Missing", start);
    scheduler.rescheduleTask("Moved", start + Ticks(30 * s));

    ASSERT_TRUE(clock.awaitLastTimeout(std::chrono::milliseconds(30'000)));

    // At the old time the thread wakes, finds nothing due and sleeps until the new time.
    clock.advance(Ticks(10 * s));
    ASSERT_TRUE(clock.awaitLastTimeout(std::chrono::milliseconds(20'000)));
    EXPECT_EQ(runs, 0);

    // Earlier than scheduled: advance moves it to now.
    scheduler.advanceTask("Moved", clock.now());
    ASSERT_TRUE(log.awaitCount("Periodic task Moved has finished in"));
    EXPECT_EQ(runs, 1);
}

// Two tasks share the name, and a single removeTask call takes both out. The thread must then
// sleep without a timeout, as nothing is left that could fall due.
TEST_F(PeriodicSchedulerTest, RemovingTheOnlyTaskLeavesTheThreadWaitingWithoutTimeout)
{
    std::atomic<int> runs{0};
    utils::PeriodicScheduler scheduler(log, clock);
    scheduler.addTask(makeTask(
        "Gone", [&] { ++runs; }, Ticks(10 * s), start + Ticks(10 * s)));
    scheduler.addTask(makeTask(
        "Gone", [&] { ++runs; }, Ticks(10 * s), start + Ticks(15 * s)));
    // The earlier of the two due times, 10 s and 15 s, decides how long the thread sleeps.
    ASSERT_TRUE(clock.awaitLastTimeout(std::chrono::milliseconds(10'000)));
    const auto waits = clock.waits();
    scheduler.removeTask("Gone");
    EXPECT_EQ(scheduler.findTask("Gone"), nullptr);
    clock.advance(Ticks(60 * s));
    ASSERT_TRUE(clock.awaitWaits(waits + 1));
    // An empty value stands for a wait without a timeout.
    EXPECT_EQ(clock.lastTimeout(), std::nullopt);
    EXPECT_EQ(runs, 0);
}

TEST_F(PeriodicSchedulerTest, RemovingARunningTaskDoesNotBlockTheSchedulerForItsRun)
{
    // The run asks the scheduler about itself until it is gone; were the run joined under the scheduler's
    // lock, that question could never be answered.
    Gate gate;
    utils::PeriodicScheduler scheduler(log, clock);
    scheduler.addTask(makeTask(
        "Busy",
        [&] {
            gate.pass();
            while (scheduler.findTask("Busy") != nullptr)
                std::this_thread::yield();
        },
        Ticks(10 * s), start));
    ASSERT_TRUE(log.awaitCount("Periodic task Busy is starting"));
    // Removal needs a thread of its own, as it may have to wait for the run, and the run can't end
    // before the test opens the gate.
    std::thread remover([&] { scheduler.removeTask("Busy"); });
    gate.open();
    remover.join();
    // Checked without waiting: removeTask may return only after the run has ended and its finish
    // line is written.
    EXPECT_TRUE(log.contains("Periodic task Busy has finished in"));
}

TEST_F(PeriodicSchedulerTest, ATaskMayRemoveItselfFromItsOwnRun)
{
    std::atomic<bool> removed{false};
    utils::PeriodicScheduler scheduler(log, clock);
    scheduler.addTask(makeTask(
        "Once",
        [&] {
            // The run can't wait for its own end, so removal from inside must return while the run
            // is still going. The finish line is still expected afterwards.
            scheduler.removeTask("Once");
            removed = scheduler.findTask("Once") == nullptr;
        },
        Ticks(10 * s), start));
    ASSERT_TRUE(log.awaitCount("Periodic task Once has finished in"));
    EXPECT_TRUE(removed);
}

TEST_F(PeriodicSchedulerTest, DestroyingTheSchedulerWaitsForRunsThatStillCallIt)
{
    Gate gate;
    std::atomic<bool> finished{false};
    auto scheduler = std::make_unique<utils::PeriodicScheduler>(log, clock);
    // reset() empties the unique_ptr before it destroys the scheduler, so a run that still calls
    // the scheduler during destruction needs the plain pointer.
    utils::PeriodicScheduler* raw = scheduler.get();
    scheduler->addTask(makeTask(
        "Last",
        [&] {
            gate.pass();
            while (raw->findTask("Last") != nullptr)
                std::this_thread::yield();
            // By now the task is no longer listed. The call must still return normally while the
            // scheduler is being destroyed.
            raw->rescheduleTask("Last", start);
            // Set as the last step, so it shows after the join that the destructor waited for the
            // whole run and not just for part of it.
            finished = true;
        },
        Ticks(10 * s), start));
    ASSERT_TRUE(log.awaitCount("Periodic task Last is starting"));
    std::thread destroyer([&] { scheduler.reset(); });
    gate.open();
    destroyer.join();
    EXPECT_TRUE(finished);
    EXPECT_TRUE(log.contains("Periodic scheduler thread has stopped"));
}

// A task whose run reads a member of its own class, as most real tasks do.
class TaskWithOwnState : public utils::PeriodicTask
{
public:
    TaskWithOwnState(IReporting& log, TimePoint firstRun, utils::ITimeSource& clock,
                     utils::PeriodicScheduler*& scheduler, Gate& gate, std::atomic<bool>& sawOwnStateGone)
        : utils::PeriodicTask([this] { run(); }, log, "OwnState", {}, Ticks(10 * s), firstRun, clock),
          m_scheduler(scheduler),
          m_gate(gate),
          m_sawOwnStateGone(sawOwnStateGone)
    {
    }
    // A derived destructor runs before that of its base. Waiting for the run in the base would
    // come too late, as this class's members would be gone already; the run has to end before
    // destruction starts.
    ~TaskWithOwnState() override { m_alive = false; }

private:
    void run()
    {
        m_gate.pass();
        // The scheduler is being destroyed once the task is no longer listed; the run goes on a while longer.
        while (m_scheduler->findTask("OwnState") != nullptr)
            std::this_thread::yield();
        // Leaves the destroying thread 200 ms of real time to destroy the task too early. The fake
        // clock is no use here, as nobody advances it.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        while (std::chrono::steady_clock::now() < until && m_alive)
            std::this_thread::yield();
        // The result goes into a variable of the test, which can still be read after the task is
        // gone.
        m_sawOwnStateGone = !m_alive;
    }

    utils::PeriodicScheduler*& m_scheduler;
    Gate& m_gate;
    std::atomic<bool>& m_sawOwnStateGone;
    // Atomic because the destructor may write it on one thread while the run reads it on another.
    std::atomic<bool> m_alive{true};
};

TEST_F(PeriodicSchedulerTest, DestroyingTheSchedulerKeepsATaskWholeUntilItsRunHasEnded)
{
    Gate gate;
    std::atomic<bool> sawOwnStateGone{false};
    auto scheduler = std::make_unique<utils::PeriodicScheduler>(log, clock);
    utils::PeriodicScheduler* raw = scheduler.get();
    scheduler->addTask(std::make_unique<TaskWithOwnState>(log, start, clock, raw, gate, sawOwnStateGone));
    ASSERT_TRUE(log.awaitCount("Periodic task OwnState is starting"));
    std::thread destroyer([&] { scheduler.reset(); });
    // The run stays at the gate until the destroying thread has been created, so it can't finish
    // before destruction is on its way.
    gate.open();
    destroyer.join();
    EXPECT_FALSE(sawOwnStateGone) << "the task's own members were destroyed while its run still used them";
}

TEST_F(PeriodicSchedulerTest, DescribeTasksListsEveryTaskAtInfo)
{
    {
        utils::PeriodicScheduler scheduler(log, clock);
        scheduler.describeTasks();
        // Compares the whole log, so an empty scheduler must write the heading and nothing else.
        EXPECT_EQ(log.lines(), (std::vector<std::pair<int, std::string>>{{Info, "Scheduled periodic tasks:\n"}}));
    }
    // Done after the first scheduler is destroyed, so that the lines it writes while stopping are
    // cleared as well.
    log.clear();
    utils::PeriodicScheduler scheduler(log, clock);
    const TimePoint later = start + Ticks(3600 * s);
    scheduler.addTask(makeTask(
        "SyncConfiguration", [] {}, Ticks(60 * s), later));
    // Added second but due one second earlier than the other task, and expected first in the list.
    scheduler.addTask(makeTask(
        "DbPurgeTask", [] {}, Ticks(utils::kTicksPerDay), later - Ticks(s)));
    scheduler.describeTasks();
    EXPECT_TRUE(
        log.contains("Scheduled periodic tasks:\n- DbPurgeTask runs every 1d\n- SyncConfiguration runs every 1m\n"));

    // The list is written at Info, which lies below this threshold.
    WaitingReporter quiet(Error);
    utils::PeriodicScheduler silent(quiet, clock);
    silent.describeTasks();
    EXPECT_TRUE(quiet.lines().empty());
}

// Adding the largest 64-bit interval to the current time would overflow, and a wrapped due time
// would lie in the past and start the task over and over. One run in ten years of clock time shows
// that this doesn't happen.
TEST_F(PeriodicSchedulerTest, PlaceholderIntervalDoesNotOverflowTheNextRunTime)
{
    std::atomic<int> runs{0};
    utils::PeriodicScheduler scheduler(log, clock);
    scheduler.addTask(makeTask(
        "Placeholder", [&] { ++runs; }, Ticks(std::numeric_limits<std::int64_t>::max()), start));
    ASSERT_TRUE(log.awaitCount("Periodic task Placeholder has finished in"));
    // 86,400,000 ms is one day, the longest the thread sleeps in one go however far away the next
    // run is.
    ASSERT_TRUE(clock.awaitLastTimeout(std::chrono::milliseconds(86'400'000)));
    const auto waits = clock.waits();
    clock.advance(Ticks(3650 * utils::kTicksPerDay));
    // The thread wakes after the jump of 3650 days, finds nothing due and sleeps for another day
    // at most.
    ASSERT_TRUE(clock.awaitWaits(waits + 1));
    EXPECT_EQ(clock.lastTimeout(), std::chrono::milliseconds(86'400'000));
    EXPECT_EQ(runs, 1);
}

// The clock stands at 20:00. A time of day that has passed is moved on by whole intervals until it
// is no longer in the past, which needs a positive interval.
TEST_F(PeriodicSchedulerTest, FirstRunAtATimeOfDay)
{
    struct Case
    {
        const char* what;
        std::int64_t timeOfDay;
        std::int64_t interval;
        const char* expected;  // empty: throws
    };
    // For the 7 hour case the steps are 02:00, 09:00, 16:00 and 23:00, the first one after 20:00.
    // A time equal to the present has not passed, so it needs no interval at all.
    const Case cases[] = {
        {"later today", 21 * utils::kTicksPerHour, utils::kTicksPerDay, "2026-12-16 21:00:00.000"},
        {"passed today, daily", 19 * utils::kTicksPerHour, utils::kTicksPerDay, "2026-12-17 19:00:00.000"},
        {"passed, every 7 hours", 2 * utils::kTicksPerHour, 7 * utils::kTicksPerHour, "2026-12-16 23:00:00.000"},
        {"exactly now", 20 * utils::kTicksPerHour, 0, "2026-12-16 20:00:00.000"},
        {"passed, no interval", 19 * utils::kTicksPerHour, 0, ""},
        {"passed, negative interval", 19 * utils::kTicksPerHour, -s, ""},
    };
    for (const auto& c : cases)
    {
        WaitingReporter sink;
        // The task can be made with a zero or negative interval. It is refused only when a first
        // run has to be worked out or the task is added to a scheduler.
        utils::PeriodicTask task([] {}, sink, "Daily", {}, Ticks(c.interval), start, clock);
        if (*c.expected == '\0')
        {
            EXPECT_THROW(task.scheduleFirstRun(Ticks(c.timeOfDay)), utils::PeriodicTaskStartError) << c.what;
            continue;
        }
        task.scheduleFirstRun(Ticks(c.timeOfDay));
        EXPECT_TRUE(sink.contains(fmt::format("Daily sheduled at: {}", c.expected))) << c.what;
        EXPECT_EQ(sink.levelOf("sheduled at"), Info);
    }

    utils::PeriodicTask task([] {}, log, "Zero", {}, Ticks(0), start, clock);
    // Caught by hand, as EXPECT_THROW would check the type but not the text.
    try
    {
        task.scheduleFirstRun(Ticks(utils::kTicksPerHour));
        ADD_FAILURE() << "no exception";
    }
    catch (const utils::PeriodicTaskStartError& e)
    {
        EXPECT_STREQ(e.what(), "Task Zero couldn't start because value of scheduled Time for execution of 2026-12-16 "
                               "01:00:00.000 task is set to valuebefore current time 2026-12-16 20:00:00.000 and time "
                               "interval of the task is set to 0s");
    }
}

}  // namespace

namespace
{

// Events are written only while a session has asked for their keyword. A run that throws still
// yields all three of its events.
TEST_F(PeriodicSchedulerTest, RunsAreTracedWhenATraceSessionListens)
{
    // Declared first and so destroyed last, after the scheduler whose runs write the events.
    platform::TraceProviderGuard provider;
    platform::RecordingTraceSink sink;
    platform::ITraceSink* previous = platform::setTraceSink(&sink);
    utils::PeriodicScheduler scheduler(log, clock);

    // Nothing is written while no session asked for the task events.
    scheduler.addTask(makeTask(
        "Quiet", [] {}, Ticks(60 * s), start));
    ASSERT_TRUE(log.awaitCount("Periodic task Quiet has finished in"));
    ASSERT_TRUE(awaitIdle(scheduler, "Quiet"));
    EXPECT_TRUE(sink.events().empty());

    // Calls the callback directly, as a session that starts listening would. The mask is the same
    // keyword that the events are expected to carry.
    platform::traceEnableCallback(nullptr, 1, 0, 0x100000000000ULL, 0, nullptr, nullptr);
    scheduler.addTask(makeTask(
        "Traced", [] { throw std::runtime_error("still traced"); }, Ticks(60 * s), start));
    ASSERT_TRUE(log.awaitCount("Periodic task Traced error.. still traced"));
    // Tracing may be switched off only after the run has fully ended, or its last event could be
    // missing.
    ASSERT_TRUE(awaitIdle(scheduler, "Traced"));
    platform::traceEnableCallback(nullptr, 0, 0, 0, 0, nullptr, nullptr);
    // Puts the previous sink back before the local one goes out of scope.
    platform::setTraceSink(previous);

    const auto events = sink.events();
    // All three come from the second task. The first ran before the session listened, and its next
    // run is 60 s away on a clock that doesn't move.
    ASSERT_EQ(events.size(), 3u);
    const std::uint16_t ids[] = {3, 5, 4};
    const std::uint8_t opcodes[] = {1, 0, 2};
    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(events[i].descriptor.id, ids[i]);
        EXPECT_EQ(events[i].descriptor.opcode, opcodes[i]);
        EXPECT_EQ(events[i].descriptor.task, 2);
        EXPECT_EQ(events[i].descriptor.keyword, 0x100000000000ULL);
        EXPECT_EQ(events[i].descriptor.level, 0);
    }
    // The middle event is the one that names the task.
    ASSERT_EQ(events[1].fields.size(), 1u);
    EXPECT_EQ(std::get<std::string>(events[1].fields[0]), "Traced");
}

}  // namespace

/*
 * Checks which tables the optimising task works through and what makes it skip or stop. One test
 * uses a database with a filled queue table; the others use a fake that serves a fixed queue and
 * records the cutoffs and the tables tried. The settings give the mode and the cutoff, the time
 * source tells whether the weekend lasts, and the task then goes table by table, stopping in
 * between if the weekend has ended or a purge has begun. Purges reach it through the listener it
 * hands out, and work resumes after onPurgeComplete.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/FakePurgeData.h"
#include "support/FakeTimeSource.h"
#include "tasks/database/DbOptimizeTablesTask.h"
#include "tests/tasks/database/AreaTaskFixture.h"
#include "tests/tasks/database/TaskFixture.h"

namespace
{

// Queues one entry of each kind: a table that does not exist, one never optimised, one last
// optimised 15 days before the fake clock's date and one a day before it.
class OptimizeTables : public taskstest::TaskTest
{
protected:
    void SetUp() override
    {
        TaskTest::SetUp();
        // Dropped first, so that tables left by an earlier run do not make CREATE TABLE fail.
        query("DROP TABLE IF EXISTS opt_a, opt_b, opt_c; CREATE TABLE opt_a (id INT) ENGINE=InnoDB;"
              "CREATE TABLE opt_b (id INT) ENGINE=InnoDB; CREATE TABLE opt_c (id INT) ENGINE=InnoDB;"
              "INSERT INTO table_optimization VALUES ('missing', NULL), ('opt_a', NULL), ('opt_b', '2026-12-01'),"
              "('opt_c', '2026-12-15')");
    }

    da::DataAreaSupplier<da::IPurgeData> storage() { return da::supplyDataArea<da::IPurgeData>(factory); }

    // Lists the tables the run has stamped. opt_a starts with NULL, which no comparison matches,
    // and opt_b with 2026-12-01, so both need a new stamp to appear; 'missing' would appear too if
    // its failure were stamped as a success.
    std::string optimized()
    {
        return query("SELECT table_name FROM table_optimization WHERE last_optimized > '2026-12-15' AND "
                     "table_name <> 'opt_c' ORDER BY table_name");
    }
};

TEST_F(OptimizeTables, DailyModeOptimisesTheQueueAndGoesOnAfterAFailure)
{
    // Daily, because the fake clock stands on a Wednesday, when weekend mode does no work.
    settings("[Database]\nOptimizeTablesTaskOperationMode=Daily\n");
    tasks::DbOptimizeTablesTask task(log, storage(), *configuration, clock);
    task.task();
    EXPECT_TRUE(log.contains("DbOptimizeTablesTask: Unable to optimize 'missing' table"));
    EXPECT_EQ(optimized(), "opt_a\nopt_b\n") << "opt_c was optimised within the last five days";
}

// The tables queued for optimising; remembers the cutoffs it was asked with and the tables it optimised, and
// fails the tables it is told to.
class QueuedTables : public vqtest::FakePurgeData
{
public:
    // Returns the whole queue whatever the cutoff, so a wrong cutoff shows only in cutoffs and not
    // in the tables worked on.
    std::vector<std::string> getOptimizeTablesQueue(const time_point& since) override
    {
        cutoffs.push_back(since);
        return queue;
    }
    bool optimizeTable(const std::string& table) override
    {
        // Recorded before the result is decided, so the list holds attempts, failed ones included.
        optimized.push_back(table);
        return failing.count(table) == 0;
    }

    // Two tables are the least that can show whether the work stops after the first.
    std::vector<std::string> queue{"opt_a", "opt_b"};
    std::set<std::string> failing;
    std::vector<time_point> cutoffs;
    std::vector<std::string> optimized;
};

class OptimizeTablesOverAreas : public taskstest::AreaTaskTest
{
protected:
    // The time source is a parameter because one test needs a clock that moves between reads.
    tasks::DbOptimizeTablesTask makeTask(utils::ITimeSource& time)
    {
        return tasks::DbOptimizeTablesTask(
            log,
            [this]() -> std::shared_ptr<da::IPurgeData> {
                // Counts the requests, which tells a run that never asked for the data area from
                // one that found nothing to do. The member tables is read at the call, so a test
                // can replace it after the task is built.
                ++objects;
                return tables;
            },
            *configuration, time);
    }

    std::shared_ptr<QueuedTables> tables = std::make_shared<QueuedTables>();
    int objects = 0;
};

// Daily is 0 and weekend is 1. A missing setting, the number 2 and an unknown word all end up as
// 1.
TEST_F(OptimizeTablesOverAreas, ModeFromTheSettingsWithWeekendForAnythingUnknown)
{
    struct Case
    {
        const char* ini;
        std::int32_t mode;
    };
    const Case cases[] = {{"", 1},
                          {"OptimizeTablesTaskOperationMode=daily\n", 0},
                          {"OptimizeTablesTaskOperationMode=0\n", 0},
                          {"OptimizeTablesTaskOperationMode=weekend\n", 1},
                          {"OptimizeTablesTaskOperationMode=2\n", 1},
                          {"OptimizeTablesTaskOperationMode=bogus\n", 1}};
    for (const auto& c : cases)
    {
        // This destroys the previous configuration object, so the task is built after it and lives
        // only for the comparison.
        settings(std::string("[Database]\n") + c.ini);
        EXPECT_EQ(makeTask(clock).operationMode(), c.mode) << c.ini;
    }
    tasks::DbOptimizeTablesTask task = makeTask(clock);
    EXPECT_EQ(task.firstRun(), clock.now() + utils::Ticks(utils::kTicksPerDay));
    EXPECT_EQ(task.interval(), utils::Ticks(utils::kTicksPerHour));
}

TEST_F(OptimizeTablesOverAreas, WeekendModeOnAWednesdaySkipsAndTouchesNothing)
{
    settings("[Database]\nOptimizeTablesTaskOperationMode=weekend\n");
    tasks::DbOptimizeTablesTask task = makeTask(clock);
    task.task();
    EXPECT_TRUE(log.contains("DbOptimizeTablesTask: Skip optimize tables"));
    // The weekend is checked before the supplier is called; the other order would make this 1.
    EXPECT_EQ(objects, 0) << "the database is not even asked";
    EXPECT_TRUE(tables->optimized.empty());
}

// The queue is read from the cutoff the settings give, and a table that cannot be optimised leaves the others
// to be done.
TEST_F(OptimizeTablesOverAreas, TheQueueSinceTheCutoffAndAFailureInBetween)
{
    settings("[Database]\nOptimizeTablesTaskOperationMode=Daily\nOptimizeTablesTaskLessOftenThan=2d\n");
    // The failing table comes first, so the two after it show that the loop went on.
    tables->queue = {"missing", "opt_a", "opt_b"};
    tables->failing = {"missing"};
    tasks::DbOptimizeTablesTask task = makeTask(clock);
    task.task();
    // Two days back from the fake clock is 2026-12-14 10:00. The single entry also shows that the
    // queue was read once.
    EXPECT_EQ(tables->cutoffs, std::vector<utils::TimePoint>{clock.now() - utils::Ticks(2 * utils::kTicksPerDay)});
    EXPECT_EQ(tables->optimized, (std::vector<std::string>{"missing", "opt_a", "opt_b"}));
    EXPECT_TRUE(log.contains("DbOptimizeTablesTask: Unable to optimize 'missing' table"));
    // One data area object serves the whole run rather than one for each table.
    EXPECT_EQ(objects, 1);
}

TEST_F(OptimizeTablesOverAreas, NoWorkWhileAPurgeRuns)
{
    settings("[Database]\nOptimizeTablesTaskOperationMode=Daily\n");
    tasks::DbOptimizeTablesTask task = makeTask(clock);
    // Announced before the first run and ended before the second, on the same task, so the two
    // runs differ only in the purge.
    task.getListener()->onPurgeStart();
    task.task();
    EXPECT_TRUE(log.contains("Skip optimize tables"));
    EXPECT_TRUE(tables->optimized.empty());
    task.getListener()->onPurgeComplete(7);
    task.task();
    EXPECT_EQ(tables->optimized, (std::vector<std::string>{"opt_a", "opt_b"}));
}

// A purge that starts while a table is optimised stops the work after that table.
TEST_F(OptimizeTablesOverAreas, APurgeStartingDuringTheWorkStopsItAfterTheTableInProgress)
{
    settings("[Database]\nOptimizeTablesTaskOperationMode=Daily\n");
    tasks::DbOptimizeTablesTask task = makeTask(clock);
    struct PurgeOnFirst : QueuedTables
    {
        bool optimizeTable(const std::string& table) override
        {
            // The list is empty only until the first table is recorded below, so the purge is
            // announced once, from within the first table's work.
            if (optimized.empty())
                listener->onPurgeStart();
            return QueuedTables::optimizeTable(table);
        }
        std::shared_ptr<tasks::DbOptimizeTablesTask::Listener> listener;
    };
    auto purging = std::make_shared<PurgeOnFirst>();
    // Must be set before task() runs, as optimizeTable calls through it without a check.
    purging->listener = task.getListener();
    tables = purging;
    task.task();
    EXPECT_EQ(tables->optimized, std::vector<std::string>{"opt_a"});
}

// No mode is set, so the task is in weekend mode.
TEST_F(OptimizeTablesOverAreas, TheEndOfTheWeekendStopsAfterTheTableInProgress)
{
    // 4 days, 13 hours and 59 minutes after the fixture's Wednesday 10:00, which is 2026-12-20.
    const utils::TimePoint sunday(utils::Ticks(1'797'811'140LL * utils::kTicksPerSecond));  // 23:59 UTC
    const utils::TimePoint monday = sunday + utils::Ticks(utils::kTicksPerMinute);
    // Read for the first run, for the window, for the cutoff, then after each table.
    vqtest::FakeTimeSource steps;
    // The fourth read, made after opt_a, gives Monday 00:00 and leaves opt_b undone. The list fits
    // the exact number of reads, so it must change if the task reads the time more or less often.
    steps.stepThrough({sunday, sunday, sunday, monday});
    tasks::DbOptimizeTablesTask task = makeTask(steps);
    task.task();
    EXPECT_EQ(tables->optimized, std::vector<std::string>{"opt_a"});
}

}  // namespace

#include <gtest/gtest.h>

#include <vector>

#include "support/FakeTimeSource.h"
#include "tasks/database/DbOptimizeTablesTask.h"
#include "tests/tasks/database/TaskFixture.h"

namespace
{

class OptimizeTables : public taskstest::TaskTest
{
protected:
    void SetUp() override
    {
        TaskTest::SetUp();
        query("DROP TABLE IF EXISTS opt_a, opt_b, opt_c; CREATE TABLE opt_a (id INT) ENGINE=InnoDB;"
              "CREATE TABLE opt_b (id INT) ENGINE=InnoDB; CREATE TABLE opt_c (id INT) ENGINE=InnoDB;"
              "INSERT INTO table_optimization VALUES ('missing', NULL), ('opt_a', NULL), ('opt_b', '2026-12-01'),"
              "('opt_c', '2026-12-15')");
    }

    da::DataAreaSupplier<da::IPurgeData> storage() { return da::supplyDataArea<da::IPurgeData>(factory); }

    std::string optimized()
    {
        return query("SELECT table_name FROM table_optimization WHERE last_optimized > '2026-12-15' AND "
                     "table_name <> 'opt_c' ORDER BY table_name");
    }
};

TEST_F(OptimizeTables, ModeFromTheSettingsWithWeekendForAnythingUnknown)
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
        settings(std::string("[Database]\n") + c.ini);
        EXPECT_EQ(tasks::DbOptimizeTablesTask(log, storage(), *configuration, clock).operationMode(), c.mode) << c.ini;
    }
    tasks::DbOptimizeTablesTask task(log, storage(), *configuration, clock);
    EXPECT_EQ(task.firstRun(), clock.now() + utils::Ticks(utils::kTicksPerDay));
    EXPECT_EQ(task.interval(), utils::Ticks(utils::kTicksPerHour));
}

TEST_F(OptimizeTables, WeekendModeOnAWednesdaySkipsAndTouchesNothing)
{
    settings("[Database]\nOptimizeTablesTaskOperationMode=weekend\n");
    tasks::DbOptimizeTablesTask task(log, storage(), *configuration, clock);
    factory.created = 0;
    task.task();
    EXPECT_TRUE(log.contains("DbOptimizeTablesTask: Skip optimize tables"));
    EXPECT_EQ(factory.created, 0);
    EXPECT_EQ(optimized(), "");
}

TEST_F(OptimizeTables, DailyModeOptimisesTheQueueAndGoesOnAfterAFailure)
{
    settings("[Database]\nOptimizeTablesTaskOperationMode=Daily\n");
    tasks::DbOptimizeTablesTask task(log, storage(), *configuration, clock);
    task.task();
    EXPECT_TRUE(log.contains("DbOptimizeTablesTask: Unable to optimize 'missing' table"));
    EXPECT_EQ(optimized(), "opt_a\nopt_b\n") << "opt_c was optimised within the last five days";
}

TEST_F(OptimizeTables, NoWorkWhileAPurgeRuns)
{
    settings("[Database]\nOptimizeTablesTaskOperationMode=Daily\n");
    tasks::DbOptimizeTablesTask task(log, storage(), *configuration, clock);
    task.getListener()->onPurgeStart();
    task.task();
    EXPECT_TRUE(log.contains("Skip optimize tables"));
    EXPECT_EQ(optimized(), "");
    task.getListener()->onPurgeComplete(7);
    task.task();
    EXPECT_EQ(optimized(), "opt_a\nopt_b\n");
}

TEST_F(OptimizeTables, TheEndOfTheWeekendStopsAfterTheTableInProgress)
{
    const utils::TimePoint sunday(utils::Ticks(1'797'811'140LL * utils::kTicksPerSecond));  // 23:59 UTC
    const utils::TimePoint monday = sunday + utils::Ticks(utils::kTicksPerMinute);
    // Read for the first run, for the window, for the cutoff, then after each table.
    vqtest::FakeTimeSource steps;
    steps.stepThrough({sunday, sunday, sunday, monday});
    query("DELETE FROM table_optimization WHERE table_name = 'missing'");
    tasks::DbOptimizeTablesTask task(log, storage(), *configuration, steps);
    task.task();
    EXPECT_EQ(optimized(), "opt_a\n");
}

}  // namespace

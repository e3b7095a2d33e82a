#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "support/Eventually.h"
#include "tasks/database/UpdateModuleEventsStatsTask.h"
#include "tests/tasks/database/TaskFixture.h"

namespace
{

using vqtest::eventually;

class ModuleStats : public taskstest::TaskTest
{
protected:
    void SetUp() override
    {
        TaskTest::SetUp();
        query("DROP TABLE IF EXISTS module_runs; CREATE TABLE module_runs (n INT)");
        // The update waits for a lock of this database that the test may hold, then counts itself.
        catalogue->replace(dbc::sqlStatement<"UPDATE_MODULE_EVENTS_STATS">(),
                           "INSERT INTO module_runs (n) VALUES (GET_LOCK(CONCAT('vq_module_stats_', DATABASE()), 30) + "
                           "RELEASE_LOCK(CONCAT('vq_module_stats_', DATABASE())))");
    }
};

TEST_F(ModuleStats, FirstRunOneIntervalAfterStart)
{
    settings("[Server]\nUpdateModuleEventsStatsInterval=2h\n");
    tasks::UpdateModuleEventsStatsTask task(log, da::supplyConnection(factory), *catalogue,
                                            tasks::UpdateModuleEventsStatsTask::readInterval(*configuration), clock);
    EXPECT_EQ(task.interval(), utils::Ticks(2 * utils::kTicksPerHour));
    EXPECT_EQ(task.firstRun(), clock.now() + utils::Ticks(2 * utils::kTicksPerHour));
    task.run();
    EXPECT_EQ(query("SELECT COUNT(*) FROM module_runs"), "1\n");
}

TEST_F(ModuleStats, ARefreshDuringAnUpdateWaitsForItAndDoesNotRunAgain)
{
    tasks::UpdateModuleEventsStatsTask task(log, da::supplyConnection(factory), *catalogue,
                                            utils::Ticks(utils::kTicksPerHour), clock);
    dbc::my_sql::DriverImpl driver;
    auto holder = driver.createConnection(database->settings(), log);
    holder->createStatement()->executeQuery(
        dbc::SqlRequest(dbc::sqlStatement<"MISC">(), "SELECT GET_LOCK(CONCAT('vq_module_stats_', DATABASE()), 30)"));

    auto periodic = std::async(std::launch::async, [&] { task.run(); });
    ASSERT_TRUE(eventually([&] { return task.isUpdating(); }));
    auto refresh = std::async(std::launch::async, [&] { task.run(); });
    ASSERT_TRUE(eventually([&] { return task.waitingCallers() == 1; }));
    EXPECT_EQ(refresh.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

    holder->createStatement()->executeQuery(
        dbc::SqlRequest(dbc::sqlStatement<"MISC">(), "SELECT RELEASE_LOCK(CONCAT('vq_module_stats_', DATABASE()))"));
    periodic.get();
    refresh.get();
    EXPECT_EQ(query("SELECT COUNT(*) FROM module_runs"), "1\n");
    EXPECT_FALSE(task.isUpdating());
}

TEST_F(ModuleStats, AFailingUpdateIsLoggedAndTheNextOneRuns)
{
    catalogue->replace(dbc::sqlStatement<"UPDATE_MODULE_EVENTS_STATS">(), "INSERT INTO no_such_summary VALUES (1)");
    tasks::UpdateModuleEventsStatsTask task(log, da::supplyConnection(factory), *catalogue,
                                            utils::Ticks(utils::kTicksPerHour), clock);
    task.run();
    EXPECT_TRUE(log.contains("UpdateModuleEventsStatsTask failed. "));
    EXPECT_FALSE(task.isUpdating());
    catalogue->replace(dbc::sqlStatement<"UPDATE_MODULE_EVENTS_STATS">(), "INSERT INTO module_runs (n) VALUES (2)");
    task.run();
    EXPECT_EQ(query("SELECT n FROM module_runs"), "2\n");
}

TEST_F(ModuleStats, NothingTouchesTheDatabaseDuringAMigration)
{
    settings("[Database]\nMigration=true\n");
    tasks::UpdateModuleEventsStatsTask task(log, da::supplyConnection(factory), *catalogue,
                                            utils::Ticks(utils::kTicksPerHour), clock);
    configuration->addListener(task.getListener());
    factory.created = 0;
    task.run();
    EXPECT_TRUE(log.contains("Task UpdateModuleEventsStatsTask is skipped due to database migration process"));
    EXPECT_EQ(factory.created, 0);
    EXPECT_EQ(query("SELECT COUNT(*) FROM module_runs"), "0\n");
}

}  // namespace

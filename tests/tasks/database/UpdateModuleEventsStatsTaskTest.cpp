#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "support/Eventually.h"
#include "tasks/database/UpdateModuleEventsStatsTask.h"
#include "tests/support/RealTime.h"
#include "tests/tasks/database/TaskFixture.h"

namespace
{

using vqtest::eventually;

// Swaps the real update for an insert into module_runs, so the number of rows tells how often the
// statement ran. GET_LOCK waits up to 30 seconds for a lock named after the current database,
// which lets a test hold an update in the middle by taking that lock first. A replacement made
// later in a test body overrides this one.
class ModuleStats : public taskstest::TaskTest
{
protected:
    void SetUp() override
    {
        TaskTest::SetUp();
        // The table is not among those the base fixture empties and the database outlives a single
        // test, so it is rebuilt to start the count at zero.
        query("DROP TABLE IF EXISTS module_runs; CREATE TABLE module_runs (n INT)");
        // The update waits for a lock of this database that the test may hold, then counts itself.
        catalogue->replace(dbc::sqlStatement<"UPDATE_MODULE_EVENTS_STATS">(),
                           "INSERT INTO module_runs (n) VALUES (GET_LOCK(CONCAT('vq_module_stats_', DATABASE()), 30) + "
                           "RELEASE_LOCK(CONCAT('vq_module_stats_', DATABASE())))");
    }
};

TEST_F(ModuleStats, FirstRunOneIntervalAfterStart)
{
    // Must come before readInterval below, which takes its value from the current configuration
    // object.
    settings("[Server]\nUpdateModuleEventsStatsInterval=2h\n");
    tasks::UpdateModuleEventsStatsTask task(log, da::supplyConnection(factory), *catalogue,
                                            tasks::UpdateModuleEventsStatsTask::readInterval(*configuration), clock);
    EXPECT_EQ(task.interval(), utils::Ticks(2 * utils::kTicksPerHour));
    // With the clock at 10:00 and an interval of 2h the first run is due at 12:00, not at once.
    EXPECT_EQ(task.firstRun(), clock.now() + utils::Ticks(2 * utils::kTicksPerHour));
    task.run();
    EXPECT_EQ(query("SELECT COUNT(*) FROM module_runs"), "1\n");
}

// Two callers overlap on purpose: the first is held inside its statement, the second arrives
// meanwhile. The second must wait for the first and then return without an update of its own, so
// one row is left.
TEST_F(ModuleStats, ARefreshDuringAnUpdateWaitsForItAndDoesNotRunAgain)
{
    tasks::UpdateModuleEventsStatsTask task(log, da::supplyConnection(factory), *catalogue,
                                            utils::Ticks(utils::kTicksPerHour), clock);
    dbc::my_sql::DriverImpl driver;
    // MariaDB locks of this kind belong to a connection, so the test needs one of its own to block
    // the task's connection.
    auto holder = driver.createConnection(database->settings(), log, vqtest::realTime());
    holder->createStatement()->executeQuery(
        dbc::SqlRequest(dbc::sqlStatement<"MISC">(), "SELECT GET_LOCK(CONCAT('vq_module_stats_', DATABASE()), 30)"));

    // The async policy forces a separate thread; a deferred call would not start before get() and
    // the wait below would time out.
    auto periodic = std::async(std::launch::async, [&] { task.run(); });
    // The second caller may start only once the first is known to be updating, otherwise either of
    // them could become the one that runs the statement.
    ASSERT_TRUE(eventually([&] { return task.isUpdating(); }));
    auto refresh = std::async(std::launch::async, [&] { task.run(); });
    ASSERT_TRUE(eventually([&] { return task.waitingCallers() == 1; }));
    // A wait of zero seconds just polls: timeout means that the second call has started but not
    // returned.
    EXPECT_EQ(refresh.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

    // The release has to go through the same connection that took the lock. It lets the first
    // update finish, and with it the waiting caller.
    holder->createStatement()->executeQuery(
        dbc::SqlRequest(dbc::sqlStatement<"MISC">(), "SELECT RELEASE_LOCK(CONCAT('vq_module_stats_', DATABASE()))"));
    // get() joins the thread and would rethrow an exception that left run().
    periodic.get();
    refresh.get();
    EXPECT_EQ(query("SELECT COUNT(*) FROM module_runs"), "1\n");
    EXPECT_FALSE(task.isUpdating());
}

// An error in the statement must not leave run() or keep the task marked as updating, since later
// callers would then wait for an update that has ended.
TEST_F(ModuleStats, AFailingUpdateIsLoggedAndTheNextOneRuns)
{
    catalogue->replace(dbc::sqlStatement<"UPDATE_MODULE_EVENTS_STATS">(), "INSERT INTO no_such_summary VALUES (1)");
    tasks::UpdateModuleEventsStatsTask task(log, da::supplyConnection(factory), *catalogue,
                                            utils::Ticks(utils::kTicksPerHour), clock);
    task.run();
    EXPECT_TRUE(log.contains("UpdateModuleEventsStatsTask failed. "));
    EXPECT_FALSE(task.isUpdating());
    // With a valid statement the same task object works again, and the single row with 2 comes
    // from this second run.
    catalogue->replace(dbc::sqlStatement<"UPDATE_MODULE_EVENTS_STATS">(), "INSERT INTO module_runs (n) VALUES (2)");
    task.run();
    EXPECT_EQ(query("SELECT n FROM module_runs"), "2\n");
}

TEST_F(ModuleStats, NothingTouchesTheDatabaseDuringAMigration)
{
    settings("[Database]\nMigration=true\n");
    tasks::UpdateModuleEventsStatsTask task(log, da::supplyConnection(factory), *catalogue,
                                            utils::Ticks(utils::kTicksPerHour), clock);
    // The file already says Migration=true and is not changed afterwards, so the task has to learn
    // the current state through this listener and not from a later edit.
    configuration->addListener(task.getListener());
    // Reset after construction so that the check below counts just what run() itself asks of the
    // factory.
    factory.created = 0;
    task.run();
    EXPECT_TRUE(log.contains("Task UpdateModuleEventsStatsTask is skipped due to database migration process"));
    EXPECT_EQ(factory.created, 0);
    EXPECT_EQ(query("SELECT COUNT(*) FROM module_runs"), "0\n");
}

// The shipped statement, over the module statistics of two computers and of a group, which it leaves out:
// a row's events per day are its events over the days since the module was first registered there.
class ModuleEventsHistograms : public taskstest::TaskTest
{
protected:
    // Returns the filled bins plus the first and last of each kind, 0 being per instance and 1 per
    // executable. Keeping bins 0 and 9 shows the bounds even when they are empty.
    std::string bins() const
    {
        return query("SELECT per_executable, bin, lower_bound, upper_bound, executables FROM module_events_histograms "
                     "WHERE executables > 0 OR bin IN (0, 9) ORDER BY per_executable, bin");
    }
};

// Per instance the largest rate is 100, so the width is 101 / 10 rounded up, 11, and the rates 19,
// 50 and 100 fall into bins 1, 4 and 9. Per executable the largest is 119, so the width is 12, and
// 50 and 119 fall into bins 4 and 9. Adding one before dividing keeps the largest rate below the
// last upper bound.
TEST_F(ModuleEventsHistograms, TheUpdateRewritesTheTenBinsOfEachKind)
{
    // The day of registration counts as a day: 1000 events since 9 days ago are spread over 10
    // days and give 100, and 50 events registered today give 50. The row of group 50 with 99999
    // events would shift every bound if it were counted.
    query("DELETE FROM modules_statistics; DELETE FROM module_events_histograms;"
          "DELETE FROM clients_groups WHERE id <> 1;"
          "INSERT INTO clients_groups (id, parent_id, name, is_group) VALUES (50, 1, 'Lab', 1), (101, 50, 'pc-a', 0), "
          "(102, 50, 'pc-b', 0);"
          // Per computer 100, 50 and 19 events a day; over all computers module 1 has 119 a day, module 2 has 50.
          "INSERT INTO modules_statistics (module_id, group_id, first_registered, all_events) VALUES "
          "(1, 101, UTC_TIMESTAMP() - INTERVAL 9 DAY, 1000), (2, 101, UTC_TIMESTAMP(), 50), "
          "(1, 102, UTC_TIMESTAMP() - INTERVAL 9 DAY, 190), (1, 50, UTC_TIMESTAMP() - INTERVAL 9 DAY, 99999)");
    tasks::UpdateModuleEventsStatsTask task(log, da::supplyConnection(factory), *catalogue,
                                            utils::Ticks(utils::kTicksPerHour), clock);
    task.run();
    EXPECT_FALSE(log.contains("UpdateModuleEventsStatsTask failed"));
    // Ten bins of width ceil((largest + 1) / 10) each: 11 per instance, 12 per executable.
    EXPECT_EQ(bins(), "0\t0\t0\t11\t0\n0\t1\t11\t22\t1\n0\t4\t44\t55\t1\n0\t9\t99\t110\t1\n"
                      "1\t0\t0\t12\t0\n1\t4\t48\t60\t1\n1\t9\t108\t120\t1\n");
    // Two kinds of ten bins each; empty bins are stored as well.
    EXPECT_EQ(query("SELECT COUNT(*) FROM module_events_histograms"), "20\n");

    // Without figures the bins are a thousand wide and empty; nothing of the earlier run is left.
    query("DELETE FROM modules_statistics");
    // The second run on the same task replaces the earlier rows, so the total stays at 20 and does
    // not grow to 40.
    task.run();
    EXPECT_EQ(bins(), "0\t0\t0\t1000\t0\n0\t9\t9000\t10000\t0\n1\t0\t0\t1000\t0\n1\t9\t9000\t10000\t0\n");
    EXPECT_EQ(query("SELECT SUM(executables), COUNT(*) FROM module_events_histograms"), "0\t20\n");
}

}  // namespace

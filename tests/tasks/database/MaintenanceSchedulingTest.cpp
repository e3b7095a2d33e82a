#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "common/scheduler/PeriodicScheduler.h"
#include "common/threads/StopEvent.h"
#include "support/Eventually.h"
#include "tasks/database/DbOptimizeTablesTask.h"
#include "tasks/database/DbPurgeProcessTask.h"
#include "tasks/database/DbPurgeTask.h"
#include "tests/tasks/database/TaskFixture.h"

namespace
{

using vqtest::eventually;

class MaintenanceScheduling : public taskstest::TaskTest
{
protected:
    static void SetUpTestSuite()
    {
        // The purge is scheduled in local time; the fake day starts at 10:00 UTC.
        setenv("TZ", "UTC", 1);
        tzset();
        TaskTest::SetUpTestSuite();
    }
};

// The purge wiring as the application sets it up: the process purge and the table optimisation listen to
// the purge task, all three on one scheduler driven by the fake clock.
TEST_F(MaintenanceScheduling, APurgeAtItsScheduledTimeIsFollowedUpByTheProcessPurge)
{
    settings("[Database]\nOptimizeTablesTaskOperationMode=Daily\nPurgeProcessesSnoozePeriod=0s\n");
    query("INSERT INTO config (name, value) VALUES ('eventsAndProcessesStorageDays', '3');"
          "DROP TABLE IF EXISTS sched_proc; CREATE TABLE sched_proc (id INT, created DATETIME);"
          "INSERT INTO purged_process_tables VALUES ('sched_proc', 'created');"
          "INSERT INTO sched_proc VALUES (1, UTC_DATE() - INTERVAL 10 DAY), (2, UTC_TIMESTAMP())");
    utils::StopEvent stop;

    auto purge = std::make_unique<tasks::DbPurgeTask>(
        log, da::supplyDataAreas<da::IDatabaseServerData, da::IPurgeData>(factory), tasks::DbPurgeTask::Collaborators{},
        tasks::DbPurgeTask::readMatchExpiry(*configuration), utils::Ticks(11 * utils::kTicksPerHour), clock);
    auto processes = std::make_unique<tasks::DbPurgeProcessTask>(log, da::supplyDataArea<da::IPurgeData>(factory),
                                                                 *configuration, nullptr, clock, &stop);
    auto optimize = std::make_unique<tasks::DbOptimizeTablesTask>(log, da::supplyDataArea<da::IPurgeData>(factory),
                                                                  *configuration, clock);
    purge->addPurgeListener(processes->getListener());
    purge->addPurgeListener(optimize->getListener());
    EXPECT_EQ(purge->firstRun(), clock.now() + utils::Ticks(utils::kTicksPerHour));

    const utils::PeriodicTask* processTask = processes.get();
    utils::PeriodicScheduler scheduler(log, clock);
    scheduler.addTask(std::move(purge));
    scheduler.addTask(std::move(processes));
    scheduler.addTask(std::move(optimize));
    ASSERT_NE(scheduler.findTask("DbPurgeTask"), nullptr);

    const auto count = [&](const std::string& fragment) {
        int n = 0;
        for (const auto& [level, text] : log.lines())
            n += text.find(fragment) != std::string::npos ? 1 : 0;
        return n;
    };
    const std::string skipped = "DbPurgeProcessesTask: skip cleaning of process records";
    // A run still going when the clock moves on would make the next one be skipped as already running, so
    // each step waits for the run to end, not just for its line.
    const std::string finished = "Periodic task DbPurgeProcessesTask has finished";
    const auto ended = [&](int runs) { return count(finished) == runs && !processTask->isRunning(); };
    // 10:05 and 10:35: no purge yet to follow up.
    clock.advance(utils::Ticks(5 * utils::kTicksPerMinute));
    ASSERT_TRUE(eventually([&] { return ended(1); }));
    EXPECT_EQ(count(skipped), 1);
    clock.advance(utils::Ticks(30 * utils::kTicksPerMinute));
    ASSERT_TRUE(eventually([&] { return ended(2); }));
    EXPECT_EQ(count(skipped), 2);

    // 11:00: the purge alone.
    clock.advance(utils::Ticks(25 * utils::kTicksPerMinute));
    ASSERT_TRUE(eventually([&] { return log.contains("Periodic task DbPurgeTask has finished"); }));
    EXPECT_TRUE(log.contains("Database cleanup executed successfully"));
    EXPECT_EQ(query("SELECT COUNT(*) FROM sched_proc"), "2\n") << "process records wait for their own task";

    // 11:05: the records before the purge's boundary go.
    clock.advance(utils::Ticks(5 * utils::kTicksPerMinute));
    ASSERT_TRUE(eventually([&] { return log.contains("DbPurgeProcessesTask: in total 1 process records deleted"); }));
    EXPECT_EQ(query("SELECT id FROM sched_proc"), "2\n");
}

}  // namespace

/*
 * Builds sets of delayed writers through the factory and follows who writes them and when. A
 * writer given an interval gets a task in the scheduler, and that task's body writes it; a writer
 * without one is written by completeWithoutPeriodicTask() or by its own size limit. The scheduler
 * used here keeps the tasks in a list, from which a test can take one and run its body itself.
 */
#include "eventwriter/delayed/SqlDelayedWritersFactory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "DelayedWritersDb.h"
#include "common/config/ConfigurationManager.h"
#include "eventwriter/delayed/ISqlLastUsedCmdLinesWriter.h"
#include "eventwriter/delayed/ISqlRulesHitCountWriter.h"
#include "support/FakePeriodicScheduler.h"
#include "support/FakeTimeSource.h"
#include "support/TempDir.h"

namespace
{

constexpr utils::Ticks kFactoryMinute{utils::kTicksPerMinute};

class SqlDelayedWritersFactoryTest : public vqtest::DelayedWritersDb
{
protected:
    eventwriter::SqlDelayedWritersFactory factory()
    {
        return eventwriter::SqlDelayedWritersFactory(log, *catalogue, nullptr, *connections, scheduler, clock,
                                                     retryOptions());
    }

    // 2026-12-01 10:00:00 UTC in 100 ns ticks. The clock stands still, so a first run can be
    // compared exactly with now() plus the interval.
    vqtest::FakeTimeSource clock{utils::TimePoint(utils::Ticks(17961192000000000))};
    vqtest::FakePeriodicScheduler scheduler;
};

TEST_F(SqlDelayedWritersFactoryTest, BuildsTheFourWritersWithATaskForEachGivenInterval)
{
    auto writers = factory()
                       .withModulesStatisticsWriter(100000, kFactoryMinute)
                       .withRulesHitCountWriter(2 * kFactoryMinute)
                       .withLastUsedCmdLinesWriter(100000)
                       .withClientsStatusWriter(std::nullopt)
                       .writers();
    ASSERT_EQ(scheduler.tasks.size(), 2u);
    EXPECT_STREQ(scheduler.tasks[0]->getName(), "SqlModulesStatisticsWriterTask");
    EXPECT_EQ(scheduler.tasks[0]->interval(), kFactoryMinute);
    EXPECT_EQ(scheduler.tasks[0]->firstRun(), clock.now() + kFactoryMinute);
    EXPECT_STREQ(scheduler.tasks[1]->getName(), "SqlRulesHitCountWriterTask");
    EXPECT_EQ(scheduler.tasks[1]->firstRun(), clock.now() + 2 * kFactoryMinute);

    // Stops the test here if a slot is empty, because the checks below dereference the result of
    // get().
    for (std::size_t slot = 0; slot < eventwriter::SqlDelayedWriters::kCount; ++slot)
        ASSERT_NE(writers->get(static_cast<eventwriter::SqlDelayedWriters::Slot>(slot)), nullptr);
    EXPECT_TRUE(writers->get(eventwriter::SqlDelayedWriters::ModulesStatistics)->hasPeriodicTask);
    EXPECT_TRUE(writers->get(eventwriter::SqlDelayedWriters::RulesHitCount)->hasPeriodicTask);
    EXPECT_FALSE(writers->get(eventwriter::SqlDelayedWriters::LastUsedCmdLines)->hasPeriodicTask);
    EXPECT_FALSE(writers->get(eventwriter::SqlDelayedWriters::ClientsStatus)->hasPeriodicTask);
    ASSERT_NE(writers->clientsStatus(), nullptr);
    // The scheduler belongs to the fixture and outlives the local writers, so its tasks are
    // dropped while the writers still exist.
    scheduler.tasks.clear();
}

TEST_F(SqlDelayedWritersFactoryTest, ATaskRunWritesItsWriterAndBatchesCompleteTheWritersWithoutOne)
{
    database.query("INSERT INTO rules (id, xml) VALUES (1, '')");
    database.query("INSERT INTO clients_groups (id, parent_id, name, is_group) VALUES (10, 1, 'pc10', 0)");
    database.query("INSERT INTO clients (client_id) VALUES (10)");
    database.query("INSERT INTO processes_command_lines (cmdLineId, cmdLineHash, cmdLineData) "
                   "VALUES (1, UNHEX(SHA2('1', 256)), 'cmd')");
    auto writers = factory()
                       .withModulesStatisticsWriter(100000, kFactoryMinute)
                       .withRulesHitCountWriter(kFactoryMinute)
                       .withLastUsedCmdLinesWriter(100000)
                       .withClientsStatusWriter(std::nullopt)
                       .writers();
    // The slots hand out a common base, so adding figures needs a cast to the writer's own
    // interface; a mismatch gives null, which the assertion below catches.
    auto* hits = dynamic_cast<eventwriter::ISqlRulesHitCountWriter*>(
        writers->get(eventwriter::SqlDelayedWriters::RulesHitCount));
    auto* cmdLines = dynamic_cast<eventwriter::ISqlLastUsedCmdLinesWriter*>(
        writers->get(eventwriter::SqlDelayedWriters::LastUsedCmdLines));
    ASSERT_TRUE(hits && cmdLines);
    hits->addRuleHits(1, 4);
    cmdLines->add(1, clock.now());
    writers->clientsStatus()->stampNow(10);

    // A batch completes the writers without a task only.
    writers->completeWithoutPeriodicTask();
    // Still 0 because the hit count writer has a task and the batch leaves it alone; its 4 hits
    // stay in memory until the body runs.
    EXPECT_EQ(query("SELECT hitCount FROM rules"), "0");
    EXPECT_EQ(query("SELECT lastUsed FROM processes_command_lines"), "2026-12-01");
    EXPECT_EQ(query("SELECT last_connected FROM clients"), "2026-12-01 10:00:00");

    utils::PeriodicTask* task = scheduler.findTask("SqlRulesHitCountWriterTask");
    ASSERT_NE(task, nullptr);
    // Runs the task's body on this thread in place of the scheduler, so the result can be read
    // right after it.
    task->body()();
    EXPECT_EQ(query("SELECT hitCount FROM rules"), "4");
    scheduler.tasks.clear();
}

TEST_F(SqlDelayedWritersFactoryTest, TheSettingsGiveTheIntervalsAndSizeLimits)
{
    database.query("INSERT INTO processes_command_lines (cmdLineId, cmdLineHash, cmdLineData) "
                   "VALUES (1, UNHEX(SHA2('1', 256)), 'cmd')");
    vqtest::TempDir dir("vq-delayed");
    // No task for the clients' status; every new command line is written at once.
    std::ofstream(dir.path() / "VqServer.ini") << "[Server]\nUpdateRulesHitCountInterval=1200000000\n"
                                                  "UpdateClientsStatusInterval=0\nUpdateCmdLineLastUsedCacheSize=0\n";
    // The file sets 1200000000 ticks, which is 120 s or two minutes, for the rule hits. It names
    // no interval for the modules' statistics, so the one minute expected below is the default.
    const utils::ConfigurationManager configuration(log, dir.path() / "VqServer.ini",
                                                    utils::ConfigurationManager::Role::Server);
    auto writers = eventwriter::SqlDelayedWritersFactory::createFromSettings(
        log, *catalogue, configuration, *connections, scheduler, clock, retryOptions());
    ASSERT_EQ(scheduler.tasks.size(), 2u);
    EXPECT_STREQ(scheduler.tasks[0]->getName(), "SqlModulesStatisticsWriterTask");
    EXPECT_EQ(scheduler.tasks[0]->interval(), kFactoryMinute);
    EXPECT_STREQ(scheduler.tasks[1]->getName(), "SqlRulesHitCountWriterTask");
    EXPECT_EQ(scheduler.tasks[1]->interval(), 2 * kFactoryMinute);
    EXPECT_FALSE(writers->get(eventwriter::SqlDelayedWriters::ClientsStatus)->hasPeriodicTask);

    // A reference cast throws std::bad_cast on a mismatch instead of giving null. With a cache
    // size of 0 the add itself writes, so the date can be queried without a completion.
    dynamic_cast<eventwriter::ISqlLastUsedCmdLinesWriter&>(
        *writers->get(eventwriter::SqlDelayedWriters::LastUsedCmdLines))
        .add(1, clock.now());
    EXPECT_EQ(query("SELECT lastUsed FROM processes_command_lines"), "2026-12-01");
    scheduler.tasks.clear();
}

TEST_F(SqlDelayedWritersFactoryTest, AReplacedWriterTakesItsTaskAlong)
{
    auto built = factory();
    // The second call replaces the writer and gives no interval, so the task of the first writer
    // has to leave the scheduler with it.
    built.withRulesHitCountWriter(kFactoryMinute).withRulesHitCountWriter(std::nullopt);
    EXPECT_EQ(scheduler.findTask("SqlRulesHitCountWriterTask"), nullptr);
    // Two calls with intervals must leave one task, that of the later call, not one for each call.
    built.withClientsStatusWriter(kFactoryMinute).withClientsStatusWriter(2 * kFactoryMinute);
    ASSERT_EQ(scheduler.tasks.size(), 1u);
    EXPECT_EQ(scheduler.tasks[0]->interval(), 2 * kFactoryMinute);
    scheduler.tasks.clear();
}

}  // namespace

/*
 * Runs the periodic matcher task against a database holding matches that are ready to be reported.
 * One run makes a threshold pass and then a sequence pass, sends incident events to the writers
 * and leaves no handled alarm pending. The tests check this order, that errors are logged and
 * leave the alarms for a later period, and that the scheduler can drive the task.
 */
#include "rules/matchers/ExtendedIncidentRulesMatcherTask.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "MatchersFixture.h"
#include "common/scheduler/PeriodicScheduler.h"
#include "common/scheduler/PeriodicTask.h"
#include "support/Eventually.h"

namespace
{

class ExtendedIncidentRulesMatcherTaskTest : public vqtest::MatchersDatabaseTest
{
protected:
    // A threshold rule with one complete window and a sequence rule with one complete sequence.
    void storeCompleteMatches()
    {
        addRule(30, "Threshold");
        addRule(31, "Sequence");
        for (std::int32_t alarmId : {1, 2})
        {
            addAlarm(alarmId, 30);
            addThresholdHit(30, alarmId, kStart + alarmId * kSecond, 2, 60);
        }
        for (std::int32_t alarmId : {3, 4})
        {
            // Step numbers start at zero, so alarms 3 and 4 become steps 0 and 1, one second
            // apart.
            addAlarm(alarmId, 31);
            addStep(31, alarmId, alarmId - 3, kStart + alarmId * kSecond, 2, 60);
        }
    }

    int errorLines() const
    {
        int count = 0;
        for (const auto& [level, text] : data->log.lines())
            count += level == ReportingLevel::Error ? 1 : 0;
        return count;
    }
};

TEST_F(ExtendedIncidentRulesMatcherTaskTest, APeriodRunsTheThresholdPassThenTheSequencePass)
{
    storeCompleteMatches();
    vqr::ExtendedIncidentRulesMatcherTask task(data->log, stores, writers.factory(), clock);

    task.run();

    const auto reports = writers.ofType<events::ReportIncidentEvent>();
    ASSERT_EQ(reports.size(), 2u);
    // The position of the reports shows the order of the passes: the threshold rule comes first.
    EXPECT_EQ(reports[0].second->ruleId, 30);
    EXPECT_EQ(reports[1].second->ruleId, 31);
    EXPECT_EQ(pendingAlarms(), "");
    // The task's passes are counted under its own type.
    EXPECT_GT(task.counter().value(), 0);
}

TEST_F(ExtendedIncidentRulesMatcherTaskTest, AnSqlErrorInTheThresholdPassIsLoggedOnceAndSkipsTheSequencePass)
{
    storeCompleteMatches();
    // Without this table the threshold pass cannot run its query.
    data->query("DROP TABLE vqr_rule_cardinality");
    vqr::ExtendedIncidentRulesMatcherTask task(data->log, stores, writers.factory(), clock);

    task.run();

    EXPECT_EQ(writers.size(), 0u);
    // Alarms 3 and 4 form a complete sequence, so their still being pending shows that the second
    // pass did not run.
    EXPECT_EQ(pendingAlarms(), "1\n2\n3\n4\n");
    EXPECT_EQ(errorLines(), 1);
    EXPECT_TRUE(data->log.contains("ExtendedIncidentRulesMatcherTask: SQL Query failed. "));
    EXPECT_TRUE(data->log.contains("vqr_rule_cardinality"));

    // The next period starts afresh.
    vqtest::createShippedMySqlSchemaWithUpdate(data->database());
    // The same task object is used again and the matches are not stored anew, so the error left
    // nothing behind that blocks a later run.
    task.run();
    EXPECT_EQ(writers.ofType<events::ReportIncidentEvent>().size(), 2u);
}

TEST_F(ExtendedIncidentRulesMatcherTaskTest, WithoutAnEventsWriterTheMatchesStayPending)
{
    storeCompleteMatches();
    // The factory returns a null writer. The task must log this rather than throw, and must not
    // mark the alarms as handled.
    vqr::ExtendedIncidentRulesMatcherTask task(
        data->log, stores, [](std::int32_t) { return std::unique_ptr<events::IEventsConsumer>(); }, clock);

    task.run();

    EXPECT_EQ(pendingAlarms(), "1\n2\n3\n4\n");
    EXPECT_TRUE(data->log.contains("ExtendedIncidentRulesMatcherTask: Unknown error occurred when trying to match "
                                   "extended incident rules. no events writer for computer 5"));
}

TEST_F(ExtendedIncidentRulesMatcherTaskTest, PhaseTimesAreLoggedOnlyWithDebugOn)
{
    storeCompleteMatches();
    vqr::ExtendedIncidentRulesMatcherTask task(data->log, stores, writers.factory(), clock);

    // The quiet run has to come first, since the log is not cleared and lines from a debug run
    // would break the check below.
    data->log.setLevel(ReportingLevel::Info);
    task.run();
    EXPECT_FALSE(data->log.contains(" took "));

    data->log.setLevel(ReportingLevel::Debug);
    task.run();
    EXPECT_TRUE(data->log.contains("ThresholdRulesMatcher_total took "));
    EXPECT_TRUE(data->log.contains("SequenceRulesMatcher_total took "));
}

TEST_F(ExtendedIncidentRulesMatcherTaskTest, TheSchedulerRunsTheTaskWhenItFallsDue)
{
    storeCompleteMatches();
    // Shared ownership lets the scheduled lambda keep the task alive for as long as it may be
    // called.
    auto task = std::make_shared<vqr::ExtendedIncidentRulesMatcherTask>(data->log, stores, writers.factory(), clock);
    {
        utils::PeriodicScheduler scheduler(data->log, clock);
        // The first due time is the current time, so the test need not wait for the 300-second
        // period.
        scheduler.addTask(std::make_unique<utils::PeriodicTask>(
            [task] { task->run(); }, data->log, vqr::ExtendedIncidentRulesMatcherTask::taskName,
            utils::PeriodicTask::Function{}, utils::Ticks(300 * kSecond), clock.now(), clock));
        // The condition is polled, because addTask() returning does not mean that the run has
        // finished.
        EXPECT_TRUE(vqtest::eventually([&] { return pendingAlarms().empty(); }));
    }
    EXPECT_EQ(writers.ofType<events::ReportIncidentEvent>().size(), 2u);
}

}  // namespace

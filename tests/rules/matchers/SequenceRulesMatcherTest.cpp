/*
 * Runs the sequence matcher against real tables and checks what it emits and what it leaves
 * behind. Alarms are stored as numbered steps of a rule, one pass is run, and the test then looks
 * at the reports, the hit counts, the matches still pending, the largest id recorded for the rule
 * and the counts kept between passes. Together the tests cover step order and time span, a target
 * count reached over two passes, and steps that share a time.
 */
#include "rules/matchers/SequenceRulesMatcher.h"

#include <gtest/gtest.h>

#include <memory_resource>
#include <string>
#include <vector>

#include "MatchersFixture.h"

namespace
{

using vqtest::reportedAlarmIds;

class SequenceRulesMatcherTest : public vqtest::MatchersDatabaseTest
{
protected:
    // Builds a new matcher for each pass, so what a second pass knows of the first has to come
    // from the database.
    void runPass()
    {
        vqr::sequence::SequenceRulesMatcher matcher(collaborators(), *std::pmr::get_default_resource());
        matcher.run();
    }
};

// One row of the table: the steps to store, the alarm ids expected in each report, and the
// expected text of pendingAlarms(), one id and a newline for each match left.
struct SequenceCase
{
    const char* name;
    std::int32_t stepCount;
    std::int32_t spanSeconds;
    std::vector<std::pair<std::int32_t, std::int64_t>> events;  // (step, seconds); event n gets alarm n + 1
    std::vector<std::vector<std::int32_t>> reportedAlarms;
    std::string pending;
};

TEST_F(SequenceRulesMatcherTest, StepsInOrderWithinTheSpanCompleteASequence)
{
    // The span is measured from the first step and its limit is included: steps at 0, 10 and 20 s
    // fit a span of 20 but not 19. With steps 0, 0, 1 the run begins at the second alarm, so alarm
    // 1 stays pending. Steps of a run that never completes also stay.
    const std::vector<SequenceCase> cases{
        {"in order, the last step exactly at the span", 3, 20, {{0, 0}, {1, 10}, {2, 20}}, {{1, 2, 3}}, ""},
        {"the last step one second outside the span", 3, 19, {{0, 0}, {1, 10}, {2, 20}}, {}, "1\n2\n3\n"},
        {"a repeated first step starts the chain again", 2, 60, {{0, 0}, {0, 5}, {1, 10}}, {{2, 3}}, "1\n"},
        {"out of order", 3, 60, {{0, 0}, {2, 5}, {1, 10}}, {}, "1\n2\n3\n"},
        {"two sequences one after the other", 2, 60, {{0, 0}, {1, 1}, {0, 2}, {1, 3}}, {{1, 2}, {3, 4}}, ""},
        {"another event between two steps breaks the run", 3, 60, {{0, 0}, {1, 1}, {1, 2}, {2, 3}}, {}, "1\n2\n3\n4\n"},
    };
    for (const SequenceCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The framework calls SetUp only once per test, so each case empties the tables itself.
        SetUp();
        writers.clear();
        addRule(20, "Staged attack");
        for (std::size_t n = 0; n < c.events.size(); ++n)
        {
            const auto alarmId = static_cast<std::int32_t>(n + 1);
            addAlarm(alarmId, 20);
            addStep(20, alarmId, c.events[n].first, kStart + c.events[n].second * kSecond, c.stepCount, c.spanSeconds);
        }
        // Read before the pass, since completed sequences are deleted from the table and their ids
        // could not be found afterwards.
        const std::string largestId = data->query("SELECT MAX(id) FROM vqr_matches");

        runPass();

        const auto reports = writers.ofType<events::ReportIncidentEvent>();
        ASSERT_EQ(reports.size(), c.reportedAlarms.size());
        for (std::size_t n = 0; n < reports.size(); ++n)
        {
            EXPECT_EQ(reports[n].first, kComputer);
            EXPECT_EQ(reports[n].second->ruleName, u"Staged attack");
            EXPECT_EQ(reportedAlarmIds(*reports[n].second), c.reportedAlarms[n]);
            // Sequence reports carry no aggregation, while threshold reports do.
            EXPECT_FALSE(reports[n].second->aggregation.has_value());
        }
        EXPECT_EQ(writers.ofType<events::RuleHitCount>().size(), c.reportedAlarms.size());
        EXPECT_EQ(pendingAlarms(), c.pending);
        // The largest id is recorded even when no sequence was completed. Both sides are raw query
        // results, so the trailing newline compares equal.
        EXPECT_EQ(data->query("SELECT max_match_id FROM vqr_max_processed_ids WHERE rule_id = 20"), largestId);
        // The target count is 1 here, so no partial count is carried over to a later pass.
        EXPECT_EQ(data->query("SELECT COUNT(*) FROM vqr_rule_match_counts"), "0\n");
    }
}

TEST_F(SequenceRulesMatcherTest, TheTargetCountKeepsAlarmsUntilItIsReached)
{
    addRule(21, "Three times");
    // Three complete sequences of three steps, target count 3: alarms 1 to 9.
    std::int32_t alarmId = 0;
    // Alarm n lies n seconds after the start, so each repetition spans 2 seconds, well within 60.
    for (int repetition = 0; repetition < 3; ++repetition)
        for (std::int32_t step = 0; step < 3; ++step)
        {
            ++alarmId;
            addAlarm(alarmId, 21);
            addStep(21, alarmId, step, kStart + alarmId * kSecond, 3, 60, 3);
        }

    // The first pass sees only the first two repetitions' events.
    data->query("UPDATE vqr_matches SET match_kind = 0 WHERE alarm_id > 6");
    // Alarms 1 to 3 and 4 to 6 complete two sequences. Two is below the target of 3, so the count
    // and the six alarm ids are stored and no event is written.
    runPass();
    EXPECT_TRUE(writers.ofType<events::ReportIncidentEvent>().empty());
    EXPECT_TRUE(writers.ofType<events::RuleHitCount>().empty());
    EXPECT_EQ(data->query("SELECT match_count FROM vqr_rule_match_counts WHERE rule_id = 21"), "2\n");
    EXPECT_EQ(data->query("SELECT alarm_id FROM vqr_rule_triggering_alarms ORDER BY id"), "1\n2\n3\n4\n5\n6\n");
    EXPECT_TRUE(data->log.contains("SequenceRulesMatcher: sequence matched for ruleId 21. Increasing rule match "
                                   "count. Current match count: 2. Target match count: 3"));

    // Brings back alarms 7 to 9, whose sequence raises the stored count from 2 to 3.
    data->query("UPDATE vqr_matches SET match_kind = 1");
    runPass();
    const auto reports = writers.ofType<events::ReportIncidentEvent>();
    ASSERT_EQ(reports.size(), 1u);
    // The sequence that reaches the target comes first, followed by the alarms kept from the
    // earlier pass in stored order.
    EXPECT_EQ(reportedAlarmIds(*reports[0].second), (std::vector<std::int32_t>{7, 8, 9, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(writers.ofType<events::RuleHitCount>().size(), 1u);
    // Reaching the target clears the count and the kept alarms, so the next sequence would begin a
    // new count.
    EXPECT_EQ(data->query("SELECT COUNT(*) FROM vqr_rule_match_counts"), "0\n");
    EXPECT_EQ(data->query("SELECT COUNT(*) FROM vqr_rule_triggering_alarms"), "0\n");
    EXPECT_EQ(pendingAlarms(), "");
}

TEST_F(SequenceRulesMatcherTest, TargetCountOneTakesTheActionsForEverySequence)
{
    addRule(22, "Every time");
    for (std::int32_t alarmId = 1; alarmId <= 4; ++alarmId)
    {
        addAlarm(alarmId, 22);
        // Alarms 1 to 4 get steps 0, 1, 0, 1, which makes two complete sequences and so two
        // reports.
        addStep(22, alarmId, (alarmId - 1) % 2, kStart + alarmId * kSecond, 2, 60, 1);
    }

    runPass();

    EXPECT_EQ(writers.ofType<events::ReportIncidentEvent>().size(), 2u);
    EXPECT_EQ(writers.ofType<events::RuleHitCount>().size(), 2u);
    EXPECT_EQ(data->query("SELECT COUNT(*) FROM vqr_rule_triggering_alarms"), "0\n");
}

// With one step per sequence, each alarm could complete a sequence alone. Two alarms with equal
// time and step still give one report, which names the alarm stored first.
TEST_F(SequenceRulesMatcherTest, EventsWithTheSameTimeAndStepCountOnce)
{
    addRule(23, "Single step");
    addAlarm(1, 23);
    addAlarm(2, 23);
    addStep(23, 1, 0, kStart, 1, 60);
    addStep(23, 2, 0, kStart, 1, 60);

    runPass();

    const auto reports = writers.ofType<events::ReportIncidentEvent>();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reportedAlarmIds(*reports[0].second), std::vector<std::int32_t>{1});
}

}  // namespace

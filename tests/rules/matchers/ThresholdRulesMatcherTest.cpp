/*
 * Runs the threshold matcher against real tables and checks when enough hits of a rule within an
 * interval lead to an incident report and a hit count. Hits are stored with their own count and
 * interval, one pass is run, and the events, pending matches and stored state are compared.
 * Further tests add the demand for distinct alarm properties, the joining of late hits to an
 * incident already reported, and rules that lack the report action or have no row at all.
 */
#include "rules/matchers/ThresholdRulesMatcher.h"

#include <gtest/gtest.h>

#include <memory_resource>
#include <string>
#include <vector>

#include "MatchersFixture.h"

namespace
{

using vqtest::reportedAlarmIds;

class ThresholdRulesMatcherTest : public vqtest::MatchersDatabaseTest
{
protected:
    // The matcher lives for one pass only, so its results are judged by the events, the log and
    // the tables it leaves.
    void runPass()
    {
        vqr::threshold::ThresholdRulesMatcher matcher(collaborators(), *std::pmr::get_default_resource());
        matcher.run();
    }
};

// Each inner list in reportedAlarms is one expected report. The pending text lists the alarm ids
// left over, one per line.
struct WindowCase
{
    const char* name;
    std::int32_t count;
    std::int32_t intervalSeconds;
    std::vector<std::int64_t> hitOffsets;  // ticks after kStart; hit n gets alarm n + 1
    std::vector<std::vector<std::int32_t>> reportedAlarms;
    std::string pending;
};

TEST_F(ThresholdRulesMatcherTest, WindowsReportWhatReachesTheCountWithinTheInterval)
{
    constexpr std::int64_t s = kSecond;
    // A window opens at its first hit and takes in hits up to and including one interval later.
    // With hits at 0, 61 and 62 s and an interval of 60, the first hit stands alone, so the window
    // moves on and reports alarms 2 and 3, leaving alarm 1 pending. A full window is not cut at
    // the count: seven hits with a count of 3 make one report of seven alarms.
    const std::vector<WindowCase> cases{
        {"a hit exactly one interval after the first is inside", 3, 60, {0, 30 * s, 60 * s}, {{1, 2, 3}}, ""},
        {"boundary: two hits exactly one interval apart", 2, 60, {0, 60 * s}, {{1, 2}}, ""},
        {"one tick past the interval is outside", 2, 60, {0, 60 * s + 1}, {}, "1\n2\n"},
        {"one second past the interval is outside", 2, 60, {0, 61 * s}, {}, "1\n2\n"},
        {"the window moves on to a later first hit", 2, 60, {0, 61 * s, 62 * s}, {{2, 3}}, "1\n"},
        {"every hit within the interval of the first joins its window",
         3,
         60,
         {0, 1 * s, 2 * s, 3 * s, 4 * s, 5 * s, 6 * s},
         {{1, 2, 3, 4, 5, 6, 7}},
         ""},
        {"the search goes on after a window", 2, 60, {0, 10 * s, 100 * s, 110 * s, 500 * s}, {{1, 2}, {3, 4}}, "5\n"},
        {"too few hits stay pending", 3, 60, {0, 10 * s}, {}, "1\n2\n"},
    };
    for (const WindowCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Clears the rows of the previous case, since all cases run inside a single test.
        SetUp();
        writers.clear();
        addRule(10, "Brute force");
        for (std::size_t n = 0; n < c.hitOffsets.size(); ++n)
        {
            const auto alarmId = static_cast<std::int32_t>(n + 1);
            addAlarm(alarmId, 10);
            addThresholdHit(10, alarmId, kStart + c.hitOffsets[n], c.count, c.intervalSeconds);
        }

        // Must be read before the pass, because reported hits are deleted from the table.
        const std::string largestId = data->query("SELECT MAX(id) FROM vqr_matches");

        runPass();

        const auto reports = writers.ofType<events::ReportIncidentEvent>();
        // Stops the test on a mismatch, as the loop below indexes the expected lists by report
        // number.
        ASSERT_EQ(reports.size(), c.reportedAlarms.size());
        for (std::size_t n = 0; n < reports.size(); ++n)
        {
            EXPECT_EQ(reports[n].first, kComputer);
            EXPECT_EQ(reports[n].second->ruleId, 10);
            EXPECT_EQ(reports[n].second->ruleName, u"Brute force");
            EXPECT_EQ(reportedAlarmIds(*reports[n].second), c.reportedAlarms[n]);
            // An assertion rather than an expectation, because the next line dereferences the
            // optional.
            ASSERT_TRUE(reports[n].second->aggregation.has_value());
            const events::AggregatedMatch& match = *reports[n].second->aggregation;
            EXPECT_EQ(match.ruleId, 10);
            EXPECT_EQ(match.computerId, kComputer);
            // Alarm ids are one above the hit's position. For the report {2, 3}, the first time is
            // hitOffsets[1], 61 s, and the last is hitOffsets[2], 62 s.
            EXPECT_EQ(match.firstMatchTime.time_since_epoch().count(),
                      kStart + c.hitOffsets[c.reportedAlarms[n].front() - 1]);
            EXPECT_EQ(match.lastMatchTime.time_since_epoch().count(),
                      kStart + c.hitOffsets[c.reportedAlarms[n].back() - 1]);
            // The window travels with the match: the incident keeps it for the rule's later alarms.
            EXPECT_EQ(match.interval.count(), c.intervalSeconds * kSecond);
        }
        // There is one hit count per reported window, each with a count of 1, however many alarms
        // the window holds.
        const auto hits = writers.ofType<events::RuleHitCount>();
        ASSERT_EQ(hits.size(), c.reportedAlarms.size());
        for (const auto& [computer, hit] : hits)
        {
            EXPECT_EQ(hit->ruleId, 10);
            EXPECT_EQ(hit->count, 1u);
            EXPECT_FALSE(hit->isExclusion);
            EXPECT_TRUE(hit->isEnabled);
            EXPECT_EQ(hit->process, nullptr);
        }
        EXPECT_EQ(pendingAlarms(), c.pending);
        // The largest id looked at is recorded for the rule, matched or not.
        EXPECT_EQ(data->query("SELECT max_match_id FROM vqr_max_processed_ids WHERE rule_id = 10"), largestId);
    }
}

// The threshold count is 2 and the hits lie one second apart, so every case has enough hits in
// time and the cardinality alone decides. Processes 7, 7, 8 give two distinct values and match,
// while 7, 7, 7 give one and do not. Three hits can never give four distinct values.
TEST_F(ThresholdRulesMatcherTest, CardinalityNeedsDistinctAlarmProperties)
{
    struct CardinalityCase
    {
        const char* name;
        const char* property;
        std::uint32_t required;
        std::vector<std::int64_t> processes;  // one hit per process id, all on one computer
        bool matches;
    };
    const std::vector<CardinalityCase> cases{
        {"one computer never gives two computer names", "computerName", 2, {1, 2, 3, 4}, false},
        {"two distinct processes", "process", 2, {7, 7, 8}, true},
        {"the same process every time", "process", 2, {7, 7, 7}, false},
        {"fewer hits than the largest cardinality", "process", 4, {1, 2, 3}, false},
    };
    for (const CardinalityCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetUp();
        writers.clear();
        addRule(11, "Spread");
        vqr::threshold::Cardinality cardinality;
        // The index lookup returns an optional that is dereferenced unchecked, so the property
        // names in the table must be ones it knows.
        cardinality.set(*vqr::threshold::cardinalityPropertyIndex(c.property), c.required);
        store().insertCardinality(11, cardinality);
        std::int32_t alarmId = 0;
        for (std::int64_t process : c.processes)
        {
            ++alarmId;
            addAlarm(alarmId, 11, process);
            addThresholdHit(11, alarmId, kStart + alarmId * kSecond, 2, 60);
        }

        runPass();

        EXPECT_EQ(writers.ofType<events::ReportIncidentEvent>().size(), c.matches ? 1u : 0u);
        // A match removes all hits of the case, even those with a repeated process. Otherwise each
        // hit stays, so the count equals the number of alarms added.
        EXPECT_EQ(data->query("SELECT COUNT(*) FROM vqr_matches"), c.matches ? "0\n" : std::to_string(alarmId) + "\n");
    }
}

TEST_F(ThresholdRulesMatcherTest, LateHitsJoinTheIncidentAlreadyReportedAndWidenItsRange)
{
    addRule(12, "Spray");
    // The stored state and the hits below carry the same hash, which ties the hits to incident 70.
    const vqr::AggregationHash hash{1, 2, 3};
    // Incident 70 covers [start + 100 s, start + 130 s] with an interval of 60 s.
    store().insertThresholdEvalState(12, 70, hash, kComputer, 60 * kSecond,
                                     {kStart + 100 * kSecond, kStart + 130 * kSecond});
    // The order of the hits matters. Alarm 1 lies 55 s before the range's end and moves the start
    // from 100 to 75. Alarm 3 at 135 is then exactly 60 s from the start and joins, but alarm 4 at
    // 136 is 61 s away. Measured from the old start, it would have been only 36 s away.
    const std::vector<std::pair<std::int32_t, std::int64_t>> hits{
        {1, kStart + 75 * kSecond},   // before the range, within an interval of its end: widens the start
        {2, kStart + 110 * kSecond},  // inside the range
        {3, kStart + 135 * kSecond},  // exactly one interval after the widened start: widens the end
        {4, kStart + 136 * kSecond},  // one second more: not part of the incident
        {5, kStart + 400 * kSecond},  // far after
    };
    for (const auto& [alarmId, time] : hits)
    {
        addAlarm(alarmId, 12);
        addThresholdHit(12, alarmId, time, 2, 60, hash);
    }

    runPass();

    const auto attached = writers.ofType<events::AttachAlarmsToIncidentEvent>();
    // Each late alarm is attached by an event of its own, in order of time.
    ASSERT_EQ(attached.size(), 3u);
    for (std::size_t n = 0; n < attached.size(); ++n)
    {
        EXPECT_EQ(attached[n].first, kComputer);
        EXPECT_EQ(attached[n].second->incidentId, 70);
        EXPECT_EQ(attached[n].second->alarmId, static_cast<std::int32_t>(n + 1));
    }
    // Hits that join a known incident cause no new report and no further hit count.
    EXPECT_TRUE(writers.ofType<events::ReportIncidentEvent>().empty());
    EXPECT_TRUE(writers.ofType<events::RuleHitCount>().empty());
    // Alarms 4 and 5 are 264 s apart, so they cannot form a new window of two hits within 60 s
    // either.
    EXPECT_EQ(pendingAlarms(), "4\n5\n");
    // The one state row is updated in place: same incident, with the start taken from alarm 1 and
    // the end from alarm 3. The query result separates columns with tabs.
    EXPECT_EQ(data->query("SELECT incident_id, range_start, range_end FROM vqr_rule_eval_states"),
              "70\t" + std::to_string(kStart + 75 * kSecond) + "\t" + std::to_string(kStart + 135 * kSecond) + "\n");
    EXPECT_TRUE(data->log.contains("New alarm(1) will not be evaluated for threshold match. Adding to existing "
                                   "incident: (70)"));
}

// Both rules reach their count of 2. Rule 13 has no reportIncident bit, so it gives a hit count
// and no report.
TEST_F(ThresholdRulesMatcherTest, WithoutReportIncidentOnlyTheHitIsCountedAndAnUnknownRuleWritesNothing)
{
    addRule(13, "Quiet", rules::actions::triggerDetection);
    for (std::int32_t alarmId : {1, 2})
    {
        addAlarm(alarmId, 13);
        addThresholdHit(13, alarmId, kStart + alarmId * kSecond, 2, 60);
    }
    // Rule 14 has no row: its window is cleared all the same.
    for (std::int32_t alarmId : {3, 4})
    {
        addAlarm(alarmId, 14);
        addThresholdHit(14, alarmId, kStart + alarmId * kSecond, 2, 60);
    }

    runPass();

    EXPECT_TRUE(writers.ofType<events::ReportIncidentEvent>().empty());
    const auto hits = writers.ofType<events::RuleHitCount>();
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].second->ruleId, 13);
    // The total over all event types is 1, which shows that nothing at all was written for rule
    // 14.
    EXPECT_EQ(writers.size(), 1u);
    EXPECT_EQ(pendingAlarms(), "");
    // The log line shows that rule 14's window was found and processed, not merely skipped.
    EXPECT_TRUE(data->log.contains("ThresholdRulesMatcher: threshold match count reached for ruleId 14. Taking rule "
                                   "actions"));
}

}  // namespace

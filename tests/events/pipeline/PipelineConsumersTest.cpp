/*
 * Runs sample events through four small pipeline consumers and checks what each accepts, drops or
 * remembers. The return value of consume or accept tells whether the event was taken, and
 * FilteringForwarder uses it to decide whether the next consumer sees the event. Several tests go
 * through one sample of each event class, identified by a slot number, so a change in the sample
 * slots also affects the numbers used here.
 */
#include "events/pipeline/AlarmsCollector.h"
#include "events/pipeline/ExtendedIncidentPassCollector.h"
#include "events/pipeline/LatestEventTimestampTracker.h"
#include "events/pipeline/RuleEngineResultsFilter.h"

#include <gtest/gtest.h>

#include <set>

#include "events/model/EventSamples.h"
#include "events/model/FilteringForwarder.h"

using events::AlarmsCollector;
using events::BaseEvent;
using events::ExclusionFalseNegativeEvent;
using events::ExtendedIncidentPassCollector;
using events::FilteringForwarder;
using events::KillProcessEvent;
using events::LatestEventTimestampTracker;
using events::MalwareAlarmEvent;
using events::ProcessEvent;
using events::ProcessInfo;
using events::RuleActivatedAlarmEvent;
using events::RuleEngineResultsFilter;
using events::RuleHitCount;
using events::RuleMatchedSequenceStepEvent;
using events::RuleMatchedThresholdHitEvent;
using events::SequenceStep;
using events::TriggeredRule;

namespace
{

using eventsamples::kTime;

TEST(LatestEventTimestampTrackerTest, KeepsTheLatestTime)
{
    LatestEventTimestampTracker tracker;
    EXPECT_EQ(tracker.latestTimestamp(), 0);
    // The later time is consumed first. The event at 3 is accepted too but must not lower the
    // result, so the tracker has to keep the maximum and not the last time seen.
    ProcessEvent at5(nullptr, utils::TimePoint(utils::Ticks(5)));
    ProcessEvent at3(nullptr, utils::TimePoint(utils::Ticks(3)));
    EXPECT_TRUE(tracker.consume(at5));
    EXPECT_TRUE(tracker.consume(at3));
    EXPECT_EQ(tracker.latestTimestamp(), 5);
}

TriggeredRule ruleNumber(std::int32_t id)
{
    TriggeredRule rule;
    rule.ruleId = id;
    return rule;
}

// Slots of the rule-engine results among the sample classes.
const std::set<int> kRuleEngineResults = {15, 25, 26, 27, 28, 29, 36, 37, 40, 42, 43, 46,
                                          47, 48, 49, 54, 55, 58, 59, 61, 62, 63, 70, 73};

TEST(RuleEngineResultsFilterTest, DropAllDropsEveryRuleEngineResultOnly)
{
    // With the flag set, the list of rule ids may be empty: results are dropped by their class.
    // With the flag clear and no ids, nothing is dropped.
    RuleEngineResultsFilter dropAll(true, {});
    RuleEngineResultsFilter keepAll(false, {});
    for (const auto& [slot, event] : eventsamples::oneOfEachClass(std::make_shared<ProcessInfo>()))
    {
        // An event passes exactly when its slot is not in the set, so the check fails both for a
        // result that slips through and for an ordinary event that is dropped.
        EXPECT_EQ(static_cast<const BaseEvent&>(*event).accept(dropAll), kRuleEngineResults.count(slot) == 0)
            << "slot " << slot;
        EXPECT_TRUE(static_cast<const BaseEvent&>(*event).accept(keepAll)) << "slot " << slot;
    }
}

TEST(RuleEngineResultsFilterTest, DropsTheResultsOfChosenRules)
{
    // Rules 7 and 9 are chosen; the events below use these as well as 8 and 10, which must pass.
    RuleEngineResultsFilter filter(false, {7, 9});
    KillProcessEvent kill7(nullptr, kTime, ruleNumber(7));
    KillProcessEvent kill8(nullptr, kTime, ruleNumber(8));
    // Carries the chosen rule 7 and still passes: this class is not subject to the filter by rule
    // id.
    ExclusionFalseNegativeEvent exclusion(nullptr, kTime, ruleNumber(7));
    RuleActivatedAlarmEvent alarm9(nullptr, kTime);
    alarm9.ruleId = 9;
    RuleHitCount hits(kTime);
    hits.ruleId = 9;
    // The events hold their rule id in different places: in a TriggeredRule, in a field of their
    // own or, as here, inside the sequence step. The filter has to find it in each.
    SequenceStep step;
    step.ruleId = 7;
    RuleMatchedSequenceStepEvent sequence(kTime, step);
    RuleMatchedThresholdHitEvent threshold(kTime);
    threshold.ruleId = 10;

    const struct
    {
        const BaseEvent* event;
        bool passes;
    } cases[] = {{&kill7, false}, {&kill8, true},     {&exclusion, true}, {&alarm9, false},
                 {&hits, false},  {&sequence, false}, {&threshold, true}};
    for (const auto& c : cases)
        EXPECT_EQ(c.event->accept(filter), c.passes);

    // In the forwarder of a pipeline a dropped event never reaches the next consumer.
    auto next = std::make_shared<LatestEventTimestampTracker>();
    // With rule 7 chosen, kill7 is stopped and the tracker stays at its starting value 0. Then
    // kill8 passes and its time arrives, which proves that the tracker was connected.
    FilteringForwarder forwarder(std::make_shared<RuleEngineResultsFilter>(false, std::unordered_set<std::int32_t>{7}),
                                 next);
    EXPECT_FALSE(forwarder.consume(kill7));
    EXPECT_EQ(next->latestTimestamp(), 0);
    EXPECT_TRUE(forwarder.consume(kill8));
    EXPECT_EQ(next->latestTimestamp(), kTime.time_since_epoch().count());
}

TEST(AlarmsCollectorTest, KeepsClonesOfRuleAlarmsOnly)
{
    AlarmsCollector collector;
    {
        // The inner scope ends the life of both events before the collector is examined, so a
        // collector that kept plain pointers would fail.
        RuleActivatedAlarmEvent alarm(nullptr, kTime);
        alarm.ruleId = 12;
        MalwareAlarmEvent malware(nullptr, kTime);
        EXPECT_TRUE(collector.consume(alarm));
        EXPECT_FALSE(collector.consume(malware));
    }
    ASSERT_EQ(collector.alarms().size(), 1u);
    // The clone outlives the event on the producer's stack.
    const auto* kept = dynamic_cast<const RuleActivatedAlarmEvent*>(collector.alarms()[0].get());
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->ruleId, 12);
}

TEST(ExtendedIncidentPassCollectorTest, NotesRuleMatchSteps)
{
    // A new collector for each slot shows that either of the two events is enough to set the flag.
    for (int slot : {62, 63})
    {
        ExtendedIncidentPassCollector collector;
        for (auto& [s, event] : eventsamples::oneOfEachClass(std::make_shared<ProcessInfo>()))
        {
            // First the collector gets a sample from each other slot. It must refuse them and
            // leave the flag clear, so that the flag seen later can come from the chosen slot
            // alone.
            if (s != 62 && s != 63)
            {
                EXPECT_FALSE(collector.consume(*event)) << "slot " << s;
            }
        }
        EXPECT_FALSE(collector.sawRuleMatchStep());
        for (auto& [s, event] : eventsamples::oneOfEachClass(std::make_shared<ProcessInfo>()))
        {
            if (s == slot)
            {
                EXPECT_TRUE(collector.consume(*event));
            }
        }
        EXPECT_TRUE(collector.sawRuleMatchStep());
    }
}

}  // namespace

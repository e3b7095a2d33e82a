/*
 * Tests the providers for raised rule alarms, local event time, file behaviour and code injection.
 * Many checks run a compiled condition through the test site, so they cover name lookup, value
 * conversion and evaluation together; others bind a provider directly to observe its captured
 * state. Contexts hold a plain pointer to an event that the test owns. Because a provider can keep
 * what it captured, nextEvent() separates evaluations of different events. Conditions whose
 * provider has nothing to read are expected to be Unknown, not False.
 */
#include <gtest/gtest.h>

#include <boost/uuid/string_generator.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "common/utils/Ticks.h"
#include "events/model/BehavioralEvent.h"
#include "events/model/CodeInjectionEvent.h"
#include "events/model/FileRenameEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/RuleActivatedAlarmEvent.h"
#include "events/model/RuleDescription.h"
#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/providers/CodeInjectionProvider.h"
#include "rules/providers/DateTimeProvider.h"
#include "rules/providers/ProcessBehaviorProvider.h"
#include "rules/providers/SentivarDetectionProvider.h"
#include "support/ScopedTimeZone.h"
#include "tests/rules/providers/ProcessProviderTestSite.h"
#include "tests/rules/visitors/FakeEvaluationCtx.h"

// A named namespace: the unity build compiles this folder's tests together.
namespace detection_time_behaviour_providers_test
{

using processprovidertest::ProcessProviderTestSite;
using rules::ConditionValue;
using rulestest::FakeEvaluationCtx;

constexpr const char* kRuleGuid = "6f1c2d3e-4a5b-4c6d-8e9f-0a1b2c3d4e5f";

// Builds an alarm whose score and description carry the same severity, so a test does not depend
// on which of them is read. Without withGuid the description keeps its default GUID, which
// conditions treat as absent.
std::unique_ptr<events::RuleActivatedAlarmEvent> ruleAlarm(std::int32_t severity, bool withGuid = true)
{
    auto process = std::make_shared<events::ProcessInfo>();
    auto alarm = std::make_unique<events::RuleActivatedAlarmEvent>(process, utils::TimePoint{});
    alarm->severityScore = severity;
    auto description = rules::makeRuleDescription(u"Credential Dump ALERT", severity);
    description->category = u"Credential Access";
    if (withGuid)
        description->ruleGuid = boost::uuids::string_generator()(kRuleGuid);
    alarm->description = description;
    return alarm;
}

TEST(DetectionTimeBehaviourProvidersTest, RuleSeverityClasses)
{
    const struct
    {
        // The rows sit on both sides of each boundary: 1 to 39 gives class 1, 40 to 69 class 2 and
        // 70 to 100 class 3. Values outside that range, here -5, 0 and 101, give class 0.
        std::int32_t severity;
        std::int64_t severityClass;
    } cases[] = {{-5, 0}, {0, 0}, {1, 1}, {39, 1}, {40, 2}, {69, 2}, {70, 3}, {100, 3}, {101, 0}};
    ProcessProviderTestSite site;
    for (const auto& row : cases)
    {
        EXPECT_EQ(rules::SentivarDetectionProvider::severityClass(row.severity), row.severityClass) << row.severity;
        // One site serves all rows, so the alarm captured for the previous row has to be dropped
        // first; otherwise the row for 1 would still see severity 0.
        site.nextEvent();
        const auto alarm = ruleAlarm(row.severity);
        FakeEvaluationCtx context;
        context.currentEvent = alarm.get();
        // The class is given as a number, which the property accepts besides names such as
        // WARNING.
        const rules::ConditionId id =
            site.condition("process", "SentivarDetection", "RuleSeverity", "is", std::to_string(row.severityClass));
        EXPECT_EQ(site.evaluate(id, context), ConditionValue::True) << row.severity;
    }
}

TEST(DetectionTimeBehaviourProvidersTest, RuleAlarmConditionsMatchTheRaisingRule)
{
    ProcessProviderTestSite site;
    const auto alarm = ruleAlarm(50);
    FakeEvaluationCtx context;
    context.currentEvent = alarm.get();
    // Conditions inside a process element still see the alarm.
    context.processScope = true;

    // Severity 50 falls in class 2, so WARNING matches and threat does not. The rows vary the case
    // of a property name and of several values, and neither may affect the match.
    const struct
    {
        const char* property;
        const char* op;
        std::string value;
        ConditionValue expected;
    } cases[] = {
        {"RuleSeverity", "is", "WARNING", ConditionValue::True},
        {"RuleSeverity", "is", "threat", ConditionValue::False},
        {"RuleName", "is", "credential dump alert", ConditionValue::True},
        {"rulename", "starts", "CREDENTIAL", ConditionValue::True},
        {"RuleCategory", "is", "Credential Access", ConditionValue::True},
        {"RuleGuid", "is", kRuleGuid, ConditionValue::True},
        {"RuleGuid", "is", "{00000000-0000-0000-0000-000000000001}", ConditionValue::False},
    };
    for (const auto& row : cases)
    {
        // No nextEvent() is needed inside this loop, since its conditions all look at the same
        // alarm.
        const rules::ConditionId id = site.condition("process", "SentivarDetection", row.property, row.op, row.value);
        EXPECT_EQ(site.evaluate(id, context), row.expected) << row.property << " " << row.op << " " << row.value;
    }

    // A rule without a GUID leaves GUID conditions undecided; other events have no rule alarm.
    const rules::ConditionId guid = site.condition("process", "SentivarDetection", "RuleGuid", "is", kRuleGuid);
    const auto withoutGuid = ruleAlarm(50, false);
    FakeEvaluationCtx other;
    other.currentEvent = withoutGuid.get();
    // Drops the alarm captured in the loop, whose GUID would make this condition True.
    site.nextEvent();
    EXPECT_EQ(site.evaluate(guid, other), ConditionValue::Unknown);
    const events::FileRenameEvent rename(nullptr, utils::TimePoint{});
    // A separate provider is used from here on, so that the results of bind() and reset() can be
    // observed without the site.
    rules::SentivarDetectionProvider provider;
    other.currentEvent = &rename;
    EXPECT_FALSE(provider.bind(other));

    // Captured once per event: the provider keeps the first alarm until it is reset.
    other.currentEvent = alarm.get();
    ASSERT_TRUE(provider.bind(other));
    other.currentEvent = withoutGuid.get();
    // The second bind succeeds but does not replace the alarm: the GUID read below can only come
    // from the first one, as the second has none.
    ASSERT_TRUE(provider.bind(other));
    rules::PropertyTypeView<rules::PT_Uuid> view;
    EXPECT_TRUE(provider.getProperty(rules::SentivarDetectionProvider::RuleGuid, &view));
    // The clone is taken while the alarm is captured and must hold it independently, so resetting
    // the original empties that one and leaves the copy readable.
    const std::unique_ptr<rules::IPropertiesProvider> copy = provider.clone();
    provider.reset();
    EXPECT_FALSE(provider.getProperty(rules::SentivarDetectionProvider::RuleGuid, &view));
    // clone() returns the untyped interface, so the typed base has to be reached by a cast.
    EXPECT_TRUE(static_cast<rules::IPropertiesProviderBase<rules::PT_Uuid>&>(*copy).getProperty(
        rules::SentivarDetectionProvider::RuleGuid, &view));
}

TEST(DetectionTimeBehaviourProvidersTest, LocalTimeOfTheEvent)
{
    // Days count from Sunday as 0, which makes Thursday 4. The tick before 1970 has to round down
    // to 23:59 on Wednesday; rounding towards zero would give 0:00 on Thursday. In the last row,
    // 22:13 UTC plus 5:30 is 27:43, that is 3:43 on the next day.
    const struct
    {
        const char* zone;
        std::int64_t ticks;
        std::int64_t hour;
        std::int64_t minute;
        std::int64_t dayOfWeek;
    } cases[] = {
        {"UTC0", 0, 0, 0, 4},                                                                // Thursday
        {vqtest::ScopedTimeZone::kIndia, 0, 5, 30, 4},                                       // the local clock
        {"UTC0", -1, 23, 59, 3},                                                             // a tick before 1970
        {"UTC0", 1'700'000'000 * utils::kTicksPerSecond + 9'999'999, 22, 13, 2},             // 2023-11-14 22:13:20
        {vqtest::ScopedTimeZone::kIndia, 1'700'000'000 * utils::kTicksPerSecond, 3, 43, 3},  // the next day there
    };
    for (const auto& row : cases)
    {
        // The zone applies for the length of one row and must be set before the provider works out
        // the local time.
        const vqtest::ScopedTimeZone zone(row.zone);
        const events::FileRenameEvent event(nullptr, utils::TimePoint{utils::Ticks{row.ticks}});
        FakeEvaluationCtx context;
        context.currentEvent = &event;
        context.processScope = true;
        rules::DateTimeProvider provider;
        ASSERT_TRUE(provider.bind(context));
        // Ordered by the provider's property index, which puts the day before the minute, unlike
        // the fields of the rows above.
        const std::int64_t expected[] = {row.hour, row.dayOfWeek, row.minute};
        for (unsigned index = 0; index < 3; ++index)
        {
            rules::PropertyTypeView<rules::PT_Integer> view;
            ASSERT_TRUE(provider.getProperty(index, &view));
            EXPECT_EQ(view.value, expected[index]) << row.zone << " " << row.ticks << " property " << index;
        }
    }

    // Without an event there is no time, and the conditions are undecided.
    ProcessProviderTestSite site;
    FakeEvaluationCtx empty;
    // An hour is below 24 whatever the time, so Unknown can come only from the absence of an
    // event.
    const rules::ConditionId hour = site.condition("process", "DateTime", "Hour", "less", "24");
    EXPECT_EQ(site.evaluate(hour, empty), ConditionValue::Unknown);
    // The same condition has no SQL form either, and the refusal names the provider.
    EXPECT_EQ(site.sqlRefusal(hour), "Translator for provider DateTime is not implemented!");
}

TEST(DetectionTimeBehaviourProvidersTest, BehaviourAndInjectionOnlyOnTheirOperation)
{
    ProcessProviderTestSite site;
    auto process = std::make_shared<events::ProcessInfo>();
    events::BehavioralEvent behaviour(process, utils::TimePoint{});
    // This code is the one that the condition below calls blobdetection; the injection type 2 is
    // the one called APCQUEUE.
    behaviour.behaviorType = 9;
    events::CodeInjectionEvent injection(process, utils::TimePoint{});
    injection.codeInjectionType = 2;

    const rules::ConditionId blob = site.condition("operation type='MultipleFilesChanged'", "ProcessBehavior",
                                                   "FileOperations", "is", "blobdetection");
    const rules::ConditionId apc =
        site.condition("operation type='CodeInjection'", "CodeInjectionInfo", "CodeInjectionType", "is", "APCQUEUE");
    // A code can be written as a number as well as a name. 0 differs from the event's 2, so this
    // condition gives a real False and not just an undecided result.
    const rules::ConditionId remoteThread =
        site.condition("operation type='CodeInjection'", "CodeInjectionInfo", "CodeInjectionType", "is", "0");

    FakeEvaluationCtx context;
    context.currentEvent = &behaviour;
    EXPECT_EQ(site.evaluate(blob, context), ConditionValue::True);
    // The injection condition meets a behaviour event here. Its provider has no value to offer, so
    // the result is undecided rather than False.
    EXPECT_EQ(site.evaluate(apc, context), ConditionValue::Unknown);
    // Comes before the event is swapped, so that no provider answers from what it captured for the
    // behaviour event.
    site.nextEvent();
    context.currentEvent = &injection;
    EXPECT_EQ(site.evaluate(apc, context), ConditionValue::True);
    EXPECT_EQ(site.evaluate(remoteThread, context), ConditionValue::False);
    EXPECT_EQ(site.evaluate(blob, context), ConditionValue::Unknown);

    // A process scope refuses both.
    context.processScope = true;
    // The same condition was True for this event a moment ago, with no nextEvent() in between, so
    // the scope must count even right after a successful evaluation.
    EXPECT_EQ(site.evaluate(apc, context), ConditionValue::Unknown);
    site.nextEvent();
    context.currentEvent = &behaviour;
    EXPECT_EQ(site.evaluate(blob, context), ConditionValue::Unknown);

    // An agent's code above 2^31 is a negative number.
    behaviour.behaviorType = 0xFFFFFFFFu;
    // The scope was switched on above and has to be off again, or the bind below would be refused.
    context.processScope = false;
    rules::ProcessBehaviorProvider provider;
    ASSERT_TRUE(provider.bind(context));
    rules::PropertyTypeView<rules::PT_Integer> view;
    ASSERT_TRUE(provider.getProperty(0, &view));
    // With all 32 bits set, the code read as a signed number is -1, and it must stay -1 in the
    // integer view rather than become 4294967295.
    EXPECT_EQ(view.value, -1);

    rules::ConditionId id = 0;
    // An unknown name is rejected when the rule is compiled, not when it is evaluated, and the
    // message quotes the value and names the property.
    EXPECT_EQ(site.compile("<operation type='CodeInjection'><condition component='CodeInjectionInfo' "
                           "property='CodeInjectionType' condition='is' value='Hollowing'/></operation>",
                           id),
              "\"Hollowing\" is not a valid value for the property CodeInjectionType");
}

}  // namespace detection_time_behaviour_providers_test

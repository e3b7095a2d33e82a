/*
 * Checks the events that record what a rule did, and the rule data they carry. A TriggeredRule is
 * copied into each action event, and the copies share its description, process and triggering
 * event through counted pointers. clone() returns the base type, so the tests cast the result back
 * to see that ids and fields of the derived type survive. The remaining tests pin severity scores,
 * alarm names, the defaults of a rule description and the exact bytes of the submission key.
 */
#include "events/model/BlockModuleEvent.h"
#include "events/model/KillProcessEvent.h"
#include "events/model/ProcessEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/ReportIncidentEvent.h"
#include "events/model/RuleActivatedAlarmEvent.h"
#include "events/model/SubmitToSandvaultEvent.h"

#include <gtest/gtest.h>

#include <boost/uuid/uuid_io.hpp>

using events::AggregatedMatch;
using events::AggregateHash;
using events::AlarmEvent;
using events::AlarmType;
using events::alarmTypeName;
using events::BlockModuleEvent;
using events::computeSubmissionHashKey;
using events::IncidentGrouping;
using events::KillProcessEvent;
using events::ProcessEvent;
using events::ProcessInfo;
using events::ReportIncidentEvent;
using events::RuleActivatedAlarmEvent;
using events::SubmissionHashKey;
using events::TriggeredRule;

namespace
{

// Differs from a default TimePoint, so an event built without a time can be told from one built
// with it.
const utils::TimePoint kActionTime{utils::Ticks{10}};

// Writes two digits per byte, high half first, keeping leading zeros: 0x9e gives "9e" and 0x0f
// gives "0f".
std::string hex(const SubmissionHashKey& key)
{
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (auto byte : key)
    {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

// Bytes count up from 0, so a shifted or reversed digest would change the key.
utils::UniqueModuleIdentifier::Sha1Digest sha1Sample()
{
    utils::UniqueModuleIdentifier::Sha1Digest digest{};
    for (std::size_t i = 0; i < digest.size(); ++i)
    {
        digest[i] = static_cast<std::uint8_t>(i);
    }
    return digest;
}

// Starts at 100 so that no byte also occurs in the SHA-1 sample; mixing up the two digests then
// changes the result.
utils::UniqueModuleIdentifier::Sha256Digest sha256Sample()
{
    utils::UniqueModuleIdentifier::Sha256Digest digest{};
    for (std::size_t i = 0; i < digest.size(); ++i)
    {
        digest[i] = static_cast<std::uint8_t>(100 + i);
    }
    return digest;
}

TEST(RuleActionEvent, EachActionHasItsOwnUuidAndClonesKeepIt)
{
    TriggeredRule rule;
    rule.ruleId = 5;
    // Both events get the same process, time and rule, so only the generated ids can tell them
    // apart.
    KillProcessEvent first(nullptr, kActionTime, rule);
    KillProcessEvent second(nullptr, kActionTime, rule);
    EXPECT_NE(first.actionUuid, second.actionUuid);
    EXPECT_NE(first.actionUuid, first.uuid);
    EXPECT_EQ(first.actionUuid.version(), boost::uuids::uuid::version_random_number_based);

    // Set on the derived type before cloning, to show that the clone is complete and not cut down
    // to its base.
    first.isParentProcess = true;
    auto clone = first.clone();
    // Casting to a reference throws if the clone has another type, which fails the test at this
    // point.
    auto& copy = dynamic_cast<KillProcessEvent&>(*clone);
    EXPECT_EQ(copy.actionUuid, first.actionUuid);
    EXPECT_EQ(copy.uuid, first.uuid);
    EXPECT_EQ(copy.ruleId, 5);
    EXPECT_TRUE(copy.isParentProcess);

    KillProcessEvent timeless(rule);
    EXPECT_EQ(timeless.timestamp, utils::TimePoint{});
    // The rule record has a process member as well, so the qualified name is needed to reach the
    // one of the event.
    EXPECT_EQ(timeless.BaseEvent::process, nullptr);
}

TEST(TriggeredRule, DefaultsAndSharingOnCopy)
{
    TriggeredRule rule;
    EXPECT_EQ(rule.ruleId, -1);
    EXPECT_FALSE(rule.cloudRule);
    EXPECT_EQ(rule.description, nullptr);
    EXPECT_FALSE(rule.alarmUuid);
    EXPECT_FALSE(rule.isOperationEvaluated);
    EXPECT_FALSE(rule.allowMultipleAlarmsPerProcess);

    rule.description = rules::makeRuleDescription(u"Rule", 70);
    rule.process = std::make_shared<ProcessInfo>();
    rule.triggeringEvent = ProcessEvent(nullptr, kActionTime).clone();
    rule.processSignerName = u"Signer";

    // Copies the pointers and not the objects behind them, so each count goes from 1 to 2 and a
    // change to a shared object is seen through both records.
    TriggeredRule copy = rule;
    EXPECT_EQ(rule.description.use_count(), 2);
    EXPECT_EQ(rule.process.use_count(), 2);
    EXPECT_EQ(rule.triggeringEvent.use_count(), 2);
    EXPECT_EQ(copy.triggeringEvent, rule.triggeringEvent);
    EXPECT_EQ(copy.processSignerName, rule.processSignerName);

    // An action event built from the record shares the same objects.
    BlockModuleEvent block(nullptr, kActionTime, copy, true, utils::UniqueModuleIdentifier(sha1Sample(), std::nullopt));
    // The three owners are the rule, its copy and the event.
    EXPECT_EQ(rule.description.use_count(), 3);
    EXPECT_TRUE(block.shouldClean);
    EXPECT_EQ(block.module.sha1, sha1Sample());
}

TEST(RuleDescription, MadeFromNameAndSeverityAlone)
{
    auto description = rules::makeRuleDescription(u"", 42);
    EXPECT_TRUE(description->name.empty());
    EXPECT_EQ(description->severity, 42);
    EXPECT_TRUE(description->category.empty());
    EXPECT_TRUE(description->details.empty());
    EXPECT_TRUE(description->ruleGuid.is_nil());
    EXPECT_FALSE(description->text);
}

TEST(RuleActivatedAlarmEvent, CarriesAlarmContextAndRule)
{
    RuleActivatedAlarmEvent alarm(nullptr, kActionTime);
    EXPECT_EQ(alarm.alarmType, AlarmType::RuleActivated);
    alarm.severityScore = 85;
    alarm.ruleId = 12;
    auto clone = alarm.clone();
    auto& copy = dynamic_cast<RuleActivatedAlarmEvent&>(*clone);
    EXPECT_EQ(copy.severityScore, 85);
    EXPECT_EQ(copy.ruleId, 12);

    struct Case
    {
        std::int64_t severity;
        std::int32_t score;
    };
    // Severities 1 to 3 have scores; others give 0 and are not clamped, so 4 does not become 85.
    for (auto c : {Case{1, 20}, Case{2, 55}, Case{3, 85}, Case{0, 0}, Case{4, 0}, Case{-1, 0}})
    {
        EXPECT_EQ(AlarmEvent::severityScoreOfAgentSeverity(c.severity), c.score) << c.severity;
    }
    EXPECT_EQ(alarmTypeName(AlarmType::CryptoBlockerDetection), "CryptoBlockerDetection");
    // A value without a name yields empty text instead of failing.
    EXPECT_EQ(alarmTypeName(static_cast<AlarmType>(9)), "");
}

TEST(ReportIncidentEvent, AlarmsAndAggregationAreCopiedByClone)
{
    ReportIncidentEvent event(nullptr, kActionTime, TriggeredRule{});
    // The duration is above 2,147,483,647, so storing it in 32 bits anywhere on the way would show
    // in the comparison.
    event.grouping = IncidentGrouping{utils::Ticks{3'000'000'000}, IncidentGrouping::ByTime};
    // An alarm is referred to either by uuid or by number, and the list may mix both.
    event.alarms = {boost::uuids::uuid{{1}}, std::int32_t{17}};
    event.aggregation = AggregatedMatch{9, AggregateHash{{5}}, kActionTime, kActionTime, 3};
    auto clone = event.clone();
    auto& copy = dynamic_cast<ReportIncidentEvent&>(*clone);
    ASSERT_EQ(copy.alarms.size(), 2u);
    // std::get throws if the copy holds the other alternative, so the type is checked along with
    // the value.
    EXPECT_EQ(std::get<std::int32_t>(copy.alarms[1]), 17);
    EXPECT_EQ(copy.grouping->duration.count(), 3'000'000'000);
    EXPECT_EQ(copy.aggregation->aggregateHash[0], 5);
}

// Expected keys computed with Python's hashlib over the documented byte layout.
TEST(SubmissionHashKey, MatchesTheAgentsKey)
{
    struct Case
    {
        utils::UniqueModuleIdentifier module;
        std::u16string text;
        std::string key;
    };
    // Covers no digest, SHA-1 alone, both, and SHA-256 alone, since an absent digest must also
    // lead to a fixed key. The last text has characters outside ASCII, which makes the key depend
    // on how text is encoded.
    const Case cases[] = {
        {{}, u"", "709e80c88487a2411e1ee4dfb9f22a861492d20c4765150c0c794abd70f8147c"},
        {{sha1Sample(), std::nullopt},
         u"cmd.exe /c",
         "507758ba4dade44a3bfc4b52094c348e7539cb5dd106e64578c5bb0df5e232a4"},
        {{sha1Sample(), sha256Sample()}, u"", "a17ebccd77b7708fcc584e3bc8e97ebde2ed1bc4d4de73bffba77011828c7f2d"},
        {{std::nullopt, sha256Sample()},
         u"\u00e9\u20acx",
         "0fe762d4aa8cecc9ffc90b946a6a9c8675617846fc70f12a78fd32f0dd0285d7"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(hex(computeSubmissionHashKey(c.module, c.text)), c.key);
    }
}

}  // namespace

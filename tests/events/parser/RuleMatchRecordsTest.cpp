#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>
#include <gtest/gtest.h>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/reporting/IReporting.h"
#include "events/model/AggregateHash.h"
#include "events/model/IsolationByRuleEvent.h"
#include "events/model/LogOutEvent.h"
#include "events/model/MarkAsResolvedEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/RebootEvent.h"
#include "events/model/RuleActionEvent.h"
#include "events/model/RuleMarkedSuspiciousModuleEvent.h"
#include "events/model/RuleMatchedSequenceStepEvent.h"
#include "events/model/RuleMatchedThresholdHitEvent.h"
#include "events/model/ShutdownEvent.h"
#include "proto/pbEvents/pbEvents.pb.h"
#include "support/BundleBuilder.h"
#include "support/BundleParsing.h"

// Old agents still send the deprecated forms of time; the tests send them too.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

// Unity builds merge the test files of this folder: their helpers keep to a namespace of their own.
namespace rule_match_records_test
{

using vqtest::BundleBuilder;
using vqtest::BundleParsing;

constexpr std::int64_t kTicksPerSecond = 10'000'000;
constexpr std::int64_t kBundleSeconds = 1'700'000'000;
constexpr std::uint32_t kPid = 100;

std::string bytesFrom(char first, std::size_t size)
{
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i)
        bytes.push_back(static_cast<char>(first + i));
    return bytes;
}

template <std::size_t N>
std::array<std::uint8_t, N> digest(const std::string& bytes)
{
    std::array<std::uint8_t, N> out{};
    std::copy_n(reinterpret_cast<const std::uint8_t*>(bytes.data()), N, out.begin());
    return out;
}

boost::uuids::uuid uuidOf(const std::string& bytes)
{
    boost::uuids::uuid uuid{};
    std::copy_n(reinterpret_cast<const std::uint8_t*>(bytes.data()), 16, uuid.begin());
    return uuid;
}

std::int64_t ticksOf(utils::TimePoint time)
{
    return time.time_since_epoch().count();
}

// A bundle whose records after the prefix run in process kPid at kBundleSeconds.
BundleBuilder& withProcess(BundleBuilder& bundle)
{
    const std::uint32_t image = bundle.addPath(1, "\\agent.exe");
    return bundle.timestamp(kBundleSeconds).process(kPid, image, kBundleSeconds - 10).pid(kPid);
}

void setAlarm(pbEvents::AlarmTriggeredEventRecord& alarm, std::int32_t ruleId, const std::string& alarmUuid)
{
    alarm.set_ruleid(ruleId);
    alarm.set_alarmuuid(alarmUuid);
}

TEST(RuleMatchRecordsTest, SuspiciousModuleMarkCarriesRuleProcessAndModule)
{
    BundleBuilder bundle;
    const std::string alarmUuid = bytesFrom(1, 16);
    withProcess(bundle)
        .record([&](pbEvents::Event& e) {
            auto* r = e.mutable_rulemarkedsuspiciousmodulerecord();
            setAlarm(*r->mutable_alarmtriggeredeventrecord(), 4711, alarmUuid);
            r->mutable_alarmtriggeredeventrecord()->mutable_cloudrule()->set_ruledefinitionuuid(bytesFrom(40, 16));
            r->mutable_alarmtriggeredeventrecord()->mutable_cloudrule()->set_ruleuuid(bytesFrom(60, 16));
            r->mutable_umid()->set_sha1(BundleBuilder::sha1Of(7));
            r->mutable_umid()->set_sha256(BundleBuilder::sha256Of(7));
            r->set_sha1(BundleBuilder::sha1Of(8));  // the umid wins over the legacy field
        })
        .record([&](pbEvents::Event& e) {
            auto* r = e.mutable_rulemarkedsuspiciousmodulerecord();
            setAlarm(*r->mutable_alarmtriggeredeventrecord(), 12, alarmUuid);
            r->set_sha1(BundleBuilder::sha1Of(9));
        });

    BundleParsing parsing;
    ASSERT_TRUE(parsing.run(bundle.bytes()));

    EXPECT_TRUE(parsing.firstPass.ofType<events::RuleActionEvent>().empty()) << "rule outcomes are second-pass records";
    const auto marks = parsing.secondPass.ofType<events::RuleMarkedSuspiciousModuleEvent>();
    ASSERT_EQ(marks.size(), 2u);
    const auto& mark = *marks[0];
    EXPECT_EQ(mark.ruleId, 4711);
    EXPECT_EQ(mark.alarmUuid, std::optional(uuidOf(alarmUuid)));
    ASSERT_TRUE(mark.cloudRule);
    EXPECT_EQ(mark.cloudRule->ruleDefinitionUuid, uuidOf(bytesFrom(40, 16)));
    EXPECT_EQ(mark.cloudRule->ruleUuid, uuidOf(bytesFrom(60, 16)));
    ASSERT_TRUE(mark.BaseEvent::process);
    EXPECT_EQ(mark.BaseEvent::process->pid, kPid);
    EXPECT_EQ(ticksOf(mark.timestamp), kBundleSeconds * kTicksPerSecond);
    EXPECT_EQ(mark.module, utils::UniqueModuleIdentifier(digest<20>(BundleBuilder::sha1Of(7)),
                                                         digest<32>(BundleBuilder::sha256Of(7))));

    const auto& legacy = *marks[1];
    EXPECT_EQ(legacy.ruleId, 12);
    EXPECT_EQ(legacy.module, utils::UniqueModuleIdentifier(digest<20>(BundleBuilder::sha1Of(9)), std::nullopt));
    EXPECT_TRUE(parsing.linesAt(ReportingLevel::Error).empty());
}

TEST(RuleMatchRecordsTest, SuspiciousModuleMarkWithoutRuleModuleOrProcessIsRefused)
{
    using Fill = std::function<void(pbEvents::RuleMarkedSuspiciousModuleRecord&)>;
    struct Case
    {
        const char* name;
        bool withProcess;
        Fill fill;
        std::string expected;
    };
    const std::string invalid =
        "invalid RuleMarkedSuspiciousModuleRecord, event type RuleMarkedSuspiciousModuleRecord(74)";
    const Case cases[] = {
        {"no alarm record", true, [](auto& r) { r.set_sha1(BundleBuilder::sha1Of(1)); }, invalid},
        {"alarm without rule id, valid sha1", true,
         [](auto& r) {
             r.mutable_alarmtriggeredeventrecord()->set_alarmuuid(bytesFrom(1, 16));
             r.set_sha1(BundleBuilder::sha1Of(1));
         },
         invalid},
        {"neither sha1 nor umid", true, [](auto& r) { r.mutable_alarmtriggeredeventrecord()->set_ruleid(3); }, invalid},
        {"only a short sha1", true,
         [](auto& r) {
             r.mutable_alarmtriggeredeventrecord()->set_ruleid(3);
             r.set_sha1(BundleBuilder::sha1Of(1).substr(0, 19));
         },
         invalid},
        {"umid whose hashes are all of the wrong width", true,
         [](auto& r) {
             r.mutable_alarmtriggeredeventrecord()->set_ruleid(3);
             r.mutable_umid()->set_sha1(std::string(21, 'x'));
         },
         invalid},
        {"no current process", false,
         [](auto& r) {
             r.mutable_alarmtriggeredeventrecord()->set_ruleid(3);
             r.set_sha1(BundleBuilder::sha1Of(1));
         },
         "Invalid RuleMarkedSuspiciousModuleRecord: no process information for PID 4294967295"},
    };
    for (const Case& c : cases)
    {
        BundleBuilder bundle;
        if (c.withProcess)
            withProcess(bundle);
        bundle.record([&](pbEvents::Event& e) { c.fill(*e.mutable_rulemarkedsuspiciousmodulerecord()); });
        BundleParsing parsing;
        ASSERT_TRUE(parsing.run(bundle.bytes())) << c.name;
        EXPECT_TRUE(parsing.secondPass.ofType<events::RuleMarkedSuspiciousModuleEvent>().empty()) << c.name;
        const auto errors = parsing.linesAt(ReportingLevel::Error);
        ASSERT_EQ(errors.size(), 1u) << c.name;
        EXPECT_EQ(errors[0].rfind(c.expected, 0), 0u) << c.name << ": " << errors[0];
    }
}

TEST(RuleMatchRecordsTest, SequenceStepTakesWhatTheRecordHasAndDefaultsTheRest)
{
    BundleBuilder bundle;
    const std::string alarmUuid = bytesFrom(5, 16);
    const std::string aggregate = BundleBuilder::sha1Of(3);
    bundle.timestamp(kBundleSeconds)
        .record([&](pbEvents::Event& e) {
            auto* r = e.mutable_rulematchedsequencesteprecord();
            r->set_ruleid(77);
            r->set_alarmuuid(alarmUuid);
            r->set_aggregatehash(aggregate);
            r->mutable_triggertime()->mutable_timestamp()->set_seconds(kBundleSeconds - 60);
            r->set_sequencestepcount(3);
            r->set_currentstep(2);
        })
        .record([](pbEvents::Event& e) { e.mutable_rulematchedsequencesteprecord(); })
        .record([&](pbEvents::Event& e) {
            auto* r = e.mutable_rulematchedsequencesteprecord();
            r->set_alarmuuid(alarmUuid.substr(0, 15));
            r->set_aggregatehash(aggregate.substr(0, 19));
            r->mutable_triggertime()->mutable_timestamp()->set_seconds(1);
        });

    BundleParsing parsing;
    ASSERT_TRUE(parsing.run(bundle.bytes()));
    const auto steps = parsing.secondPass.ofType<events::RuleMatchedSequenceStepEvent>();
    ASSERT_EQ(steps.size(), 3u);

    EXPECT_EQ(steps[0]->ruleId, 77);
    EXPECT_EQ(steps[0]->alarmUuid, uuidOf(alarmUuid));
    EXPECT_EQ(steps[0]->aggregateHash, digest<20>(aggregate));
    EXPECT_EQ(ticksOf(steps[0]->triggerTime), (kBundleSeconds - 60) * kTicksPerSecond);
    EXPECT_EQ(steps[0]->sequenceStepCount, 3u);
    EXPECT_EQ(steps[0]->currentStep, 2u);
    EXPECT_EQ(ticksOf(steps[0]->timestamp), kBundleSeconds * kTicksPerSecond);

    // An empty record still counts as a step; its missing time is reported.
    EXPECT_EQ(steps[1]->ruleId, 0);
    EXPECT_TRUE(steps[1]->alarmUuid.is_nil());
    EXPECT_EQ(steps[1]->aggregateHash, events::AggregateHash{});
    EXPECT_EQ(ticksOf(steps[1]->triggerTime), 0);
    EXPECT_EQ(steps[1]->sequenceStepCount, 0u);
    EXPECT_EQ(steps[1]->currentStep, 0u);
    const auto errors = parsing.linesAt(ReportingLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "invalid SetTimestampRecord, event type RuleMatchedSequenceStepRecord(79), build number (0).");

    // Fixed-width fields of another width are never partly copied.
    EXPECT_TRUE(steps[2]->alarmUuid.is_nil());
    EXPECT_EQ(steps[2]->aggregateHash, events::AggregateHash{});
    EXPECT_EQ(ticksOf(steps[2]->triggerTime), kTicksPerSecond);
}

TEST(RuleMatchRecordsTest, SequenceStepWithAnUnconvertibleTriggerTimeFailsTheBundle)
{
    BundleBuilder bundle;
    bundle.record([](pbEvents::Event& e) {
        // A file time one tick before 1970.
        e.mutable_rulematchedsequencesteprecord()->mutable_triggertime()->set_value(116444736000000000 - 1);
    });
    BundleParsing parsing;
    EXPECT_FALSE(parsing.run(bundle.bytes()));
    EXPECT_TRUE(parsing.reporter.contains("Given timestamp couldn't be parsed"));
}

TEST(RuleMatchRecordsTest, ThresholdHitNeedsAllFourFields)
{
    using Fill = std::function<void(pbEvents::RuleMatchedThresholdRecord&)>;
    const auto complete = [](pbEvents::RuleMatchedThresholdRecord& r) {
        r.set_ruleid(9);
        r.set_alarmuuid(bytesFrom(20, 16));
        r.set_aggregatehash(BundleBuilder::sha1Of(4));
        r.mutable_triggertime()->mutable_timestamp()->set_seconds(kBundleSeconds - 1);
    };
    struct Case
    {
        const char* name;
        Fill fill;
        bool accepted;
    };
    const Case cases[] = {
        {"complete", complete, true},
        {"15-byte alarm UUID reads nil", [&](auto& r) { complete(r), r.set_alarmuuid(bytesFrom(20, 15)); }, true},
        {"no rule id", [&](auto& r) { complete(r), r.clear_ruleid(); }, false},
        {"no alarm UUID", [&](auto& r) { complete(r), r.clear_alarmuuid(); }, false},
        {"no aggregate hash", [&](auto& r) { complete(r), r.clear_aggregatehash(); }, false},
        {"no trigger time", [&](auto& r) { complete(r), r.clear_triggertime(); }, false},
    };
    for (const Case& c : cases)
    {
        BundleBuilder bundle;
        withProcess(bundle).record([&](pbEvents::Event& e) { c.fill(*e.mutable_rulematchedthresholdrecord()); });
        BundleParsing parsing;
        ASSERT_TRUE(parsing.run(bundle.bytes())) << c.name;
        const auto hits = parsing.secondPass.ofType<events::RuleMatchedThresholdHitEvent>();
        ASSERT_EQ(hits.size(), c.accepted ? 1u : 0u) << c.name;
        if (!c.accepted)
        {
            EXPECT_TRUE(parsing.reporter.contains("Invalid RuleMatchedThresholdRecord, event type")) << c.name;
            continue;
        }
        const auto& hit = *hits[0];
        EXPECT_EQ(hit.ruleId, 9) << c.name;
        EXPECT_EQ(hit.aggregateHash, digest<20>(BundleBuilder::sha1Of(4))) << c.name;
        EXPECT_EQ(ticksOf(hit.triggerTime), (kBundleSeconds - 1) * kTicksPerSecond) << c.name;
        EXPECT_EQ(ticksOf(hit.timestamp), kBundleSeconds * kTicksPerSecond) << c.name;
        EXPECT_FALSE(hit.process) << "a threshold hit belongs to no process";
        EXPECT_FALSE(hit.uuid.is_nil()) << c.name;
        EXPECT_EQ(hit.alarmUuid.is_nil(), std::string(c.name).find("nil") != std::string::npos) << c.name;
    }
}

TEST(RuleMatchRecordsTest, RuleActionsBecomeTheirEventsWithoutProcess)
{
    // Each action record holds only its rule record; `bare` sets the action without one.
    using AlarmOf = std::function<pbEvents::AlarmTriggeredEventRecord*(pbEvents::Event&)>;
    using Bare = std::function<void(pbEvents::Event&)>;
    struct Case
    {
        const char* name;
        AlarmOf alarmOf;
        Bare bare;
        std::function<bool(const events::BaseEvent&)> isExpectedClass;
        bool currentTime;
    };
    const Case cases[] = {
        {"isolation", [](auto& e) { return e.mutable_isolationbyrulerecord()->mutable_alarmtriggeredeventrecord(); },
         [](auto& e) { e.mutable_isolationbyrulerecord(); },
         [](const auto& ev) { return dynamic_cast<const events::IsolationByRuleEvent*>(&ev) != nullptr; }, false},
        {"shutdown", [](auto& e) { return e.mutable_shutdownrecord()->mutable_alarmtriggeredeventrecord(); },
         [](auto& e) { e.mutable_shutdownrecord(); },
         [](const auto& ev) { return dynamic_cast<const events::ShutdownEvent*>(&ev) != nullptr; }, false},
        {"reboot", [](auto& e) { return e.mutable_rebootrecord()->mutable_alarmtriggeredeventrecord(); },
         [](auto& e) { e.mutable_rebootrecord(); },
         [](const auto& ev) { return dynamic_cast<const events::RebootEvent*>(&ev) != nullptr; }, false},
        {"log out", [](auto& e) { return e.mutable_logoutrecord()->mutable_alarmtriggeredeventrecord(); },
         [](auto& e) { e.mutable_logoutrecord(); },
         [](const auto& ev) { return dynamic_cast<const events::LogOutEvent*>(&ev) != nullptr; }, true},
    };
    for (const Case& c : cases)
    {
        BundleBuilder bundle;
        withProcess(bundle)
            .record([&](pbEvents::Event& e) {
                pbEvents::AlarmTriggeredEventRecord& alarm = *c.alarmOf(e);
                setAlarm(alarm, 31, bytesFrom(2, 16));
                alarm.mutable_cloudrule()->set_ruledefinitionuuid(bytesFrom(40, 16));
                alarm.mutable_cloudrule()->set_ruleuuid(bytesFrom(60, 16));
            })
            .record(c.bare);
        BundleParsing parsing;
        ASSERT_TRUE(parsing.run(bundle.bytes())) << c.name;
        const auto actions = parsing.secondPass.ofType<events::RuleActionEvent>();
        ASSERT_EQ(actions.size(), 2u) << c.name;
        for (const auto* action : actions)
        {
            EXPECT_TRUE(c.isExpectedClass(*action)) << c.name;
            EXPECT_FALSE(action->BaseEvent::process) << c.name;
            EXPECT_EQ(ticksOf(action->timestamp), c.currentTime ? kBundleSeconds * kTicksPerSecond : 0) << c.name;
        }
        EXPECT_EQ(actions[0]->ruleId, 31) << c.name;
        EXPECT_EQ(actions[0]->alarmUuid, std::optional(uuidOf(bytesFrom(2, 16)))) << c.name;
        ASSERT_TRUE(actions[0]->cloudRule) << c.name;
        EXPECT_EQ(actions[0]->cloudRule->ruleUuid, uuidOf(bytesFrom(60, 16))) << c.name;
        // Without its rule record the action still happens, for no known rule.
        EXPECT_EQ(actions[1]->ruleId, -1) << c.name;
        EXPECT_FALSE(actions[1]->alarmUuid) << c.name;
        EXPECT_FALSE(actions[1]->cloudRule) << c.name;
        EXPECT_TRUE(parsing.linesAt(ReportingLevel::Error).empty()) << c.name;
    }
}

TEST(RuleMatchRecordsTest, MarkAsResolvedNeedsItsRuleAndAWholeAlarmUuid)
{
    BundleBuilder bundle;
    const std::string toResolve = bytesFrom(70, 16);
    bundle.timestamp(kBundleSeconds)
        .record([&](pbEvents::Event& e) {
            auto* r = e.mutable_markasresolvedrecord();
            setAlarm(*r->mutable_alarmtriggeredeventrecord(), 5, bytesFrom(1, 16));
            r->set_alarmtoresolveuuid(toResolve);
        })
        .record([&](pbEvents::Event& e) { e.mutable_markasresolvedrecord()->set_alarmtoresolveuuid(toResolve); })
        .record([&](pbEvents::Event& e) {
            auto* r = e.mutable_markasresolvedrecord();
            r->mutable_alarmtriggeredeventrecord()->set_ruleid(5);
            r->set_alarmtoresolveuuid(toResolve.substr(0, 15));
        })
        .record([&](pbEvents::Event& e) {
            e.mutable_markasresolvedrecord()->mutable_alarmtriggeredeventrecord()->set_ruleid(5);
        });

    BundleParsing parsing;
    ASSERT_TRUE(parsing.run(bundle.bytes()));
    const auto resolved = parsing.secondPass.ofType<events::MarkAsResolvedEvent>();
    ASSERT_EQ(resolved.size(), 1u);
    EXPECT_EQ(resolved[0]->alarmToResolve, uuidOf(toResolve));
    EXPECT_EQ(resolved[0]->ruleId, 5);
    EXPECT_EQ(ticksOf(resolved[0]->timestamp), 0);
    EXPECT_FALSE(resolved[0]->BaseEvent::process);
    const std::vector<std::string> expected = {
        "Missing alarmtriggeredeventrecord!, event type MarkAsResolvedRecord(78), build number (0).",
        "Missing alarmtoresolveuuid!, event type MarkAsResolvedRecord(78), build number (0).",
        "Missing alarmtoresolveuuid!, event type MarkAsResolvedRecord(78), build number (0).",
    };
    EXPECT_EQ(parsing.linesAt(ReportingLevel::Error), expected);
}

}  // namespace rule_match_records_test

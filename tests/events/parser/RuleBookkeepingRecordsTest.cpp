#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <boost/uuid/uuid.hpp>

#include "events/model/DropEvent.h"
#include "events/model/ExclusionFalseNegativeEvent.h"
#include "events/model/HideCommandLineEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/RuleActionEvent.h"
#include "events/model/RuleHitCount.h"
#include "events/model/ScriptExecutedEvent.h"
#include "events/model/StoreEvent.h"
#include "proto/pbEvents/pbEvents.pb.h"
#include "support/BundleBuilder.h"
#include "support/BundleParsing.h"

// Named, so that the helpers of the test files of one unity batch stay apart.
namespace rule_bookkeeping_records_test
{
namespace
{

using vqtest::BundleBuilder;
using vqtest::BundleParsing;

constexpr std::int64_t kBundleTime = 1'700'000'000;
constexpr std::int64_t kTicksPerSecond = 10'000'000;

std::string uuidBytes(char seed, std::size_t length = 16)
{
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>(seed + i);
    return bytes;
}

boost::uuids::uuid uuidOf(char seed)
{
    const std::string bytes = uuidBytes(seed);
    boost::uuids::uuid uuid{};
    std::copy(bytes.begin(), bytes.end(), uuid.begin());
    return uuid;
}

// A bundle whose process 100 is current; the caller appends its records.
struct RuleBundle
{
    RuleBundle()
    {
        const std::uint32_t image = bundle.addPath(1, "\\wscript.exe");
        bundle.timestamp(kBundleTime).process(100, image, kBundleTime - 60).pid(100);
    }

    BundleBuilder bundle;
    BundleParsing parsing;
};

TEST(RuleBookkeepingRecordsTest, RecordsNameTheirRuleById)
{
    RuleBundle r;
    r.bundle
        .record([](pbEvents::Event& e) {
            pbEvents::ScriptExecutedRecord& s = *e.mutable_scriptexecutedrecord();
            s.set_ruleid(21);
            s.mutable_cloudrule()->set_ruledefinitionuuid(uuidBytes('d'));
            // A 15-byte rule UUID reads as nil; the cloud rule stays.
            s.mutable_cloudrule()->set_ruleuuid(uuidBytes('r', 15));
        })
        .record([](pbEvents::Event& e) { e.mutable_hidecommandlinerecord(); })
        .record([](pbEvents::Event& e) {
            e.mutable_dropeventrecord()->set_ruleid(23);
            e.mutable_dropeventrecord()->mutable_cloudrule()->set_ruledefinitionuuid(uuidBytes('d'));
            e.mutable_dropeventrecord()->mutable_cloudrule()->set_ruleuuid(uuidBytes('r'));
        })
        .record([](pbEvents::Event& e) {
            e.mutable_storeeventrecord()->set_ruleid(24);
            e.mutable_storeeventrecord()->set_isoperationevaluated(false);
        })
        .record([](pbEvents::Event& e) { e.mutable_storeeventrecord()->set_ruleid(25); })
        .record([](pbEvents::Event& e) {
            pbEvents::AlarmTriggeredEventRecord& trigger =
                *e.mutable_exclusionfalsenegativerecord()->mutable_alarmtriggeredeventrecord();
            trigger.set_ruleid(26);
            trigger.set_alarmuuid(uuidBytes('a'));
        });

    ASSERT_TRUE(r.parsing.run(r.bundle.bytes()));
    EXPECT_TRUE(r.parsing.firstPass.ofType<events::RuleActionEvent>().empty()) << "second pass only";

    const auto scripts = r.parsing.secondPass.ofType<events::ScriptExecutedEvent>();
    ASSERT_EQ(scripts.size(), 1u);
    ASSERT_TRUE(scripts[0]->BaseEvent::process);
    EXPECT_EQ(scripts[0]->BaseEvent::process->pid, 100u);
    EXPECT_EQ(scripts[0]->timestamp.time_since_epoch().count(), kBundleTime * kTicksPerSecond);
    EXPECT_EQ(scripts[0]->ruleId, 21);
    EXPECT_EQ(scripts[0]->cloudRule, (events::CloudRuleIdentity{uuidOf('d'), boost::uuids::uuid{}}));
    EXPECT_FALSE(scripts[0]->alarmUuid);

    const auto hides = r.parsing.secondPass.ofType<events::HideCommandLineEvent>();
    ASSERT_EQ(hides.size(), 1u);
    EXPECT_EQ(hides[0]->ruleId, -1) << "no ruleId: rule −1";
    EXPECT_FALSE(hides[0]->cloudRule);
    ASSERT_TRUE(hides[0]->BaseEvent::process);

    const auto drops = r.parsing.secondPass.ofType<events::DropEvent>();
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_FALSE(drops[0]->BaseEvent::process) << "a dropped event's record never has a process";
    EXPECT_EQ(drops[0]->ruleId, 23);
    EXPECT_EQ(drops[0]->cloudRule, (events::CloudRuleIdentity{uuidOf('d'), uuidOf('r')}));
    EXPECT_FALSE(drops[0]->isOperationEvaluated);

    const auto stores = r.parsing.secondPass.ofType<events::StoreEvent>();
    ASSERT_EQ(stores.size(), 2u);
    EXPECT_FALSE(stores[0]->BaseEvent::process);
    EXPECT_EQ(stores[0]->ruleId, 24);
    EXPECT_EQ(stores[0]->isOperationEvaluated, std::optional<bool>(false));
    EXPECT_EQ(stores[1]->ruleId, 25);
    EXPECT_EQ(stores[1]->isOperationEvaluated, std::nullopt) << "absent, not false";

    const auto falseNegatives = r.parsing.secondPass.ofType<events::ExclusionFalseNegativeEvent>();
    ASSERT_EQ(falseNegatives.size(), 1u);
    EXPECT_EQ(falseNegatives[0]->ruleId, 26);
    EXPECT_EQ(falseNegatives[0]->alarmUuid, uuidOf('a'));
    ASSERT_TRUE(falseNegatives[0]->BaseEvent::process);
}

TEST(RuleBookkeepingRecordsTest, HitCountsTakeTheirDefaults)
{
    RuleBundle r;
    r.bundle.record([](pbEvents::Event& e) { e.mutable_rulehitcountrecord(); }).record([](pbEvents::Event& e) {
        pbEvents::RuleHitCountRecord& h = *e.mutable_rulehitcountrecord();
        h.set_ruleid(40);
        h.set_isexclusion(true);
        h.set_isenabled(false);
        h.set_count(0);
    });

    ASSERT_TRUE(r.parsing.run(r.bundle.bytes()));

    const auto hits = r.parsing.secondPass.ofType<events::RuleHitCount>();
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0]->ruleId, -1);
    EXPECT_FALSE(hits[0]->isExclusion);
    EXPECT_TRUE(hits[0]->isEnabled);
    EXPECT_EQ(hits[0]->count, 1u);
    EXPECT_FALSE(hits[0]->process);
    EXPECT_EQ(hits[0]->id, -1);
    EXPECT_EQ(hits[0]->timestamp.time_since_epoch().count(), kBundleTime * kTicksPerSecond);
    EXPECT_NE(hits[0]->uuid, hits[1]->uuid) << "each event draws its own UUID";

    EXPECT_EQ(hits[1]->ruleId, 40);
    EXPECT_TRUE(hits[1]->isExclusion);
    EXPECT_FALSE(hits[1]->isEnabled);
    EXPECT_EQ(hits[1]->count, 0u) << "a count sent as 0 stays 0";
}

// Records about events stand without a process; records about a process need it.
TEST(RuleBookkeepingRecordsTest, OnlyProcessRecordsNeedTheCurrentProcess)
{
    RuleBundle r;
    r.bundle
        .record([](pbEvents::Event& e) { e.mutable_processid(); })  // invalid: no current process
        .record([](pbEvents::Event& e) { e.mutable_scriptexecutedrecord()->set_ruleid(1); })
        .record([](pbEvents::Event& e) { e.mutable_hidecommandlinerecord()->set_ruleid(2); })
        .record([](pbEvents::Event& e) { e.mutable_exclusionfalsenegativerecord(); })
        .record([](pbEvents::Event& e) { e.mutable_dropeventrecord()->set_ruleid(3); })
        .record([](pbEvents::Event& e) { e.mutable_storeeventrecord()->set_ruleid(4); })
        .record([](pbEvents::Event& e) { e.mutable_rulehitcountrecord()->set_ruleid(5); });

    ASSERT_TRUE(r.parsing.run(r.bundle.bytes()));

    EXPECT_TRUE(r.parsing.secondPass.ofType<events::ScriptExecutedEvent>().empty());
    EXPECT_TRUE(r.parsing.secondPass.ofType<events::HideCommandLineEvent>().empty());
    EXPECT_TRUE(r.parsing.secondPass.ofType<events::ExclusionFalseNegativeEvent>().empty());
    EXPECT_EQ(r.parsing.secondPass.ofType<events::DropEvent>().size(), 1u);
    EXPECT_EQ(r.parsing.secondPass.ofType<events::StoreEvent>().size(), 1u);
    EXPECT_EQ(r.parsing.secondPass.ofType<events::RuleHitCount>().size(), 1u);
    EXPECT_TRUE(r.parsing.reporter.contains(
        "invalid ScriptExecutedRecord: process info, event type ScriptExecutedRecord(50), build number (0)."));
    EXPECT_FALSE(r.parsing.reporter.contains("HideCommandLineRecord(66)"))
        << "no pid was set, so the lookup has nothing to report";
}

}  // namespace
}  // namespace rule_bookkeeping_records_test

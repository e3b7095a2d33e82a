/*
 * Feeds events to a per-computer filter that drops a repeated rule action while its timer is
 * running and hands other events to the next consumer. A test writes an expiration setting to a
 * temporary ini file, builds a holder over it and moves a fake clock between calls to consume. The
 * holder takes the computer's timers out of a shared registry and gives them back when it is
 * destroyed, so the tests about kept timers depend on how long each holder lives.
 */
#include "rules/actions/RulesActionsHandlerFilterHolder.h"

#include "common/config/ConfigurationManager.h"
#include "events/model/BlockModuleEvent.h"
#include "events/model/BlockProcessExecutableEvent.h"
#include "events/model/BlockProcessSuspiciousModulesEvent.h"
#include "events/model/FileRenameEvent.h"
#include "events/model/KillProcessEvent.h"
#include "events/model/LogOutEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/RebootEvent.h"
#include "events/model/ShutdownEvent.h"
#include "events/model/SubmitToSandvaultEvent.h"
#include "support/FakeTimeSource.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

using events::BaseEvent;
using events::BlockModuleEvent;
using events::BlockProcessExecutableEvent;
using events::BlockProcessSuspiciousModulesEvent;
using events::CloudRuleIdentity;
using events::computeSubmissionHashKey;
using events::FileRenameEvent;
using events::IEventsConsumer;
using events::KillProcessEvent;
using events::LogOutEvent;
using events::ProcessInfo;
using events::RebootEvent;
using events::ShutdownEvent;
using events::SubmitToSandvaultEvent;
using events::TriggeredRule;

namespace
{

using rules::ActionKey;
using rules::ActionTimerRegistry;
using rules::ActionTimerState;
using rules::RulesActionsHandlerFilter;
using rules::RulesActionsHandlerFilterHolder;

constexpr utils::Ticks kMinute{utils::kTicksPerMinute};

// Accepts each event, so a false from the filter's consume is the filter's own decision.
class CountingConsumer : public IEventsConsumer
{
public:
    bool consume(BaseEvent&) override
    {
        ++consumed;
        return true;
    }
    int consumed = 0;
};

TriggeredRule ruleNumber(std::int32_t id)
{
    TriggeredRule rule;
    rule.ruleId = id;
    return rule;
}

std::shared_ptr<ProcessInfo> processWithPid(std::uint32_t pid, std::shared_ptr<ProcessInfo> parent = nullptr)
{
    auto process = std::make_shared<ProcessInfo>();
    process->pid = pid;
    process->parent = std::move(parent);
    return process;
}

class RulesActionsHandlerFilterTest : public ::testing::Test
{
protected:
    // A filter over the given "ActionsExpirations" setting.
    std::unique_ptr<RulesActionsHandlerFilterHolder> holder(const std::string& expirations, std::int32_t computer = 1)
    {
        // The temporary stream is destroyed at the end of this statement, which closes the file
        // before the configuration manager is given its path.
        std::ofstream(dir.path() / "VqServer.ini") << "[Server]\nActionsExpirations=" << expirations << "\n";
        configuration = std::make_unique<utils::ConfigurationManager>(log, dir.path() / "VqServer.ini",
                                                                      utils::ConfigurationManager::Role::Server);
        return std::make_unique<RulesActionsHandlerFilterHolder>(registry, log, next, *configuration, computer, time);
    }

    vqtest::TempDir dir{"vq-actiontimers"};
    vqtest::RecordingReporter log{Debug};
    std::unique_ptr<utils::ConfigurationManager> configuration;
    ActionTimerRegistry registry;
    std::shared_ptr<CountingConsumer> next = std::make_shared<CountingConsumer>();
    vqtest::FakeTimeSource time{utils::TimePoint(utils::Ticks{7'000'000'000'000})};
};

TEST_F(RulesActionsHandlerFilterTest, KillProcessWithinHalfAnHourIsDropped)
{
    auto filter = holder("");
    auto process = processWithPid(77);
    KillProcessEvent kill(process, {}, ruleNumber(29));
    EXPECT_TRUE(filter->consume(kill));
    // A kill expires after 30 minutes by default, so the repeat is dropped at minute 29 and passes
    // at minute 60. The dropped one does not reach the next consumer, hence two counted out of
    // three.
    time.advance(29 * kMinute);
    EXPECT_FALSE(filter->consume(kill));
    EXPECT_TRUE(
        log.contains("Filtering out action KillProcess, action timer not expired. Action target: Pid: 77, ruleId: 29"));
    time.advance(31 * kMinute);  // 60 minutes after the executed one
    EXPECT_TRUE(filter->consume(kill));
    EXPECT_EQ(next->consumed, 2);

    // Another rule or another process is another target.
    KillProcessEvent otherRule(process, {}, ruleNumber(30));
    KillProcessEvent otherProcess(processWithPid(78), {}, ruleNumber(29));
    EXPECT_TRUE(filter->consume(otherRule));
    EXPECT_TRUE(filter->consume(otherProcess));

    // A parent kill names the parent's PID and shares the KillProcess expiration.
    KillProcessEvent parentKill(processWithPid(5, processWithPid(77)), {}, ruleNumber(29));
    // The process itself has PID 5, but with this flag the target is its parent, 77. With rule 29
    // that is the key renewed at minute 60, so the event is dropped.
    parentKill.isParentProcess = true;
    EXPECT_FALSE(filter->consume(parentKill));
}

TEST_F(RulesActionsHandlerFilterTest, ShutdownAndRebootShareOneTimerAndDroppedActionsDoNotExtendIt)
{
    auto filter = holder("");
    ShutdownEvent shutdown(nullptr, {}, ruleNumber(3));
    RebootEvent reboot(nullptr, {}, ruleNumber(3));
    EXPECT_TRUE(filter->consume(shutdown));
    // The reboot dropped at minute 40 leaves the timer at minute 0. At minute 70 only 30 minutes
    // have passed since the drop, fewer than the 40 that were not enough before, so the reboot
    // could not pass if the drop had restarted the timer.
    time.advance(40 * kMinute);
    EXPECT_FALSE(filter->consume(reboot));
    time.advance(30 * kMinute);  // 70 minutes after the executed shutdown
    EXPECT_TRUE(filter->consume(reboot));

    // A log out is timed apart from the reboot that the same rule has just executed; only its own
    // repeat is dropped.
    LogOutEvent logout(nullptr, {}, ruleNumber(3));
    EXPECT_TRUE(filter->consume(logout));
    EXPECT_FALSE(filter->consume(logout));
}

TEST_F(RulesActionsHandlerFilterTest, ConfiguredExpirationsAndTheirDefaults)
{
    // Own entries without "All": the built-in ones fill in.
    {
        auto filter = holder("KillParentProcess,1m,BlockModule,10m");
        KillProcessEvent kill(processWithPid(1), {}, ruleNumber(1));
        EXPECT_TRUE(filter->consume(kill));
        time.advance(2 * kMinute);
        EXPECT_FALSE(filter->consume(kill));  // KillProcess keeps 30 minutes: the parent entry does not apply

        BlockModuleEvent block(nullptr, {}, ruleNumber(1));
        block.module.sha1 = utils::UniqueModuleIdentifier::Sha1Digest{0xAB};
        EXPECT_TRUE(filter->consume(block));
        time.advance(11 * kMinute);
        EXPECT_TRUE(filter->consume(block));
    }
    // With "All", only the setting's entries count.
    {
        auto filter = holder("All,5m", 2);
        KillProcessEvent kill(processWithPid(1), {}, ruleNumber(1));
        EXPECT_TRUE(filter->consume(kill));
        // Six minutes lie past the 5 of the setting but inside the built-in 30 for a kill, so
        // passing shows that the built-in value was not filled in.
        time.advance(6 * kMinute);
        EXPECT_TRUE(filter->consume(kill));
    }
}

TEST_F(RulesActionsHandlerFilterTest, OtherEventsPassWithoutLeavingAKey)
{
    auto filter = holder("");
    FileRenameEvent rename(processWithPid(1), {});
    EXPECT_TRUE(filter->consume(rename));
    EXPECT_TRUE(filter->consume(rename));
    EXPECT_EQ(next->consumed, 2);
    EXPECT_TRUE(filter->timers().empty());
    // A zero flag marks an event without an action key, which is forwarded and starts no timer.
    EXPECT_EQ(ActionKey::of(rename).flag, 0u);
}

TEST_F(RulesActionsHandlerFilterTest, KeysOfTheActionEvents)
{
    auto process = processWithPid(12);
    // The bytes not given are zero, so the digest prints as 010203 followed by 34 zeros.
    process->imageIdentity.sha1 = utils::UniqueModuleIdentifier::Sha1Digest{1, 2, 3};
    process->commandLine = u"run.exe --now";

    BlockProcessExecutableEvent block(process, {}, ruleNumber(4));
    EXPECT_EQ(ActionKey::of(block).flag, 1u << 3);
    EXPECT_EQ(ActionKey::of(block).targetText(), "Sha1Hash: 0102030000000000000000000000000000000000");
    // Without a process there is no hash to aim at, so the key has no target and prints a dash.
    BlockProcessExecutableEvent orphanBlock(nullptr, {}, ruleNumber(4));
    EXPECT_FALSE(ActionKey::of(orphanBlock).target);
    EXPECT_EQ(ActionKey::of(orphanBlock).targetText(), "-");

    BlockProcessSuspiciousModulesEvent suspicious(process, {}, ruleNumber(4));
    EXPECT_EQ(ActionKey::of(suspicious).flag, 1u << 22);
    // Asking for a clean changes the flag, so the same event has a different key with and without
    // it.
    suspicious.shouldClean = true;
    EXPECT_EQ(ActionKey::of(suspicious).flag, 1u << 23);

    // With 0 as the fourth argument the key includes the process's command line; with 2, a module,
    // it is computed over an empty one. The same file therefore has two keys.
    SubmitToSandvaultEvent submitProcess(process, {}, ruleNumber(4), 0, process->imageIdentity);
    SubmitToSandvaultEvent submitModule(process, {}, ruleNumber(4), 2, process->imageIdentity);
    const ActionKey processKey = ActionKey::of(submitProcess);
    const ActionKey moduleKey = ActionKey::of(submitModule);
    EXPECT_EQ(processKey.flag, 1u << 15);
    ASSERT_TRUE(processKey.target && moduleKey.target);
    EXPECT_EQ(std::get<ActionKey::SubmissionKey>(*processKey.target),
              computeSubmissionHashKey(process->imageIdentity, u"run.exe --now"));
    EXPECT_EQ(std::get<ActionKey::SubmissionKey>(*moduleKey.target),
              computeSubmissionHashKey(process->imageIdentity, u""));
    EXPECT_NE(processKey, moduleKey);

    TriggeredRule cloud;
    // Only the second identifier is filled in, and the target text shows it in place of the
    // numeric rule id.
    cloud.cloudRule = CloudRuleIdentity{{}, boost::uuids::uuid{{0x11}}};
    KillProcessEvent cloudKill(process, {}, cloud);
    EXPECT_EQ(ActionKey::of(cloudKill).targetText(), "Pid: 12, ruleId: 11000000-0000-0000-0000-000000000000");
}

TEST_F(RulesActionsHandlerFilterTest, TimersSurviveBatchesAndArePrunedToTheNewerHalf)
{
    {
        auto first = holder("");
        KillProcessEvent kill(processWithPid(9), {}, ruleNumber(1));
        EXPECT_TRUE(first->consume(kill));
    }
    EXPECT_EQ(registry.computerCount(), 1u);
    {
        auto second = holder("");
        EXPECT_EQ(registry.computerCount(), 0u);  // lent out
        // A new event for the same PID and rule has the same key, and the clock has not moved, so
        // the timer left by the first holder drops it.
        KillProcessEvent kill(processWithPid(9), {}, ruleNumber(1));
        EXPECT_FALSE(second->consume(kill));
    }

    ActionTimerState timers;
    // The entries are stamped with ticks 0 to 100. Without entry 0 there are 100, which prune
    // leaves alone; from all 101 it keeps the 51 newest, stamped 50 to 100.
    for (std::int32_t i = 0; i < 101; ++i)
        timers.emplace(ActionKey{1u << 10, ActionKey::ProcessTarget{i, std::int32_t{1}}},
                       utils::TimePoint{utils::Ticks{i}});
    ActionTimerState hundred = timers;
    hundred.erase(ActionKey{1u << 10, ActionKey::ProcessTarget{0, std::int32_t{1}}});
    RulesActionsHandlerFilter::prune(hundred);
    EXPECT_EQ(hundred.size(), 100u);
    RulesActionsHandlerFilter::prune(timers);
    ASSERT_EQ(timers.size(), 51u);
    for (const auto& [key, time] : timers)
        EXPECT_GE(time.time_since_epoch().count(), 50);
}

TEST_F(RulesActionsHandlerFilterTest, TheFirstStateReturnedIsKept)
{
    // Both holders are open on computer 4 at once, so each records its kill in a state of its own.
    auto a = holder("", 4);
    auto b = holder("", 4);
    KillProcessEvent killA(processWithPid(1), {}, ruleNumber(1));
    KillProcessEvent killB(processWithPid(2), {}, ruleNumber(1));
    a->consume(killA);
    b->consume(killB);
    // The order of the resets decides the result: the state of b comes back first and is kept, and
    // that of a is then discarded. The third holder knows the kill of PID 2 but not that of PID 1.
    b.reset();
    a.reset();
    auto c = holder("", 4);
    EXPECT_EQ(c->timers().size(), 1u);
    EXPECT_TRUE(c->consume(killA));
    EXPECT_FALSE(c->consume(killB));
}

}  // namespace

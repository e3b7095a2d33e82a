/*
 * Feeds single events to an evaluator built from small XML rules and checks the events that
 * matching rules send to kit.out. Each scenario follows one path: add a rule, take an evaluator,
 * consume one event, then read the recorded output, the log or the telemetry. The rules have to be
 * added before kit.evaluator() is called, and every kit starts with empty records, so the loops
 * build a new one per case. The aggregation key is also computed directly, without an engine, for
 * its basic properties.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include <boost/uuid/string_generator.hpp>

#include "events/model/BlockModuleEvent.h"
#include "events/model/BlockProcessExecutableEvent.h"
#include "events/model/DiagnosticEvent.h"
#include "events/model/DllLoadEvent.h"
#include "events/model/DropEvent.h"
#include "events/model/FileRenameEvent.h"
#include "events/model/KillProcessEvent.h"
#include "events/model/MalwareAlarmEvent.h"
#include "events/model/MarkAsResolvedEvent.h"
#include "events/model/ProcessEvent.h"
#include "events/model/ReportIncidentEvent.h"
#include "events/model/RiskScoreIncreasedEvent.h"
#include "events/model/RuleActivatedAlarmEvent.h"
#include "events/model/RuleHitCount.h"
#include "events/model/RuleMatchedThresholdHitEvent.h"
#include "events/model/StoreEvent.h"
#include "rules/engine/MatchResults.h"

#include "EngineTestKit.h"

namespace
{

using vqtest::makeProcess;
using vqtest::nameIs;
using vqtest::processIs;
using vqtest::ruleXml;

// Lists the recorded events by dynamic type, in the order they were sent, so a test can check the
// sequence and not just the presence of events.
std::vector<std::string> typesOf(const vqtest::RecordingEventsConsumer& out)
{
    std::vector<std::string> names;
    for (const auto& event : out.events())
    {
        // Dereferencing the pointer makes typeid report the concrete event class instead of the
        // pointer type.
        std::string name = typeid(*event).name();
        // Keep the class name only, whatever the mangling around it.
        const auto at = name.find("events");
        // The 6 is the length of "events". A mangled N6events16KillProcessEventE is cut to
        // 16KillProcessEventE, so digits or colons may stay around the class name. Callers
        // therefore search for a fragment and don't compare whole strings.
        names.push_back(at == std::string::npos ? name : name.substr(at + 6));
    }
    return names;
}

// Matches by substring because the names from typesOf can still carry mangling around the class
// name.
bool contains(const std::vector<std::string>& names, const std::string& fragment)
{
    for (const auto& name : names)
        if (name.find(fragment) != std::string::npos)
            return true;
    return false;
}

// The rule lists TriggerDetection first and BlockProcessExecutable fourth, yet the block comes out
// first and the alarm sixth. The output order thus doesn't follow the order of the actions in the
// XML.
TEST(MatchResults, ActionsInTheirOrder)
{
    vqtest::EngineKit kit;
    ASSERT_EQ(kit.add(ruleXml("r",
                              {"TriggerDetection", "KillProcess", "KillParentProcess", "BlockProcessExecutable",
                               "DropEvent", "StoreEvent", "ReportIncident"},
                              processIs("cmd.exe")),
                      rules::RuleId{5}),
              std::nullopt);
    auto evaluator = kit.evaluator();
    const auto parent = makeProcess(1, u"C:\\explorer.exe");
    const auto cmd = makeProcess(2, u"C:\\cmd.exe", parent);
    events::FileRenameEvent event(cmd, {});
    event.id = 77;
    evaluator->consume(event);

    const auto names = typesOf(kit.out);
    // Seven actions give seven events, and the hit count follows as the eighth. KillProcessEvent
    // appears twice, once for the process and once for its parent.
    const std::vector<std::string> expected = {
        "BlockProcessExecutableEvent", "KillProcessEvent",        "KillProcessEvent", "DropEvent",
        "ReportIncidentEvent",         "RuleActivatedAlarmEvent", "StoreEvent",       "RuleHitCount"};
    // A wrong count has to end the test here, because the loop indexes names by the size of
    // expected.
    ASSERT_EQ(names.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NE(names[i].find(expected[i]), std::string::npos) << i << ": " << names[i];

    // Both kill actions send the same event type, so the target process and isParentProcess are
    // what tell them apart. The matched process comes before its parent.
    const auto kills = kit.out.ofType<events::KillProcessEvent>();
    EXPECT_EQ(kills[0]->events::BaseEvent::process, cmd);
    EXPECT_FALSE(kills[0]->isParentProcess);
    EXPECT_EQ(kills[1]->events::BaseEvent::process, parent);
    EXPECT_TRUE(kills[1]->isParentProcess);

    // Using at(0) turns a missing event into an exception instead of an invalid read.
    const auto* alarm = kit.out.ofType<events::RuleActivatedAlarmEvent>().at(0);
    EXPECT_FALSE(alarm->events::TriggeredAlarmContext::alarmUuid.is_nil());
    // Version 4 shows that the alarm gets a newly generated random identifier of its own, while
    // its id, 77, is taken over from the event that matched.
    EXPECT_EQ(alarm->events::TriggeredAlarmContext::alarmUuid.version(),
              boost::uuids::uuid::version_random_number_based);
    EXPECT_EQ(alarm->severityScore, rules::RuleMetadata::defaultSeverityScore);
    EXPECT_EQ(alarm->id, 77);
    EXPECT_EQ(alarm->ruleId, 5);
    // A detection changes shared process objects too: the matched process and its parent both end
    // up in the alarm chain state, though the event names cmd alone.
    EXPECT_EQ(cmd->state(), events::ProcessInfo::kStateAlarmChain);
    EXPECT_EQ(parent->state(), events::ProcessInfo::kStateAlarmChain);

    const auto* report = kit.out.ofType<events::ReportIncidentEvent>().at(0);
    EXPECT_EQ(report->ruleName, u"r");
    ASSERT_EQ(report->alarms.size(), 1u);
    // The report has to point at the alarm raised by the same match, so both actions must use one
    // identifier. std::get throws if the entry holds another kind of reference.
    EXPECT_EQ(std::get<boost::uuids::uuid>(report->alarms[0]), alarm->events::TriggeredAlarmContext::alarmUuid);

    const auto* hit = kit.out.ofType<events::RuleHitCount>().at(0);
    EXPECT_EQ(hit->ruleId, 5);
    EXPECT_FALSE(hit->isExclusion);
}

// An action that can't be carried out must not stop the others: the parent kill is logged and
// skipped, while the process kill and the alarm still go out.
TEST(MatchResults, ParentActionsWithoutParentAndDropsOnProcessStart)
{
    vqtest::EngineKit kit;
    ASSERT_EQ(kit.add(ruleXml("lonely", {"TriggerDetection", "KillParentProcess", "KillProcess", "DropEvent"},
                              processIs("cmd.exe")),
                      rules::RuleId{1}),
              std::nullopt);
    auto evaluator = kit.evaluator();
    events::ProcessEvent start(makeProcess(2, u"C:\\cmd.exe"), {});
    start.type = 1;
    evaluator->consume(start);
    // The expected path is in lower case although the process was made with a capital C. If the
    // check fails, the first log line is printed, guarded against an empty log.
    EXPECT_TRUE(
        kit.log.contains("\"KillParentProcess: process \"c:\\cmd.exe\" doesn't have a parent. Rule: \"lonely\""))
        << (kit.log.lines().empty() ? std::string() : kit.log.lines()[0].second);
    const auto kills = kit.out.ofType<events::KillProcessEvent>();
    ASSERT_EQ(kills.size(), 1u);
    EXPECT_FALSE(kills[0]->isParentProcess);
    // The same DropEvent action does produce an event for the file rename in ActionsInTheirOrder,
    // so the kind of event consumed decides here, not the rule.
    EXPECT_TRUE(kit.out.ofType<events::DropEvent>().empty());
    EXPECT_EQ(kit.out.ofType<events::RuleActivatedAlarmEvent>().size(), 1u);
}

TEST(MatchResults, RiskScoreIncrease)
{
    // Written out by hand because this action carries a value attribute, while the other rules
    // pass bare action names to ruleXml.
    const std::string rule = "<rule><description><name>risk</name><category>c</category></description><actions>"
                             "<action name='IncreaseRiskScore' value='15'/></actions><definition>" +
                             processIs("cmd.exe") + "</definition></rule>";
    struct Case
    {
        utils::ConfigurationManager::Role role;
        bool internalTime;
        std::size_t raised;
        bool errorLogged;
    };
    // An increase needs both the agent role and an internal timestamp. The server raises nothing
    // and logs no error, whereas an agent without the timestamp raises nothing and does log one.
    const Case cases[] = {
        {utils::ConfigurationManager::Role::Agent, true, 1, false},
        {utils::ConfigurationManager::Role::Server, true, 0, false},
        {utils::ConfigurationManager::Role::Agent, false, 0, true},
    };
    for (const auto& c : cases)
    {
        vqtest::EngineKit kit(c.role);
        ASSERT_EQ(kit.add(rule, rules::RuleId{1}), std::nullopt);
        auto evaluator = kit.evaluator();
        const auto cmd = makeProcess(2, u"C:\\cmd.exe");
        events::FileRenameEvent event(cmd, {});
        // Without this assignment the timestamp keeps its default, which the rule engine reports
        // as not set. The 42 just has to differ from that default.
        if (c.internalTime)
            event.internalTimestamp = utils::TimePoint{} + utils::Ticks{42};
        evaluator->consume(event);
        const auto raised = kit.out.ofType<events::RiskScoreIncreasedEvent>();
        ASSERT_EQ(raised.size(), c.raised);
        if (c.raised != 0)
        {
            // The 15 comes from the value attribute of the action in the rule.
            EXPECT_EQ(raised[0]->increase, 15u);
            EXPECT_EQ(raised[0]->matchedProcess, cmd);
            EXPECT_FALSE(raised[0]->isParentProcess);
        }
        EXPECT_EQ(kit.log.contains("Internal timestamp is not set"), c.errorLogged);
    }
}

// Both block actions are in the rule, yet a module with a hash yields one event, not two, and that
// event has shouldClean set. The two requests are merged and cleaning wins.
TEST(MatchResults, ModuleBlockOnlyWhereAModuleCanBeBlocked)
{
    utils::UniqueModuleIdentifier::Sha1Digest sha1{};
    // A recognisable fill lets the last check prove that the hash of the loaded module reached the
    // block event.
    sha1.fill(0xAB);
    struct Case
    {
        const char* what;
        std::shared_ptr<events::BaseEvent> event;
        std::size_t blocks;
    };
    const auto cmd = makeProcess(2, u"C:\\cmd.exe");
    // The first two cases differ in the module identifier alone, so the missing hash is what
    // suppresses the block. The third event carries no module.
    const std::vector<Case> cases = {
        {"a loaded module",
         std::make_shared<events::DllLoadEvent>(cmd, utils::TimePoint{}, 3, events::FileTarget{},
                                                utils::UniqueModuleIdentifier(sha1, std::nullopt), false),
         1},
        {"a module without any hash",
         std::make_shared<events::DllLoadEvent>(cmd, utils::TimePoint{}, 3, events::FileTarget{},
                                                utils::UniqueModuleIdentifier{}, false),
         0},
        {"no module at all", std::make_shared<events::FileRenameEvent>(cmd, utils::TimePoint{}), 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        vqtest::EngineKit kit;
        ASSERT_EQ(
            kit.add(ruleXml("block", {"TriggerDetection", "BlockModule", "CleanAndBlockModule"}, processIs("cmd.exe")),
                    rules::RuleId{1}),
            std::nullopt);
        auto evaluator = kit.evaluator();
        // consume takes a mutable reference. The const case protects just the pointer, not the
        // event behind it, so this compiles.
        evaluator->consume(*c.event);
        const auto blocks = kit.out.ofType<events::BlockModuleEvent>();
        ASSERT_EQ(blocks.size(), c.blocks);
        if (c.blocks != 0)
        {
            EXPECT_TRUE(blocks[0]->shouldClean);
            EXPECT_EQ(blocks[0]->module.sha1, sha1);
        }
    }
}

// With a null process there is nothing to kill and no new alarm is raised, although the rule asks
// for both. Resolving and reporting still work because they refer to the incoming alarm.
TEST(MatchResults, AnEventWithoutProcessOnlyResolvesAndReports)
{
    vqtest::EngineKit kit;
    // The condition tests a property that doesn't belong to a process, so the rule can match an
    // event that has none.
    const std::string definition = "<operations><operation type='Detection'><condition component='Sentivar' "
                                   "property='BuildNumber' condition='greaterorequal' value='0'/></operation>"
                                   "</operations>";
    ASSERT_EQ(kit.add(ruleXml("agentAlarm", {"TriggerDetection", "KillProcess", "ReportIncident", "MarkAsResolved"},
                              definition),
                      rules::RuleId{3}),
              std::nullopt);
    auto evaluator = kit.evaluator();
    events::MalwareAlarmEvent alarm(nullptr, {});
    alarm.alarmUuid = boost::uuids::string_generator()("6f1d3a57-0d2e-4c1c-9a53-2b5e1d7c0a11");
    EXPECT_TRUE(evaluator->consume(alarm));
    const auto names = typesOf(kit.out);
    EXPECT_FALSE(contains(names, "KillProcessEvent"));
    EXPECT_FALSE(contains(names, "RuleActivatedAlarmEvent"));
    const auto resolved = kit.out.ofType<events::MarkAsResolvedEvent>();
    ASSERT_EQ(resolved.size(), 1u);
    EXPECT_EQ(resolved[0]->alarmToResolve, alarm.alarmUuid);
    const auto reports = kit.out.ofType<events::ReportIncidentEvent>();
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_EQ(reports[0]->alarms.size(), 1u);
    // Compare ActionsInTheirOrder, where the report names the newly raised alarm. Here no alarm is
    // raised, so the report carries the identifier of the consumed one.
    EXPECT_EQ(std::get<boost::uuids::uuid>(reports[0]->alarms[0]), alarm.alarmUuid);
}

TEST(MatchResults, HitMetricOnlyForRulesWithAGuid)
{
    for (const bool withGuid : {true, false})
    {
        vqtest::EngineKit kit;
        const std::string guid = withGuid ? "<guid>5A0F9E2B-1C3D-4E5F-8A9B-0C1D2E3F4A5B</guid>" : "";
        ASSERT_EQ(kit.add(ruleXml("r", {"TriggerDetection"}, processIs("cmd.exe"), guid), rules::RuleId{1}),
                  std::nullopt);
        auto evaluator = kit.evaluator();
        events::FileRenameEvent event(makeProcess(2, u"C:\\cmd.exe"), {});
        evaluator->consume(event);
        // The alarm is expected with and without a guid, which shows that the rule matched both
        // times and that the missing metric isn't a missed match.
        EXPECT_EQ(kit.out.ofType<events::RuleActivatedAlarmEvent>().size(), 1u);
        ASSERT_EQ(kit.telemetry.metrics.size(), withGuid ? 1u : 0u);
        if (withGuid)
        {
            EXPECT_EQ(kit.telemetry.metrics[0].first, "BackEnd/Rules_Hit");
        }
    }
}

TEST(MatchResults, AggregationKeys)
{
    const auto parent = makeProcess(1, u"C:\\explorer.exe");
    events::FileRenameEvent event(makeProcess(2, u"C:\\cmd.exe", parent), {});
    // With no fields selected nothing is hashed, so the key is a fixed value and all hits of such
    // a rule fall into one group.
    const auto none = rules::MatchResults::aggregationKey({}, nullptr, event);
    // The SHA-1 of no data.
    const events::AggregateHash empty = {0xda, 0x39, 0xa3, 0xee, 0x5e, 0x6b, 0x4b, 0x0d, 0x32, 0x55,
                                         0xbf, 0xef, 0x95, 0x60, 0x18, 0x90, 0xaf, 0xd8, 0x07, 0x09};
    EXPECT_EQ(none, empty);
    const auto byProcess = rules::MatchResults::aggregationKey({1}, nullptr, event);
    const auto byParent = rules::MatchResults::aggregationKey({2}, nullptr, event);
    EXPECT_NE(byProcess, empty);
    EXPECT_NE(byProcess, byParent);
    // The sibling has the same path and parent but another process id, 3 instead of 2. Key {2}
    // stays equal while key {1} changes, so equal paths alone don't group two processes.
    events::FileRenameEvent sibling(makeProcess(3, u"C:\\cmd.exe", parent), {});
    EXPECT_EQ(rules::MatchResults::aggregationKey({2}, nullptr, sibling), byParent);
    EXPECT_NE(rules::MatchResults::aggregationKey({1}, nullptr, sibling), byProcess);

    vqtest::EngineKit kit;
    // The threshold asks for two hits and the test sends one. That hit is announced for counting,
    // but the rule's own action, ReportIncident, must not run yet. No aggregation is given, hence
    // the empty hash.
    ASSERT_EQ(kit.add(ruleXml("thr", {"ReportIncident"},
                              "<threshold count='2' interval='5m'><detection>" + processIs("cmd.exe") +
                                  "</detection></threshold>"),
                      rules::RuleId{9}),
              std::nullopt);
    auto evaluator = kit.evaluator();
    evaluator->consume(event);
    const auto hits = kit.out.ofType<events::RuleMatchedThresholdHitEvent>();
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0]->ruleId, 9);
    EXPECT_EQ(hits[0]->aggregateHash, empty);
    EXPECT_TRUE(kit.out.ofType<events::ReportIncidentEvent>().empty());
}

TEST(MatchResults, DiagnosticReportForRulesUnderATask)
{
    vqtest::EngineKit kit;
    // Both rules have the same definition and match the same event, so the diagnostic task is the
    // difference under test. Its 12 comes back as taskId in the report.
    ASSERT_EQ(kit.add(ruleXml("watched", {"TriggerDetection"}, processIs("cmd.exe")), rules::RuleId{4}, true,
                      std::nullopt, std::nullopt, rules::DiagnosticTask{12, std::nullopt, true}),
              std::nullopt);
    ASSERT_EQ(kit.add(ruleXml("unwatched", {"TriggerDetection"}, processIs("cmd.exe")), rules::RuleId{5}),
              std::nullopt);
    auto evaluator = kit.evaluator();
    events::FileRenameEvent event(makeProcess(2, u"C:\\cmd.exe"), {});
    evaluator->consume(event);
    EXPECT_EQ(kit.out.ofType<events::RuleActivatedAlarmEvent>().size(), 2u);
    const auto reports = kit.out.ofType<events::DiagnosticEvent>();
    // Two alarms but one report: the rule without a task raises its alarm and adds no diagnostic
    // event.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]->taskId, 12);
    EXPECT_EQ(reports[0]->ruleId, 4);
    EXPECT_NE(reports[0]->report.find("Explain results:"), std::string::npos);
    EXPECT_NE(reports[0]->report.find("Rule[watched]: {"), std::string::npos) << reports[0]->report;
    EXPECT_NE(reports[0]->report.find("} = True"), std::string::npos);
}

}  // namespace

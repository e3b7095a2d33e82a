/*
 * Feeds hand-made events to a rule evaluator and checks what it emits. A typical test compiles
 * rule XML into a fresh EngineKit, takes an evaluator that writes to kit.out, passes events to
 * consume and counts the recorded output by class. Rules and exclusions go into the kit before its
 * evaluator is made. Nothing here empties kit.out, so counts within a test are running totals,
 * also across beginEvaluation and resetProcessCaches. What has fired is remembered per process,
 * which is why tests choose with care between reusing a process and making a new one.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "db/access/Exclusion.h"
#include "events/model/BlockModuleEvent.h"
#include "events/model/BlockProcessSuspiciousModulesEvent.h"
#include "events/model/DllLoadEvent.h"
#include "events/model/DnsResolveEvent.h"
#include "events/model/DropEvent.h"
#include "events/model/ExclusionFalseNegativeEvent.h"
#include "events/model/FileIoReadWriteEvent.h"
#include "events/model/FileRenameEvent.h"
#include "events/model/IsolationByRuleEvent.h"
#include "events/model/KillProcessEvent.h"
#include "events/model/ModuleDropEvent.h"
#include "events/model/ProcessEvent.h"
#include "events/model/RiskScoreIncreasedEvent.h"
#include "events/model/RuleActivatedAlarmEvent.h"
#include "events/model/RuleHitCount.h"
#include "events/model/RuleMatchedThresholdHitEvent.h"
#include "events/model/StoreEvent.h"
#include "events/model/TcpIpEvent.h"
#include "rules/definitions/RuleXmlWriter.h"
#include "rules/engine/IRuleEvaluator.h"
#include "rules/engine/MatchResults.h"
#include "rules/model/EOperationType.h"

#include "EngineTestKit.h"

namespace
{

using events::ProcessInfoPtr;
using vqtest::makeProcess;
using vqtest::nameIs;
using vqtest::processIs;
using vqtest::ruleXml;

// Type 1 makes the event a start; ProcessEndIsNotEvaluated uses type 2 for the opposite case. The
// timestamp is a default one, as these rules do not look at time.
std::unique_ptr<events::ProcessEvent> processStart(ProcessInfoPtr process)
{
    auto event = std::make_unique<events::ProcessEvent>(std::move(process), utils::TimePoint{});
    event->type = 1;
    return event;
}

std::unique_ptr<events::FileRenameEvent> renameEvent(ProcessInfoPtr process)
{
    return std::make_unique<events::FileRenameEvent>(std::move(process), utils::TimePoint{});
}

// For a rename the name condition is tested against the process that renames. A CreateProcess
// operation differs: there the same kind of condition is tested against the new child.
std::string renameBy(const std::string& name)
{
    return "<operations><operation type='RenameFile'>" + nameIs(name) + "</operation></operations>";
}

// Counts from the creation of the kit, not from the last event, so callers compare against the
// total so far.
std::size_t alarms(const vqtest::EngineKit& kit)
{
    return kit.out.ofType<events::RuleActivatedAlarmEvent>().size();
}

// Each case gets its own kit and evaluator, so marks left by one case cannot make another one
// alarm or stay silent.
TEST(RuleEvaluator, RulesAgainstEvents)
{
    // The chain is explorer, then cmd, then powershell. Explorer is therefore one step above cmd
    // and two above powershell, which is what separates the parent, ancestor and distance='1'
    // cases.
    const auto explorer = makeProcess(1, u"C:\\Windows\\explorer.exe");
    const auto cmd = makeProcess(2, u"C:\\Windows\\cmd.exe", explorer);
    const auto ps = makeProcess(3, u"C:\\Windows\\powershell.exe", cmd);
    struct Case
    {
        const char* what;
        std::string definition;
        // Shared rather than unique because a vector filled from a braced list copies its
        // elements; the unique_ptr results of the helpers convert to it.
        std::shared_ptr<events::BaseEvent> event;
        std::int32_t os;
        std::size_t alarms;
    };
    // An example with ps: the ancestor rule climbs from powershell over cmd to explorer and alarms
    // once, while distance='1' stops at cmd and gives 0.
    const std::vector<Case> cases = {
        {"process by name", processIs("cmd.exe"), processStart(cmd), 3, 1},
        {"another process", processIs("cmd.exe"), processStart(ps), 3, 0},
        {"parent", "<parentprocess>" + nameIs("explorer.exe") + "</parentprocess>", processStart(cmd), 3, 1},
        {"parent is not grandparent", "<parentprocess>" + nameIs("explorer.exe") + "</parentprocess>", processStart(ps),
         3, 0},
        {"ancestor at any depth", "<ancestor>" + nameIs("explorer.exe") + "</ancestor>", renameEvent(ps), 3, 1},
        {"ancestor too far", "<ancestor distance='1'>" + nameIs("explorer.exe") + "</ancestor>", renameEvent(ps), 3, 0},
        {"operation", renameBy("powershell.exe"), renameEvent(ps), 3, 1},
        {"operation of another type", renameBy("powershell.exe"), processStart(ps), 3, 0},
        // A process start is read as "CreateProcess" by the parent: the parent is examined.
        {"create process names the child",
         "<operations><operation type='CreateProcess'>" + nameIs("powershell.exe") + "</operation></operations>",
         processStart(ps), 3, 1},
        {"create process does not name the parent",
         "<operations><operation type='CreateProcess'>" + nameIs("cmd.exe") + "</operation></operations>",
         processStart(ps), 3, 0},
        {"create process, process part on the parent",
         processIs("cmd.exe") + "<operations><operation type='CreateProcess'>" + nameIs("powershell.exe") +
             "</operation></operations>",
         processStart(ps), 3, 1},
        {"rule for another OS", processIs("cmd.exe"), processStart(cmd), 2, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        vqtest::EngineKit kit;
        // The rule in every case is limited to Windows, so the last case, with OS 2, yields no
        // alarm although its process name matches; the others run with OS 3.
        ASSERT_EQ(kit.add(ruleXml("r", {"TriggerDetection"}, c.definition, "<os>Windows</os>"), rules::RuleId{1}),
                  std::nullopt);
        auto evaluator = kit.evaluator(nullptr, c.os);
        // True is expected for the cases without an alarm as well: the result says that the event
        // was taken for evaluation, not that a rule matched.
        EXPECT_TRUE(evaluator->consume(*c.event));
        EXPECT_EQ(alarms(kit), c.alarms);
    }
}

// The process name would satisfy the rule, so the false result and the empty output come from the
// event being an end.
TEST(RuleEvaluator, ProcessEndIsNotEvaluated)
{
    vqtest::EngineKit kit;
    ASSERT_EQ(kit.add(ruleXml("r", {"TriggerDetection"}, processIs("cmd.exe")), rules::RuleId{1}), std::nullopt);
    auto evaluator = kit.evaluator();
    events::ProcessEvent end(makeProcess(2, u"C:\\cmd.exe"), {});
    end.type = 2;
    EXPECT_FALSE(evaluator->consume(end));
    EXPECT_EQ(kit.out.size(), 0u);
}

// A rule with a process part and an operation needs both, but they may be met by different events
// of the same process. The evaluator keeps the parts already met for each process.
TEST(RuleEvaluator, StepsAccumulateOverEventsAndFireOnce)
{
    vqtest::EngineKit kit;
    ASSERT_EQ(kit.add(ruleXml("r", {"TriggerDetection"}, processIs("cmd.exe") + renameBy("cmd.exe")), rules::RuleId{1}),
              std::nullopt);
    auto evaluator = kit.evaluator();
    const auto cmd = makeProcess(2, u"C:\\cmd.exe");
    // The start meets only the process part, since its operation is not a rename. That part stays
    // marked for process 2.
    evaluator->consume(*processStart(cmd));
    EXPECT_EQ(alarms(kit), 0u);  // the process part alone is not enough
    // The rename supplies the missing operation, so the count goes from 0 to 1.
    evaluator->consume(*renameEvent(cmd));
    EXPECT_EQ(alarms(kit), 1u);
    evaluator->consume(*renameEvent(cmd));
    EXPECT_EQ(alarms(kit), 1u);  // fired once for this process

    // A new batch forgets what fired: one event meets both parts again.
    evaluator->beginEvaluation(kit.log, *kit.configuration, nullptr, 3, kit.out);
    evaluator->consume(*renameEvent(cmd));
    EXPECT_EQ(alarms(kit), 2u);
    // Clearing the caches inside a batch has the same effect on marks as a new batch: the next
    // rename counts as a first match and the total goes from 2 to 3.
    evaluator->resetProcessCaches();
    evaluator->consume(*renameEvent(cmd));
    EXPECT_EQ(alarms(kit), 3u);
}

// The single rename meets one of the two operations. With "or" that is enough for an alarm; with
// "and" the OpenProcess part stays unmet and the count is 0.
TEST(RuleEvaluator, AnyOfOperationsNeedOnlyOne)
{
    for (const char* mode : {"or", "and"})
    {
        SCOPED_TRACE(mode);
        vqtest::EngineKit kit;
        const std::string definition = processIs("cmd.exe") + "<operations operator='" + mode +
                                       "'><operation type='RenameFile'>" + nameIs("cmd.exe") +
                                       "</operation><operation type='OpenProcess'>" + nameIs("cmd.exe") +
                                       "</operation></operations>";
        ASSERT_EQ(kit.add(ruleXml("r", {"TriggerDetection"}, definition), rules::RuleId{1}), std::nullopt);
        auto evaluator = kit.evaluator();
        evaluator->consume(*renameEvent(makeProcess(2, u"C:\\cmd.exe")));
        EXPECT_EQ(alarms(kit), std::string(mode) == "or" ? 1u : 0u);
    }
}

// Each operation of a rule has its own step bit in the process's marks: in any-of mode a second,
// different operation of the same process is new and alarms again, a repeat of one already seen
// does not; in all-of mode the bits of several events add up to one alarm.
TEST(RuleEvaluator, OperationStepsAreMarkedEachOnItsOwn)
{
    const auto connect = [](const ProcessInfoPtr& process) -> std::shared_ptr<events::BaseEvent> {
        return std::make_shared<events::TcpIpEvent>(process, utils::TimePoint{}, 12, u"host");
    };
    // An event that the WriteFile operation matches. Its type, 68, is all that sets it apart from
    // the truncation below.
    const auto write = [](const ProcessInfoPtr& process) -> std::shared_ptr<events::BaseEvent> {
        auto event = std::make_shared<events::FileIoReadWriteEvent>(process, utils::TimePoint{});
        event->type = 68;
        return event;
    };
    // The WriteFile operation matches this event too, but it is marked apart from a plain write,
    // as the truncation cases show.
    const auto truncate = [](const ProcessInfoPtr& process) -> std::shared_ptr<events::BaseEvent> {
        auto event = std::make_shared<events::FileIoReadWriteEvent>(process, utils::TimePoint{});
        event->type = 73;
        return event;
    };
    using Make = std::shared_ptr<events::BaseEvent> (*)(const ProcessInfoPtr&);
    const auto operations = [](const std::string& mode) {
        return "<operations operator='" + mode + "'><operation type='TcpIpConnect'>" + nameIs("cmd.exe") +
               "</operation><operation type='WriteFile'>" + nameIs("cmd.exe") + "</operation></operations>";
    };
    struct Case
    {
        const char* what;
        std::string definition;
        // Function pointers, not ready events, so that every step builds a new event. The unary +
        // in the table turns each lambda into such a pointer, which works only while the lambdas
        // capture nothing.
        std::vector<Make> events;
        // Must have as many entries as events, because the loop reads both lists with the same
        // index.
        std::vector<std::size_t> alarmsAfter;  // the running count after each event
    };
    // In the first case connect sets its bit (1), write sets another (2), and the two repeats add
    // nothing (2, 2). In all-of mode a truncation does not take the place of the write: truncate
    // then connect stays at 0, while connect then write reaches 1.
    const std::vector<Case> cases = {
        {"any-of: a second, different operation alarms",
         operations("or"),
         {+connect, +write, +connect, +write},
         {1, 2, 2, 2}},
        {"any-of: the write first, then the connection", operations("or"), {+write, +write, +connect}, {1, 1, 2}},
        {"any-of with a process part",
         processIs("cmd.exe") + operations("or"),
         {+connect, +connect, +write, +write},
         {1, 1, 2, 2}},
        {"any-of: a truncation has a bit of its own", operations("or"), {+write, +truncate, +truncate}, {1, 2, 2}},
        {"all-of: the bits of two events add up",
         operations("and"),
         {+connect, +connect, +write, +write},
         {0, 0, 1, 1}},
        {"all-of: a write also stands for its truncation", operations("and"), {+truncate, +connect}, {0, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        vqtest::EngineKit kit;
        ASSERT_EQ(kit.add(ruleXml("r", {"TriggerDetection"}, c.definition), rules::RuleId{1}), std::nullopt);
        auto evaluator = kit.evaluator();
        // One process serves all events of a case, since bits add up only within a process. A new
        // process per event would lose the steps of the all-of cases and let the repeats alarm
        // again.
        const auto cmd = makeProcess(2, u"C:\\cmd.exe");
        for (std::size_t i = 0; i < c.events.size(); ++i)
        {
            evaluator->consume(*c.events[i](cmd));
            EXPECT_EQ(alarms(kit), c.alarmsAfter[i]) << "after event " << i;
        }
    }
}

// A rule whose only action is StoreEvent is not held back after its first match: three renames by
// the same process give three stored events and three hit counts, where a detection rule with a
// process part and a rename alarms once.
TEST(RuleEvaluator, StoringRulesFireOnEveryEvent)
{
    vqtest::EngineKit kit;
    ASSERT_EQ(kit.add(ruleXml("r", {"StoreEvent"}, processIs("cmd.exe")), rules::RuleId{1}), std::nullopt);
    auto evaluator = kit.evaluator();
    const auto cmd = makeProcess(2, u"C:\\cmd.exe");
    for (int i = 0; i < 3; ++i)
        evaluator->consume(*renameEvent(cmd));
    EXPECT_EQ(kit.out.ofType<events::StoreEvent>().size(), 3u);
    EXPECT_EQ(kit.out.ofType<events::RuleHitCount>().size(), 3u);
}

// An exclusion can match, not match or stay undecided, and it can be active or not. Only an active
// one that matches suppresses the rule's actions. An inactive one that matches is still reported
// as a hit, but the rule fires.
TEST(RuleEvaluator, Exclusions)
{
    struct Case
    {
        const char* what;
        bool active;
        // An empty name selects the undecided exclusion built below instead of a process
        // condition.
        std::string exclusionProcess;
        std::size_t alarms;
        bool exclusionHit;
        bool enabled;
        // Left out in the cases that expect none, which the default covers.
        std::size_t falseNegatives = 0;
    };
    const Case cases[] = {
        {"active exclusion that matches", true, "cmd.exe", 0, true, true},
        {"active exclusion that does not match", true, "other.exe", 1, false, false},
        {"inactive exclusion that matches", false, "cmd.exe", 1, true, false},
        {"active exclusion left undecided", true, "", 1, false, false, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        vqtest::EngineKit kit;
        kit.log.setLevel(Debug);
        ASSERT_EQ(kit.add(ruleXml("rule", {"TriggerDetection", "KillProcess"}, processIs("cmd.exe")), rules::RuleId{1}),
                  std::nullopt);
        // The Unset property gives the condition nothing to decide on. An undecided exclusion does
        // not hold the rule back; the alarm is raised and the doubt is reported as an
        // ExclusionFalseNegativeEvent.
        const std::string exclusion =
            c.exclusionProcess.empty()
                ? "<process><condition component='ProcTest' property='Unset' condition='is' value='x'/></process>"
                : processIs(c.exclusionProcess);
        ASSERT_TRUE(kit.addExclusion(ruleXml("excl", {}, exclusion), rules::RuleId{40}, c.active));
        // Adding an exclusion does not tie it to a rule; this call links rule 1 with exclusion 40.
        // Both are added first so that the ids refer to something the engine has.
        ASSERT_TRUE(kit.engine->attachExclusions(rules::RuleId{1}, {rules::RuleId{40}}));
        auto evaluator = kit.evaluator();
        evaluator->consume(*renameEvent(makeProcess(2, u"C:\\cmd.exe")));
        EXPECT_EQ(alarms(kit), c.alarms);
        // The kill follows the alarm in every case, so an exclusion suppresses all of the rule's
        // actions or none of them.
        EXPECT_EQ(kit.out.ofType<events::KillProcessEvent>().size(), c.alarms);
        // Hit counts of the rule and of its exclusion arrive as the same event class, so the flag
        // is needed to pick out the exclusion's.
        std::vector<const events::RuleHitCount*> exclusionHits;
        for (const auto* hit : kit.out.ofType<events::RuleHitCount>())
            if (hit->isExclusion)
                exclusionHits.push_back(hit);
        // An ASSERT, because the checks below read element 0 and must not run on an empty list.
        ASSERT_EQ(exclusionHits.size(), c.exclusionHit ? 1u : 0u);
        if (c.exclusionHit)
        {
            EXPECT_EQ(exclusionHits[0]->ruleId, 40);
            // Tells an exclusion that really suppressed the rule (true) from an inactive one that
            // merely would have (false).
            EXPECT_EQ(exclusionHits[0]->isEnabled, c.enabled);
        }
        const auto falseNegatives = kit.out.ofType<events::ExclusionFalseNegativeEvent>();
        ASSERT_EQ(falseNegatives.size(), c.falseNegatives);
        if (c.falseNegatives != 0)
        {
            EXPECT_EQ(falseNegatives[0]->ruleId, 40);
            EXPECT_EQ(falseNegatives[0]->description, nullptr);
        }
        // The message is expected exactly when the alarm is missing. The inactive exclusion
        // matches as well, yet must not be logged as having excluded anything.
        EXPECT_EQ(kit.log.contains("Rule \"rule\"(1) matching was excluded by \"excl\"(40) on RenameFile(2)"),
                  c.alarms == 0);
    }
}

// The console's simple editor may name nothing but event types; what it writes must compile and
// apply to every event of those types.
TEST(RuleEvaluator, SimpleDefinitionsOfEventTypesOnly)
{
    // Fills in no conditions at all, only a category, operation types and actions, and returns the
    // XML that the console's writer makes of them. The result goes through the same kit.add and
    // addExclusion as handwritten rules.
    const auto simpleDefinition = [](const std::string& category, std::vector<std::uint8_t> operations,
                                     std::vector<std::string> actions) {
        da::ExclusionDefinition definition;
        definition.name = "types only";
        definition.category = category;
        definition.simpleDefinition.operations = std::move(operations);
        definition.actions = std::move(actions);
        return rulez::toRuleXml(definition);
    };
    const auto rename = static_cast<std::uint8_t>(rules::EOperationType::RenameFile);
    const auto dns = static_cast<std::uint8_t>(rules::EOperationType::DnsRequest);
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> excluded;
        std::size_t alarms;
    };
    // The listed types are alternatives: {dns, rename} excludes a rename although no lookup took
    // place. With {dns} alone the rename is not covered and the alarm stays.
    const Case cases[] = {
        {"an exclusion of the event's type", {dns, rename}, 0},
        {"an exclusion of another type", {dns}, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        vqtest::EngineKit kit;
        ASSERT_EQ(kit.add(ruleXml("rule", {"TriggerDetection"}, processIs("cmd.exe")), rules::RuleId{1}), std::nullopt);
        ASSERT_TRUE(kit.addExclusion(simpleDefinition("Exclusion", c.excluded, {}), rules::RuleId{40}));
        ASSERT_TRUE(kit.engine->attachExclusions(rules::RuleId{1}, {rules::RuleId{40}}));
        auto evaluator = kit.evaluator();
        evaluator->consume(*renameEvent(makeProcess(2, u"C:\\cmd.exe")));
        EXPECT_EQ(alarms(kit), c.alarms);
    }

    // An events-filtering rule of event types alone compiles and matches any process's event of its types.
    vqtest::EngineKit kit;
    ASSERT_EQ(kit.add(simpleDefinition("Default", {rename}, {"DropEvent"}), rules::RuleId{7}), std::nullopt);
    auto evaluator = kit.evaluator();
    evaluator->consume(*renameEvent(makeProcess(3, u"C:\\any.exe")));
    // A lookup is not among the types of rule 7, so the single hit expected below belongs to the
    // rename.
    events::DnsResolveEvent lookup(makeProcess(4, u"C:\\any.exe"), {});
    evaluator->consume(lookup);
    const auto hits = kit.out.ofType<events::RuleHitCount>();
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0]->ruleId, 7);
}

// The action types passed when the rule is added narrow what it may do: of the three actions in
// its XML, only the detection takes effect, and the match itself still happens.
TEST(RuleEvaluator, DetectOnlyKeepsDetectionAndDropsResponses)
{
    vqtest::EngineKit kit;
    ASSERT_EQ(kit.add(ruleXml("r", {"TriggerDetection", "KillProcess", "IsolateFromNetwork"}, processIs("cmd.exe")),
                      rules::RuleId{1}, true, rules::RuleActionTypes{1}),
              std::nullopt);
    auto evaluator = kit.evaluator();
    evaluator->consume(*renameEvent(makeProcess(2, u"C:\\cmd.exe", makeProcess(1, u"C:\\explorer.exe"))));
    EXPECT_EQ(alarms(kit), 1u);
    EXPECT_TRUE(kit.out.ofType<events::KillProcessEvent>().empty());
    EXPECT_TRUE(kit.out.ofType<events::IsolationByRuleEvent>().empty());
}

TEST(RuleEvaluator, FiltersAndBackToAllRules)
{
    vqtest::EngineKit kit;
    ASSERT_EQ(kit.add(ruleXml("a", {"TriggerDetection"}, processIs("cmd.exe")), rules::RuleId{1}), std::nullopt);
    ASSERT_EQ(kit.add(ruleXml("b", {"TriggerDetection"}, processIs("cmd.exe")), rules::RuleId{2}), std::nullopt);
    auto evaluator = kit.evaluator();
    rules::Filter onlyB;
    // Rules for which the predicate returns false are left out, so of two rules with the same
    // definition only rule 2 alarms.
    onlyB.rulePredicate = [](const rules::RulePtr& rule) { return rule->databaseId() == 2; };
    evaluator->setRuleFilters({onlyB});
    evaluator->consume(*renameEvent(makeProcess(2, u"C:\\cmd.exe")));
    ASSERT_EQ(alarms(kit), 1u);
    EXPECT_EQ(kit.out.ofType<events::RuleActivatedAlarmEvent>()[0]->ruleId, 2);
    evaluator->setRuleFilters({});
    // A new process, because rule 2 has already fired for process 2. With the filter lifted both
    // rules alarm, so the total goes from 1 to 3.
    evaluator->consume(*renameEvent(makeProcess(3, u"C:\\cmd.exe")));
    EXPECT_EQ(alarms(kit), 3u);
}

// After the first match for a process, a repeated one does not alarm or kill again, but still
// blocks suspicious modules. The counts go from 1, 1, 1 to 1, 1, 2.
TEST(RuleEvaluator, RepeatedMatchesTakeOnlyTheReducedActions)
{
    vqtest::EngineKit kit;
    const std::string definition = processIs("cmd.exe") + renameBy("cmd.exe");
    ASSERT_EQ(kit.add(ruleXml("r", {"TriggerDetection", "KillProcess", "BlockProcessSuspiciousModules"}, definition),
                      rules::RuleId{1}),
              std::nullopt);
    auto evaluator = kit.evaluator();
    const auto cmd = makeProcess(2, u"C:\\cmd.exe");
    // One rename meets both the process part and the operation, so no start event is needed before
    // it.
    evaluator->consume(*renameEvent(cmd));
    EXPECT_EQ(alarms(kit), 1u);
    EXPECT_EQ(kit.out.ofType<events::KillProcessEvent>().size(), 1u);
    EXPECT_EQ(kit.out.ofType<events::BlockProcessSuspiciousModulesEvent>().size(), 1u);
    evaluator->consume(*renameEvent(cmd));
    EXPECT_EQ(alarms(kit), 1u);
    EXPECT_EQ(kit.out.ofType<events::KillProcessEvent>().size(), 1u);
    EXPECT_EQ(kit.out.ofType<events::BlockProcessSuspiciousModulesEvent>().size(), 2u);
}

// A DnsRequest operation is not limited to one alarm per process: three lookups by the same
// process raise three alarms, while repeated renames would raise one.
TEST(RuleEvaluator, PerEventOperationsFireOnEveryEvent)
{
    vqtest::EngineKit kit;
    ASSERT_EQ(
        kit.add(ruleXml("dns", {"TriggerDetection"},
                        "<operations><operation type='DnsRequest'>" + nameIs("cmd.exe") + "</operation></operations>"),
                rules::RuleId{1}),
        std::nullopt);
    auto evaluator = kit.evaluator();
    const auto cmd = makeProcess(2, u"C:\\cmd.exe");
    for (int i = 0; i < 3; ++i)
    {
        events::DnsResolveEvent lookup(cmd, {});
        evaluator->consume(lookup);
    }
    EXPECT_EQ(alarms(kit), 3u);
}

TEST(RuleEvaluator, RulesRaisingRiskRunFirst)
{
    vqtest::EngineKit kit;
    ASSERT_EQ(kit.add(ruleXml("plain", {"TriggerDetection"}, processIs("cmd.exe")), rules::RuleId{1}), std::nullopt);
    // Written out by hand because IncreaseRiskScore needs a value attribute, and the ruleXml calls
    // here pass action names alone.
    const std::string risky = "<rule><description><name>risky</name><category>c</category></description><actions>"
                              "<action name='TriggerDetection'/><action name='IncreaseRiskScore' value='5'/>"
                              "</actions><definition>" +
                              processIs("cmd.exe") + "</definition></rule>";
    ASSERT_EQ(kit.add(risky, rules::RuleId{2}), std::nullopt);
    auto evaluator = kit.evaluator();
    events::FileRenameEvent event(makeProcess(2, u"C:\\cmd.exe"), {});
    event.internalTimestamp = utils::TimePoint{};
    evaluator->consume(event);
    const auto raised = kit.out.ofType<events::RuleActivatedAlarmEvent>();
    ASSERT_EQ(raised.size(), 2u);
    // Rule 2 was added last but must come out first, so the order follows the risk action and
    // neither the id nor the order of adding.
    EXPECT_EQ(raised[0]->ruleId, 2);
    EXPECT_EQ(raised[1]->ruleId, 1);
    EXPECT_EQ(kit.out.ofType<events::RiskScoreIncreasedEvent>().size(), 1u);
}

}  // namespace

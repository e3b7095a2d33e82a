#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "events/model/DnsResolveEvent.h"
#include "events/model/FileIoCreateEvent.h"
#include "events/model/FileIoReadWriteEvent.h"
#include "events/model/FileRenameEvent.h"
#include "events/model/OpenProcessEvent.h"
#include "events/model/ProcessEvent.h"
#include "events/model/RegistryEvent.h"
#include "events/model/RuleActivatedAlarmEvent.h"
#include "events/model/RuleHitCount.h"
#include "events/model/TcpIpEvent.h"
#include "events/model/TriggeredRule.h"
#include "rules/engine/RuleEngineSyncWrapper.h"
#include "rules/engine/RuleEvaluator.h"

#include "EngineTestKit.h"
#include "common/utils/ITimeSource.h"

namespace
{

using events::ProcessInfoPtr;
using vqtest::CountingProvider;
using vqtest::makeProcess;
using vqtest::nameIs;
using vqtest::processIs;
using vqtest::ruleXml;

std::string countedNameIs(const std::string& name)
{
    return "<condition component='Counted' property='Name' condition='is' value='" + name + "'/>";
}

std::string operations(const std::vector<std::pair<std::string, std::string>>& typeAndCondition,
                       const std::string& mode = "or")
{
    std::string xml = "<operations operator='" + mode + "'>";
    for (const auto& [type, condition] : typeAndCondition)
        xml += "<operation type='" + type + "'>" + condition + "</operation>";
    return xml + "</operations>";
}

std::string notNameIs(const std::string& name)
{
    return "<operator type='not'>" + nameIs(name) + "</operator>";
}

const std::string undecided = "<condition component='ProcTest' property='Unset' condition='is' value='x'/>";

std::unique_ptr<events::ProcessEvent> processEvent(ProcessInfoPtr process, std::int32_t type)
{
    auto event = std::make_unique<events::ProcessEvent>(std::move(process), utils::TimePoint{});
    event->type = type;
    return event;
}

// One event of each kind the rules below name, and a few they do not.
enum class Kind
{
    Start,
    Exec,
    End,
    Rename,
    OpenProcess,
    Dns,
    Connect,
    Write,
    Truncate,
    FileCreate,
    RegistrySet,
    Count
};

std::unique_ptr<events::BaseEvent> makeEvent(Kind kind, const ProcessInfoPtr& process, const ProcessInfoPtr& other)
{
    switch (kind)
    {
    case Kind::Start:
        return processEvent(process, 1);
    case Kind::Exec:
        return processEvent(process, 40);
    case Kind::End:
        return processEvent(process, 2);
    case Kind::Rename:
        return std::make_unique<events::FileRenameEvent>(process, utils::TimePoint{});
    case Kind::OpenProcess: {
        auto event = std::make_unique<events::OpenProcessEvent>(process, utils::TimePoint{});
        event->targetProcess = other;
        return event;
    }
    case Kind::Dns:
        return std::make_unique<events::DnsResolveEvent>(process, utils::TimePoint{});
    case Kind::Connect:
        return std::make_unique<events::TcpIpEvent>(process, utils::TimePoint{}, 12, u"host");
    case Kind::Write:
    case Kind::Truncate: {
        auto event = std::make_unique<events::FileIoReadWriteEvent>(process, utils::TimePoint{});
        event->type = kind == Kind::Write ? 68 : 73;
        return event;
    }
    case Kind::FileCreate: {
        auto event = std::make_unique<events::FileIoCreateEvent>(process, utils::TimePoint{});
        event->type = 64;
        return event;
    }
    case Kind::RegistrySet: {
        auto event = std::make_unique<events::RegistryEvent>(process, utils::TimePoint{});
        event->type = 36;
        return event;
    }
    case Kind::Count:
        break;
    }
    return nullptr;
}

std::int64_t keyOf(const ProcessInfoPtr& process)
{
    return process ? process->uniqueIdentifier : -1;
}

// What a consumer was given, in a form two runs can be compared by: the class of each event, its process
// and, for what rules produce, the rule and the match's circumstances (the fresh UUIDs left out).
std::vector<std::string> signatures(const vqtest::RecordingEventsConsumer& out, std::size_t from)
{
    std::vector<std::string> result;
    for (std::size_t i = from; i < out.size(); ++i)
    {
        const events::BaseEvent& event = out.at(i);
        std::string text = std::string(typeid(event).name()) + " process " + std::to_string(keyOf(event.process));
        if (const auto* triggered = dynamic_cast<const events::TriggeredRule*>(&event))
        {
            text += " rule " + std::to_string(triggered->ruleId) + " on " + std::to_string(keyOf(triggered->process));
            text += " evaluated " + std::to_string(triggered->isOperationEvaluated.value_or(false));
            text += " multiple " + std::to_string(triggered->allowMultipleAlarmsPerProcess);
            if (triggered->triggeringEvent)
                text += std::string(" by ") + typeid(*triggered->triggeringEvent).name();
        }
        if (const auto* hit = dynamic_cast<const events::RuleHitCount*>(&event))
            text += " hit " + std::to_string(hit->ruleId) + " exclusion " + std::to_string(hit->isExclusion) +
                    " enabled " + std::to_string(hit->isEnabled);
        result.push_back(std::move(text));
    }
    return result;
}

struct RuleCase
{
    const char* what;
    std::vector<std::string> actions;
    std::string definition;
    bool matches;  // whether the stream below makes it match at least once
    bool windowsOnly = false;
};

// Rules of every shape the compiler gives: operations only (one kind, several kinds, a negation, a write
// that also stands for a truncation, the creation of a process), a process part alone, a process part with
// operations in either mode, ancestors with operations, actions that fire again on the next event, and
// conditions left undecided.
std::vector<RuleCase> ruleTable()
{
    return {
        {"rename by a", {"TriggerDetection"}, operations({{"RenameFile", nameIs("a.exe")}}), true, true},
        {"rename, opened process or lookup by b",
         {"TriggerDetection"},
         operations(
             {{"RenameFile", nameIs("b.exe")}, {"OpenProcess", nameIs("b.exe")}, {"DnsRequest", nameIs("b.exe")}}),
         true},
        {"write by anyone but c", {"TriggerDetection"}, operations({{"WriteFile", notNameIs("c.exe")}}), true},
        {"a creates d", {"TriggerDetection"}, operations({{"CreateProcess", nameIs("d.exe")}}), true},
        {"process a", {"TriggerDetection"}, processIs("a.exe"), true, true},
        {"process e", {"TriggerDetection"}, processIs("e.exe"), true},
        {"process not b", {"TriggerDetection", "StoreEvent"}, "<process>" + notNameIs("b.exe") + "</process>", true},
        {"process c under a",
         {"TriggerDetection"},
         processIs("c.exe") + "<parentprocess>" + nameIs("a.exe") + "</parentprocess>",
         true},
        {"process b renames or connects",
         {"TriggerDetection"},
         processIs("b.exe") + operations({{"RenameFile", nameIs("b.exe")}, {"TcpIpConnect", nameIs("b.exe")}}),
         true},
        {"process a renames and writes",
         {"TriggerDetection"},
         processIs("a.exe") + operations({{"RenameFile", nameIs("a.exe")}, {"WriteFile", nameIs("a.exe")}}, "and"),
         true},
        {"process c creates anything",
         {"TriggerDetection"},
         processIs("c.exe") + operations({{"CreateProcess", "<operator type='not'/>"}}),
         false},
        {"under a, any process sets a value or looks up",
         {"TriggerDetection"},
         "<ancestor>" + nameIs("a.exe") + "</ancestor>" +
             operations({{"RegSetValue", notNameIs("zz.exe")}, {"DnsRequest", notNameIs("zz.exe")}}),
         true},
        {"process d drops its events", {"TriggerDetection", "DropEvent"}, processIs("d.exe"), true},
        {"process b renames, stored",
         {"TriggerDetection", "StoreEvent"},
         processIs("b.exe") + operations({{"RenameFile", notNameIs("zz.exe")}}),
         true},
        {"undecided process", {"TriggerDetection"}, "<process>" + undecided + "</process>", false},
        {"undecided connection", {"TriggerDetection"}, operations({{"TcpIpConnect", undecided}}), false},
        {"process a, explained (explain)", {"TriggerDetection"}, processIs("a.exe"), true},
    };
}

// A pseudo-random stream over a few processes whose images change by exec, with starts, ends and new
// processes, new batches and cache resets, fed to an evaluator that passes over the rules an event cannot
// concern and to one that evaluates every rule: after every event both gave the same, in the same order.
void compareWithEveryRule(std::int32_t os)
{
    vqtest::EngineKit kit;
    const auto table = ruleTable();
    for (std::size_t i = 0; i < table.size(); ++i)
        ASSERT_EQ(kit.add(ruleXml(table[i].what, table[i].actions, table[i].definition,
                                  table[i].windowsOnly ? "<os>Windows</os>" : ""),
                          rules::RuleId{static_cast<std::int32_t>(i + 1)}),
                  std::nullopt)
            << table[i].what;
    ASSERT_TRUE(kit.addExclusion(ruleXml("not a from c", {}, "<parentprocess>" + nameIs("c.exe") + "</parentprocess>"),
                                 rules::RuleId{90}));
    ASSERT_TRUE(kit.engine->attachExclusions(rules::RuleId{1}, {rules::RuleId{90}}));

    vqtest::RecordingEventsConsumer everyOut;
    auto selecting = kit.evaluator(nullptr, os);
    auto every = kit.engine->createEvaluator(nullptr, os, everyOut);
    auto* reference = dynamic_cast<rules::RuleEvaluator*>(every.get());
    ASSERT_NE(reference, nullptr);
    reference->evaluateEveryRule(true);

    const std::vector<std::u16string> images = {u"a.exe", u"b.exe", u"c.exe", u"d.exe", u"e.exe"};
    std::uint32_t seed = 2024;
    const auto next = [&seed](std::uint32_t bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % bound;
    };
    std::int64_t nextKey = 1;
    std::vector<ProcessInfoPtr> processes;
    const auto newProcess = [&](ProcessInfoPtr parent) {
        return makeProcess(nextKey++, u"C:\\bin\\" + images[next(static_cast<std::uint32_t>(images.size()))],
                           std::move(parent));
    };
    processes.push_back(newProcess(nullptr));
    for (int i = 0; i < 7; ++i)
        processes.push_back(newProcess(processes[next(static_cast<std::uint32_t>(processes.size()))]));

    std::set<std::int32_t> matched;
    std::size_t compared = 0;
    for (int step = 0; step < 6000; ++step)
    {
        SCOPED_TRACE(step);
        const std::size_t slot = next(static_cast<std::uint32_t>(processes.size()));
        const auto kind = static_cast<Kind>(next(static_cast<std::uint32_t>(Kind::Count)));
        // Now and then an event without a process.
        const bool withProcess = next(40) != 0;
        if (kind == Kind::Start && slot != 0 && next(2) == 0)
            processes[slot] = newProcess(processes[next(static_cast<std::uint32_t>(slot))]);
        // A process runs another image only with an exec the evaluators see: what they keep for a process
        // holds until its exec, start or end.
        if (kind == Kind::Exec && withProcess)
            processes[slot]->imagePath = events::PrefixedPath::fromFullPath(
                u"C:\\bin\\" + images[next(static_cast<std::uint32_t>(images.size()))], 0);
        const ProcessInfoPtr process = withProcess ? processes[slot] : nullptr;
        const auto event = makeEvent(kind, process, processes[next(static_cast<std::uint32_t>(processes.size()))]);

        if (next(500) == 0)
        {
            selecting->resetProcessCaches();
            every->resetProcessCaches();
        }
        if (next(700) == 0)
        {
            selecting->beginEvaluation(kit.log, *kit.configuration, nullptr, os, kit.out);
            every->beginEvaluation(kit.log, *kit.configuration, nullptr, os, everyOut);
        }

        const std::size_t before = kit.out.size();
        const std::size_t everyBefore = everyOut.size();
        auto selectingCopy = event->clone();
        ASSERT_EQ(selecting->consume(*selectingCopy), every->consume(*event));
        const auto got = signatures(kit.out, before);
        ASSERT_EQ(got, signatures(everyOut, everyBefore)) << "event kind " << static_cast<int>(kind);
        compared += got.size();
        for (std::size_t i = before; i < kit.out.size(); ++i)
            if (const auto* alarm = dynamic_cast<const events::RuleActivatedAlarmEvent*>(&kit.out.at(i)))
                matched.insert(alarm->ruleId);
    }

    // The stream exercises the table: every rule meant to match in the batch's OS did, the others did not.
    for (std::size_t i = 0; i < table.size(); ++i)
        EXPECT_EQ(matched.count(static_cast<std::int32_t>(i + 1)),
                  table[i].matches && (os == 3 || !table[i].windowsOnly) ? 1u : 0u)
            << table[i].what;
    EXPECT_GT(compared, 500u);
}

TEST(RuleSelection, SameResultsAsEvaluatingEveryRule)
{
    // Batches of any OS, and of another one than some rules name, which their evaluators pass over.
    for (const std::int32_t os : {3, 2})
    {
        SCOPED_TRACE(os);
        compareWithEveryRule(os);
    }
}

// What the selection is for: an event of a kind a rule's operations do not name never evaluates the rule
// (its conditions bind nothing), while one of a kind they name does; a rule with a process part reads it
// on other kinds only while its steps are marked for the process.
TEST(RuleSelection, EventsOfOtherKindsDoNotEvaluateTheRule)
{
    struct Case
    {
        const char* what;
        std::string definition;
        Kind kind;
        bool evaluated;
    };
    const std::string renameOrLookup =
        operations({{"RenameFile", countedNameIs("a.exe")}, {"DnsRequest", countedNameIs("a.exe")}});
    const std::string processWithRename =
        "<process>" + countedNameIs("a.exe") + "</process>" + operations({{"RenameFile", countedNameIs("a.exe")}});
    const std::vector<Case> cases = {
        {"rename rule, rename", renameOrLookup, Kind::Rename, true},
        {"rename rule, lookup", renameOrLookup, Kind::Dns, true},
        {"rename rule, connection", renameOrLookup, Kind::Connect, false},
        {"rename rule, file creation", renameOrLookup, Kind::FileCreate, false},
        {"rename rule, process start", renameOrLookup, Kind::Start, false},
        {"write rule, truncation", operations({{"WriteFile", countedNameIs("a.exe")}}), Kind::Truncate, true},
        {"write rule, registry", operations({{"WriteFile", countedNameIs("a.exe")}}), Kind::RegistrySet, false},
        {"creation rule, process start", operations({{"CreateProcess", countedNameIs("a.exe")}}), Kind::Start, true},
        {"creation rule, opened process", operations({{"CreateProcess", countedNameIs("a.exe")}}), Kind::OpenProcess,
         false},
        {"process and rename rule, rename", processWithRename, Kind::Rename, true},
        {"process and rename rule, nothing marked, connection", processWithRename, Kind::Connect, false},
        {"process rule, connection", "<process>" + countedNameIs("a.exe") + "</process>", Kind::Connect, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        vqtest::EngineKit kit;
        auto binds = std::make_shared<std::size_t>(0);
        std::vector<std::unique_ptr<rules::IPropertiesProvider>> providers;
        providers.push_back(std::make_unique<vqtest::ProcTestProvider>());
        providers.push_back(std::make_unique<CountingProvider>(binds));
        kit.engine = rules::RulesEngine::create(kit.log, *kit.configuration, kit.telemetry, kit.modules,
                                                utils::defaultTimeSource(), std::move(providers));
        ASSERT_EQ(kit.add(ruleXml("r", {"TriggerDetection"}, c.definition), rules::RuleId{1}), std::nullopt);
        auto evaluator = kit.evaluator();
        const auto parent = makeProcess(1, u"C:\\a.exe");
        const auto process = makeProcess(2, u"C:\\a.exe", parent);
        const auto event = makeEvent(c.kind, process, parent);
        *binds = 0;
        evaluator->consume(*event);
        EXPECT_EQ(*binds != 0, c.evaluated);
    }
}

// Once a step of a rule with a process part is marked for a process, the rule is evaluated for that process
// on kinds its operations do not name too: an exec keeps the step and forgets the process part, and the
// exec itself, a process start, meets the process part again and completes the rule, just as when every
// rule meets every event.
TEST(RuleSelection, MarkedStepsBringTheRuleBackOnOtherKinds)
{
    for (const bool everyRule : {false, true})
    {
        SCOPED_TRACE(everyRule);
        vqtest::EngineKit kit;
        ASSERT_EQ(kit.add(ruleXml("r", {"TriggerDetection"},
                                  processIs("a.exe") + operations({{"RenameFile", nameIs("a.exe")}})),
                          rules::RuleId{1}),
                  std::nullopt);
        auto evaluator = kit.evaluator();
        dynamic_cast<rules::RuleEvaluator&>(*evaluator).evaluateEveryRule(everyRule);
        const auto process = makeProcess(2, u"C:\\a.exe");
        const auto count = [&kit] { return kit.out.ofType<events::RuleActivatedAlarmEvent>().size(); };
        const std::vector<std::pair<Kind, std::size_t>> steps = {
            {Kind::Connect, 0}, {Kind::Rename, 1},  {Kind::Connect, 1},
            {Kind::Exec, 2},    {Kind::Connect, 2}, {Kind::Rename, 2},
        };
        for (const auto& [kind, alarms] : steps)
        {
            evaluator->consume(*makeEvent(kind, process, nullptr));
            EXPECT_EQ(count(), alarms) << "after event kind " << static_cast<int>(kind);
        }
    }
}

// The lists follow the rules: narrowing the evaluator's rules with filters and widening them again, or
// replacing the engine, leaves no event evaluated with a rule that is gone nor without one that came.
TEST(RuleSelection, ListsFollowTheRulesOnFiltersAndReload)
{
    vqtest::EngineKit kit;
    ASSERT_EQ(kit.add(ruleXml("rename", {"TriggerDetection"}, operations({{"RenameFile", nameIs("a.exe")}})),
                      rules::RuleId{1}),
              std::nullopt);
    ASSERT_EQ(kit.add(ruleXml("lookup", {"TriggerDetection"}, operations({{"DnsRequest", nameIs("a.exe")}})),
                      rules::RuleId{2}),
              std::nullopt);
    ASSERT_EQ(kit.add(ruleXml("connect", {"TriggerDetection"}, operations({{"TcpIpConnect", nameIs("a.exe")}})),
                      rules::RuleId{3}),
              std::nullopt);
    const auto process = makeProcess(2, u"C:\\a.exe");
    // The rules that alarm on one event of each kind, in kind order.
    const auto alarmsOf = [&](rules::IRuleEvaluator& evaluator, vqtest::RecordingEventsConsumer& out) {
        std::vector<std::int32_t> rules;
        for (const Kind kind : {Kind::Rename, Kind::Dns, Kind::Connect})
        {
            const std::size_t before = out.size();
            evaluator.consume(*makeEvent(kind, process, nullptr));
            for (std::size_t i = before; i < out.size(); ++i)
                if (const auto* alarm = dynamic_cast<const events::RuleActivatedAlarmEvent*>(&out.at(i)))
                    rules.push_back(alarm->ruleId);
        }
        return rules;
    };

    auto evaluator = kit.evaluator();
    EXPECT_EQ(alarmsOf(*evaluator, kit.out), (std::vector<std::int32_t>{1, 2, 3}));

    rules::Filter withoutLookups;
    withoutLookups.rulePredicate = [](const rules::RulePtr& rule) { return rule->key() != rules::RuleId{2}; };
    evaluator->setRuleFilters({withoutLookups});
    evaluator->beginEvaluation(kit.log, *kit.configuration, nullptr, 3, kit.out);
    EXPECT_EQ(alarmsOf(*evaluator, kit.out), (std::vector<std::int32_t>{1, 3}));

    evaluator->setRuleFilters({});
    evaluator->beginEvaluation(kit.log, *kit.configuration, nullptr, 3, kit.out);
    EXPECT_EQ(alarmsOf(*evaluator, kit.out), (std::vector<std::int32_t>{1, 2, 3}));

    // A reload: the wrapper's new engine has other rules on other kinds.
    rules::RuleEngineSyncWrapper wrapper(kit.log);
    wrapper.reset(std::move(kit.engine));
    vqtest::RecordingEventsConsumer first;
    EXPECT_EQ(alarmsOf(*wrapper.createEvaluator(nullptr, 3, first), first), (std::vector<std::int32_t>{1, 2, 3}));

    vqtest::EngineKit reloaded;
    ASSERT_EQ(reloaded.add(ruleXml("connect", {"TriggerDetection"},
                                   processIs("a.exe") + operations({{"TcpIpConnect", nameIs("a.exe")}})),
                           rules::RuleId{7}),
              std::nullopt);
    ASSERT_EQ(reloaded.add(ruleXml("lookup", {"TriggerDetection"}, operations({{"DnsRequest", nameIs("a.exe")}})),
                           rules::RuleId{8}),
              std::nullopt);
    wrapper.reset(std::move(reloaded.engine));
    vqtest::RecordingEventsConsumer second;
    EXPECT_EQ(alarmsOf(*wrapper.createEvaluator(nullptr, 3, second), second), (std::vector<std::int32_t>{8, 7}));
}

}  // namespace

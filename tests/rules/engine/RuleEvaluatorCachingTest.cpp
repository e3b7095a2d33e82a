#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "events/model/FileIoReadWriteEvent.h"
#include "events/model/FileRenameEvent.h"
#include "events/model/OpenProcessEvent.h"
#include "events/model/ProcessEvent.h"
#include "events/model/RuleActivatedAlarmEvent.h"
#include "events/model/RuleHitCount.h"
#include "events/model/TcpIpEvent.h"
#include "events/model/TriggeredRuleInfo.h"
#include "rules/engine/IRuleEvaluator.h"

#include "EngineTestKit.h"

// What the evaluator produces for a stream of events must not depend on what it keeps between events:
// the same rules over the same stream give the same results, in the same order, with the per-process
// cache at its default bound, turned off, and so small that it is emptied again and again.
namespace rule_evaluator_caching_test
{

using events::ProcessInfoPtr;
using vqtest::makeProcess;
using vqtest::nameIs;
using vqtest::processIs;
using vqtest::ruleXml;

std::string operation(const std::string& type, const std::string& name)
{
    return "<operations><operation type='" + type + "'>" + nameIs(name) + "</operation></operations>";
}

std::string keyIs(int key)
{
    return "<process><condition component='ProcTest' property='Key' condition='is' value='" + std::to_string(key) +
           "'/></process>";
}

struct RuleShape
{
    int id;
    std::vector<std::string> actions;
    std::string definition;
};

// Rules of every shape the evaluator treats apart: the process alone, with a parent or an ancestor,
// operations, operations with a process part, a process creation, an opened process, a repeating
// action, an undecided condition, and a rule with an exclusion.
const std::vector<RuleShape>& ruleShapes()
{
    static const std::vector<RuleShape> shapes = {
        {1, {"TriggerDetection"}, processIs("p1.exe")},
        {2, {"TriggerDetection", "KillProcess"}, processIs("p2.exe")},
        {3, {"StoreEvent"}, processIs("p3.exe")},
        {4, {"TriggerDetection"}, "<parentprocess>" + nameIs("p0.exe") + "</parentprocess>"},
        {5, {"TriggerDetection"}, "<ancestor>" + nameIs("p4.exe") + "</ancestor>"},
        {6, {"TriggerDetection"}, operation("RenameFile", "p4.exe")},
        {7, {"TriggerDetection"}, processIs("p5.exe") + operation("WriteFile", "p5.exe")},
        {8, {"TriggerDetection"}, operation("CreateProcess", "p6.exe")},
        {9, {"TriggerDetection"}, operation("OpenProcess", "p7.exe")},
        {10,
         {"TriggerDetection"},
         "<process><condition component='ProcTest' property='Unset' condition='is' value='x'/></process>"},
        {11, {"TriggerDetection", "KillProcess"}, processIs("p8.exe")},
        {12, {"TriggerDetection"}, processIs("p1.exe") + "<parentprocess>" + nameIs("p2.exe") + "</parentprocess>"},
        {13, {"TriggerDetection"}, processIs("p4.exe")},
    };
    return shapes;
}

enum class Kind
{
    Start,
    Exec,
    End,
    Rename,
    Read,
    Write,
    Connect,
    Open,
    NewBatch,
    ResetCaches,
};

struct Step
{
    Kind kind;
    int process;
    int other;  // the new image of an exec, the opened process of an open
};

constexpr int kProcesses = 24;
constexpr int kImages = 9;

// A fixed pseudo-random stream over a few processes, most events coming in runs of one process.
std::vector<Step> stream()
{
    std::vector<Step> steps;
    std::uint32_t seed = 7;
    const auto next = [&seed](std::uint32_t bound) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % bound);
    };
    for (int p = 0; p < kProcesses; ++p)
        steps.push_back({Kind::Start, p, 0});
    for (int run = 0; run < 400; ++run)
    {
        const int process = next(kProcesses);
        const int length = 1 + next(8);
        for (int i = 0; i < length; ++i)
        {
            const int roll = next(100);
            Kind kind = Kind::Read;
            if (roll < 3)
                kind = Kind::Exec;
            else if (roll < 6)
                kind = Kind::End;
            else if (roll < 8)
                kind = Kind::Start;
            else if (roll < 25)
                kind = Kind::Rename;
            else if (roll < 40)
                kind = Kind::Write;
            else if (roll < 50)
                kind = Kind::Connect;
            else if (roll < 60)
                kind = Kind::Open;
            steps.push_back({kind, process, next(kind == Kind::Open ? kProcesses : kImages)});
        }
        if (run == 150)
            steps.push_back({Kind::ResetCaches, 0, 0});
        if (run == 300)
            steps.push_back({Kind::NewBatch, 0, 0});
    }
    return steps;
}

std::u16string imagePath(int image)
{
    return u"C:\\bin\\p" + utils::toWide(std::to_string(image)) + u".exe";
}

std::string describe(const events::BaseEvent& event)
{
    std::string text = typeid(event).name();
    text += " process " + std::to_string(event.process ? event.process->uniqueIdentifier : -1);
    if (const auto* rule = dynamic_cast<const events::TriggeredRuleInfo*>(&event))
        text += " rule " + std::to_string(rule->ruleId);
    if (const auto* hit = dynamic_cast<const events::RuleHitCount*>(&event))
        text += " hit " + std::to_string(hit->ruleId) + (hit->isExclusion ? " exclusion" : "");
    return text;
}

// Replays the stream on fresh processes through an engine with the given settings; one line per result,
// prefixed with the index of the event that produced it.
std::vector<std::string> evaluate(const std::string& settings)
{
    vqtest::EngineKit kit(utils::ConfigurationManager::Role::Agent, settings);
    for (const auto& shape : ruleShapes())
        EXPECT_EQ(kit.add(ruleXml("rule " + std::to_string(shape.id), shape.actions, shape.definition),
                          rules::RuleId{shape.id}),
                  std::nullopt);
    // Rule 1 is excluded for two of its processes (image 1: keys 2 and 11 at first).
    EXPECT_TRUE(kit.addExclusion(ruleXml("exclusion", {}, keyIs(2)), rules::RuleId{40}));
    EXPECT_TRUE(kit.addExclusion(ruleXml("exclusion", {}, keyIs(11)), rules::RuleId{41}));
    EXPECT_TRUE(kit.engine->attachExclusions(rules::RuleId{1}, {rules::RuleId{40}, rules::RuleId{41}}));

    // Process p's image is p % kImages; its parent is p / 3 (none for the first three).
    // A process that ends comes back as a new one, under a new key as the agents give it.
    std::vector<ProcessInfoPtr> processes(kProcesses);
    std::int64_t keys = 0;
    const auto fresh = [&](int p) {
        processes[static_cast<std::size_t>(p)] =
            makeProcess(++keys, imagePath(p % kImages), p >= 3 ? processes[static_cast<std::size_t>(p / 3)] : nullptr);
    };
    for (int p = 0; p < kProcesses; ++p)
        fresh(p);

    auto evaluator = kit.evaluator();
    std::vector<std::string> results;
    std::size_t seen = 0;
    int index = 0;
    for (const Step& step : stream())
    {
        ++index;
        const ProcessInfoPtr& process = processes[static_cast<std::size_t>(step.process)];
        std::unique_ptr<events::BaseEvent> event;
        switch (step.kind)
        {
        case Kind::Start: {
            auto start = std::make_unique<events::ProcessEvent>(process, utils::TimePoint{});
            start->type = 1;
            event = std::move(start);
            break;
        }
        case Kind::Exec: {
            process->imagePath = events::PrefixedPath::fromFullPath(imagePath(step.other), 0);
            auto exec = std::make_unique<events::ProcessEvent>(process, utils::TimePoint{});
            exec->type = 40;
            event = std::move(exec);
            break;
        }
        case Kind::End: {
            auto end = std::make_unique<events::ProcessEvent>(process, utils::TimePoint{});
            end->type = 2;
            event = std::move(end);
            break;
        }
        case Kind::Rename:
            event = std::make_unique<events::FileRenameEvent>(process, utils::TimePoint{});
            break;
        case Kind::Read:
        case Kind::Write: {
            auto io = std::make_unique<events::FileIoReadWriteEvent>(process, utils::TimePoint{});
            io->type = step.kind == Kind::Read ? 1 : 68;
            event = std::move(io);
            break;
        }
        case Kind::Connect:
            event = std::make_unique<events::TcpIpEvent>(process, utils::TimePoint{}, 12, u"host");
            break;
        case Kind::Open: {
            auto open = std::make_unique<events::OpenProcessEvent>(process, utils::TimePoint{});
            open->targetProcess = processes[static_cast<std::size_t>(step.other)];
            event = std::move(open);
            break;
        }
        case Kind::NewBatch:
            evaluator->beginEvaluation(kit.log, *kit.configuration, nullptr, 3, kit.out);
            continue;
        case Kind::ResetCaches:
            evaluator->resetProcessCaches();
            continue;
        }
        evaluator->consume(*event);
        for (; seen < kit.out.size(); ++seen)
            results.push_back(std::to_string(index) + ": " + describe(kit.out.at(seen)));
        if (step.kind == Kind::End)
            fresh(step.process);
    }
    return results;
}

TEST(RuleEvaluatorCaching, ResultsDoNotDependOnWhatIsKeptBetweenEvents)
{
    const std::vector<std::string> kept = evaluate("");
    const std::vector<std::string> uncached = evaluate("MaxProcessesInRuleEngineCache=0\n");
    const std::vector<std::string> tiny = evaluate("MaxProcessesInRuleEngineCache=3\n");

    // The stream gives every rule something to do, so that equal results say something.
    std::map<std::int32_t, int> alarmsByRule;
    int exclusionHits = 0;
    for (const std::string& line : kept)
    {
        const auto at = line.find(" rule ");
        if (line.find("RuleActivatedAlarmEvent") != std::string::npos && at != std::string::npos)
            ++alarmsByRule[std::stoi(line.substr(at + 6))];
        if (line.find(" exclusion") != std::string::npos)
            ++exclusionHits;
    }
    for (int rule : {1, 2, 4, 5, 6, 7, 8, 9, 11, 12, 13})
        EXPECT_GT(alarmsByRule[rule], 0) << "rule " << rule;
    EXPECT_GT(exclusionHits, 0);

    for (std::size_t i = 0; i < std::min(kept.size(), uncached.size()); ++i)
        ASSERT_EQ(kept[i], uncached[i]) << "result " << i;
    ASSERT_EQ(kept.size(), uncached.size());
    ASSERT_EQ(kept, tiny);
}

// A process rule alarms once per process however many events follow, and again after the process's
// start, exec or end, or after the caches are reset; a repeating action fires on every event.
TEST(RuleEvaluatorCaching, ProcessRulesFireOncePerProcessLife)
{
    vqtest::EngineKit kit;
    ASSERT_EQ(kit.add(ruleXml("once", {"TriggerDetection"}, processIs("cmd.exe")), rules::RuleId{1}), std::nullopt);
    ASSERT_EQ(kit.add(ruleXml("each", {"StoreEvent"}, processIs("cmd.exe")), rules::RuleId{2}), std::nullopt);
    auto evaluator = kit.evaluator();
    auto cmd = makeProcess(2, u"C:\\cmd.exe");
    const auto rename = [&] {
        evaluator->consume(*std::make_unique<events::FileRenameEvent>(cmd, utils::TimePoint{}));
    };
    const auto processEvent = [&](std::int32_t type) {
        events::ProcessEvent event(cmd, utils::TimePoint{});
        event.type = type;
        evaluator->consume(event);
    };
    const auto alarms = [&] { return kit.out.ofType<events::RuleActivatedAlarmEvent>().size(); };
    const auto stores = [&] {
        std::size_t count = 0;
        for (const auto* hit : kit.out.ofType<events::RuleHitCount>())
            count += hit->ruleId == 2 ? 1 : 0;
        return count;
    };

    for (int i = 0; i < 5; ++i)
        rename();
    EXPECT_EQ(alarms(), 1u);
    EXPECT_EQ(stores(), 5u);

    processEvent(40);  // an exec keeps the process but forgets what fired
    rename();
    rename();
    EXPECT_EQ(alarms(), 2u);

    cmd->imagePath = events::PrefixedPath::fromFullPath(u"C:\\other.exe", 0);
    processEvent(40);
    rename();
    EXPECT_EQ(alarms(), 2u);  // the new image is no match, and is not kept as one

    cmd->imagePath = events::PrefixedPath::fromFullPath(u"C:\\cmd.exe", 0);
    processEvent(40);
    rename();
    EXPECT_EQ(alarms(), 3u);

    evaluator->resetProcessCaches();
    rename();
    rename();
    EXPECT_EQ(alarms(), 4u);

    processEvent(2);
    cmd = makeProcess(2, u"C:\\cmd.exe");
    rename();
    EXPECT_EQ(alarms(), 5u);
    EXPECT_EQ(stores(), 13u);
}

}  // namespace rule_evaluator_caching_test

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "events/model/FileIoCreateEvent.h"
#include "events/model/FileRenameEvent.h"
#include "events/model/ProcessEvent.h"
#include "events/model/RuleActivatedAlarmEvent.h"
#include "events/model/RuleHitCount.h"
#include "events/model/TriggeredRule.h"
#include "rules/engine/RuleEvaluator.h"
#include "rules/providers/FileItemProvider.h"

#include "EngineTestKit.h"
#include "common/utils/ITimeSource.h"

// Rules that compare one property of the examined process with a value each, as rule sets name executables
// by the hundred: the evaluator reads the property once per event and looks it up among the values, and must
// give exactly what comparing rule by rule gives.
namespace process_property_index_test
{

using events::ProcessInfoPtr;
using vqtest::CountingProvider;
using vqtest::makeProcess;
using vqtest::ruleXml;

std::string condition(const std::string& component, const std::string& property, const std::string& value)
{
    return "<condition component='" + component + "' property='" + property + "' condition='is' value='" + value +
           "'/>";
}

std::string processWith(const std::string& condition)
{
    return "<process>" + condition + "</process>";
}

struct RuleCase
{
    std::string definition;
    std::vector<std::string> actions = {"TriggerDetection"};
    std::string os;  // the description's <os>, none for any system
};

// Groups large enough to be indexed (file names of any system, of Windows and of Linux, which compare as
// dual, lower-cased and case-kept texts; names of the test component), with values twice over, values in
// mixed case, a repeating action, and rules beside them that are not indexed.
std::vector<RuleCase> ruleCases()
{
    std::vector<RuleCase> cases;
    for (const char* name : {"a.exe", "b.exe", "c.exe", "Mixed.EXE", "a.exe", "e"})
        cases.push_back({processWith(condition("FileItem", "FileName", name))});
    cases.push_back({processWith(condition("FileItem", "FileName", "b.exe")), {"StoreEvent"}});
    for (const char* name : {"a.exe", "mixed.exe", "c.exe", "d.exe"})
        cases.push_back({processWith(condition("FileItem", "FileName", name)), {"TriggerDetection"}, "Windows"});
    for (const char* name : {"Mixed.EXE", "mixed.exe", "c.exe", "d.exe"})
        cases.push_back({processWith(condition("FileItem", "FileName", name)), {"TriggerDetection"}, "Linux"});
    for (const char* name : {"a.exe", "c.exe", "e", "d.exe"})
        cases.push_back({processWith(condition("ProcTest", "Name", name))});
    cases.push_back(
        {processWith("<operator type='not'>" + condition("FileItem", "FileName", "a.exe") + "</operator>")});
    cases.push_back({processWith(condition("FileItem", "Extension", "exe"))});
    cases.push_back({processWith(condition("FileItem", "FileName", "c.exe")) +
                     "<operations><operation type='RenameFile'>" + condition("FileItem", "FileName", "c.exe") +
                     "</operation></operations>"});
    return cases;
}

std::int64_t keyOf(const events::ProcessInfoPtr& process)
{
    return process ? process->uniqueIdentifier : -1;
}

std::vector<std::string> signatures(const vqtest::RecordingEventsConsumer& out, std::size_t from)
{
    std::vector<std::string> result;
    for (std::size_t i = from; i < out.size(); ++i)
    {
        const events::BaseEvent& event = out.at(i);
        std::string text = std::string(typeid(event).name()) + " process " + std::to_string(keyOf(event.process));
        if (const auto* triggered = dynamic_cast<const events::TriggeredRule*>(&event))
            text += " rule " + std::to_string(triggered->ruleId) + " on " + std::to_string(keyOf(triggered->process));
        if (const auto* hit = dynamic_cast<const events::RuleHitCount*>(&event))
            text += " hit " + std::to_string(hit->ruleId);
        result.push_back(std::move(text));
    }
    return result;
}

struct Kit : vqtest::EngineKit
{
    explicit Kit(const std::string& settings = "")
        : vqtest::EngineKit(utils::ConfigurationManager::Role::Agent, settings)
    {
        std::vector<std::unique_ptr<rules::IPropertiesProvider>> providers;
        providers.push_back(std::make_unique<vqtest::ProcTestProvider>());
        providers.push_back(rules::createFileItemProvider());
        engine = rules::RulesEngine::create(log, *configuration, telemetry, modules, utils::defaultTimeSource(),
                                            std::move(providers));
        const auto cases = ruleCases();
        for (std::size_t i = 0; i < cases.size(); ++i)
            EXPECT_EQ(add(ruleXml("rule " + std::to_string(i + 1), cases[i].actions, cases[i].definition,
                                  cases[i].os.empty() ? "" : "<os>" + cases[i].os + "</os>"),
                          rules::RuleId{static_cast<std::int32_t>(i + 1)}),
                      std::nullopt)
                << i + 1;
    }
};

// A pseudo-random stream over Windows and Linux processes whose images change by exec, with starts, file
// events, ends, new batches and cache resets, through the indexing evaluator, one that compares every rule
// on its own, and one that keeps nothing per process: after every event all three gave the same.
void compareWithRuleByRule(std::int32_t os)
{
    Kit kit;
    Kit referenceKit;
    Kit uncachedKit("MaxProcessesInRuleEngineCache=0\n");
    auto indexing = kit.evaluator(nullptr, os);
    auto reference = referenceKit.evaluator(nullptr, os);
    dynamic_cast<rules::RuleEvaluator&>(*reference).evaluateEveryRule(true);
    auto uncached = uncachedKit.evaluator(nullptr, os);

    const std::vector<std::pair<std::u16string, std::uint32_t>> images = {
        {u"C:\\bin\\a.exe", 0},     {u"C:\\bin\\B.EXE", 0},     {u"C:\\bin\\Mixed.EXE", 0}, {u"C:\\bin\\e", 0},
        {u"C:\\bin\\other.exe", 0}, {u"/usr/bin/Mixed.EXE", 2}, {u"/usr/bin/mixed.exe", 2}, {u"/usr/bin/c.exe", 2},
        {u"/usr/bin/B.EXE", 2},     {u"/usr/bin/d.exe", 2},
    };
    std::uint32_t seed = 99;
    const auto next = [&seed](std::uint32_t bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % bound;
    };
    const auto image = [&] {
        const auto& [path, platform] = images[next(static_cast<std::uint32_t>(images.size()))];
        return events::PrefixedPath::fromFullPath(path, platform);
    };
    std::int64_t nextKey = 1;
    const auto newProcess = [&] {
        auto process = makeProcess(nextKey++, u"C:\\x");
        process->imagePath = image();
        return process;
    };
    std::vector<ProcessInfoPtr> processes;
    for (int i = 0; i < 6; ++i)
        processes.push_back(newProcess());

    std::map<std::int32_t, int> alarms;
    for (int step = 0; step < 5000; ++step)
    {
        SCOPED_TRACE(step);
        const std::size_t slot = next(static_cast<std::uint32_t>(processes.size()));
        const std::uint32_t roll = next(100);
        std::unique_ptr<events::BaseEvent> event;
        if (roll < 8)
        {
            auto start = std::make_unique<events::ProcessEvent>(processes[slot], utils::TimePoint{});
            start->type = 1;
            event = std::move(start);
        }
        else if (roll < 12)
        {
            processes[slot]->imagePath = image();
            auto exec = std::make_unique<events::ProcessEvent>(processes[slot], utils::TimePoint{});
            exec->type = 40;
            event = std::move(exec);
        }
        else if (roll < 16)
        {
            auto end = std::make_unique<events::ProcessEvent>(processes[slot], utils::TimePoint{});
            end->type = 2;
            event = std::move(end);
        }
        else if (roll < 40)
        {
            event = std::make_unique<events::FileRenameEvent>(processes[slot], utils::TimePoint{});
        }
        else
        {
            auto create = std::make_unique<events::FileIoCreateEvent>(processes[slot], utils::TimePoint{});
            create->type = 64;
            create->targetFile.path = image();
            event = std::move(create);
        }

        if (next(400) == 0)
        {
            indexing->resetProcessCaches();
            reference->resetProcessCaches();
            uncached->resetProcessCaches();
        }
        if (next(600) == 0)
        {
            indexing->beginEvaluation(kit.log, *kit.configuration, nullptr, os, kit.out);
            reference->beginEvaluation(referenceKit.log, *referenceKit.configuration, nullptr, os, referenceKit.out);
            uncached->beginEvaluation(uncachedKit.log, *uncachedKit.configuration, nullptr, os, uncachedKit.out);
        }

        const std::size_t before = kit.out.size();
        const std::size_t referenceBefore = referenceKit.out.size();
        const std::size_t uncachedBefore = uncachedKit.out.size();
        auto referenceCopy = event->clone();
        auto uncachedCopy = event->clone();
        ASSERT_EQ(indexing->consume(*event), reference->consume(*referenceCopy));
        uncached->consume(*uncachedCopy);
        const auto got = signatures(kit.out, before);
        ASSERT_EQ(got, signatures(referenceKit.out, referenceBefore));
        ASSERT_EQ(got, signatures(uncachedKit.out, uncachedBefore));
        for (std::size_t i = before; i < kit.out.size(); ++i)
            if (const auto* alarm = dynamic_cast<const events::RuleActivatedAlarmEvent*>(&kit.out.at(i)))
                ++alarms[alarm->ruleId];

        // An ended process comes back as a new one.
        if (roll >= 12 && roll < 16)
            processes[slot] = newProcess();
    }

    // The stream gives the indexed rules matches to find: every value that some image of the batch's
    // system has matched, in every group.
    for (const std::int32_t rule : {1, 2, 4, 5, 6, 19, 20})
        EXPECT_GT(alarms[rule], 0) << "rule " << rule;
    if (os != 2)
        for (const std::int32_t rule : {8, 9})
            EXPECT_GT(alarms[rule], 0) << "rule " << rule;
    if (os != 0)
        for (const std::int32_t rule : {12, 13, 14, 15})
            EXPECT_GT(alarms[rule], 0) << "rule " << rule;
}

TEST(ProcessPropertyIndex, GivesWhatComparingRuleByRuleGives)
{
    for (const std::int32_t os : {3, 0, 2})
    {
        SCOPED_TRACE(os);
        compareWithRuleByRule(os);
    }
}

// What the index is for: many rules on one property read it once for an event, plus once for the rule it
// matches, where comparing rule by rule reads it once per rule.
TEST(ProcessPropertyIndex, ReadsThePropertyOncePerEvent)
{
    for (const bool ruleByRule : {false, true})
    {
        SCOPED_TRACE(ruleByRule);
        vqtest::EngineKit kit;
        auto binds = std::make_shared<std::size_t>(0);
        std::vector<std::unique_ptr<rules::IPropertiesProvider>> providers;
        providers.push_back(std::make_unique<CountingProvider>(binds));
        kit.engine = rules::RulesEngine::create(kit.log, *kit.configuration, kit.telemetry, kit.modules,
                                                utils::defaultTimeSource(), std::move(providers));
        constexpr int kRules = 8;
        for (int i = 0; i < kRules; ++i)
            ASSERT_EQ(kit.add(ruleXml("r", {"TriggerDetection"},
                                      processWith(condition("Counted", "Name", "tool" + std::to_string(i) + ".exe"))),
                              rules::RuleId{i + 1}),
                      std::nullopt);
        auto evaluator = kit.evaluator();
        dynamic_cast<rules::RuleEvaluator&>(*evaluator).evaluateEveryRule(ruleByRule);

        const auto start = [&](const ProcessInfoPtr& process) {
            events::ProcessEvent event(process, utils::TimePoint{});
            event.type = 1;
            *binds = 0;
            evaluator->consume(event);
            return *binds;
        };
        const auto rename = [&](const ProcessInfoPtr& process) {
            *binds = 0;
            evaluator->consume(*std::make_unique<events::FileRenameEvent>(process, utils::TimePoint{}));
            return *binds;
        };

        const auto other = makeProcess(1, u"C:\\bin\\other.exe");
        EXPECT_EQ(start(other), ruleByRule ? std::size_t{kRules} : 1u);
        // Every rule is settled for the process at its start: its later events read nothing.
        EXPECT_EQ(rename(other), 0u);
        EXPECT_TRUE(kit.out.ofType<events::RuleActivatedAlarmEvent>().empty());

        const auto tool3 = makeProcess(2, u"C:\\bin\\Tool3.exe");
        EXPECT_EQ(start(tool3), ruleByRule ? std::size_t{kRules} : 2u);
        EXPECT_EQ(rename(tool3), 0u);
        const auto alarms = kit.out.ofType<events::RuleActivatedAlarmEvent>();
        ASSERT_EQ(alarms.size(), 1u);
        EXPECT_EQ(alarms[0]->ruleId, 4);
    }
}

}  // namespace process_property_index_test

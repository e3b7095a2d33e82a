// The application's shared rule engine over rules stored in a database of the test MariaDB (the server's own
// loader, every built-in rule component): what one event costs with 0, 100 and 1,000 active rules, and what a
// reload of 1,000 rules costs while processing cycles keep evaluating, above all how long a cycle waits for
// its evaluator meanwhile. Run with VQ_TEST_MYSQL_* set, as for the tests:
//   build/test/bench/bench_rules --benchmark_filter='SharedEngine'
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/uuid/random_generator.hpp>
#include <fmt/format.h>

#include "common/config/ConfigurationManager.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/TextConversion.h"
#include "db/access/DataAreaSupplier.h"
#include "db/access/IRulesEditingData.h"
#include "db/access/IStoredRulesData.h"
#include "db/access/RulesContentRecords.h"
#include "events/model/IEventsConsumer.h"
#include "events/model/ProcessEvent.h"
#include "events/model/ProcessInfo.h"
#include "rules/engine/IRuleEvaluator.h"
#include "rules/loading/CreateRulesEngine.h"
#include "support/FakeGroupsManager.h"
#include "support/NullModuleInfoCache.h"
#include "support/RecordingReporter.h"
#include "support/RecordingTelemetry.h"
#include "support/ShippedDataAccess.h"
#include "support/TempDir.h"

namespace rule_reload_bench
{

using Clock = std::chrono::steady_clock;

// Events of one processing cycle.
constexpr int kCycleEvents = 1000;
// Distinct images of the events; one rule in four names one of them.
constexpr int kImages = 250;

class CountingResults final : public events::IEventsConsumer
{
public:
    bool consume(events::BaseEvent&) override
    {
        ++count;
        return true;
    }
    std::atomic<std::size_t> count{0};
};

// Rule i names an image; every fourth one an image the events run, the others images nobody runs.
std::string storedRule(int i)
{
    const std::string image = i % 4 == 0 ? fmt::format("p{}.exe", (i / 4) % kImages) : fmt::format("none{}.exe", i);
    return fmt::format("<?xml version=\"1.0\" encoding=\"utf-8\"?><rule><description><name>reload bench {0}</name>"
                       "<category>Test</category><severity>60</severity></description><definition><process>"
                       "<condition component=\"FileItem\" property=\"FileName\" condition=\"is\" value=\"{1}\"/>"
                       "</process></definition><actions><action name=\"TriggerDetection\"/></actions></rule>",
                       i, image);
}

// A database with the rules stored and enabled, and the shared engine loaded from it.
class SharedEngine
{
public:
    explicit SharedEngine(int rules) : data("bench_reload")
    {
        std::ofstream(dir.path() / "VqServer.ini") << "[Server]\n";
        configuration.emplace(log, dir.path() / "VqServer.ini", utils::ConfigurationManager::Role::Server);
        const da::DataAreaSupplier<da::IStoredRulesData> stored = da::supplyDataArea<da::IStoredRulesData>(data);
        const std::shared_ptr<da::IRulesEditingData> access = da::supplyDataArea<da::IRulesEditingData>(data)();
        for (int i = 0; i < rules; ++i)
        {
            da::RuleToStore rule;
            rule.name = utils::toWide(fmt::format("reload bench {}", i));
            rule.message = u"message";
            rule.category = u"Test";
            rule.guid = boost::uuids::random_generator()();
            rule.actions = 0x1;
            rule.accessGroupUuid = da::rootGroupUuid;
            const int id =
                access->updateRuleByGuid(rule, storedRule(i), true, {1}, da::RuleFlags(8), false, nullptr, 1200u)
                    .ruleId;
            if (!access->markRuleWithEnabled(id, true, nullptr))
                throw std::runtime_error("cannot enable a stored rule");
        }
        engine = rules::createSharedRulesEngine(log, *configuration, moduleInfo, groupsManager, telemetry,
                                                utils::defaultTimeSource(), stored);
        engine->ensureLoaded();
        for (int p = 0; p < kCycleEvents; ++p)
        {
            auto process = std::make_shared<events::ProcessInfo>();
            process->uniqueIdentifier = p + 1;
            process->pid = static_cast<std::uint32_t>(p + 1);
            process->imagePath = events::PrefixedPath::fromFullPath(
                utils::toWide(fmt::format("C:\\bin\\p{}.exe", (p * 7) % kImages)), 0);
            auto start = std::make_unique<events::ProcessEvent>(process, utils::TimePoint{});
            start->type = 1;
            processes.push_back(std::move(process));
            cycle.push_back(std::move(start));
        }
    }

    // One processing cycle as the server runs it: an evaluator, then the cycle's events. The time until the
    // evaluator is there goes to waited.
    void runCycle(CountingResults& results, Clock::duration& waited)
    {
        const auto start = Clock::now();
        engine->ensureLoaded();
        std::unique_ptr<rules::IRuleEvaluator> evaluator = engine->createEvaluator(nullptr, 3, results);
        waited = Clock::now() - start;
        evaluator->beginEvaluation(log, *configuration, nullptr, 3, results);
        for (const auto& event : cycle)
            evaluator->consume(*event);
        evaluator->endEvaluation();
    }

    vqtest::ShippedDataAccess data;
    vqtest::TempDir dir{"vq-rulereloadbench"};
    vqtest::RecordingReporter log;
    std::optional<utils::ConfigurationManager> configuration;
    vqtest::NullModuleInfoCache moduleInfo;
    vqtest::FakeGroupsManager groupsManager;
    vqtest::RecordingTelemetry telemetry;
    std::unique_ptr<rules::RuleEngineLazyLoaderWrapper> engine;
    std::vector<std::shared_ptr<events::ProcessInfo>> processes;
    std::vector<std::unique_ptr<events::BaseEvent>> cycle;
};

SharedEngine& sharedEngine(int rules)
{
    // One database per rule count for the whole run: storing a thousand rules is not what is measured.
    static std::map<int, std::unique_ptr<SharedEngine>> engines;
    auto& engine = engines[rules];
    if (!engine)
        engine = std::make_unique<SharedEngine>(rules);
    return *engine;
}

// One event through an evaluator of the shared engine with 0, 100 and 1,000 active rules.
void BM_SharedEngineCostPerEvent(benchmark::State& state)
{
    SharedEngine& setup = sharedEngine(static_cast<int>(state.range(0)));
    CountingResults results;
    auto evaluator = setup.engine->createEvaluator(nullptr, 3, results);
    evaluator->beginEvaluation(setup.log, *setup.configuration, nullptr, 3, results);
    std::size_t next = 0;
    for (auto _ : state)
    {
        if (next == setup.cycle.size())
        {
            next = 0;
            evaluator->endEvaluation();
            evaluator->beginEvaluation(setup.log, *setup.configuration, nullptr, 3, results);
        }
        evaluator->consume(*setup.cycle[next++]);
    }
    evaluator->endEvaluation();
    state.SetItemsProcessed(state.iterations());
    state.counters["results_per_event"] =
        benchmark::Counter(static_cast<double>(results.count.load()), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SharedEngineCostPerEvent)->Arg(0)->Arg(100)->Arg(1000);

// A reload of 1,000 rules while two threads run processing cycles without pause. The iteration's time is the
// reload's; the counters say how long a cycle waited for its evaluator: the longest wait during the reload,
// and the usual wait of a cycle with no reload under way.
void BM_SharedEngineReloadWhileEvaluating(benchmark::State& state)
{
    SharedEngine& setup = sharedEngine(1000);
    double longestWaitMs = 0;
    double usualWaitMs = 0;
    std::int64_t cycles = 0;
    for (auto _ : state)
    {
        std::atomic<bool> stop{false};
        std::atomic<bool> reloading{false};
        std::atomic<std::int64_t> cyclesDone{0};
        std::vector<double> longest(2, 0);
        std::vector<std::vector<double>> usual(2);
        std::vector<std::thread> workers;
        std::atomic<int> ready{0};
        for (std::size_t w = 0; w < 2; ++w)
            workers.emplace_back([&, w] {
                CountingResults results;
                Clock::duration waited{};
                while (!stop.load())
                {
                    const bool during = reloading.load();
                    setup.runCycle(results, waited);
                    const double ms = std::chrono::duration<double, std::milli>(waited).count();
                    if (during || reloading.load())
                        longest[w] = std::max(longest[w], ms);
                    else
                        usual[w].push_back(ms);
                    if (ready.load() < 2 && usual[w].size() == 3)
                        ready.fetch_add(1);
                    cyclesDone.fetch_add(1);
                }
            });
        // Both threads are in their stride before the rules change.
        while (ready.load() < 2)
            std::this_thread::yield();
        setup.engine->markForReload();
        reloading = true;
        const auto start = Clock::now();
        setup.engine->ensureLoaded();
        const auto reload = Clock::now() - start;
        reloading = false;
        // A few cycles on the new engine: its evaluators' first creation counts among the waits too.
        const std::int64_t done = cyclesDone.load();
        while (cyclesDone.load() < done + 4)
            std::this_thread::yield();
        stop = true;
        for (std::thread& worker : workers)
            worker.join();
        state.SetIterationTime(std::chrono::duration<double>(reload).count());
        longestWaitMs = std::max({longestWaitMs, longest[0], longest[1]});
        std::vector<double> all;
        for (const auto& samples : usual)
            all.insert(all.end(), samples.begin(), samples.end());
        std::sort(all.begin(), all.end());
        usualWaitMs = all.empty() ? 0 : all[all.size() / 2];
        cycles += static_cast<std::int64_t>(all.size());
    }
    state.counters["longest_wait_ms"] = longestWaitMs;
    state.counters["usual_wait_ms"] = usualWaitMs;
    state.counters["cycles_without_reload"] = static_cast<double>(cycles);
}
BENCHMARK(BM_SharedEngineReloadWhileEvaluating)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace rule_reload_bench

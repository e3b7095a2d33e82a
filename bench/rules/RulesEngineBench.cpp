/*
 * Measures the in-memory rule engine: the cost of a whole event stream, of a single event at
 * several rule counts, and of compiling a rule set anew. Fixtures compile generated rules into an
 * engine and build a repeatable stream of events over shared process objects; the benchmarks feed
 * that stream to an evaluator whose results go to a counter. Setup stays outside the timed loops,
 * except in the reload benchmark, where compiling is the work being measured. Before a stream
 * starts over, beginEvaluation is called, so that each pass is a new batch.
 */
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "cloud/telemetry/ITelemetryClient.h"
#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/TextConversion.h"
#include "events/model/DnsResolveEvent.h"
#include "events/model/FileIoCreateEvent.h"
#include "events/model/FileIoReadWriteEvent.h"
#include "events/model/FileRenameEvent.h"
#include "events/model/IEventsConsumer.h"
#include "events/model/OpenProcessEvent.h"
#include "events/model/ProcessEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/RegistryEvent.h"
#include "rules/engine/IConditionEvaluationCtx.h"
#include "rules/engine/IEngine.h"
#include "rules/engine/IRuleEvaluator.h"
#include "rules/engine/RuleEvaluator.h"
#include "rules/engine/RulesEngine.h"
#include "rules/providers/BuiltInPropertiesProviders.h"
#include "rules/providers/PropertiesProviderCRT.h"
#include "tests/support/NullModuleInfoCache.h"

namespace rules_engine_bench
{

// Meets the engine's need for a telemetry client while dropping what it is given, so the measured
// time holds no work for storing or sending metrics.
class NoTelemetry final : public telemetry::ITelemetryClient
{
public:
    NoTelemetry() : telemetry::ITelemetryClient([] { return telemetry::TelemetryClientIdentification{}; }) {}
    std::size_t getMetricsCount() const override { return 0; }
    void clearMetrics() override {}
    void removeMetric(std::string_view) override {}
    bool isTestingEnvironment() override { return true; }
    void addMetric(std::string_view, const telemetry::MetricInterface&) override {}
    std::vector<std::string> collectPayload(bool) override { return {}; }
    bool addTelemetryJson(const std::string&) override { return true; }
};

// Counts whatever the evaluator hands on, of any event type. Nothing sets count back, not even a
// new batch, so the benchmarks divide it by the number of passes.
class CountingConsumer final : public events::IEventsConsumer
{
public:
    bool consume(events::BaseEvent&) override
    {
        ++count;
        return true;
    }
    std::size_t count = 0;
};

// The examined process's image file name, lower-cased, as a process component serves it.
class ImageNameProvider final : public rules::PropertiesProviderCRT<ImageNameProvider>
{
public:
    static constexpr std::u16string_view kComponentName = u"BenchProcess";
    static constexpr std::array<rules::PropertyDescriptor, 1> kProperties{{{0, u"Name", rules::PT_String}}};

    bool getProperty(unsigned index, rules::PropertyTypeView<rules::PT_String>* view) override
    {
        // Refuses an index other than that of Name, and a call without a bound process, when
        // m_name may still hold the name of an earlier one.
        if (index != 0 || !m_process)
            return false;
        view->value = m_name;
        return true;
    }
    // Fetches the process and lowers its name once, so that conditions reading the name afterwards
    // find it ready: P7.EXE is served as p7.exe. The process is held as a plain pointer and not
    // owned, so it has to outlive the time until reset() or the next bind().
    bool bind(rules::IConditionEvaluationCtx& context) override
    {
        m_process = context.currentProcess();
        if (!m_process)
            return false;
        m_name = std::u16string(m_process->imagePath.fileName());
        utils::toLowerInPlace(m_name);
        return true;
    }
    // m_name keeps its old text; the null pointer alone makes getProperty refuse.
    void reset() override { m_process = nullptr; }

private:
    const events::ProcessInfo* m_process = nullptr;
    std::u16string m_name;
};

// The name goes into the XML unescaped, which is enough for letters, digits and a dot. Callers
// write it in lower case, like the names the provider serves.
std::string nameIs(const std::string& name)
{
    return "<condition component='BenchProcess' property='Name' condition='is' value='" + name + "'/>";
}

// Rule i: a process rule, a process rule with a parent, or an operation rule, in turn.
std::string ruleText(int i)
{
    // Names repeat after 200 rules, so rules 0 and 200 name the same image.
    const std::string own = "p" + std::to_string(i % 200) + ".exe";
    // 7 and 200 have no common factor, so this name runs through all 200 values too. Rule 1 asks
    // for p1.exe under p7.exe; rule 2 asks for p14.exe as the process and p2.exe in both
    // operations.
    const std::string parent = "p" + std::to_string((i * 7) % 200) + ".exe";
    std::string definition;
    switch (i % 3)
    {
    case 0:
        definition = "<process>" + nameIs(own) + "</process>";
        break;
    case 1:
        definition = "<process>" + nameIs(own) + "</process><parentprocess>" + nameIs(parent) + "</parentprocess>";
        break;
    default:
        definition = "<process>" + nameIs(parent) + "</process><operations><operation type='RenameFile'>" +
                     nameIs(own) + "</operation><operation type='OpenProcess'>" + nameIs(own) +
                     "</operation></operations>";
        break;
    }
    return "<rule><description><name>bench " + std::to_string(i) +
           "</name><category>Bench</category></description><actions><action name='TriggerDetection'/></actions>"
           "<definition>" +
           definition + "</definition></rule>";
}

struct Setup
{
    // Compiles the rules, then builds the processes and 100,000 events, all from loop counters, so
    // that each run gets the same input. With 0 rules the engine stays empty, which gives the bare
    // cost of consuming an event.
    explicit Setup(int rules)
        : configuration(DummyIReporting::instance(), std::nullopt, utils::ConfigurationManager::Role::Server)
    {
        std::vector<std::unique_ptr<rules::IPropertiesProvider>> providers;
        providers.push_back(std::make_unique<ImageNameProvider>());
        engine = rules::RulesEngine::create(DummyIReporting::instance(), configuration, telemetry, modules,
                                            utils::defaultTimeSource(), std::move(providers));
        for (int i = 0; i < rules; ++i)
        {
            pugi::xml_document document;
            document.load_string(ruleText(i).c_str());
            rules::RuleMetadata metadata;
            utils::ErrorInfo error;
            engine->addRuleNode(metadata, document.document_element(), rules::RuleId{i + 1}, rules::RuleId{i + 1}, {},
                                error, true, std::nullopt, std::nullopt, std::nullopt);
        }
        // A mixed stream over 1,000 processes: starts, renames, opened processes and name lookups.
        for (int p = 0; p < 1000; ++p)
        {
            auto process = std::make_shared<events::ProcessInfo>();
            process->uniqueIdentifier = p + 1;
            process->pid = static_cast<std::uint32_t>(p + 1);
            // The names run from p0 to p249, four processes each. The rules name none above p199,
            // so a fifth of the processes carry a name no rule asks for.
            process->imagePath =
                events::PrefixedPath::fromFullPath(u"C:\\bin\\p" + utils::toWide(std::to_string(p % 250)) + u".exe", 0);
            // Process 0 has no parent, and the test also keeps 0 out of the divisor.
            if (p > 0)
                process->parent = processes[static_cast<std::size_t>((p * 31) % p)];
            processes.push_back(std::move(process));
        }
        for (int e = 0; e < 100000; ++e)
        {
            // 7919 and 1,000 have no common factor, so a thousand events in a row touch each
            // process once. As 4 divides 1,000, the process number also fixes the kind of event:
            // events 1 and 1001 are both renames by process 919. The largest product, 99,999 *
            // 7919, still fits a 32-bit int.
            const auto& process = processes[static_cast<std::size_t>((e * 7919) % 1000)];
            switch (e % 4)
            {
            case 0: {
                auto start = std::make_unique<events::ProcessEvent>(process, utils::TimePoint{});
                start->type = 1;
                stream.push_back(std::move(start));
                break;
            }
            case 1:
                stream.push_back(std::make_unique<events::FileRenameEvent>(process, utils::TimePoint{}));
                break;
            case 2:
                stream.push_back(std::make_unique<events::OpenProcessEvent>(process, utils::TimePoint{}));
                break;
            default:
                stream.push_back(std::make_unique<events::DnsResolveEvent>(process, utils::TimePoint{}));
                break;
            }
        }
    }

    // The engine is created with these helpers and declared below them, so it is destroyed before
    // them. A new member that it uses belongs above it.
    utils::ConfigurationManager configuration;
    NoTelemetry telemetry;
    vqtest::NullModuleInfoCache modules;
    CountingConsumer out;
    std::unique_ptr<rules::IEngine> engine;
    std::vector<std::shared_ptr<events::ProcessInfo>> processes;
    std::vector<std::unique_ptr<events::BaseEvent>> stream;
};

// Event x rule checks per second: 100 rules over the whole mixed stream of 100,000 events.
void BM_EvaluateStream(benchmark::State& state)
{
    Setup setup(100);
    // Declared after setup, so that the evaluator is gone before the engine and the counter it
    // works with.
    auto evaluator = setup.engine->createEvaluator(nullptr, 3, setup.out);
    for (auto _ : state)
    {
        // The cost of beginning a batch falls into the measured time, once for 100,000 events.
        evaluator->beginEvaluation(DummyIReporting::instance(), setup.configuration, nullptr, 3, setup.out);
        for (const auto& event : setup.stream)
            evaluator->consume(*event);
    }
    // The 100 is the rule count given to Setup above and has to change with it. One iteration
    // counts as 100,000 * 100 = 10,000,000 checks, whether or not the evaluator looks at each rule
    // for each event.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(setup.stream.size()) * 100);
    // count has grown over all iterations, so the division gives the results of one.
    state.counters["results"] = static_cast<double>(setup.out.count) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_EvaluateStream)->Unit(benchmark::kMillisecond);

// The cost of one event with 0, 10, 100 and 1,000 rules loaded.
void BM_CostPerEvent(benchmark::State& state)
{
    Setup setup(static_cast<int>(state.range(0)));
    auto evaluator = setup.engine->createEvaluator(nullptr, 3, setup.out);
    std::size_t next = 0;
    for (auto _ : state)
    {
        // Tested before an event is taken, so the index never passes the end of the stream. The
        // cost of the restart is spread over 100,000 iterations.
        if (next == setup.stream.size())
        {
            next = 0;
            evaluator->beginEvaluation(DummyIReporting::instance(), setup.configuration, nullptr, 3, setup.out);
        }
        evaluator->consume(*setup.stream[next++]);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CostPerEvent)->Arg(0)->Arg(10)->Arg(100)->Arg(1000);

// The shape of the ingestion benchmark's uploads: rules on the image file name of the process through the
// built-in "FileItem" component, and processes of twenty events each (a start, twelve file creations, six
// registry key creations, an end), one in fifty started from an image a rule names.
struct UploadShape
{
    explicit UploadShape(int rules)
        : configuration(DummyIReporting::instance(), std::nullopt, utils::ConfigurationManager::Role::Server)
    {
        std::vector<std::unique_ptr<rules::IPropertiesProvider>> providers;
        // A factory can come back without a provider; those are left out, so that the engine gets
        // no null entry.
        for (const auto& factory : rules::builtInPropertiesProviderFactories())
            if (auto provider = factory())
                providers.push_back(std::move(provider));
        engine = rules::RulesEngine::create(DummyIReporting::instance(), configuration, telemetry, modules,
                                            utils::defaultTimeSource(), std::move(providers));
        for (int i = 0; i < rules; ++i)
        {
            const std::string text =
                "<rule><description><name>bench " + std::to_string(i) +
                "</name><category>Test</category><severity>60</severity></description><definition><process>"
                "<condition component='FileItem' property='FileName' condition='is' value='rule" +
                std::to_string(i) +
                ".exe'/></process></definition><actions><action name='TriggerDetection'/></actions></rule>";
            pugi::xml_document document;
            document.load_string(text.c_str());
            rules::RuleMetadata metadata;
            utils::ErrorInfo error;
            engine->addRuleNode(metadata, document.document_element(), rules::RuleId{i + 1}, rules::RuleId{i + 1}, {},
                                error, true, std::nullopt, std::nullopt, std::nullopt);
        }
        // The fixed seed gives the same stream in each run. The multiplication wraps at 32 bits,
        // which is defined for unsigned numbers, and the shift drops the lowest bits, which repeat
        // after short periods in a generator of this type.
        std::uint32_t seed = 12345;
        const auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return seed >> 8;
        };
        for (int p = 0; p < 5000; ++p)
        {
            auto process = std::make_shared<events::ProcessInfo>();
            process->uniqueIdentifier = p + 1;
            process->pid = static_cast<std::uint32_t>(p + 1);
            // Either branch draws twice, so later draws don't depend on the rule count: the same
            // processes get a rule's name and the same files are created at 0, 100 and 1,000
            // rules. A number below the rule count always belongs to a loaded rule, and max keeps
            // the modulo from dividing by zero when there are none.
            const std::string image = next() % 50 == 0 ? "rule" + std::to_string(next() % std::max(rules, 1))
                                                       : "tool" + std::to_string(next() % 32);
            process->imagePath = events::PrefixedPath::fromFullPath(u"C:\\Tools\\" + utils::toWide(image) + u".exe", 0);
            auto start = std::make_unique<events::ProcessEvent>(process, utils::TimePoint{});
            start->type = 1;
            stream.push_back(std::move(start));
            for (int f = 0; f < 12; ++f)
            {
                auto create = std::make_unique<events::FileIoCreateEvent>(process, utils::TimePoint{});
                create->type = 64;
                create->targetFile.path = events::PrefixedPath::fromFullPath(
                    u"C:\\Users\\bench\\Documents\\file" + utils::toWide(std::to_string(next() % 64)) + u".txt", 0);
                stream.push_back(std::move(create));
            }
            for (int r = 0; r < 6; ++r)
            {
                auto key = std::make_unique<events::RegistryEvent>(process, utils::TimePoint{});
                key->type = 32;
                key->registryKey.path = events::PrefixedPath::fromFullPath(u"\\Registry\\Machine\\Software\\Bench", 0);
                stream.push_back(std::move(key));
            }
            // Closes the twenty events of the process, 1 + 12 + 6 + 1, so that 5,000 processes
            // make a stream of 100,000. Start comes first and end last, with no events of other
            // processes between them.
            auto end = std::make_unique<events::ProcessEvent>(process, utils::TimePoint{});
            end->type = 2;
            stream.push_back(std::move(end));
        }
    }

    utils::ConfigurationManager configuration;
    NoTelemetry telemetry;
    vqtest::NullModuleInfoCache modules;
    CountingConsumer out;
    std::unique_ptr<rules::IEngine> engine;
    std::vector<std::unique_ptr<events::BaseEvent>> stream;
};

// One event of the stream per iteration through the evaluator, a new batch begun at the stream's end, and the
// items processed. Every pass starts a new batch and gives the same results: "results_per_pass" is the count of
// the whole passes over their number, a pass that ends with the last iteration included.
void streamPasses(benchmark::State& state, rules::IRuleEvaluator& evaluator, utils::ConfigurationManager& configuration,
                  CountingConsumer& out, const std::vector<std::unique_ptr<events::BaseEvent>>& stream)
{
    // The stream must hold at least one event, since the first iteration reads an element in any
    // case. out has to be the sink the evaluator was created with and start at 0, because its
    // count is read as the total of all passes.
    std::size_t next = 0;
    std::int64_t passes = 0;
    std::size_t resultsOfPasses = 0;
    for (auto _ : state)
    {
        if (next == stream.size())
        {
            next = 0;
            ++passes;
            // Noted before the new batch begins, so that the results of a pass cut short by the
            // last iteration stay out of the average.
            resultsOfPasses = out.count;
            evaluator.beginEvaluation(DummyIReporting::instance(), configuration, nullptr, 3, out);
        }
        evaluator.consume(*stream[next++]);
    }
    // The test in the loop sees a finished pass only when another iteration follows. With 200,000
    // iterations over 100,000 events, the loop counts the first pass and this block the second.
    if (next == stream.size())
    {
        ++passes;
        resultsOfPasses = out.count;
    }
    state.SetItemsProcessed(state.iterations());
    // Fewer iterations than events leave no whole pass, and the counter then reads 0 instead of
    // dividing by zero.
    state.counters["results_per_pass"] =
        passes == 0 ? 0.0 : static_cast<double>(resultsOfPasses) / static_cast<double>(passes);
}

// The cost of one event of the ingestion's uploads with 0, 100 and 1,000 rules loaded; "results_per_pass"
// counts what the rules produced in one pass over the 100,000 events.
void BM_UploadShapedCostPerEvent(benchmark::State& state)
{
    UploadShape setup(static_cast<int>(state.range(0)));
    auto evaluator = setup.engine->createEvaluator(nullptr, 3, setup.out);
    streamPasses(state, *evaluator, setup.configuration, setup.out, setup.stream);
}
// Two whole passes, so that the results of a pass are counted at every rule count.
BENCHMARK(BM_UploadShapedCostPerEvent)->Arg(0)->Arg(100)->Arg(1000)->Iterations(200000);

// Rules of several shapes over operations of many kinds, as a real rule set has them: rule i is, in turn, an
// operation rule on one kind, an operation rule on three kinds, a process rule with operations, an operation
// rule with a negation, and, one in five, a rule of the process alone. The stream has the kinds the ingestion
// sees most (file creations, registry keys, writes) beside the ones the rules name.
struct MixedKinds
{
    static constexpr std::array<const char*, 12> kOperations{
        "RenameFile", "OpenProcess", "DnsRequest",    "TcpIpConnect", "WriteFile",    "RegSetValue",
        "LoadDLL",    "DeleteFile",  "CodeInjection", "HttpRequest",  "RegDeleteKey", "ReadFile"};

    // Wraps the kind round the twelve names, so callers can pass a rule number plus an offset: 13
    // gives OpenProcess.
    static std::string operation(int kind, const std::string& condition)
    {
        return std::string("<operation type='") + kOperations[static_cast<std::size_t>(kind) % kOperations.size()] +
               "'>" + condition + "</operation>";
    }

    // Static, so that the reload benchmark gets the same definitions without building a stream.
    // Five shapes and twelve kinds have no common factor, so each shape with operations starts
    // from each kind once in 60 rules.
    static std::string definition(int i)
    {
        const std::string own = nameIs("p" + std::to_string(i % 200) + ".exe");
        switch (i % 5)
        {
        case 0:
            return "<operations>" + operation(i, own) + "</operations>";
        case 1:
            // The offsets 0, 4 and 7 stay apart modulo 12, so the three kinds always differ: rule
            // 1 gets OpenProcess, RegSetValue and CodeInjection.
            return "<operations>" + operation(i, own) + operation(i + 4, own) + operation(i + 7, own) + "</operations>";
        case 2:
            return "<process>" + own + "</process><operations>" + operation(i, own) + "</operations>";
        case 3:
            // The negated name always differs from the wanted one, so the negation holds wherever
            // the first part does: rule 3 asks for p4.exe and not p3.exe on TcpIpConnect.
            return "<operations>" +
                   operation(i, "<operator type='and'>" + nameIs("p" + std::to_string((i + 1) % 200) + ".exe") +
                                    "<operator type='not'>" + own + "</operator></operator>") +
                   "</operations>";
        default:
            return "<process>" + own + "</process>";
        }
    }

    explicit MixedKinds(int rules, bool everyRule)
        : configuration(DummyIReporting::instance(), std::nullopt, utils::ConfigurationManager::Role::Server)
    {
        std::vector<std::unique_ptr<rules::IPropertiesProvider>> providers;
        providers.push_back(std::make_unique<ImageNameProvider>());
        engine = rules::RulesEngine::create(DummyIReporting::instance(), configuration, telemetry, modules,
                                            utils::defaultTimeSource(), std::move(providers));
        for (int i = 0; i < rules; ++i)
        {
            const std::string text = "<rule><description><name>mixed " + std::to_string(i) +
                                     "</name><category>Bench</category></description><actions><action "
                                     "name='TriggerDetection'/></actions><definition>" +
                                     definition(i) + "</definition></rule>";
            pugi::xml_document document;
            document.load_string(text.c_str());
            rules::RuleMetadata metadata;
            utils::ErrorInfo error;
            // Stops at a rule the engine refuses, since a smaller set would pass for a faster
            // evaluator.
            if (!engine->addRuleNode(metadata, document.document_element(), rules::RuleId{i + 1}, rules::RuleId{i + 1},
                                     {}, error, true, std::nullopt, std::nullopt, std::nullopt))
                throw std::runtime_error("a bench rule does not compile");
        }
        // Created once the rules are in, so that it works with the full set.
        evaluator = engine->createEvaluator(nullptr, 3, out);
        // The switch is reached through the concrete evaluator; the cast to a reference throws
        // std::bad_cast for any other type. It is set before the first event is consumed, so that
        // it holds for the whole run.
        if (everyRule)
            dynamic_cast<rules::RuleEvaluator&>(*evaluator).evaluateEveryRule(true);
        for (int p = 0; p < 2000; ++p)
        {
            auto process = std::make_shared<events::ProcessInfo>();
            process->uniqueIdentifier = p + 1;
            process->pid = static_cast<std::uint32_t>(p + 1);
            // 13 and 400 have no common factor, so the 2,000 processes share 400 names, five each.
            // Half of the names lie above p199, beyond what the rules ask for.
            process->imagePath = events::PrefixedPath::fromFullPath(
                u"C:\\bin\\p" + utils::toWide(std::to_string((p * 13) % 400)) + u".exe", 0);
            if (p > 0)
                process->parent = processes[static_cast<std::size_t>((p * 31) % p)];
            processes.push_back(std::move(process));
        }
        for (int e = 0; e < 100000; ++e)
        {
            // Twenty events in a row come from three neighbouring processes, then the stream jumps
            // to another group: events 20, 21 and 22 belong to processes 1921, 1919 and 1920. The
            // evaluator thus meets a process again within a few events.
            const auto& process = processes[static_cast<std::size_t>((e / 20 * 7919 + e % 3) % 2000)];
            std::unique_ptr<events::BaseEvent> event;
            // Of ten events, three are file creations and two registry events; a start, a write, a
            // rename, a name lookup and an opened process make up the rest. Each group of twenty
            // holds this mix twice.
            switch (e % 10)
            {
            case 0: {
                auto start = std::make_unique<events::ProcessEvent>(process, utils::TimePoint{});
                start->type = 1;
                event = std::move(start);
                break;
            }
            case 1:
            case 2:
            case 3: {
                auto create = std::make_unique<events::FileIoCreateEvent>(process, utils::TimePoint{});
                create->type = 64;
                event = std::move(create);
                break;
            }
            case 4:
            case 5: {
                auto key = std::make_unique<events::RegistryEvent>(process, utils::TimePoint{});
                key->type = e % 10 == 4 ? 32 : 36;
                event = std::move(key);
                break;
            }
            case 6: {
                auto write = std::make_unique<events::FileIoReadWriteEvent>(process, utils::TimePoint{});
                write->type = 68;
                event = std::move(write);
                break;
            }
            case 7:
                event = std::make_unique<events::FileRenameEvent>(process, utils::TimePoint{});
                break;
            case 8:
                event = std::make_unique<events::DnsResolveEvent>(process, utils::TimePoint{});
                break;
            default:
                event = std::make_unique<events::OpenProcessEvent>(process, utils::TimePoint{});
                break;
            }
            stream.push_back(std::move(event));
        }
    }

    utils::ConfigurationManager configuration;
    NoTelemetry telemetry;
    vqtest::NullModuleInfoCache modules;
    CountingConsumer out;
    std::unique_ptr<rules::IEngine> engine;
    // Declared after engine and out, so that it is destroyed before the engine that made it and
    // the counter it writes to.
    std::unique_ptr<rules::IRuleEvaluator> evaluator;
    std::vector<std::shared_ptr<events::ProcessInfo>> processes;
    std::vector<std::unique_ptr<events::BaseEvent>> stream;
};

// The cost of one event of the mixed stream with 0, 100 and 1,000 rules of many kinds; the second argument 1
// evaluates every rule for every event, as before rules were selected by the event's kind. "results_per_pass"
// is the same either way.
void BM_MixedKindsCostPerEvent(benchmark::State& state)
{
    MixedKinds setup(static_cast<int>(state.range(0)), state.range(1) != 0);
    streamPasses(state, *setup.evaluator, setup.configuration, setup.out, setup.stream);
}
// Six runs: three rule counts, each with the switch off and on. The 200,000 iterations are two
// whole passes, so "results_per_pass" can be compared between the two runs of a rule count.
BENCHMARK(BM_MixedKindsCostPerEvent)->ArgsProduct({{0, 100, 1000}, {0, 1}})->Iterations(200000);

// What a reload does in memory with 1,000 rules of many kinds: a new engine compiles them, and an evaluator of
// it copies its conditions, orders its rules and lists them by event kind for its first event.
void BM_MixedKindsReload(benchmark::State& state)
{
    const int rules = static_cast<int>(state.range(0));
    // Put together before the loop, so the measured time holds parsing and compiling the rules but
    // not writing their texts.
    std::vector<std::string> texts;
    for (int i = 0; i < rules; ++i)
        texts.push_back("<rule><description><name>mixed " + std::to_string(i) +
                        "</name><category>Bench</category></description><actions><action "
                        "name='TriggerDetection'/></actions><definition>" +
                        MixedKinds::definition(i) + "</definition></rule>");
    utils::ConfigurationManager configuration(DummyIReporting::instance(), std::nullopt,
                                              utils::ConfigurationManager::Role::Server);
    NoTelemetry telemetry;
    vqtest::NullModuleInfoCache modules;
    CountingConsumer out;
    auto process = std::make_shared<events::ProcessInfo>();
    process->uniqueIdentifier = 1;
    // No generated rule names none.exe, so the event makes the evaluator prepare its rules without
    // a match on the process name.
    process->imagePath = events::PrefixedPath::fromFullPath(u"C:\\bin\\none.exe", 0);
    events::FileRenameEvent first(process, utils::TimePoint{});
    for (auto _ : state)
    {
        // Made anew in each iteration, because the providers are moved into the engine and can't
        // be used for the next one.
        std::vector<std::unique_ptr<rules::IPropertiesProvider>> providers;
        providers.push_back(std::make_unique<ImageNameProvider>());
        auto engine = rules::RulesEngine::create(DummyIReporting::instance(), configuration, telemetry, modules,
                                                 utils::defaultTimeSource(), std::move(providers));
        for (int i = 0; i < rules; ++i)
        {
            pugi::xml_document document;
            document.load_string(texts[static_cast<std::size_t>(i)].c_str());
            rules::RuleMetadata metadata;
            utils::ErrorInfo error;
            engine->addRuleNode(metadata, document.document_element(), rules::RuleId{i + 1}, rules::RuleId{i + 1}, {},
                                error, true, std::nullopt, std::nullopt, std::nullopt);
        }
        // evaluator and engine are destroyed at the end of each iteration, in that order, so
        // taking them down counts in the time too.
        auto evaluator = engine->createEvaluator(nullptr, 3, out);
        evaluator->consume(first);
        // Marks the evaluator as used, so that the optimizer can't drop the work that leads to it.
        benchmark::DoNotOptimize(evaluator.get());
    }
}
BENCHMARK(BM_MixedKindsReload)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace rules_engine_bench

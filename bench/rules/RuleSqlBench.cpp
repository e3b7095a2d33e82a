// Twenty process, parent, ancestor and exclusion rules over 1,000,000 stored events: run as the
// statements an engine translates them into on the shipped schema of the test MariaDB, and beside that
// evaluated in memory over the same events as event objects. Reads the server from
// VQ_TEST_MYSQL_HOST/PORT/USER/PASSWORD and skips without them; works in its own database.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include <pugixml.hpp>

#include "common/config/ConfigurationManager.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/TextConversion.h"
#include "db/access/DataAccessCore.h"
#include "db/access/DataAreas.h"
#include "db/access/IEventSearchData.h"
#include "events/model/FileIoInfoEvent.h"
#include "events/model/IEventsConsumer.h"
#include "events/model/ProcessInfo.h"
#include "events/model/RuleActivatedAlarmEvent.h"
#include "rules/definitions/ErrorInfo.h"
#include "rules/engine/IEngine.h"
#include "rules/engine/IRuleEvaluator.h"
#include "rules/loading/CreateRulesEngine.h"
#include "rules/model/RuleMetadata.h"
#include "rules/sql/CommonSqlContext.h"
#include "rules/sql/IRuleSqlStatement.h"
#include "rules/sql/RuleSqlRecord.h"
#include "support/FakeGroupsManager.h"
#include "support/NullModuleInfoCache.h"
#include "support/RecordingReporter.h"
#include "support/RecordingTelemetry.h"
#include "support/ShippedDataAccess.h"
#include "support/TempDir.h"

namespace rule_sql_bench
{

constexpr std::int64_t kEvents = 1'000'000;
constexpr std::int64_t kProcesses = 10'000;
// Process p runs image p % 8 from directory p % 3 with command line p % 20; chains of ten processes.
const std::vector<std::string> kImages = {"services.exe",   "svchost.exe", "explorer.exe", "cmd.exe",
                                          "powershell.exe", "whoami.exe",  "notepad.exe",  "conhost.exe"};
// The order of both lists matters: BenchDatabase stores entry i under id i + 1 and picks it with 1
// + seq % 8 or 1 + seq % 3, so a list of another length needs those moduli, and the ones in the
// memory benchmark, changed with it. Process 5 runs users\bob\whoami.exe.
const std::vector<std::string> kDirectories = {"windows\\system32\\", "windows\\", "users\\bob\\"};

// Processes 1, 11, 21 and so on begin a chain and have no parent; the nine after each hang under
// the one before. BenchDatabase repeats this as IF(seq % 10 = 1, NULL, seq - 1), and the two have
// to agree for both benchmarks to see the same ancestry.
std::optional<std::int64_t> parentOf(std::int64_t process)
{
    if (process % 10 == 1)
        return std::nullopt;
    return process - 1;
}

// Repeats every four processes. ELT(1 + seq % 4, ...) in BenchDatabase yields the same list, as
// ELT counts from 1: process 6 gets 8192 on both sides.
std::optional<std::uint32_t> integrityOf(std::int64_t process)
{
    switch (process % 4)
    {
    case 0:
        return std::nullopt;
    case 1:
        return 4096;
    case 2:
        return 8192;
    default:
        return 16384;
    }
}

// Deals the events round the processes: events 1 and 10,001 go to process 1, event 10,000 to
// process 10,000. Taking 1 off before the modulo and adding it after keeps the result within 1 to
// kProcesses.
std::int64_t processOfEvent(std::int64_t event)
{
    return 1 + (event - 1) % kProcesses;
}

// Puts a backslash before each backslash and single quote. The directory names end in a backslash,
// which in MariaDB's default mode would otherwise swallow the closing quote of the literal.
std::string sqlEscaped(const std::string& text)
{
    std::string escaped;
    for (const char c : text)
    {
        if (c == '\\' || c == '\'')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// The value goes between single quotes without XML escaping, so callers must not pass a quote, an
// ampersand or a less-than sign.
std::string condition(const std::string& component, const std::string& property, const std::string& op,
                      const std::string& value)
{
    return fmt::format("<condition component='{}' property='{}' condition='{}' value='{}'/>", component, property, op,
                       value);
}

std::string imageIs(const std::string& name)
{
    return condition("FileItem", "FileName", "is", name);
}

std::string ruleXml(const std::string& definition, bool withAction)
{
    return "<rule><description><name>r</name><category>Bench</category></description><actions>" +
           std::string(withAction ? "<action name='TriggerDetection'/>" : "") + "</actions><definition>" + definition +
           "</definition></rule>";
}

struct BenchRule
{
    std::string definition;
    std::vector<std::string> exclusions;
};

// The position in this list decides the id, as BenchEngine numbers the rules from 1 while adding
// them. Eight image, three path, three command line, one integrity, one parent, two ancestor and
// two exclusion rules make the twenty.
std::vector<BenchRule> twentyRules()
{
    std::vector<BenchRule> rules;
    for (const auto& image : kImages)
        rules.push_back({"<process>" + imageIs(image) + "</process>", {}});
    const std::string system32 = condition("FileItem", "Path", "contains", "\\system32\\");
    rules.push_back({"<process>" + system32 + "</process>", {}});
    rules.push_back({"<process>" + condition("FileItem", "Path", "starts", "windows\\") + "</process>", {}});
    rules.push_back({"<process>" + condition("FileItem", "Path", "contains", "bob") + "</process>", {}});
    // Upper case against the generated lower-case /arg3, so this rule finds a process only where
    // the comparison ignores case.
    rules.push_back({"<process>" + condition("ProcessInfo", "CommandLine", "contains", "/ARG3") + "</process>", {}});
    rules.push_back({"<process>" + condition("ProcessInfo", "CommandLine", "ends", "/arg1") + "</process>", {}});
    // As a prefix, /arg1 also takes in /arg10 to /arg19: eleven of the twenty command lines,
    // against one for the rule on the ending.
    rules.push_back(
        {"<process>" + condition("ProcessInfo", "CommandLine", "starts", "tool.exe /arg1") + "</process>", {}});
    rules.push_back({"<process>" + condition("ProcessInfo", "IntegrityLevel", "is", "System") + "</process>", {}});
    rules.push_back({"<parentprocess>" + imageIs("cmd.exe") + "</parentprocess>", {}});
    // Images repeat every eight processes and chains end after ten, so a powershell.exe has
    // services.exe above it only if its chain reaches four steps back: process 20 finds 16, while
    // 12 finds none, its chain starting at 11.
    rules.push_back(
        {"<process>" + imageIs("powershell.exe") + "</process><ancestor>" + imageIs("services.exe") + "</ancestor>",
         {}});
    rules.push_back(
        {"<process>" + system32 + "</process><ancestor distance='2'>" + imageIs("explorer.exe") + "</ancestor>", {}});
    rules.push_back({"<process>" + imageIs("cmd.exe") + "</process>",
                     {"<parentprocess>" + imageIs("svchost.exe") + "</parentprocess>"}});
    rules.push_back({"<process>" + system32 + "</process>",
                     {"<process>" + condition("ProcessInfo", "CommandLine", "contains", "/arg2") + "</process>",
                      "<ancestor>" + imageIs("explorer.exe") + "</ancestor>"}});
    return rules;
}

// An engine with every rule component and the twenty rules.
class BenchEngine
{
public:
    BenchEngine()
    {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the configuration manager gets its path. The optional lets the manager be built
        // here, after the file.
        std::ofstream(dir.path() / "VqServer.ini") << "[Server]\n";
        configuration.emplace(log, dir.path() / "VqServer.ini", utils::ConfigurationManager::Role::Server);
        engine = rules::createRulesEngine(log, *configuration, moduleInfo, groupsManager, telemetry,
                                          utils::defaultTimeSource(), true);
        std::int32_t id = 1;
        for (const auto& rule : twentyRules())
        {
            add(ruleXml(rule.definition, true), id);
            std::vector<rules::RuleId> exclusions;
            for (const auto& exclusion : rule.exclusions)
            {
                // Keeps exclusion ids clear of the rule ids 1 to 20, with room for ten per rule:
                // the two exclusions of rule 20 get 1200 and 1201.
                const std::int32_t exclusionId = 1000 + id * 10 + static_cast<std::int32_t>(exclusions.size());
                pugi::xml_document document;
                document.load_string(ruleXml(exclusion, false).c_str());
                rules::RuleMetadata metadata;
                utils::ErrorInfo error;
                // A refusal stops the benchmark, here as in add(): left out silently, it would
                // make the times and counts those of a smaller rule set.
                if (!engine->addExclusion(metadata, document.document_element(), exclusionId, rules::RuleId{-1}, error,
                                          true))
                    throw std::runtime_error("exclusion refused: " + error.messages.render());
                exclusions.emplace_back(exclusionId);
            }
            if (!exclusions.empty())
                engine->attachExclusions(id, exclusions);
            ++id;
        }
    }

    // Members are destroyed from last to first, so engine goes before the helpers it was created
    // with. Keep it below them, and keep dir above configuration, which is built from a file in
    // it.
    vqtest::TempDir dir{"vq-rulesqlbench"};
    vqtest::RecordingReporter log;
    std::optional<utils::ConfigurationManager> configuration;
    vqtest::NullModuleInfoCache moduleInfo;
    vqtest::FakeGroupsManager groupsManager;
    vqtest::RecordingTelemetry telemetry;
    std::unique_ptr<rules::IEngine> engine;

private:
    void add(const std::string& xml, std::int32_t id)
    {
        pugi::xml_document document;
        document.load_string(xml.c_str());
        rules::RuleMetadata metadata;
        utils::ErrorInfo error;
        if (!engine->addRuleNode(metadata, document.document_element(), id, id, {}, error, true, std::nullopt,
                                 std::nullopt, std::nullopt))
            throw std::runtime_error("rule refused: " + error.messages.render());
    }
};

// The shipped schema with the processes and the million events, filled once per run.
class BenchDatabase
{
public:
    BenchDatabase() : shipped("rulesqlbench")
    {
        for (std::size_t i = 0; i < kImages.size(); ++i)
            shipped.query(fmt::format("INSERT INTO modules_file (mfId, mfName) VALUES ({}, '{}')", i + 1, kImages[i]));
        for (std::size_t i = 0; i < kDirectories.size(); ++i)
            shipped.query(fmt::format("INSERT INTO modules_directory (mdId, mdName) VALUES ({}, '{}')", i + 1,
                                      sqlEscaped(kDirectories[i])));
        // seq_1_to_20 is a table of MariaDB's Sequence engine, so the server makes the rows
        // itself. Process 25 takes cmdLineId 1 + 25 % 20 = 6, which holds /arg5, the text the
        // memory benchmark gives it too.
        shipped.query("INSERT INTO processes_command_lines (cmdLineId, cmdLineHash, cmdLineData) SELECT seq, "
                      "UNHEX(SHA2(seq, 256)), CONCAT('tool.exe /arg', seq - 1) FROM seq_1_to_20");
        shipped.query(fmt::format(
            "INSERT INTO processes (processId, systemPid, moduleId, clientId, start, parentId, ownerId, depth, fileId, "
            "dirId, mountPoint, cmdLineId, p_last_used, integrityLevel) SELECT seq, seq * 4, seq, 1, '2026-01-01', "
            "IF(seq % 10 = 1, NULL, seq - 1), 1, (seq - 1) % 10, 1 + seq % 8, 1 + seq % 3, 0, 1 + seq % 20, "
            "'2026-01-01', ELT(1 + seq % 4, NULL, 4096, 8192, 16384) FROM seq_1_to_{}",
            kProcesses));
        shipped.query(fmt::format("INSERT INTO events (eventId, client, timestamp, opcode, process) SELECT seq, 1, "
                                  "'2026-01-02 03:04:05', 21, 1 + (seq - 1) % {} FROM seq_1_to_{}",
                                  kProcesses, kEvents));
        // Refreshes the optimizer's statistics after the bulk load, so that plans are chosen for
        // the filled tables.
        shipped.query("ANALYZE TABLE events, processes");
    }

    vqtest::ShippedDataAccess shipped;
};

// Looks at the host alone and takes an empty value as unset. It has to be asked before database(),
// so that a run without a server is skipped before a schema is filled.
bool haveDatabase(benchmark::State& state)
{
    const char* host = std::getenv("VQ_TEST_MYSQL_HOST");
    if (host && *host)
        return true;
    state.SkipWithError("Set VQ_TEST_MYSQL_HOST, _PORT, _USER and _PASSWORD to run the rule SQL benchmark");
    return false;
}

// Filled on the first call and kept for the rest of the run. If the constructor throws, the static
// stays unset and a later call tries again.
BenchDatabase& database()
{
    static BenchDatabase filled;
    return filled;
}

BenchEngine& benchEngine()
{
    static BenchEngine engine;
    return engine;
}

// Every rule's statements, as a rule matching task runs them over the whole id range: once per process
// unless the rule fires on every event.
void BM_RuleSql_TwentyRulesOverMillionEvents(benchmark::State& state)
{
    if (!haveDatabase(state))
        return;
    try
    {
        BenchDatabase& filled = database();
        BenchEngine& kit = benchEngine();
        auto dataAccess = filled.shipped.create(1);
        auto connection = dataAccess.core().getConnection();
        rules::CommonSqlContext context(&filled.shipped.statementsHandler(), connection.get(), nullptr, 2000,
                                        "rulesqlbench");
        std::size_t matched = 0;
        for (auto _ : state)
        {
            matched = 0;
            rules::RuleSqlBuild build = kit.engine->buildSqlStatements(context);
            for (auto& record : build.rules)
            {
                rules::RuleSqlPlan plan = record.plan;
                // Without a per-event operation, one event can stand for all of its process: the
                // rule on services.exe concerns 1,250 processes, which have 125,000 events between
                // them.
                if (!record.perEventOperation)
                    plan.collapseToFirstEventPerProcess();
                plan.limitProcessIds(1, kProcesses);
                auto statement = plan.buildStatements(context);
                std::vector<sql_common::BasicEventInfo> rows;
                if (!statement->execute(connection, *dataAccess.area<da::IEventSearchData>(), rows))
                {
                    // The library allows leaving the loop early after SkipWithError; otherwise it
                    // expects the loop to run to its end.
                    state.SkipWithError("a rule's statements failed");
                    return;
                }
                matched += rows.size();
            }
        }
        state.counters["matches"] = static_cast<double>(matched);
        state.counters["events"] = static_cast<double>(kEvents);
    }
    catch (const std::exception& error)
    {
        state.SkipWithError(error.what());
    }
}
BENCHMARK(BM_RuleSql_TwentyRulesOverMillionEvents)->Unit(benchmark::kMillisecond)->Iterations(2);

// Sink for an evaluator that counts alarms and accepts other events uncounted.
class CountingAlarms final : public events::IEventsConsumer
{
public:
    bool consume(events::BaseEvent& event) override
    {
        if (dynamic_cast<const events::RuleActivatedAlarmEvent*>(&event))
            ++count;
        return true;
    }
    std::size_t count = 0;
};

// The same events as event objects through one evaluator of the same engine, in id order.
void BM_RuleMemory_TwentyRulesOverMillionEvents(benchmark::State& state)
{
    try
    {
        BenchEngine& kit = benchEngine();
        // One slot more than there are processes, so that the id is the index; slot 0 stays empty.
        std::vector<std::shared_ptr<events::ProcessInfo>> processes(kProcesses + 1);
        for (std::int64_t p = 1; p <= kProcesses; ++p)
        {
            auto process = std::make_shared<events::ProcessInfo>();
            process->uniqueIdentifier = p;
            process->pid = static_cast<std::uint32_t>(p * 4);
            process->imagePath = events::PrefixedPath(0, utils::toWide(kDirectories[static_cast<std::size_t>(p % 3)] +
                                                                       kImages[static_cast<std::size_t>(p % 8)]));
            process->commandLine = utils::toWide(fmt::format("tool.exe /arg{}", p % 20));
            process->integrityLevel = integrityOf(p);
            // The parent has the next lower id and is already in its slot; filling the slots
            // downwards would link null pointers.
            if (const auto parent = parentOf(p))
                process->parent = processes[static_cast<std::size_t>(*parent)];
            processes[static_cast<std::size_t>(p)] = std::move(process);
        }
        std::size_t matched = 0;
        for (auto _ : state)
        {
            // A new sink and evaluator for each iteration, so nothing carries over from an earlier
            // pass. The sink comes first because the evaluator writes to it and has to be
            // destroyed before it.
            CountingAlarms out;
            auto evaluator = kit.engine->createEvaluator(nullptr, 3, out);
            for (std::int64_t id = 1; id <= kEvents; ++id)
            {
                // Built inside the timed loop, so making a million event objects is part of the
                // measured time.
                events::FileIoInfoEvent event(processes[static_cast<std::size_t>(processOfEvent(id))],
                                              utils::TimePoint{});
                event.id = id;
                event.type = 70;
                evaluator->consume(event);
            }
            matched = out.count;
        }
        state.counters["alarms"] = static_cast<double>(matched);
        state.counters["events"] = static_cast<double>(kEvents);
    }
    catch (const std::exception& error)
    {
        state.SkipWithError(error.what());
    }
}
BENCHMARK(BM_RuleMemory_TwentyRulesOverMillionEvents)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace rule_sql_bench

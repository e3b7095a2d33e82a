// The same rules over the same events, evaluated twice: in memory by an engine's evaluator over event
// objects, and in MariaDB by the statements that engine translates its rules into over the stored rows.
// Both must name the same events for every rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include <pugixml.hpp>

#include "common/config/ConfigurationManager.h"
#include "common/utils/ITimeSource.h"
#include "db/access/DataAccessCore.h"
#include "db/access/DataAreas.h"
#include "db/access/IEventSearchData.h"
#include "events/model/FileIoInfoEvent.h"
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
#include "support/RecordingEventsConsumer.h"
#include "support/RecordingReporter.h"
#include "support/RecordingTelemetry.h"
#include "support/ShippedDataAccess.h"
#include "support/TempDir.h"
#include "tests/rules/sql/SqlTranslationTestSupport.h"

// A named namespace: the unity build compiles this folder's tests together.
namespace rule_sql_differential_test
{

using Ids = std::set<std::int64_t>;

// The test context with the server's own macro expansion, which knows the rule macros besides the
// catalogue's.
class DifferentialSqlContext final : public sqltest::TestSqlContext
{
public:
    using TestSqlContext::TestSqlContext;

    std::string expandMacros(std::string_view text) const override
    {
        return rules::CommonSqlContext::expandMacros(text, statementsHandler());
    }
};

// One stored process: its row and the process object the agent's events carry.
struct StoredProcess
{
    // Also serves as module id and command line id in the stored row, and four times its value is
    // the system pid in both the row and the object.
    std::int64_t id;
    // Must name a process listed earlier in kProcesses, because evaluateInMemory looks up the
    // parent's object while it builds the child's. None for the root of a tree.
    std::optional<std::int64_t> parent;
    const char16_t* directory;  // below the unprefixed location, lower-cased as Windows paths are kept
    // Joined directly to the directory to form the in-memory image path, which is why the
    // directory texts end in a backslash.
    const char16_t* file;
    const char16_t* commandLine;
    std::optional<std::uint32_t> integrity;  // none stored: a NULL column
};

// Two trees on one computer. services(1) > svchost(2) > cmd(6) > whoami(7), powershell(9);
// explorer(3) > cmd(4) > powershell(5); explorer(3) > notepad(8); cmd(6) > conhost(10), whose
// integrity level is unknown.
const std::vector<StoredProcess> kProcesses = {
    {1, std::nullopt, u"windows\\system32\\", u"services.exe", u"services.exe", 16384},
    {2, 1, u"windows\\system32\\", u"svchost.exe", u"svchost.exe -k netsvcs", 16384},
    {3, std::nullopt, u"windows\\", u"explorer.exe", u"Explorer.EXE", 8192},
    {4, 3, u"windows\\system32\\", u"cmd.exe", u"cmd.exe /c WHOAMI", 8192},
    {5, 4, u"windows\\system32\\windowspowershell\\v1.0\\", u"powershell.exe", u"powershell -enc AAAA", 8192},
    {6, 2, u"windows\\system32\\", u"cmd.exe", u"cmd.exe /c dir", 16384},
    {7, 6, u"windows\\system32\\", u"whoami.exe", u"whoami /all", 16384},
    {8, 3, u"users\\bob\\", u"notepad.exe", u"notepad.exe c:\\temp\\x.txt", 4096},
    {9, 6, u"windows\\system32\\windowspowershell\\v1.0\\", u"powershell.exe", u"powershell -c get-process", 16384},
    {10, 6, u"windows\\system32\\", u"conhost.exe", u"conhost.exe 0xffffffff", std::nullopt},
};

// Events 100 on, interleaving the processes, three for each: (event id, process id).
std::vector<std::pair<std::int64_t, std::int64_t>> storedEvents()
{
    std::vector<std::pair<std::int64_t, std::int64_t>> events;
    std::int64_t id = 100;
    // Round 0 gives events 100 to 109 to processes 1 to 10, round 1 gives 110 to 119, and so on:
    // process 4 owns 103, 113 and 123. The list comes out in ascending id order, which the
    // in-memory run relies on.
    for (int round = 0; round < 3; ++round)
        for (const auto& process : kProcesses)
            events.emplace_back(id++, process.id);
    return events;
}

// One condition element of a rule definition. The texts are pasted in unescaped, so a value must
// not contain a single quote, '<' or '&'.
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

// Wraps a definition in the rule document that the engine loads. Exclusions use the same form with
// withAction false, which leaves the actions element empty.
std::string ruleXml(const std::string& name, const std::string& definition, bool withAction = true)
{
    return "<rule><description><name>" + name + "</name><category>Test</category></description><actions>" +
           std::string(withAction ? "<action name='TriggerDetection'/>" : "") + "</actions><definition>" + definition +
           "</definition></rule>";
}

// One rule, the exclusions attached to it and the result that both evaluations have to reach.
struct DifferentialCase
{
    // Goes into the rule's XML as its name and labels the failure messages, so it must need no XML
    // escaping.
    const char* name;
    std::string definition;
    // Each entry is the inside of a definition element and is loaded as an exclusion of its own.
    std::vector<std::string> exclusions;
    // The processes whose first event both evaluations must name.
    std::set<std::int64_t> processes;
};

// The stored processes and events are written once for the suite, while configuration and engine
// are new for each test. A test adds its rules with addRule, then runs evaluateInMemory and
// evaluateInSql on the same engine and compares the two maps from rule id to event ids. Both sides
// are derived from kProcesses and storedEvents, so a new process or event reaches the database and
// the objects together.
class RuleSqlDifferentialTest : public ::testing::Test
{
protected:
    // Writes the name and command line rows before the process row that refers to them, and the
    // events last, once the processes they belong to exist.
    static void SetUpTestSuite()
    {
        shipped = std::make_unique<vqtest::ShippedDataAccess>("rulesqldiff");
        std::int64_t fileId = 1;
        std::int64_t dirId = 1;
        std::map<std::u16string, std::int64_t> files;
        std::map<std::u16string, std::int64_t> directories;
        for (const auto& process : kProcesses)
        {
            // The emplace succeeds only for a name not seen before, and only then is a row written
            // and the counter advanced. cmd.exe gets id 4 from process 4, and process 6 finds that
            // id again instead of storing a second row.
            if (files.emplace(process.file, fileId).second)
                shipped->query(fmt::format("INSERT INTO modules_file (mfId, mfName) VALUES ({}, '{}')", fileId++,
                                           sqlText(process.file)));
            if (directories.emplace(process.directory, dirId).second)
                shipped->query(fmt::format("INSERT INTO modules_directory (mdId, mdName) VALUES ({}, '{}')", dirId++,
                                           sqlText(process.directory)));
            // The hash is taken of the id, not of the text, which is enough to give each row its
            // own value.
            shipped->query(fmt::format("INSERT INTO processes_command_lines (cmdLineId, cmdLineHash, cmdLineData) "
                                       "VALUES ({0}, UNHEX(SHA2('{0}', 256)), '{1}')",
                                       process.id, sqlText(process.commandLine)));
            // Mount point 0 is the counterpart of the prefix 0 that evaluateInMemory gives the
            // image path. An absent parent or integrity level is stored as NULL.
            shipped->query(fmt::format(
                "INSERT INTO processes (processId, systemPid, moduleId, clientId, start, parentId, ownerId, depth, "
                "fileId, dirId, mountPoint, cmdLineId, p_last_used, integrityLevel) VALUES ({0}, {1}, {0}, 1, "
                "'2026-01-01', {2}, 1, {3}, {4}, {5}, 0, {0}, '2026-01-01', {6})",
                process.id, process.id * 4, process.parent ? std::to_string(*process.parent) : "NULL",
                depthOf(process.id), files.at(process.file), directories.at(process.directory),
                process.integrity ? std::to_string(*process.integrity) : "NULL"));
        }
        for (const auto& [event, process] : storedEvents())
            shipped->query(
                fmt::format("INSERT INTO events (eventId, client, timestamp, opcode, process) VALUES ({}, 1, "
                            "'2026-01-02 03:04:05', 21, {})",
                            event, process));
    }

    // Releases the database access when the suite ends instead of leaving it to the destruction of
    // statics at program exit.
    static void TearDownTestSuite() { shipped.reset(); }

    // The file has to be written before the configuration is built from it; the temporary stream
    // closes at the end of its statement, so the text is on disk by then. That order is why the
    // configuration is an optional filled in here, and the engine is created last because it takes
    // the configuration.
    RuleSqlDifferentialTest()
    {
        std::ofstream(dir.path() / "VqServer.ini") << "[Server]\n";
        configuration.emplace(log, dir.path() / "VqServer.ini", utils::ConfigurationManager::Role::Server);
        engine = rules::createRulesEngine(log, *configuration, moduleInfo, groupsManager, telemetry,
                                          utils::defaultTimeSource(), true);
    }

    static std::string sqlText(std::u16string_view text)
    {
        std::string escaped;
        for (const char16_t c : text)
        {
            if (c == u'\\' || c == u'\'')
                escaped += '\\';
            // Keeps the low byte of each character only, so the texts in kProcesses have to stay
            // ASCII.
            escaped += static_cast<char>(c);
        }
        return escaped;
    }

    // The id must be one from kProcesses: the search result is dereferenced without a test for the
    // end.
    static const StoredProcess& processOf(std::int64_t id)
    {
        return *std::find_if(kProcesses.begin(), kProcesses.end(), [&](const auto& p) { return p.id == id; });
    }

    // Counts the parents up to the root: process 7 goes 7, 6, 2, 1 and gets 3, a root gets 0. The
    // recursion ends because the parent links form no cycle.
    static int depthOf(std::int64_t id)
    {
        const auto& process = processOf(id);
        return process.parent ? depthOf(*process.parent) + 1 : 0;
    }

    // Loads the rule, then its exclusions, then links them. It returns void because the ASSERT
    // macros need that, and a failed one leaves only this method, not the test that called it.
    void addRule(std::int32_t id, const DifferentialCase& c)
    {
        pugi::xml_document document;
        ASSERT_TRUE(document.load_string(ruleXml(c.name, c.definition).c_str()));
        rules::RuleMetadata metadata;
        utils::ErrorInfo error;
        ASSERT_TRUE(engine->addRuleNode(metadata, document.document_element(), id, id, {}, error, true, std::nullopt,
                                        std::nullopt, std::nullopt))
            << c.name << ": " << error.messages.render();
        std::vector<rules::RuleId> exclusionIds;
        for (const auto& exclusion : c.exclusions)
        {
            // Gives each rule a block of ten ids above 1000: rule 12 with two exclusions uses 1120
            // and 1121. More than ten exclusions for one rule would run into the next rule's
            // block.
            const std::int32_t exclusionId = 1000 + id * 10 + static_cast<std::int32_t>(exclusionIds.size());
            pugi::xml_document excluded;
            ASSERT_TRUE(excluded.load_string(ruleXml("x", exclusion, false).c_str()));
            rules::RuleMetadata exclusionMetadata;
            ASSERT_TRUE(engine->addExclusion(exclusionMetadata, excluded.document_element(), exclusionId,
                                             rules::RuleId{-1}, error, true))
                << c.name << ": " << error.messages.render();
            exclusionIds.emplace_back(exclusionId);
        }
        // The link names rule and exclusions by id, so it is made after all of them have been
        // added, in one call for the whole list.
        if (!exclusionIds.empty())
        {
            ASSERT_TRUE(engine->attachExclusions(id, exclusionIds));
        }
    }

    // The matched event ids of every rule, evaluated in memory over event objects fed in id order.
    std::map<std::int32_t, Ids> evaluateInMemory()
    {
        std::map<std::int64_t, std::shared_ptr<events::ProcessInfo>> objects;
        for (const auto& process : kProcesses)
        {
            auto object = std::make_shared<events::ProcessInfo>();
            object->uniqueIdentifier = process.id;
            object->pid = static_cast<std::uint32_t>(process.id * 4);
            // The same directory and file name that the database keeps in two tables, joined into
            // one path.
            object->imagePath = events::PrefixedPath(0, std::u16string(process.directory) + process.file);
            object->commandLine = process.commandLine;
            object->integrityLevel = process.integrity;
            // Children hold the parent's own object, so the in-memory ancestor checks can follow
            // these pointers up to the root. The lookup throws if a parent is listed after its
            // child.
            if (process.parent)
                object->parent = objects.at(*process.parent);
            objects.emplace(process.id, std::move(object));
        }
        // Declared before the evaluator that reports into it, so it is destroyed after the
        // evaluator.
        vqtest::RecordingEventsConsumer out;
        auto evaluator = engine->createEvaluator(nullptr, 3, out);
        // A rule that fires once per process reports the first matching event it is fed. Ascending
        // ids make that the lowest one, which is also what firstEventOf expects.
        for (const auto& [id, process] : storedEvents())
        {
            events::FileIoInfoEvent event(objects.at(process), utils::TimePoint{});
            event.id = id;
            event.type = 70;  // a deletion: stored under the deletion opcode
            evaluator->consume(event);
        }
        std::map<std::int32_t, Ids> matched;
        // Collected in a set, so the order of the alarms does not matter. A rule that raised no
        // alarm has no entry in the map.
        for (const auto* alarm : out.ofType<events::RuleActivatedAlarmEvent>())
            matched[alarm->ruleId].insert(alarm->triggeringEvent->id);
        return matched;
    }

    // The matched event ids of every rule, from the engine's statements run on the stored rows.
    std::map<std::int32_t, Ids> evaluateInSql()
    {
        auto dataAccess = shipped->create(1);
        auto connection = dataAccess.core().getConnection();
        DifferentialSqlContext context(shipped->statementsHandler(), *connection);
        rules::RuleSqlBuild build = engine->buildSqlStatements(context);
        // Kept for the test, which checks that each rule it added was translated.
        sqlRecords = build.rules.size();
        std::map<std::int32_t, Ids> matched;
        for (auto& record : build.rules)
        {
            // A copy, so that collapsing and limiting the plan below leave the engine's build
            // result unchanged.
            rules::RuleSqlPlan plan = record.plan;
            // In memory a rule that is not per event fires once per process, on the first event that
            // matches; the collapsed statements keep the first event of each matching process. Every
            // event of a process matches alike here, as no rule has an operation condition.
            if (!record.perEventOperation)
                plan.collapseToFirstEventPerProcess();
            // The range covers the stored processes 1 to 10, so it cuts off none of them. It is
            // set before the statements are built from the plan.
            plan.limitProcessIds(1, 1000);
            auto statement = plan.buildStatements(context);
            std::vector<sql_common::BasicEventInfo> rows;
            // EXPECT instead of ASSERT because this method returns a value; after a failure the
            // loop goes on with the next rule.
            EXPECT_TRUE(statement->execute(connection, *dataAccess.area<da::IEventSearchData>(), rows))
                << record.ruleId;
            for (const auto& row : rows)
                matched[record.ruleId].insert(row.eventId);
        }
        return matched;
    }

    // The first stored event of a process: the first round of events takes the processes in order.
    static std::int64_t firstEventOf(std::int64_t process)
    {
        // The position in kProcesses plus 100, the first id that storedEvents hands out: process 4
        // stands at index 3 and gives 103. The process must be in the list.
        return 100 +
               (std::find_if(kProcesses.begin(), kProcesses.end(), [&](const auto& p) { return p.id == process; }) -
                kProcesses.begin());
    }

    // Shared by the tests of the suite: filled in SetUpTestSuite and released in
    // TearDownTestSuite.
    static inline std::unique_ptr<vqtest::ShippedDataAccess> shipped;
    vqtest::TempDir dir{"vq-rulesqldiff"};
    vqtest::RecordingReporter log;
    std::optional<utils::ConfigurationManager> configuration;
    vqtest::NullModuleInfoCache moduleInfo;
    vqtest::FakeGroupsManager groupsManager;
    vqtest::RecordingTelemetry telemetry;
    // Declared after the objects it is created with, so it is destroyed before them.
    std::unique_ptr<rules::IEngine> engine;
    std::size_t sqlRecords = 0;
};

// Adds all the cases to one engine as separate rules, evaluates them together on each side, and
// then compares rule by rule. A case therefore also shows that the other rules do not disturb it.
TEST_F(RuleSqlDifferentialTest, MemoryAndSqlNameTheSameEventsForEveryRule)
{
    // Matches the PowerShell folder below system32 as well; only explorer (3) and notepad (8) lie
    // elsewhere.
    const std::string system32 = condition("FileItem", "Path", "contains", "\\system32\\");
    // The expected processes follow from the two trees. With the distance of two, explorer is one
    // level above cmd (4) and two above powershell (5), while notepad (8) fails the path
    // condition. With two exclusions, "whoami" takes 4 and 7 out of the eight system32 processes
    // and the explorer ancestor takes 4 and 5, leaving 1, 2, 6, 9 and 10. For integrity, "System"
    // matches the stored 16384, and 8192 and 4096 lie below "high".
    const std::vector<DifferentialCase> cases = {
        {"image name", "<process>" + imageIs("cmd.exe") + "</process>", {}, {4, 6}},
        {"image directory", "<process>" + system32 + "</process>", {}, {1, 2, 4, 5, 6, 7, 9, 10}},
        {"command line ignoring case",
         "<process>" + condition("ProcessInfo", "CommandLine", "contains", "whoami") + "</process>",
         {},
         {4, 7}},
        {"command line start",
         "<process>" + condition("ProcessInfo", "CommandLine", "starts", "powershell -") + "</process>",
         {},
         {5, 9}},
        {"integrity",
         "<process>" + condition("ProcessInfo", "IntegrityLevel", "is", "System") + "</process>",
         {},
         {1, 2, 6, 7, 9}},
        {"integrity below high",
         "<process>" + condition("ProcessInfo", "IntegrityLevel", "less", "high") + "</process>",
         {},
         {3, 4, 5, 8}},
        {"parent image", "<parentprocess>" + imageIs("cmd.exe") + "</parentprocess>", {}, {5, 7, 9, 10}},
        {"process and parent",
         "<process>" + imageIs("powershell.exe") + "</process><parentprocess>" +
             condition("ProcessInfo", "CommandLine", "contains", "/c dir") + "</parentprocess>",
         {},
         {9}},
        {"ancestor at any depth",
         "<process>" + imageIs("powershell.exe") + "</process><ancestor>" + imageIs("services.exe") + "</ancestor>",
         {},
         {9}},
        {"ancestor within two levels",
         "<process>" + system32 + "</process><ancestor distance='2'>" + imageIs("explorer.exe") + "</ancestor>",
         {},
         {4, 5}},
        {"exclusion by parent",
         "<process>" + imageIs("cmd.exe") + "</process>",
         {"<parentprocess>" + imageIs("svchost.exe") + "</parentprocess>"},
         {4}},
        {"two exclusions",
         "<process>" + system32 + "</process>",
         {"<process>" + condition("ProcessInfo", "CommandLine", "contains", "whoami") + "</process>",
          "<ancestor>" + imageIs("explorer.exe") + "</ancestor>"},
         {1, 2, 6, 9, 10}},
        // No level stored reads as empty in both, and no exclusion comparing it removes the process.
        {"integrity unknown",
         "<process>" + condition("ProcessInfo", "IntegrityLevel", "isempty", "") + "</process>",
         {},
         {10}},
        {"exclusion on an unknown value",
         "<process>" + system32 + "</process>",
         {"<process>" + condition("ProcessInfo", "IntegrityLevel", "is", "System") + "</process>"},
         {4, 5, 10}},
    };
    // Rule ids are the case's index plus one; the comparison below uses the same numbering to find
    // a case's results.
    for (std::size_t index = 0; index < cases.size(); ++index)
        addRule(static_cast<std::int32_t>(index + 1), cases[index]);

    const auto inMemory = evaluateInMemory();
    const auto inSql = evaluateInSql();
    // Stops the test if a rule has no translated record. Otherwise it would show up below only as
    // a rule that matched nothing in SQL.
    ASSERT_EQ(sqlRecords, cases.size());
    for (std::size_t index = 0; index < cases.size(); ++index)
    {
        const auto id = static_cast<std::int32_t>(index + 1);
        // A rule without matches is missing from the map, where at() would throw, so it is read as
        // the empty set.
        const Ids memoryIds = inMemory.contains(id) ? inMemory.at(id) : Ids{};
        const Ids sqlIds = inSql.contains(id) ? inSql.at(id) : Ids{};
        EXPECT_EQ(memoryIds, sqlIds) << cases[index].name;
        // Both agree with what the rule means, not only with each other.
        Ids expected;
        // Turns processes into events: 4 and 6 of the first case become 103 and 105. Since only
        // first events are listed, a rule that reported the later events of a process would fail
        // here.
        for (const auto process : cases[index].processes)
            expected.insert(firstEventOf(process));
        EXPECT_EQ(memoryIds, expected) << cases[index].name;
    }
}

}  // namespace rule_sql_differential_test

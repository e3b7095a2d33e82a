// A synthetic upload of every event class the writer visits, run through the writer front exactly as the
// ingestion runs it (module pass, flush, event pass, flush) into the test MariaDB, then read back table
// by table. Beside it: runs interrupted by a lost connection inside each save step, and the records of a
// process not stored yet that wait in the computer's process cache for the next writer.
//
// Every failure names its table and the event class it belongs to, so that a kind whose steps are missing
// shows as its own failures; a tree that has only part of the writer runs the tests of what it has with
// --gtest_filter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <boost/uuid/uuid.hpp>
#include <fmt/format.h>

#include "common/config/ConfigurationManager.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/TextConversion.h"
#include "db/Connection.h"
#include "db/decorators/ConnectionTransparentWrapper.h"
#include "db/decorators/StatementTransparentWrapper.h"
#include "db/manager/ConnectionManager.h"
#include "db/manager/IConnectionManager.h"
#include "db/mysql/DriverImpl.h"
#include "events/model/EventClasses.h"
#include "events/model/FileIoInfoEvent.h"
#include "events/model/ProcessEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/opcodes/GetOperationCodeVisitor.h"
#include "eventwriter/ProcessCache.h"
#include "eventwriter/SqlSyncWriter.h"
#include "eventwriter/SqlSyncWriterImpl.h"
#include "eventwriter/SqlWriterWorker.h"
#include "eventwriter/delayed/SqlDelayedWriters.h"
#include "support/FakeTreeNode.h"
#include "support/NullModuleInfoCache.h"
#include "support/RecordingReporter.h"
#include "support/ShippedDataAccess.h"
#include "support/SqlRequests.h"
#include "support/TempDir.h"
#include "support/WriterSyntheticUpload.h"
#include "tests/support/RealTime.h"

namespace vqtest::writer_all_kinds_detail
{

constexpr std::int32_t kRuleId = 9101;
constexpr std::int32_t kRuleFamilyId = 9100;
// Every row of an upload is stored: the process and redundancy filters would keep process rows out, and
// registry values are stored for every event, not only for alarms.
// The synthetic upload's events carry fixed times: its rule matches must not expire as the calendar moves on.
constexpr const char* kSettings =
    "FilterProcessesWithoutEvents=false\nFilterRedundantEvents=false\nStoreRegistryValues=ALL\n"
    "VqrExpirationInterval=36500d\n";

// The events of one class and what they must leave in the tables: rows of the events table and the
// per-kind tables that hold a row for each of those event rows ("*": some table with an eventId column
// other than the named ones, for kinds whose table the store decides).
struct KindExpectation
{
    const char* eventClass;
    int eventRows;
    std::vector<std::string> sideTables;
};

const std::vector<KindExpectation> kRowKinds = {
    // Five starts of two rows each (the second names the parent second), a termination and a process
    // still running at the end; the zombie stores nothing.
    {"ProcessEvent", 12, {}},
    {"OpenProcessEvent", 1, {"events_process_access"}},
    {"CodeInjectionEvent", 1, {}},
    {"FileIoCreateEvent", 1, {}},
    {"FileIoInfoEvent", 1, {}},
    {"FileIoReadWriteEvent", 1, {}},
    {"FileRenameEvent", 1, {"events_file_rename"}},
    {"FileAttributeEvent", 1, {}},
    {"DllLoadEvent", 1, {"events_additional_module"}},
    {"DriverEvent", 1, {"events_additional_module"}},
    {"ModuleDropEvent", 1, {"events_additional_module"}},
    {"RegistryEvent", 1, {"stored_registry_entries"}},
    {"TcpIpEvent", 1, {}},
    {"TcpIpProtocolIdentifiedEvent", 1, {"events_protocol"}},
    {"HttpEvent", 1, {}},
    {"DnsResolveEvent", 1, {"*"}},
    {"UserManagementActivityEvent", 1, {"events_user_data"}},
    {"UserLogonActivityEvent", 1, {"events_user_data"}},
    {"UserRemoteLogonActivityEvent", 1, {"events_user_data"}},
    {"UserInGroupManagementActivityEvent", 1, {"events_user_data"}},
    {"AmsiTriggerEvent", 1, {"events_amsi"}},
    {"WmiPersistenceEvent", 1, {"*"}},
    {"WmiExecutionEvent", 1, {"*"}},
    {"WmiQueryEvent", 1, {"*"}},
    // Not trusted: no module information says otherwise.
    {"SystemApiCallEvent", 1, {}},
    {"BehavioralEvent", 1, {}},
    {"WinServicesActivityEvent", 1, {"events_additional_module", "*"}},
    {"WinScheduledTaskEvent", 1, {"events_additional_module", "*"}},
    {"WinVirtualDiskMountedEvent", 1, {}},
    {"BitsJobAddFileEvent", 1, {"*"}},
    {"VolumeShadowCopyDeleteEvent", 1, {"*"}},
    {"USBMountEvent", 1, {"*"}},
};

// What the classes without an event row of their own leave behind, as a query and its answer. In the
// queries {client} is the computer id, {alarm1} to {alarm6} the hexadecimal alarm UUIDs, {module4} the
// hexadecimal SHA-256 of the tool's module and {salt} the upload's salt.
struct TableExpectation
{
    const char* eventClass;
    const char* what;
    std::string sql;
    std::string expected;
};

// The action bits the rule actions set on their rule alarm (its flags).
const std::vector<std::pair<const char*, std::uint32_t>> kActionBits = {
    {"BlockProcessExecutableEvent", 0x8},
    {"IsolationByRuleEvent", 0x100},
    {"KillProcessEvent", 0x400},
    {"ShutdownEvent", 0x2000},
    {"RebootEvent", 0x4000},
    {"SubmitToSandvaultEvent", 0x8000},
    {"LogOutEvent", 0x20000},
    {"BlockModuleEvent", 0x80000},
    {"RuleMarkedSuspiciousModuleEvent", 0x200000},
    {"BlockProcessSuspiciousModulesEvent", 0x400000},
    {"MarkAsResolvedEvent", 0x2000000},
    {"RiskScoreIncreasedEvent", 0x4000000},
};

std::vector<TableExpectation> tableExpectations()
{
    std::vector<TableExpectation> expectations = {
        {"RuleActivatedAlarmEvent", "alarms: the rule alarm with its rule, process and triggering event",
         "SELECT COUNT(*), MIN(rule_id), MIN(family_id), SUM(process_id IN (SELECT processId FROM processes)), "
         "SUM(event_id IN (SELECT eventId FROM events)) FROM alarms WHERE client_id = {client} AND uuid = "
         "UNHEX('{alarm1}')",
         fmt::format("1\t{}\t{}\t1\t1\n", kRuleId, kRuleFamilyId)},
        {"MalwareAlarmEvent", "alarms: one row with its process", "{alarmRow2}", "1\t1\n"},
        {"ExploitDetectedAlarmEvent", "alarms: one row with its process", "{alarmRow3}", "1\t1\n"},
        {"FirewallDetectionAlarmEvent", "alarms: one row with its process", "{alarmRow4}", "1\t1\n"},
        {"BlockedAddressAlarmEvent", "alarms: one row with its process", "{alarmRow5}", "1\t1\n"},
        {"CryptoBlockerDetectionAlarmEvent", "alarms: one row with its process", "{alarmRow6}", "1\t1\n"},
        {"MetadataEvent", "modules: the tool's module with its metadata",
         "SELECT fileSize, processSignerName FROM modules WHERE sha256 = UNHEX('{module4}')", "4096\tSigner {salt}\n"},
        {"MetadataEvent", "module_origin_emails: the tool's mail origin",
         "SELECT COUNT(*) FROM module_origin_emails WHERE moduleId = (SELECT moduleId FROM modules WHERE sha256 = "
         "UNHEX('{module4}'))",
         "1\n"},
        {"OriginUrlEvent", "module_origin_urls: the tool's download URL",
         "SELECT COUNT(*) FROM module_origin_urls WHERE moduleId = (SELECT moduleId FROM modules WHERE sha256 = "
         "UNHEX('{module4}'))",
         "1\n"},
        {"ScriptExecutedEvent", "processes: the script host carries the script flag",
         "SELECT flags & 1 FROM processes WHERE clientId = {client} AND systemPid = 402", "1\n"},
        {"MarkAsCompromisedEvent", "processes: the tool carries the compromised flag",
         "SELECT flags & 2 FROM processes WHERE clientId = {client} AND systemPid = 403", "2\n"},
        {"MarkAsResolvedEvent", "alarms: the malware alarm is resolved",
         "SELECT resolved FROM alarms WHERE client_id = {client} AND uuid = UNHEX('{alarm2}')", "1\n"},
        {"RuleMatchedSequenceStepEvent", "vqr_matches: the sequence step of the rule",
         fmt::format("SELECT COUNT(*), MIN(step_count), MIN(step_index) FROM vqr_matches WHERE client_id = {{client}} "
                     "AND rule_id = {} AND step_count > 0",
                     kRuleId),
         "1\t3\t2\n"},
        {"RuleMatchedThresholdHitEvent", "vqr_matches: the threshold hit of the rule",
         fmt::format(
             "SELECT COUNT(*) FROM vqr_matches WHERE client_id = {{client}} AND rule_id = {} AND step_count = 0",
             kRuleId),
         "1\n"},
        {"MachineDataEvent", "os_descriptions: the computer's system",
         "SELECT COUNT(*) FROM os_descriptions WHERE description LIKE '%{salt}%'", "1\n"},
    };
    for (const auto& [eventClass, bit] : kActionBits)
    {
        expectations.push_back({eventClass, "alarms: the action bit on the rule alarm",
                                fmt::format("SELECT flags & {0} FROM alarms WHERE client_id = {{client}} AND uuid = "
                                            "UNHEX('{{alarm1}}')",
                                            bit),
                                fmt::format("{}\n", bit)});
    }
    return expectations;
}

// Classes that leave nothing of their own in a table: they change other rows (stored or filtered
// flags, command lines), reach writers that are not part of this run (incidents, hit counts) or only log.
const std::set<std::string> kClassesWithoutTables = {
    "HideCommandLineEvent",
    "ReferencedModuleEvent",
    "RepunetEvent",
    "OutboundTrafficEvent",
    "DropEvent",
    "StoreEvent",
    "RuleHitCount",
    "ReportIncidentEvent",
    "AttachAlarmsToIncidentEvent",
    "ExclusionFalseNegativeEvent",
    "DiagnosticEvent",
    "ActionTakenEvent",
    "DropProcessEvent",
};

std::string hex(const std::string& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string text;
    for (unsigned char c : bytes)
    {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

std::string utf8(const std::u16string& text)
{
    return utils::toUtf8(text);
}

void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// A database call the trap may interrupt.
class KillTrap
{
public:
    // Called before every statement, prepare and bulk load of the writer's connections.
    void beforeCall(dbc::Connection& connection)
    {
        if (!counting)
            return;
        ++calls[current];
        if (fired || current != target || calls[current] != targetCall)
            return;
        fired = true;
        const auto id = connection.connectionId();
        if (id.first)
            MariaDbDatabase::queryServer("KILL " + std::to_string(id.second));
    }

    void enter(const std::string& pass, std::string_view step) { current = pass + "/" + std::string(step); }

    bool counting = false;
    std::string current;
    std::string target;
    int targetCall = 0;
    bool fired = false;
    std::map<std::string, int> calls;
};

class TrapStatement : public dbc::StatementTransparentWrapper
{
public:
    TrapStatement(dbc::StatementPtr wrapped, KillTrap& trap, dbc::Connection& connection)
        : StatementTransparentWrapper(std::move(wrapped)), trap(trap), connection(connection)
    {
    }
    bool execute(const dbc::SqlRequest& request) override
    {
        trap.beforeCall(connection);
        return wrapped().execute(request);
    }
    std::uint64_t executeUpdate(const dbc::SqlRequest& request) override
    {
        trap.beforeCall(connection);
        return wrapped().executeUpdate(request);
    }
    dbc::ResultSetPtr executeQuery(const dbc::SqlRequest& request) override
    {
        trap.beforeCall(connection);
        return wrapped().executeQuery(request);
    }

private:
    KillTrap& trap;
    dbc::Connection& connection;
};

class TrapConnection : public dbc::ConnectionTransparentWrapper
{
public:
    TrapConnection(std::shared_ptr<dbc::Connection> wrapped, KillTrap& trap)
        : ConnectionTransparentWrapper(std::move(wrapped)), trap(trap)
    {
    }
    dbc::StatementPtr createStatement() override
    {
        return std::make_unique<TrapStatement>(wrapped().createStatement(), trap, wrapped());
    }
    dbc::PreparedStatementPtr prepareStatement(const dbc::SqlRequest& request) override
    {
        trap.beforeCall(wrapped());
        return wrapped().prepareStatement(request);
    }
    std::shared_ptr<dbc::PreparedStatement> prepareCachedStatement(const dbc::SqlRequest& request) override
    {
        trap.beforeCall(wrapped());
        return wrapped().prepareCachedStatement(request);
    }
    std::int32_t bulkCopy(std::string_view table, std::string_view dataFile, std::string_view columns) override
    {
        trap.beforeCall(wrapped());
        return wrapped().bulkCopy(table, dataFile, columns);
    }

private:
    KillTrap& trap;
};

// The real connection manager, whose connections pass every call by the trap first.
class TrapConnections : public dbc::IConnectionManager
{
public:
    TrapConnections(dbc::IConnectionManager& real, KillTrap& trap) : real(real), trap(trap) {}

    std::shared_ptr<dbc::Connection> getConnection(std::uint32_t maxRetries) override
    {
        auto connection = real.getConnection(maxRetries);
        if (!connection)
            return connection;
        auto wrapped = std::make_shared<TrapConnection>(connection, trap);
        return wrapped;
    }
    const dbc::ConnectionSettings& getConnectionSettings() const override { return real.getConnectionSettings(); }
    std::size_t getConnectionCount() override { return real.getConnectionCount(); }
    std::pair<bool, std::uint32_t> getThreadConnectionId(std::uint32_t threadId) override
    {
        return real.getThreadConnectionId(threadId);
    }

private:
    dbc::IConnectionManager& real;
    KillTrap& trap;
};

}  // namespace vqtest::writer_all_kinds_detail

using namespace vqtest::writer_all_kinds_detail;

// The shared database of these tests, with the rule the alarms name, and the runs of uploads through the
// writer front.
class WriterAllKindsDb
{
public:
    WriterAllKindsDb() : shipped("writer_kinds")
    {
        // A connection killed under the writer is revived at once, not after the policy's second.
        connections->setRetryOptions(dbc::RetryOptions{[](std::int64_t) { return false; }, 1u});
        addRule(kRuleId);
        const auto ini = dir.path() / "server.ini";
        std::ofstream(ini) << "[Server]\n" << kSettings;
        configuration =
            std::make_unique<utils::ConfigurationManager>(log, ini, utils::ConfigurationManager::Role::Server);
    }

    std::shared_ptr<eventwriter::SqlSyncWriter> makeWriter(int computerId, dbc::IConnectionManager& connectionManager)
    {
        auto node = std::make_shared<vqtest::FakeTreeNode>(computerId, da::NodeInfo(u"pc-" + std::u16string(u"k"), {}));
        std::shared_ptr<eventwriter::SqlSyncWriter> writer =
            eventwriter::createSqlSyncWriter({.reporting = log,
                                              .connectionManager = connectionManager,
                                              .configuration = *configuration,
                                              .statements = *catalogue,
                                              .time = utils::defaultTimeSource(),
                                              .data = shipped.create(3),
                                              .node = node,
                                              .moduleInfoCache = &moduleInfo,
                                              .delayedWriters = delayed});
        // No real waits between the attempts of the retry policy.
        impl(*writer).setRetryOptions(dbc::RetryOptions{[](std::int64_t) { return false; }, 1u});
        return writer;
    }

    static eventwriter::SqlSyncWriterImpl& impl(eventwriter::SqlSyncWriter& writer)
    {
        return dynamic_cast<eventwriter::SqlSyncWriterImpl&>(writer);
    }

    // Both passes as the ingestion runs them. onPass is told each pass before its first event, with the
    // worker once the front has built it (at the first event), so that a test can observe the steps.
    static void run(eventwriter::SqlSyncWriter& writer, const std::vector<vqtest::WriterUploadEvent>& events,
                    const std::function<void(eventwriter::SqlWriterWorker*, const std::string&)>& onPass = {})
    {
        // The worker is the front's; the tests only install its step observer.
        const auto worker = [&] { return const_cast<eventwriter::SqlWriterWorker*>(impl(writer).getWorker()); };
        for (const auto& [mode, pass] : {std::pair{eventwriter::SqlSyncWriter::ModulePass, std::string("module")},
                                         std::pair{eventwriter::SqlSyncWriter::EventPass, std::string("event")}})
        {
            writer.setMode(mode);
            if (onPass)
                onPass(worker(), pass);
            bool seen = worker() != nullptr;
            for (const auto& entry : events)
            {
                if (entry.fromRules && mode == eventwriter::SqlSyncWriter::ModulePass)
                    continue;
                writer.consume(*entry.event);
                if (!seen && onPass && worker())
                    onPass(worker(), pass);
                seen = worker() != nullptr;
            }
            writer.flush();
        }
    }

    void addRule(std::int32_t id) const
    {
        shipped.query(fmt::format("INSERT INTO rules (id, family_id, guid, name, xml, enabled) VALUES ({}, {}, NULL, "
                                  "'every kind {}', '<rule/>', 1)",
                                  id, kRuleFamilyId, id));
    }

    // The rows of a query as text, a tab between the columns and a line each ("NULL" for a NULL), through
    // the test's own connection.
    std::string query(const std::string& sql) const
    {
        std::string text;
        auto rows = direct->createStatement()->executeQuery(vqtest::misc(sql));
        while (rows && rows->next())
        {
            for (std::uint32_t i = 0; i < rows->columnCount(); ++i)
                text += (i == 0 ? "" : "\t") + (rows->isNull(i) ? std::string("NULL") : rows->getString(i));
            text += '\n';
        }
        return text;
    }

    std::string single(const std::string& sql) const
    {
        const std::string text = query(sql);
        return text.empty() ? "<no row>" : text.substr(0, text.find('\n'));
    }

    // The row count of every table of the database, in one query.
    std::map<std::string, std::int64_t> tableCounts() const
    {
        std::string sql;
        for (const std::string& table :
             splitLines(query("SELECT table_name FROM information_schema.tables WHERE table_schema = DATABASE() AND "
                              "table_type = 'BASE TABLE' ORDER BY table_name")))
        {
            sql += fmt::format("{}SELECT '{}', COUNT(*) FROM `{}`", sql.empty() ? "" : " UNION ALL ", table, table);
        }
        std::map<std::string, std::int64_t> counts;
        for (const std::string& line : splitLines(query(sql)))
        {
            const std::size_t tab = line.find('\t');
            counts[line.substr(0, tab)] = std::stoll(line.substr(tab + 1));
        }
        return counts;
    }

    // The tables other than events with an eventId column.
    std::vector<std::string> sideTables() const
    {
        return splitLines(
            query("SELECT DISTINCT table_name FROM information_schema.columns WHERE table_schema = DATABASE() AND "
                  "LOWER(column_name) = 'eventid' AND table_name <> 'events' ORDER BY table_name"));
    }

    vqtest::TempDir dir;
    vqtest::RecordingReporter log{0};
    vqtest::ShippedDataAccess shipped;
    std::unique_ptr<utils::ConfigurationManager> configuration;
    std::unique_ptr<dbc::SqlStatementsHandler> catalogue = vqtest::shippedMySqlCatalogue();
    std::unique_ptr<dbc::ConnectionManager> connections = std::make_unique<dbc::ConnectionManager>(
        log, std::make_unique<dbc::my_sql::DriverImpl>(), shipped.database().settings(), nullptr, false, false, false,
        utils::defaultTimeSource());
    vqtest::NullModuleInfoCache moduleInfo;
    std::shared_ptr<eventwriter::SqlDelayedWriters> delayed = std::make_shared<eventwriter::SqlDelayedWriters>();
    dbc::my_sql::DriverImpl driver;
    dbc::ConnectionPtr direct = driver.createConnection(shipped.database().settings(), log, vqtest::realTime());
};

// One upload of every kind, written once for all the checks below.
class WriterAllKindsTest : public ::testing::Test
{
protected:
    static constexpr int kComputer = 7101;

    static void SetUpTestSuite()
    {
        db = new WriterAllKindsDb();
        upload = new vqtest::WriterSyntheticUpload(vqtest::makeWriterSyntheticUpload("kinds", kRuleId, kRuleFamilyId));
        auto writer = db->makeWriter(kComputer, *db->connections);
        WriterAllKindsDb::run(*writer, upload->events);
        writer.reset();
    }
    static void TearDownTestSuite()
    {
        delete upload;
        upload = nullptr;
        delete db;
        db = nullptr;
    }

    static std::string withValues(std::string sql)
    {
        replaceAll(sql, "{client}", std::to_string(kComputer));
        replaceAll(sql, "{salt}", "kinds");
        for (int n = 1; n <= 6; ++n)
        {
            const std::string uuid = alarmUuidHex(n);
            replaceAll(sql, "{alarm" + std::to_string(n) + "}", uuid);
            replaceAll(sql, "{alarmRow" + std::to_string(n) + "}",
                       "SELECT COUNT(*), SUM(process_id IN (SELECT processId FROM processes)) FROM alarms WHERE "
                       "client_id = {client} AND uuid = UNHEX('" +
                           uuid + "')");
        }
        replaceAll(sql, "{client}", std::to_string(kComputer));
        replaceAll(sql, "{module4}", moduleHex(4));
        return sql;
    }

    // The identifiers the upload gives its alarms and modules (see WriterSyntheticUpload.cpp).
    static std::string alarmUuidHex(int n)
    {
        std::string bytes(16, '\0');
        bytes[0] = static_cast<char>(n);
        bytes[15] = static_cast<char>(0xa5);
        const std::string salt = "kinds";
        for (std::size_t i = 0; i < salt.size(); ++i)
            bytes[i + 1] = salt[i];
        return hex(bytes);
    }
    static std::string moduleHex(int n)
    {
        std::string bytes(32, '\0');
        bytes[0] = static_cast<char>(n);
        bytes[31] = 0x5a;
        const std::string salt = "kinds";
        for (std::size_t i = 0; i < salt.size(); ++i)
            bytes[i + 1] = salt[i];
        return hex(bytes);
    }

    static std::string opcodesOf(const std::string& eventClass)
    {
        std::set<int> codes;
        for (const auto& entry : upload->events)
        {
            if (entry.eventClass != eventClass)
                continue;
            const int code = events::getOperationCode(*entry.event);
            // A zombie stores nothing.
            if (eventClass == "ProcessEvent" && code == 5)
                continue;
            codes.insert(code);
            // A process start stores a second row, its code minus 56 (201, 203).
            if (eventClass == "ProcessEvent" && (code == 1 || code == 3))
                codes.insert((code + 200) & 0xff);
        }
        std::string list;
        for (int code : codes)
            list += (list.empty() ? "" : ", ") + std::to_string(code);
        return list;
    }

    static WriterAllKindsDb* db;
    static vqtest::WriterSyntheticUpload* upload;
};

WriterAllKindsDb* WriterAllKindsTest::db = nullptr;
vqtest::WriterSyntheticUpload* WriterAllKindsTest::upload = nullptr;

TEST_F(WriterAllKindsTest, TheUploadHoldsEveryEventClass)
{
    std::set<std::string> inUpload;
    for (const auto& entry : upload->events)
        inUpload.insert(entry.eventClass);
#define VQ_WRITER_ALL_KINDS_CLASS(slot, Class) EXPECT_TRUE(inUpload.count(#Class)) << #Class;
    VQ_CONCRETE_EVENT_CLASSES(VQ_WRITER_ALL_KINDS_CLASS)
#undef VQ_WRITER_ALL_KINDS_CLASS

    // And every class has its expectation below, or is known to leave no table of its own.
    std::set<std::string> covered(kClassesWithoutTables.begin(), kClassesWithoutTables.end());
    for (const KindExpectation& kind : kRowKinds)
        covered.insert(kind.eventClass);
    for (const TableExpectation& table : tableExpectations())
        covered.insert(table.eventClass);
    for (const std::string& eventClass : inUpload)
        EXPECT_TRUE(covered.count(eventClass)) << eventClass << " has no expectation";
}

TEST_F(WriterAllKindsTest, TheWriterReportsNoError)
{
    for (const auto& [level, text] : db->log.lines())
    {
        EXPECT_EQ(text.find("SqlWriter error"), std::string::npos) << text;
        EXPECT_LT(level, 2) << text;
    }
}

// Event rows: each class with its number of rows, its rows' per-kind data in their tables.
TEST_F(WriterAllKindsTest, EveryEventClassReachesTheEventsTableAndItsOwnTables)
{
    const std::vector<std::string> sideTables = db->sideTables();
    int expectedRows = 0;
    for (const KindExpectation& kind : kRowKinds)
    {
        SCOPED_TRACE(kind.eventClass);
        expectedRows += kind.eventRows;
        const std::string opcodes = opcodesOf(kind.eventClass);
        ASSERT_FALSE(opcodes.empty());
        const std::string ids = db->query(fmt::format(
            "SELECT eventId FROM events WHERE client = {} AND opcode IN ({}) ORDER BY eventId", kComputer, opcodes));
        const std::vector<std::string> rows = splitLines(ids);
        EXPECT_EQ(static_cast<int>(rows.size()), kind.eventRows)
            << "table events: rows of " << kind.eventClass << " (opcodes " << opcodes << ")";
        for (const std::string& table : kind.sideTables)
        {
            // The tables a "*" may stand for: those with an eventId column not named by the kind.
            std::string others;
            for (const std::string& side : sideTables)
            {
                if (std::find(kind.sideTables.begin(), kind.sideTables.end(), side) == kind.sideTables.end())
                    others += fmt::format("{}SELECT COUNT(*) AS n FROM `{}` WHERE eventId = {{0}}",
                                          others.empty() ? "" : " UNION ALL ", side);
            }
            for (const std::string& id : rows)
            {
                try
                {
                    if (table != "*")
                    {
                        EXPECT_NE(db->single(fmt::format("SELECT COUNT(*) FROM `{}` WHERE eventId = {}", table, id)),
                                  "0")
                            << "table " << table << ": no row for event " << id << " of " << kind.eventClass;
                    }
                    else
                    {
                        ASSERT_FALSE(others.empty()) << "no per-kind table besides the named ones";
                        EXPECT_NE(db->single(fmt::format(fmt::runtime("SELECT SUM(n) FROM (" + others + ") t"), id)),
                                  "0")
                            << "no per-kind table holds event " << id << " of " << kind.eventClass;
                    }
                }
                catch (const std::exception& e)
                {
                    ADD_FAILURE() << "table " << table << " for " << kind.eventClass << ": " << e.what();
                }
            }
        }
    }
    EXPECT_EQ(db->single(fmt::format("SELECT COUNT(*) FROM events WHERE client = {}", kComputer)),
              std::to_string(expectedRows))
        << "table events: the upload's rows, none missing and none extra";
}

TEST_F(WriterAllKindsTest, TheClassesWithoutEventRowsLeaveTheirRows)
{
    for (const TableExpectation& expectation : tableExpectations())
    {
        const std::string sql = withValues(expectation.sql);
        try
        {
            EXPECT_EQ(db->query(sql), withValues(expectation.expected))
                << expectation.eventClass << " -> " << expectation.what << "\n  " << sql;
        }
        catch (const std::exception& e)
        {
            ADD_FAILURE() << expectation.eventClass << " -> " << expectation.what << ": " << e.what() << "\n  " << sql;
        }
    }
}

TEST_F(WriterAllKindsTest, EventIdsAreConsecutive)
{
    EXPECT_EQ(db->single(fmt::format(
                  "SELECT MAX(eventId) - MIN(eventId) + 1 = COUNT(*), COUNT(*) > 0 FROM events WHERE client = {}",
                  kComputer)),
              "1\t1")
        << "table events";
}

// Every reference of a stored row names a row that exists, table by table.
TEST_F(WriterAllKindsTest, EveryReferenceResolvesToAnExistingRow)
{
    struct Reference
    {
        const char* table;
        const char* column;
        const char* target;
        const char* targetColumn;
    };
    std::vector<Reference> references = {
        {"events", "process", "processes", "processId"},
        {"events", "secondProcessId", "processes", "processId"},
        {"events", "dirId", "directories", "dirId"},
        {"events", "fileId", "files", "fileId"},
        {"processes", "parentId", "processes", "processId"},
        {"processes", "moduleId", "modules", "moduleId"},
        {"processes", "ownerId", "process_owners", "ownerId"},
        {"processes", "cmdLineId", "processes_command_lines", "cmdLineId"},
        {"processes", "fileId", "modules_file", "mfId"},
        {"processes", "dirId", "modules_directory", "mdId"},
        {"modules", "mfId", "modules_file", "mfId"},
        {"alarms", "process_id", "processes", "processId"},
        {"alarms", "module_id", "modules", "moduleId"},
    };
    // Every per-kind table points at event rows; every moduleId at a module.
    std::vector<std::string> owned;
    for (const std::string& table : db->sideTables())
        owned.push_back(table);
    for (const std::string& table : owned)
        references.push_back({table.c_str(), "eventId", "events", "eventId"});
    const std::vector<std::string> moduleTables = splitLines(db->query(
        "SELECT DISTINCT table_name FROM information_schema.columns WHERE table_schema = DATABASE() AND "
        "LOWER(column_name) = 'moduleid' AND table_name NOT IN ('modules', 'processes') ORDER BY table_name"));
    for (const std::string& table : moduleTables)
        references.push_back({table.c_str(), "moduleId", "modules", "moduleId"});

    for (const Reference& reference : references)
    {
        const std::string dangling = db->single(
            fmt::format("SELECT COUNT(*) FROM `{0}` t WHERE t.`{1}` > 0 AND NOT EXISTS (SELECT 1 FROM `{2}` r WHERE "
                        "r.`{3}` = t.`{1}`)",
                        reference.table, reference.column, reference.target, reference.targetColumn));
        EXPECT_EQ(dangling, "0") << "table " << reference.table << ": " << reference.column << " names no row of "
                                 << reference.target;
    }
    // The processes of the upload are stored, each once, with its parent.
    EXPECT_EQ(db->query(fmt::format(
                  "SELECT c.systemPid, IFNULL(p.systemPid, 'none') FROM processes c LEFT JOIN processes p ON "
                  "p.processId = c.parentId WHERE c.clientId = {} ORDER BY c.systemPid",
                  kComputer)),
              "400\tnone\n401\t400\n402\t401\n403\t401\n404\t400\n")
        << "table processes";
    // The modules the upload names by hash: the images, the metadata's module and its origin parent, the
    // renamed file, the DLL, the driver, the dropped file and the service.
    for (int module : {1, 2, 3, 4, 5, 6, 7, 8, 9, 11})
    {
        EXPECT_EQ(db->single("SELECT COUNT(*) FROM modules WHERE sha256 = UNHEX('" + moduleHex(module) + "')"), "1")
            << "table modules: module " << module;
    }
}

// Texts longer than their columns are cut to the width in UTF-16 units, one unit less where the cut would
// split a surrogate pair.
TEST_F(WriterAllKindsTest, LongTextsAreCutToTheirWidthsInUtf16Units)
{
    const vqtest::WriterLongTexts& texts = upload->longTexts;
    struct Case
    {
        const char* table;
        const char* column;
        std::u16string stored;
        std::size_t width;
    };
    const std::vector<Case> cases = {
        {"files", "fileName", texts.fileNameStored, 260},
        {"directories", "dirName", texts.directoryStored, 330},
        {"process_owners", "username", texts.userNameStored, 256},
        {"processes_command_lines", "cmdLineData", texts.commandLineStored, 16384},
        {"process_owners", "upn", texts.principalNameStored, 1024},
        {"stored_registry_strings", "stringValue", texts.registryStringStored, 255},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.table);
        // The fixture's texts are longer than their columns and the cut is where it must be.
        ASSERT_LE(c.stored.size(), c.width);
        try
        {
            EXPECT_EQ(db->single(fmt::format("SELECT COUNT(*) FROM `{}` WHERE HEX(`{}`) = '{}'", c.table, c.column,
                                             hex(utf8(c.stored)))),
                      "1")
                << "table " << c.table << ": " << c.column << " is not stored as " << c.stored.size() << " units";
            // And nothing in the column is longer than the width counted in UTF-16 units.
            EXPECT_EQ(db->single(fmt::format("SELECT COUNT(*) FROM `{}` WHERE LENGTH(CONVERT(`{}` USING utf16)) > {}",
                                             c.table, c.column, 2 * c.width)),
                      "0")
                << "table " << c.table;
        }
        catch (const std::exception& e)
        {
            ADD_FAILURE() << "table " << c.table << ": " << e.what();
        }
    }
    EXPECT_EQ(texts.fileNameStored.size(), 259u) << "the file name's cut falls on a surrogate pair";
    EXPECT_EQ(texts.commandLineStored.size(), 16383u) << "the command line's cut falls on a surrogate pair";
    EXPECT_EQ(texts.userNameStored.size(), 256u);
    EXPECT_EQ(texts.principalNameStored.size(), 1023u);
    EXPECT_EQ(texts.registryStringStored.size(), 254u);
}

// Runs of the same upload (with another salt and computer each) whose connection is killed inside one save
// step: the step's retry stores every row once, so each run adds to every table what an uninterrupted run adds.
class WriterAllKindsLostConnectionTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { db = new WriterAllKindsDb(); }
    static void TearDownTestSuite()
    {
        delete db;
        db = nullptr;
    }

    // Runs the upload of the salt, with a rule of its own; returns what it added to each table.
    std::map<std::string, std::int64_t> runAdding(const std::string& salt, int run)
    {
        const std::int32_t ruleId = kRuleId + run;
        db->addRule(ruleId);
        const auto before = db->tableCounts();
        TrapConnections connections(*db->connections, trap);
        auto writer = db->makeWriter(7200 + run, connections);
        const auto upload = vqtest::makeWriterSyntheticUpload(salt, ruleId, kRuleFamilyId);
        WriterAllKindsDb::run(
            *writer, upload.events, [&](eventwriter::SqlWriterWorker* worker, const std::string& pass) {
                trap.enter(pass, "visits");
                if (worker)
                    worker->setStepObserver([this, pass](std::string_view step) { trap.enter(pass, step); });
            });
        writer.reset();
        trap.current.clear();
        std::map<std::string, std::int64_t> added;
        for (const auto& [table, count] : db->tableCounts())
            added[table] = count - (before.count(table) ? before.at(table) : 0);
        return added;
    }

    static WriterAllKindsDb* db;
    KillTrap trap;
};

WriterAllKindsDb* WriterAllKindsLostConnectionTest::db = nullptr;

TEST_F(WriterAllKindsLostConnectionTest, AConnectionKilledInsideAnyStepStoresEveryRowOnce)
{
    // A first run adds the rows that every later run shares (names of the day, texts without the salt);
    // the uninterrupted run after it counts the database calls of each step.
    runAdding("warm", 1);
    trap.counting = true;
    const auto reference = runAdding("ref", 2);
    const std::map<std::string, int> calls = trap.calls;
    ASSERT_GT(reference.at("events"), 0);

    // A kill before the first call of a step and one before its last, after part of its work is done.
    struct Case
    {
        std::string step;
        int call;
    };
    std::vector<Case> cases;
    for (const auto& [step, count] : calls)
    {
        // Lookups while the events arrive are not all retried: a lost connection there reaches the
        // ingestion, which decides about the run.
        if (step.empty() || count == 0 || step.ends_with("/visits"))
            continue;
        cases.push_back({step, 1});
        if (count > 1)
            cases.push_back({step, count});
    }
    ASSERT_FALSE(cases.empty());
    int run = 0;
    int retried = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.step + " before call " + std::to_string(c.call));
        ++run;
        trap.calls.clear();
        trap.fired = false;
        trap.target = c.step;
        trap.targetCall = c.call;
        db->log.clear();
        const auto added = runAdding("k" + std::to_string(run), 2 + run);
        EXPECT_TRUE(trap.fired);
        if (db->log.contains("Waiting"))
            ++retried;
        for (const auto& [table, count] : reference)
            EXPECT_EQ(added.at(table), count) << "table " << table;
        for (const auto& [level, text] : db->log.lines())
            EXPECT_EQ(text.find("SqlWriter error"), std::string::npos) << text;
    }
    // The kills did interrupt statements, not only the idle connection between steps.
    EXPECT_GT(retried, 0);
}

// The start of a process whose row is not written in its run waits in the computer's process cache; the
// next writer of the computer restores it and writes it with the process once the process is stored.
TEST_F(WriterAllKindsLostConnectionTest, WithheldRecordsOfAProcessNotStoredYetAreWrittenByTheNextWriter)
{
    const auto ini = db->dir.path() / "filtering.ini";
    std::ofstream(ini) << "[Server]\nFilterProcessesWithoutEvents=true\n";
    utils::ConfigurationManager filtering(db->log, ini, utils::ConfigurationManager::Role::Server);
    const int computer = 7301;
    const auto time = utils::TimePoint(utils::Ticks(1797465600LL * 10'000'000 + 36000LL * 10'000'000));

    auto parent = std::make_shared<events::ProcessInfo>();
    parent->pid = 500;
    parent->uniqueIdentifier = 73010500;
    parent->imagePath = events::PrefixedPath::fromFullPath(u"C:\\Withheld\\parent.exe", events::PrefixedPath::Windows);
    parent->startTime = time;
    auto child = std::make_shared<events::ProcessInfo>();
    child->pid = 501;
    child->uniqueIdentifier = 73010501;
    child->imagePath = events::PrefixedPath::fromFullPath(u"C:\\Withheld\\child.exe", events::PrefixedPath::Windows);
    child->startTime = time;
    child->setParent(parent, 64);
    parent->addChild(child);

    const auto makeFilteringWriter = [&] {
        auto node = std::make_shared<vqtest::FakeTreeNode>(computer, da::NodeInfo(u"pc-withheld", {}));
        std::shared_ptr<eventwriter::SqlSyncWriter> writer =
            eventwriter::createSqlSyncWriter({.reporting = db->log,
                                              .connectionManager = *db->connections,
                                              .configuration = filtering,
                                              .statements = *db->catalogue,
                                              .time = utils::defaultTimeSource(),
                                              .data = db->shipped.create(3),
                                              .node = node,
                                              .moduleInfoCache = &db->moduleInfo,
                                              .delayedWriters = db->delayed});
        WriterAllKindsDb::impl(*writer).setRetryOptions(dbc::RetryOptions{[](std::int64_t) { return false; }, 1u});
        return writer;
    };
    const auto asUpload = [](events::EventPtr event) {
        std::vector<vqtest::WriterUploadEvent> upload;
        upload.push_back({"", std::move(event)});
        return upload;
    };

    // First run: only the child's start, whose rows the process filter keeps out, so the child is not stored.
    events::ProcessEvent start(child, time);
    start.type = 1;
    auto first = makeFilteringWriter();
    WriterAllKindsDb::run(*first, asUpload(start.clone()));
    const auto cache = std::dynamic_pointer_cast<eventwriter::ProcessCache>(WriterAllKindsDb::impl(*first).getState());
    ASSERT_NE(cache, nullptr);
    first.reset();
    EXPECT_EQ(db->single(fmt::format("SELECT COUNT(*) FROM processes WHERE clientId = {}", computer)), "0");
    EXPECT_EQ(db->single(fmt::format("SELECT COUNT(*) FROM events WHERE client = {}", computer)), "0");
    EXPECT_EQ(cache->keptRecords().size(), 2u) << "the start's two rows wait in the cache";

    // Second run of the same computer: the child writes a file, so it is stored, and its start with it.
    db->log.clear();
    events::FileIoInfoEvent file(child, time + std::chrono::seconds(5));
    file.type = 2;
    file.targetFile = events::FileTarget(
        events::PrefixedPath::fromFullPath(u"C:\\Withheld\\data.txt", events::PrefixedPath::Windows));
    auto second = makeFilteringWriter();
    WriterAllKindsDb::impl(*second).setState(cache);
    WriterAllKindsDb::run(*second, asUpload(file.clone()));
    second.reset();
    EXPECT_TRUE(db->log.contains("SqlWriter: Restore 2 events from previous batches"));
    const std::string idOf = "(SELECT processId FROM processes WHERE clientId = {} AND systemPid = {})";
    const std::string parent500 = fmt::format(fmt::runtime(idOf), computer, 500);
    const std::string child501 = fmt::format(fmt::runtime(idOf), computer, 501);
    // The child is stored with its parent, which its rows name.
    EXPECT_EQ(db->query(fmt::format("SELECT c.systemPid, p.systemPid FROM processes c LEFT JOIN processes p ON "
                                    "p.processId = c.parentId WHERE c.clientId = {} ORDER BY c.systemPid",
                                    computer)),
              "500\tNULL\n501\t500\n");
    // The start (parent first, child second), the reverse row and the file row, each once.
    EXPECT_EQ(db->query(fmt::format("SELECT opcode, process = {0}, IFNULL(secondProcessId = {0}, 0), IFNULL(process = "
                                    "{1}, 0), IFNULL(secondProcessId = {1}, 0) FROM events WHERE client = {2} ORDER BY "
                                    "opcode",
                                    child501, parent500, computer)),
              fmt::format("1\t0\t1\t1\t0\n{}\t1\t0\t0\t0\n201\t1\t0\t0\t1\n", events::getOperationCode(file)));
    // Both processes are stored: nothing waits any more.
    EXPECT_TRUE(cache->keptRecords().empty()) << cache->keptRecords().size() << " records still kept";
}

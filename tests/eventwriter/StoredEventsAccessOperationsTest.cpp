// The event operations of the data access over events the real writer stored in the test MariaDB: the
// events rendered as text, an alarm read with its event's text, the events of a process tree, the
// detections telemetry's read and the computer filter table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "common/config/ConfigurationManager.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonValue.h"
#include "common/utils/ITimeSource.h"
#include "db/Connection.h"
#include "db/ResultSet.h"
#include "db/Statement.h"
#include "db/access/Alarm.h"
#include "db/access/DataAreas.h"
#include "db/access/DetectionTelemetryInfo.h"
#include "db/access/EventSummary.h"
#include "db/access/IAlarmDetailsData.h"
#include "db/access/IConfigurationData.h"
#include "db/access/IProcessesData.h"
#include "db/access/ITelemetryData.h"
#include "db/manager/ConnectionManager.h"
#include "db/mysql/DriverImpl.h"
#include "events/description/AdditionalHashes.h"
#include "events/description/EventTextGenerator.h"
#include "events/model/DllLoadEvent.h"
#include "events/model/ModuleDropEvent.h"
#include "events/sql/TempTableHandler.h"
#include "events/stored/EventFilterSet.h"
#include "events/stored/GroupEventFilter.h"
#include "events/stored/IdTempTable.h"
#include "events/stored/StoredEventReadingStages.h"
#include "events/stored/StoredEventsAccess.h"
#include "eventwriter/SqlSyncWriter.h"
#include "eventwriter/SqlSyncWriterImpl.h"
#include "eventwriter/delayed/SqlDelayedWriters.h"
#include "support/FakeSqlStatementsHandler.h"
#include "support/FakeTreeNode.h"
#include "support/NullModuleInfoCache.h"
#include "support/RecordingReporter.h"
#include "support/ShippedDataAccess.h"
#include "support/TempDir.h"
#include "support/WriterSyntheticUpload.h"
#include "tests/support/RealTime.h"

namespace stored_events_access_operations_test
{
namespace
{

constexpr std::int32_t kRuleId = 9401;
constexpr std::int32_t kRuleFamilyId = 9400;
// The computer the upload is stored under and the one the SQL below filters by. The process tree
// test also uses the next number, as a computer that does not own the root process.
constexpr int kComputer = 7401;

// The filter is handed a node that says it is no group, so it stands for this one computer; the
// constructors are taken over from the fake node.
class ComputerNode : public vqtest::FakeTreeNode
{
public:
    using FakeTreeNode::FakeTreeNode;
    bool isGroup() const override { return false; }
};

// Turns a query's text, one number to a line, into a list. For "12" and "15", each with a line
// end, the first break is at 2 and the second at 5; the start then moves to 6, the length of the
// text, and the loop ends with 12 and 15. An empty text gives an empty list.
std::vector<std::int64_t> numbers(const std::string& lines)
{
    std::vector<std::int64_t> values;
    std::size_t start = 0;
    while (start < lines.size())
    {
        const std::size_t end = lines.find('\n', start);
        // On a last line without a line end the length is far too large, which substr cuts down to
        // the rest of the text.
        values.push_back(std::stoll(lines.substr(start, end - start)));
        start = end == std::string::npos ? lines.size() : end + 1;
    }
    return values;
}

// An event's arguments are variants, and the first may be a module instead of a string. That case
// and an empty list both give an empty text, so searches can run over events of different kinds
// without checking first.
std::string firstText(const events::EventArguments& arguments)
{
    return !arguments.empty() && std::holds_alternative<std::string>(arguments.front())
               ? std::get<std::string>(arguments.front())
               : std::string();
}

// One upload of every kind on one computer, written once for the suite.
class StoredEventsDb
{
public:
    // The members below are ready before this body runs, apart from the configuration and the
    // upload, which it fills in. Their order counts: log and shipped stand above the connections
    // made from them.
    StoredEventsDb() : shipped("stored_ops")
    {
        shipped.query(fmt::format("INSERT INTO rules (id, family_id, guid, name, xml, enabled) VALUES ({}, {}, NULL, "
                                  "'ops', '<rule/>', 1)",
                                  kRuleId, kRuleFamilyId));
        const auto ini = dir.path() / "server.ini";
        // The file is complete on disk after this statement, because the temporary stream closes
        // at its end, and the configuration manager can read it straight away.
        std::ofstream(ini) << "[Server]\nFilterProcessesWithoutEvents=false\nFilterRedundantEvents=false\n"
                              "StoreRegistryValues=ALL\n";
        configuration =
            std::make_unique<utils::ConfigurationManager>(log, ini, utils::ConfigurationManager::Role::Server);
        // Stays alive for the suite, as the telemetry test takes the expected hashes from these
        // original events.
        upload = vqtest::makeWriterSyntheticUpload("ops", kRuleId, kRuleFamilyId);
        auto node = std::make_shared<vqtest::FakeTreeNode>(kComputer, da::NodeInfo(u"pc-ops", {}));
        // Writer and reader use the same statement catalogue here, the one that belongs to the
        // shipped database.
        std::shared_ptr<eventwriter::SqlSyncWriter> writer =
            eventwriter::createSqlSyncWriter({.reporting = log,
                                              .connectionManager = *connections,
                                              .configuration = *configuration,
                                              .statements = shipped.statementsHandler(),
                                              .time = utils::defaultTimeSource(),
                                              .data = shipped.create(3),
                                              .node = node,
                                              .moduleInfoCache = &moduleInfo,
                                              .delayedWriters = delayed});
        for (const auto mode : {eventwriter::SqlSyncWriter::ModulePass, eventwriter::SqlSyncWriter::EventPass})
        {
            writer->setMode(mode);
            for (const auto& entry : upload.events)
                if (!entry.fromRules || mode != eventwriter::SqlSyncWriter::ModulePass)
                    writer->consume(*entry.event);
            // Finishes what the module pass has written before the event pass starts.
            writer->flush();
        }
    }

    std::string query(const std::string& sql) const { return shipped.query(sql); }

    vqtest::TempDir dir;
    vqtest::RecordingReporter log{0};
    vqtest::ShippedDataAccess shipped;
    std::unique_ptr<utils::ConfigurationManager> configuration;
    std::unique_ptr<dbc::ConnectionManager> connections = std::make_unique<dbc::ConnectionManager>(
        log, std::make_unique<dbc::my_sql::DriverImpl>(), shipped.database().settings(), nullptr, false, false, false,
        utils::defaultTimeSource());
    vqtest::NullModuleInfoCache moduleInfo;
    std::shared_ptr<eventwriter::SqlDelayedWriters> delayed = std::make_shared<eventwriter::SqlDelayedWriters>();
    vqtest::WriterSyntheticUpload upload;
    dbc::my_sql::DriverImpl driver;
    // The single connection through which the tests read. MariaDB shows a temporary table just to
    // the session that created it, so the access under test and the checks on its tables must both
    // use this one.
    dbc::ConnectionPtr connection = driver.createConnection(shipped.database().settings(), log, vqtest::realTime());
};

// The database is shared by the suite while each test gets its own access and stages. Rows that a
// test inserts stay for the tests after it unless it deletes them, so expected events are queried
// from the tables instead of being written down as fixed numbers.
class StoredEventsAccessOperations : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { db = new StoredEventsDb(); }
    static void TearDownTestSuite()
    {
        delete db;
        db = nullptr;
    }

    // The event operations on the test's own connection, with the stages the console's routes use.
    da::StoredEventsAccess& access() { return m_access; }

    // Runs the query on shipped's side, not on the test's connection, so it suits stored tables
    // but not temporary ones.
    static std::vector<std::int64_t> ids(const std::string& sql) { return numbers(db->query(sql)); }

    static StoredEventsDb* db;

private:
    // Has to be declared before the access, which is constructed with a reference to it. No
    // refresher is given, as these operations ask for no module metadata.
    da::StoredEventReadingStages m_stages{nullptr};
    da::StoredEventsAccess m_access{
        db->log,  *db->connection,   db->shipped.statementsHandler(), db->configuration.get(),
        m_stages, vqtest::realTime()};
};

StoredEventsDb* StoredEventsAccessOperations::db = nullptr;

// A temporary table is seen only by the connection that made it: the access's own.
std::vector<std::int64_t> processTreeIds(dbc::Connection& connection)
{
    auto rows = connection.createStatement()->executeQuery(
        dbc::SqlRequest(dbc::sqlStatement<"MISC">(), "SELECT eventId FROM tmp_process_tree ORDER BY eventId"));
    std::vector<std::int64_t> read;
    while (rows->next())
        read.push_back(rows->getInt64(0));
    return read;
}

da::EventFilterSet computerFilter()
{
    return da::EventFilterSet{
        std::make_shared<da::GroupEventFilter>(std::make_shared<ComputerNode>(kComputer, da::NodeInfo(u"pc-ops", {})))};
}

// The upload's rename as the console shows it; empty when it cannot be read.
std::optional<events::EventText> storedRename(da::StoredEventsAccess& access)
{
    std::vector<events::EventText> texts;
    // A failed read and a rename that is not among the texts both end in an empty optional, so
    // callers need a single assertion.
    if (!access.getEventsTexts(texts, nullptr, computerFilter(), {}))
        return std::nullopt;
    // The rename is recognised by its rendered text, the old file name followed by an arrow, so no
    // id has to be known beforehand.
    const auto rename = std::find_if(texts.begin(), texts.end(), [](const events::EventText& text) {
        return firstText(text.arguments).find("old.exe -> ") != std::string::npos;
    });
    if (rename == texts.end())
        return std::nullopt;
    // Returned as a copy, since the iterator points into the local list.
    return *rename;
}

// Every stored event of the computer comes back rendered, with the count of what was read; a rename shows
// both of its paths.
TEST_F(StoredEventsAccessOperations, EventsComeBackAsTextsWithTheirCount)
{
    std::vector<events::EventText> texts;
    std::uint64_t count = 0;
    ASSERT_TRUE(access().getEventsTexts(texts, &count, computerFilter(), {}));
    // The order matters, because the binary search below works on sorted ids only.
    const std::vector<std::int64_t> stored =
        ids(fmt::format("SELECT eventId FROM events WHERE client = {} ORDER BY eventId", kComputer));
    ASSERT_FALSE(stored.empty());
    // The count covers the events read, not the texts made from them, so it is compared with the
    // number of rows.
    EXPECT_EQ(count, stored.size());
    // Classes the console does not list are read but not rendered.
    EXPECT_LE(texts.size(), stored.size());
    // Without a lower bound, a read that rendered nothing would also satisfy the check above.
    EXPECT_GE(texts.size(), 25u);
    for (const events::EventText& text : texts)
        EXPECT_TRUE(std::binary_search(stored.begin(), stored.end(), text.eventId)) << text.eventId;
    const auto rename = std::find_if(texts.begin(), texts.end(), [](const events::EventText& text) {
        const std::string first = firstText(text.arguments);
        return first.find("old.exe -> ") != std::string::npos;
    });
    ASSERT_NE(rename, texts.end());
    EXPECT_NE(firstText(rename->arguments).find("new.exe"), std::string::npos);
    // The label names the process, with an opening bracket right after the image name.
    EXPECT_NE(rename->label.find("tool.exe ("), std::string::npos) << rename->label;
}

// The alarm's event record is replaced by the event's text; an event no longer stored leaves an empty one,
// and an alarm that is not stored is a failure that leaves the record alone.
TEST_F(StoredEventsAccessOperations, AnAlarmComesWithItsEventsText)
{
    const std::optional<events::EventText> rename = storedRename(access());
    ASSERT_TRUE(rename);
    // Lies 1000 above the highest stored id, so no event has it: with 40 as the highest it is
    // 1040.
    const std::int64_t missingEvent = ids("SELECT MAX(eventId) + 1000 FROM events").front();
    // Both alarms share the computer, the process and the rule and differ in the event: 9701
    // points to the stored rename, 9702 to the id that does not exist.
    db->query(fmt::format("INSERT INTO alarms (id, created, client_id, process_id, rule_id, event_id) VALUES "
                          "(9701, NOW(), {0}, {1}, {2}, {3}), (9702, NOW(), {0}, {1}, {2}, {4})",
                          kComputer, rename->processId, kRuleId, rename->eventId, missingEvent));
    const da::DataAreas data = db->shipped.create(3);

    da::Alarm alarm;
    ASSERT_TRUE(access().getAlarmWithEvents(*data.area<da::IAlarmDetailsData>(), &alarm, 9701));
    EXPECT_EQ(alarm.id, 9701);
    EXPECT_EQ(alarm.event.id, rename->eventId);
    EXPECT_EQ(alarm.event.processId, rename->processId);
    // The alarm's process field receives the rendered label, not the id; the id and the bare name
    // have fields of their own. The operation is the text's operation code.
    EXPECT_EQ(alarm.event.process, rename->label);
    EXPECT_EQ(alarm.event.processName, rename->processName);
    EXPECT_EQ(alarm.event.operation, rename->operationCode);
    EXPECT_EQ(alarm.event.arguments, rename->arguments);
    // The tm structure has no comparison of its own, so its largest and its smallest field are
    // compared here.
    EXPECT_EQ(alarm.event.timestamp.tm_year, rename->time.tm_year);
    EXPECT_EQ(alarm.event.timestamp.tm_sec, rename->time.tm_sec);

    da::Alarm gone;
    // A missing event is no failure: the alarm is still read, and its event record is left with id
    // 0 and no arguments.
    ASSERT_TRUE(access().getAlarmWithEvents(*data.area<da::IAlarmDetailsData>(), &gone, 9702));
    EXPECT_EQ(gone.id, 9702);
    EXPECT_EQ(gone.event.id, 0);
    EXPECT_TRUE(gone.event.arguments.empty());

    da::Alarm untouched;
    // A value put in beforehand shows whether the failing call touches the record; 9799 is an
    // alarm id that this suite does not insert.
    untouched.event.id = 55;
    EXPECT_FALSE(access().getAlarmWithEvents(*data.area<da::IAlarmDetailsData>(), &untouched, 9799));
    EXPECT_EQ(untouched.event.id, 55);
}

// The table holds the events of the process and of every descendant on the computer, and nothing of another
// process; a parent link that loops back ends the walk instead of running on.
TEST_F(StoredEventsAccessOperations, AProcessTreesEventsGoIntoTheTemporaryTable)
{
    // The root has to have a child and no parent, so that the walk downwards has something to
    // follow and the tree is whole. Taking the first element relies on the upload containing such
    // a process.
    const std::int64_t root = ids(fmt::format("SELECT p.processId FROM processes p WHERE p.clientId = {} AND EXISTS "
                                              "(SELECT 1 FROM processes c WHERE c.parentId = p.processId) AND "
                                              "p.parentId IS NULL ORDER BY p.processId LIMIT 1",
                                              kComputer))
                                  .front();
    // The expected result is worked out independently in SQL. UNION drops rows it has already
    // produced, so this recursion would also stop on a loop of parents, which UNION ALL would not.
    const std::string treeEvents =
        "WITH RECURSIVE t (id) AS (SELECT {0} UNION SELECT c.processId FROM processes c JOIN t ON c.parentId = t.id) "
        "SELECT e.eventId FROM events e JOIN t ON e.process = t.id ORDER BY e.eventId";
    {
        // The block ends the table handle's life before the next call fills a table of the same
        // name.
        const auto table = access().getEventsFromProcessTreeAsTempTable(kComputer, root);
        ASSERT_NE(table, nullptr);
        // The statement is kept in a string variable, so its format has to be checked at run time
        // instead of during compilation.
        const std::vector<std::int64_t> expected = ids(fmt::format(fmt::runtime(treeEvents), root));
        const std::vector<std::int64_t> all =
            ids(fmt::format("SELECT eventId FROM events WHERE client = {} AND process = {}", kComputer, root));
        // The tree holds more than the root's own events, so the descendants were followed.
        EXPECT_GT(expected.size(), all.size());
        EXPECT_EQ(processTreeIds(*db->connection), expected);
    }

    // Another computer's id names no process of this one.
    {
        const auto table = access().getEventsFromProcessTreeAsTempTable(kComputer + 1, root);
        ASSERT_NE(table, nullptr);
        EXPECT_TRUE(processTreeIds(*db->connection).empty());
    }

    // Two processes that name each other as parent.
    db->query(fmt::format(
        "INSERT INTO processes (systemPid, moduleId, clientId, start, ownerId, cmdLineId, p_last_used, processId, "
        "parentId) VALUES (1, 0, {0}, NOW(), 0, 0, CURDATE(), 990001, 990002), "
        "(2, 0, {0}, NOW(), 0, 0, CURDATE(), 990002, 990001);"
        "INSERT INTO events (eventId, client, timestamp, opcode, process) VALUES "
        "(99000001, {0}, NOW(), 1, 990001), (99000002, {0}, NOW(), 1, 990002)",
        kComputer));
    // From 990001 the walk reaches its child 990002, whose child is 990001 again. That one is
    // already known, so the walk stops, with the event of each process in the table once.
    const auto table = access().getEventsFromProcessTreeAsTempTable(kComputer, 990001);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(processTreeIds(*db->connection), (std::vector<std::int64_t>{99000001, 99000002}));
}

// A statement the database refuses gives no table, and the error is reported rather than thrown.
TEST_F(StoredEventsAccessOperations, ARefusedProcessTreeStatementGivesNoTable)
{
    vqtest::FakeSqlStatementsHandler catalogue;
    // The events table has no such column, so the server turns the statement down when it runs.
    // The placeholder for the table name stays as in a working statement.
    catalogue.replace(dbc::sqlStatement<"GET_EVENTS_FROM_PROCESS_TREE">(),
                      "INSERT INTO {0} (eventId) SELECT nosuch FROM events");
    // A log of its own, so that the check at the end cannot be met by a line from another test.
    vqtest::RecordingReporter log;
    da::StoredEventReadingStages stages(nullptr);
    // Shares the connection and the configuration with the other tests; the catalogue, the log and
    // the stages are this test's own.
    da::StoredEventsAccess broken(log, *db->connection, catalogue, db->configuration.get(), stages, vqtest::realTime());
    EXPECT_EQ(broken.getEventsFromProcessTreeAsTempTable(kComputer, 1), nullptr);
    // The server's message names the unknown column, which ties the reported line to this very
    // statement.
    EXPECT_TRUE(log.contains("nosuch")) << "the database's complaint is reported";
}

// The telemetry's events come back keyed by id with their texts as a JSON array and their operation code;
// the module load and the module drop carry the hashes of the module they concern.
TEST_F(StoredEventsAccessOperations, DetectionsTelemetryReadsTheEventsOfTheCallersTable)
{
    const events::DllLoadEvent* load = nullptr;
    const events::ModuleDropEvent* drop = nullptr;
    for (const auto& entry : db->upload.events)
    {
        // Keeps the first event of each class, whose hashes are the expected values at the end.
        if (!load)
            load = dynamic_cast<const events::DllLoadEvent*>(entry.event.get());
        if (!drop)
            drop = dynamic_cast<const events::ModuleDropEvent*>(entry.event.get());
    }
    ASSERT_TRUE(load && drop);
    std::vector<events::EventText> texts;
    ASSERT_TRUE(access().getEventsTexts(texts, nullptr, computerFilter(), {}));
    std::vector<std::int64_t> wanted;
    std::int64_t loadId = 0;
    std::int64_t dropId = 0;
    for (const events::EventText& text : texts)
    {
        // The first argument gives a module pointer only if the variant holds a module; strings
        // and empty lists give null and are passed over by both checks.
        const auto* module = text.arguments.empty() ? nullptr : std::get_if<events::ModuleArgument>(&text.arguments[0]);
        // The stored ids are found through the module names in the rendered texts. An id still 0
        // after the loop means that the event was not among them.
        if (module && module->label.find("amsi.dll") != std::string::npos)
            loadId = text.eventId;
        if (module && module->label.find("dropped.exe") != std::string::npos)
            dropId = text.eventId;
    }
    ASSERT_NE(loadId, 0);
    ASSERT_NE(dropId, 0);
    const std::int64_t rename = std::find_if(texts.begin(), texts.end(), [](const events::EventText& text) {
                                    return firstText(text.arguments).find(" -> ") != std::string::npos;
                                })->eventId;

    // The caller supplies the table of event ids. It is made on the same connection as the access,
    // which could not see it otherwise, and the handle has to live until the read below is done.
    const auto table = da::fillIdTempTable(db->log, *db->connection, db->shipped.statementsHandler(), "telemetry_ids",
                                           "alarmEventId BIGINT", {loadId, dropId, rename});
    std::unordered_map<std::int64_t, std::pair<std::string, int>> info;
    std::unordered_map<std::int64_t, events::AdditionalHashes> hashes;
    // The column name passed here has to be the one in the definition above, as the access reads
    // the ids by table and column name.
    ASSERT_TRUE(access().collectDetectionsTelmetryEventsInfo(table->tableName(), "alarmEventId", &info, &hashes));

    ASSERT_EQ(info.size(), 3u);
    const utils::JsonValuePtr renameTexts = utils::JsonValue::parseTextDefault(info.at(rename).first);
    ASSERT_TRUE(renameTexts && renameTexts->isArray()) << info.at(rename).first;
    // A rename is a single text with both paths in it, so its array has one element and not two.
    ASSERT_EQ(renameTexts->asArray().elements().size(), 1u);
    EXPECT_NE(renameTexts->asArray().elements()[0]->asString().find("new.exe"), std::string::npos);
    const std::int64_t renameCode = ids(fmt::format("SELECT opcode FROM events WHERE eventId = {}", rename)).front();
    // The second part of the pair is the opcode as stored in the events table.
    EXPECT_EQ(info.at(rename).second, renameCode);
    EXPECT_NE(info.at(loadId).first.find("amsi.dll"), std::string::npos) << info.at(loadId).first;

    // Three events were asked for, but the rename concerns no module and has no entry here.
    ASSERT_EQ(hashes.size(), 2u);
    EXPECT_EQ(hashes.at(loadId).firstModule, load->dllHash);
    EXPECT_EQ(hashes.at(dropId).firstModule, drop->targetHash);
    // A drop concerns one module, so the second identifier stays at its default, without hashes.
    EXPECT_EQ(hashes.at(dropId).secondModule, utils::UniqueModuleIdentifier{});
}

// The telemetry's sample comes back with each detection's event texts and process chain, appended to what the
// caller had; a detection whose event is gone keeps empty texts and no chain, and the others still count.
TEST_F(StoredEventsAccessOperations, DetectionsTelemetryCompletesTheSampleWithEventsAndProcesses)
{
    const std::optional<events::EventText> rename = storedRename(access());
    ASSERT_TRUE(rename);
    const std::int64_t missingEvent = ids("SELECT MAX(eventId) + 1000 FROM events").front();
    // The setting is removed before it is inserted, so a value already there cannot remain beside
    // the new one. It starts at 9801, the first of the two alarms added here. The second alarm
    // names an event and a process that are both not stored, the process id being ten times the
    // missing event id.
    db->query(fmt::format("INSERT INTO alarms (id, created, client_id, process_id, rule_id, event_id) VALUES "
                          "(9801, NOW(), {0}, {1}, {2}, {3}), (9802, NOW(), {0}, {4}, {2}, {5});"
                          "DELETE FROM config WHERE name = 'NextAlarmIdForDetectionsTelemetry';"
                          "INSERT INTO config (name, value) VALUES ('NextAlarmIdForDetectionsTelemetry', '9801')",
                          kComputer, rename->processId, kRuleId, rename->eventId, missingEvent * 10, missingEvent));
    const da::DataAreas data = db->shipped.create(3);

    std::vector<da::DetectionTelemetryInfo> sample(1);
    // Marks the entry that was there before the call, to show that the results are added behind
    // it.
    sample[0].ruleName = "kept";
    ASSERT_TRUE(access().getDetectionsTelemetry(*data.area<da::ITelemetryData>(), *data.area<da::IConfigurationData>(),
                                                *data.area<da::IProcessesData>(), &sample));
    // The alarms are removed before the assertions, so a failure does not leave them to the other
    // tests.
    db->query("DELETE FROM alarms WHERE id IN (9801, 9802)");
    // The one entry from before and one for each of the two alarms make 3.
    ASSERT_EQ(sample.size(), 3u);
    EXPECT_EQ(sample[0].ruleName, "kept");
    // The order of the two new entries is not part of the contract, so they are told apart by
    // event id. If neither had the rename's id, the assertion below would fail on the one chosen
    // as found.
    const auto& found = sample[1].eventId == rename->eventId ? sample[1] : sample[2];
    const auto& gone = sample[1].eventId == rename->eventId ? sample[2] : sample[1];
    ASSERT_EQ(found.eventId, rename->eventId);
    EXPECT_EQ(found.ruleName, "ops");
    // Both alarms belong to the same rule, and the one whose event is gone is counted too.
    EXPECT_EQ(found.alarmsCount, 2);
    const utils::JsonValuePtr arguments = utils::JsonValue::parseTextDefault(found.eventArguments);
    ASSERT_TRUE(arguments && arguments->isArray()) << found.eventArguments;
    EXPECT_NE(found.eventArguments.find("new.exe"), std::string::npos) << found.eventArguments;
    ASSERT_FALSE(found.ancestors.empty());
    // The chain begins with the process that did the renaming.
    EXPECT_NE(found.ancestors.front().path.find("tool.exe"), std::string::npos) << found.ancestors.front().path;
    EXPECT_FALSE(found.additionalHashes) << "a rename concerns no further module";

    EXPECT_EQ(gone.eventId, missingEvent);
    EXPECT_TRUE(gone.eventArguments.empty());
    EXPECT_TRUE(gone.ancestors.empty());
    EXPECT_TRUE(gone.children.empty());
}

// The filter table holds each node's own id once, in batches of 1000 rows, and is emptied when its handle
// goes.
TEST_F(StoredEventsAccessOperations, TheComputerFilterTableHoldsEachNodeOnce)
{
    std::vector<std::shared_ptr<groups::INode>> nodes;
    // With 1000 rows to a batch, 2500 nodes need two full batches and a last one of 500, so both
    // the change of batch and an incomplete batch are exercised.
    for (int id = 1; id <= 2500; ++id)
        nodes.push_back(std::make_shared<vqtest::FakeTreeNode>(id, da::NodeInfo(u"g", {})));
    // Repeats the id 7 under another name. The list now has 2501 nodes, and the table must still
    // end up with 2500 rows.
    nodes.push_back(std::make_shared<vqtest::FakeTreeNode>(7, da::NodeInfo(u"again", {})));
    // Reports the rows, the distinct ids and the highest id in one line. MAX over an empty table
    // is NULL, which is shown as 0. It reads through the connection that owns the temporary table.
    const auto count = [] {
        auto rows = db->connection->createStatement()->executeQuery(dbc::SqlRequest(
            dbc::sqlStatement<"MISC">(), "SELECT COUNT(*), COUNT(DISTINCT groupId), MAX(groupId) FROM machinesFilter"));
        EXPECT_TRUE(rows->next());
        return fmt::format("{} {} {}", rows->getInt64(0), rows->getInt64(1), rows->isNull(2) ? 0 : rows->getInt64(2));
    };
    {
        const auto table = access().createMachinesFilterTempTable(nodes);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->tableName(), "machinesFilter");
        // Equal first and second numbers rule out a repeated id, and the third shows that the
        // last, incomplete batch arrived.
        EXPECT_EQ(count(), "2500 2500 2500");
    }
    // The handle has gone with its block. The query still works, so the table itself remains in
    // the session and has merely lost its rows.
    EXPECT_EQ(count(), "0 0 0");
    // An empty list of nodes is allowed and leaves the table without rows. The handle is named so
    // that it is still alive while the rows are counted.
    const auto empty = access().createMachinesFilterTempTable({});
    EXPECT_EQ(count(), "0 0 0");
}

}  // namespace
}  // namespace stored_events_access_operations_test

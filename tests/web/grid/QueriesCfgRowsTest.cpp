// The shipped grid queries run end to end through the grid query engine and its page sessions on a
// database with a few stored rows: each list answers, and two users with different groups see different
// computers and detections, one after the other on the same connection.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <boost/uuid/uuid.hpp>
#include <gtest/gtest.h>

#include "common/config/ConfigurationManager.h"
#include "common/json/JsonValue.h"
#include "common/utils/ITimeSource.h"
#include "db/Connection.h"
#include "db/ResultSet.h"
#include "db/groups/INode.h"
#include "db/mysql/DriverImpl.h"
#include "db/statements/ESqlStatement.h"
#include "support/FakeGroupsTree.h"
#include "support/FakeTimeSource.h"
#include "support/FakeTreeNode.h"
#include "support/FileText.h"
#include "support/MariaDbFixture.h"
#include "support/MariaDbSchema.h"
#include "support/RecordingReporter.h"
#include "support/ShippedCatalogue.h"
#include "tests/support/RealTime.h"
#include "web/grid/ColumnInfo.h"
#include "web/grid/DbResultProcessor.h"
#include "web/grid/JGInputFilters.h"
#include "web/grid/JsonGenerator.h"
#include "web/grid/JsonGeneratorEngine.h"
#include "web/grid/QueryDefinitionsManager.h"
#include "web/grid/SessionDataCache.h"
#include "web/grid/SessionKey.h"

namespace queries_cfg_rows_test
{

// Builds the same value as the UNHEX literals in the inserted rows: id 12 gives 11, then zeros,
// then 0C, which is sales-pc. The id is cut to one byte, so ids must stay below 256 to remain
// distinct.
boost::uuids::uuid rowsUuid(int id)
{
    boost::uuids::uuid uuid{};
    uuid.data[0] = 0x11;
    uuid.data[15] = static_cast<std::uint8_t>(id);
    return uuid;
}

// Keeps the "id" column of every row of a page.
class IdCollector : public json_generator::DbResultProcessor
{
public:
    // Finds the column by its frontend name and not by position. A list without an id column still
    // has its rows counted, so tests on such a list compare rowCount.
    void process(dbc::ResultSet& rows, const std::vector<const json_generator::ColumnInfo*>& columns) override
    {
        std::optional<std::uint32_t> idColumn;
        for (std::uint32_t i = 0; i < columns.size(); ++i)
            if (columns[i]->frontendId == "id")
                idColumn = i;
        while (rows.next())
        {
            ++rowCount;
            if (idColumn)
                ids.insert(rows.getInt64(*idColumn));
        }
    }
    // A set hides the order of the rows and repeated ids; rowCount counts the repeats too.
    std::set<std::int64_t> ids;
    std::uint64_t rowCount = 0;
};

// One database serves the suite, while the tree, cache and connection are new for each test. The
// computers exist twice, as database rows and as nodes of the fake tree, and the two must agree on
// ids and uuids.
class QueriesCfgRows : public ::testing::Test
{
protected:
    // Computer 14 has a detection but no process, event or seen module, so the process and module
    // lists have nothing of it to leave out. Process ids start at 10000000001, above the 32-bit
    // range, so a list that narrowed them would return wrong ids.
    static void SetUpTestSuite()
    {
        database = std::make_unique<vqtest::MariaDbDatabase>("gridrows");
        vqtest::createShippedMySqlSchemaWithUpdate(*database);
        // All > {Sales > 12, 14 (removed); Lab > 13}; a detection, a process and a module seen on each.
        database->query(
            "INSERT INTO clients_groups (id, parent_id, name, uuid, is_group) VALUES "
            "(2, 1, 'Sales', UNHEX('11000000000000000000000000000002'), 1),"
            "(3, 1, 'Lab', UNHEX('11000000000000000000000000000003'), 1),"
            "(12, 2, 'sales-pc', UNHEX('1100000000000000000000000000000C'), 0),"
            "(13, 3, 'lab-pc', UNHEX('1100000000000000000000000000000D'), 0),"
            "(14, 2, 'old-pc', UNHEX('1100000000000000000000000000000E'), 0);"
            "INSERT INTO clients (client_id, agent_version, removed) VALUES (12, '3.1', 0), (13, '3.1', 0), (14, "
            "'3.0', 1);"
            "INSERT INTO alarms (id, created, client_id, rule_id, severity, module_id, process_id) VALUES "
            "(1, '2026-12-01', 12, 1, 50, 100, 10000000001), (2, '2026-12-02', 13, 1, 60, 100, 10000000002),"
            "(3, '2026-12-03', 14, 1, 70, 100, 10000000003);"
            "INSERT INTO modules (moduleId, sha1) VALUES (100, UNHEX('00112233445566778899AABBCCDDEEFF00112233'));"
            "INSERT INTO processes_command_lines (cmdLineId, cmdLineHash, cmdLineData) VALUES (1, "
            "UNHEX(SHA2('x', 256)), 'x.exe');"
            "INSERT INTO processes (systemPid, moduleId, clientId, start, ownerId, cmdLineId, p_last_used, "
            "processId) VALUES (10, 100, 12, '2026-12-01', 0, 1, '2026-12-01', 10000000001),"
            "(11, 100, 13, '2026-12-01', 0, 1, '2026-12-01', 10000000002);"
            "INSERT INTO module_paths (pathId, moduleId, mdId, mfId, mountPoint) VALUES (1, 100, 0, 0, 0);"
            "INSERT INTO seen_modules (moduleId, clientId, pathId) VALUES (100, 12, 1), (100, 13, 1);"
            "INSERT INTO events (eventId, client, timestamp, opcode, process) VALUES (1, 12, '2026-12-01', 3, "
            "10000000001), (2, 13, '2026-12-01', 3, 10000000002);");
    }
    static void TearDownTestSuite() { database.reset(); }

    // The tree repeats the inserted groups and computers. Computer 14 is an ordinary node here;
    // its removal is recorded in the clients table alone.
    void SetUp() override
    {
        root = std::make_shared<vqtest::FakeTreeNode>(1, groups::rootKey(), true);
        sales = std::make_shared<vqtest::FakeTreeNode>(2, da::NodeInfo(u"Sales", rowsUuid(2)), true);
        lab = std::make_shared<vqtest::FakeTreeNode>(3, da::NodeInfo(u"Lab", rowsUuid(3)), true);
        salesComputer = std::make_shared<vqtest::FakeTreeNode>(12, da::NodeInfo(u"sales-pc", rowsUuid(12)), false);
        labComputer = std::make_shared<vqtest::FakeTreeNode>(13, da::NodeInfo(u"lab-pc", rowsUuid(13)), false);
        removedComputer = std::make_shared<vqtest::FakeTreeNode>(14, da::NodeInfo(u"old-pc", rowsUuid(14)), false);
        vqtest::FakeTreeNode::link(root, sales);
        vqtest::FakeTreeNode::link(root, lab);
        vqtest::FakeTreeNode::link(sales, salesComputer);
        vqtest::FakeTreeNode::link(sales, removedComputer);
        vqtest::FakeTreeNode::link(lab, labComputer);
        tree.root = root;
        // The linked nodes are also registered by id, so a computer added to the tree has to go
        // into this list as well.
        for (const auto& node :
             std::vector<groups::INodePtr>{root, sales, lab, salesComputer, labComputer, removedComputer})
            tree.nodes[node->getId()] = node;

        catalogue = vqtest::shippedMySqlCatalogue();
        configuration =
            std::make_unique<utils::ConfigurationManager>(log, std::nullopt, utils::ConfigurationManager::Role::Server);
        // The same text feeds the definitions behind runList and the generator behind page, so
        // both run the same queries.
        const std::string queries =
            vqtest::readFile(std::filesystem::path(VQ_SOURCE_DIR) / "db/data/statements/queries.cfg");
        definitions =
            std::make_unique<json_generator::QueryDefinitionsManager>(log, *configuration, queries, *catalogue);
        cache = std::make_unique<web::SessionDataCache>(utils::Ticks(6'000'000'000), time);
        generator = std::make_unique<json_generator::JsonGenerator>(log, tree, *configuration, *catalogue, nullptr,
                                                                    *cache, time, queries);
        connection = driver.createConnection(database->settings(), log, vqtest::realTime());
    }

    // The visible nodes are what sets users apart; the group filter is the root for everyone. With
    // the default request the generator rebuilds the session, so a repeated page runs its query
    // again.
    json_generator::JGInputFilters inputs(std::vector<groups::INodePtr> visible,
                                          const std::string& request = "{}") const
    {
        json_generator::JGInputFilters result;
        result.add(json_generator::input::Range{0, 100})
            .add(json_generator::input::GroupFilter{root})
            .add(json_generator::input::LanguageId{0})
            .add(json_generator::input::GridRequest{utils::JsonValue::parseTextDefault(request)})
            .add(json_generator::input::AccessibleGroups{std::move(visible), false})
            .add(json_generator::input::ExcludeRemoved{true});
        // One set of parameters serves lists with different needs. Module 100, process 10000000001
        // and detection 1 are stored rows, so lists about a single object have something to find.
        for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{{"MODULE.ID", "100"},
                                                                                          {"PROCESS.ID", "10000000001"},
                                                                                          {"ALARM.ID", "1"},
                                                                                          {"BACKGROUNDTASK.ID", "1"},
                                                                                          {"TOP.LEVEL.GROUP", "1"},
                                                                                          {"AUDIT.LOG.ACCESS", "1"}})
            result.add(json_generator::input::NamedParameter{name, value});
        return result;
    }

    // The whole list, its session filled and fetched in one go, as a single object or an export is.
    IdCollector runList(const std::string& query, const json_generator::UserUuid& user,
                        std::vector<groups::INodePtr> visible)
    {
        // An ASSERT cannot be used in a function that returns a value, so an unknown name is
        // reported by EXPECT_TRUE and gives an empty page.
        const auto definition = definitions->get(query);
        EXPECT_TRUE(definition) << query;
        IdCollector page;
        if (!definition)
            return page;
        // Works straight on the connection, past the generator and its session cache, so lists
        // without a session select can be run too.
        json_generator::JsonGeneratorEngine engine(log, tree, *connection, *catalogue, inputs(std::move(visible)), user,
                                                   definition, nullptr, utils::defaultTimeSource());
        engine.selectIntoSessionAndFetch(page);
        return page;
    }

    // One page of a list as the console asks for it: through the user's query session.
    IdCollector page(const std::string& query, const json_generator::UserUuid& user,
                     std::vector<groups::INodePtr> visible)
    {
        IdCollector rows;
        // The session id is the same for all users, so their cached sessions are kept apart by the
        // user id in the key.
        generator->produceWithSession(rows, query, *connection, inputs(std::move(visible)), user,
                                      web::SessionKey{rowsUuid(98), user}, "");
        return rows;
    }

    std::set<std::int64_t> idsOf(const std::string& query, const json_generator::UserUuid& user,
                                 std::vector<groups::INodePtr> visible)
    {
        return page(query, user, std::move(visible)).ids;
    }

    static inline std::unique_ptr<vqtest::MariaDbDatabase> database;
    // The log and the tree are declared before the objects built on them and so are destroyed
    // after them. The clock and the driver stand before the cache and the connection for the same
    // reason.
    vqtest::RecordingReporter log;
    vqtest::FakeGroupsTree tree;
    std::shared_ptr<vqtest::FakeTreeNode> root, sales, lab, salesComputer, labComputer, removedComputer;
    std::unique_ptr<dbc::ISqlStatementsHandler> catalogue;
    std::unique_ptr<utils::ConfigurationManager> configuration;
    std::unique_ptr<json_generator::QueryDefinitionsManager> definitions;
    vqtest::FakeTimeSource time;
    std::unique_ptr<web::SessionDataCache> cache;
    std::unique_ptr<json_generator::JsonGenerator> generator;
    dbc::my_sql::DriverImpl driver;
    std::unique_ptr<dbc::Connection> connection;
};

// The two users differ in their visible nodes alone, and the two sets share no node, so an id of
// one user in the other's result would mean that access had leaked.
TEST_F(QueriesCfgRows, TwoUsersWithDifferentGroupsSeeDifferentComputersAndDetections)
{
    const json_generator::UserUuid salesUser(rowsUuid(50));
    const json_generator::UserUuid labUser(rowsUuid(51));
    const std::vector<groups::INodePtr> salesNodes{sales, salesComputer, removedComputer};
    const std::vector<groups::INodePtr> labNodes{lab, labComputer};

    // Alternating on one connection: what one user's access table held must not widen the next one's.
    EXPECT_EQ(idsOf("machines", salesUser, salesNodes), (std::set<std::int64_t>{12, 14}));
    EXPECT_EQ(idsOf("machines", labUser, labNodes), (std::set<std::int64_t>{13}));
    // Detection 3 lies on a removed computer, which the detection lists leave out.
    EXPECT_EQ(idsOf("alarms", salesUser, salesNodes), (std::set<std::int64_t>{1}));
    EXPECT_EQ(idsOf("alarms", labUser, labNodes), (std::set<std::int64_t>{2}));
    // The sales set must come back in full after the other user's turn, including removed computer
    // 14, which this list keeps. The query runs again here and is not answered from the first
    // session.
    EXPECT_EQ(idsOf("machines", salesUser, salesNodes), (std::set<std::int64_t>{12, 14}));
}

TEST_F(QueriesCfgRows, EveryListAnswersOnStoredRows)
{
    const json_generator::UserUuid user(rowsUuid(52));
    const std::vector<groups::INodePtr> everything = groups::collectSubtree(root, true);
    // The grid lists have consecutive ids and both ends are included, so a list added inside the
    // range is run without a change here.
    for (std::int32_t id = dbc::kFirstGridQuery; id <= dbc::kLastGridQuery; ++id)
    {
        const std::string name(dbc::sqlStatementName(id));
        SCOPED_TRACE(name);
        // Caught inside the loop, so a failing list is reported under its traced name and the
        // lists after it still run.
        try
        {
            runList(name, user, everything);
            // A list without a session select has no keys to page by, so it is run in one go above
            // and not through the session.
            if (!definitions->get(name)->selectIntoSession.empty())
                page(name, user, everything);
        }
        catch (const std::exception& error)
        {
            ADD_FAILURE() << error.what();
        }
    }
    // The lists find the stored rows: the removed computer stays in the computers' list only.
    EXPECT_EQ(idsOf("machines", user, everything), (std::set<std::int64_t>{12, 13, 14}));
    // Detection 3 stays out even for a user who may see the whole tree, since computer 14 is
    // removed.
    EXPECT_EQ(idsOf("alarms", user, everything), (std::set<std::int64_t>{1, 2}));
    EXPECT_EQ(idsOf("processesAll", user, everything), (std::set<std::int64_t>{10000000001, 10000000002}));
    // This shows that the module is found, not that it comes once: it was seen on two computers,
    // and the set would hide a repeat.
    EXPECT_EQ(idsOf("executables", user, everything), (std::set<std::int64_t>{100}));
    EXPECT_EQ(idsOf("whereSeen", user, everything), (std::set<std::int64_t>{12, 13}));
    // A count is one row whatever it counts, so this does not check the number of detections.
    EXPECT_EQ(runList("alarmsCount", user, everything).rowCount, 1u);
    // Pages read the keys the session kept, whether one or several per row.
    EXPECT_EQ(page("machines", user, everything).ids, (std::set<std::int64_t>{12, 13, 14}));
    // Module 100 was seen on computers 12 and 13, which gives two rows.
    EXPECT_EQ(page("executableInstances", user, everything).rowCount, 2u);
    // Detections 1 and 2 share a rule and a module and come out as one row.
    EXPECT_EQ(page("alarmsGroups", user, everything).rowCount, 1u);
}

}  // namespace queries_cfg_rows_test

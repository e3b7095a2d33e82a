// The first page (100 rows) of the web console's detection list and of one computer's event list with one
// filter and one sort, built from scratch and read again through the page session, over 1,000,000 stored
// events and 100,000 detections on 300 computers. Each case runs 200 requests and prints the median and
// the 99th percentile in milliseconds. Reads the server from VQ_TEST_MYSQL_HOST/PORT/USER/PASSWORD and
// works in a database of its own, which it fills once with INSERT ... SELECT from MariaDB's sequences.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/uuid/uuid.hpp>
#include <fmt/format.h>

#include "common/config/ConfigurationManager.h"
#include "common/json/JsonValue.h"
#include "common/utils/SystemTimeSource.h"
#include "db/Connection.h"
#include "db/ResultSet.h"
#include "db/groups/INode.h"
#include "db/mysql/DriverImpl.h"
#include "support/FakeGroupsTree.h"
#include "support/FakeTreeNode.h"
#include "support/FileText.h"
#include "support/MariaDbFixture.h"
#include "support/MariaDbSchema.h"
#include "support/RecordingReporter.h"
#include "support/ShippedCatalogue.h"
#include "tests/support/RealTime.h"
#include "web/grid/DbResultProcessor.h"
#include "web/grid/JGInputFilters.h"
#include "web/grid/JsonGenerator.h"
#include "web/grid/SessionDataCache.h"
#include "web/grid/SessionKey.h"

namespace grid_list_bench
{

constexpr int kGroups = 10;
constexpr int kComputers = 300;
// Group ids run from 2 to 11, so computers start at 12 and end at 311. The SQL fill and the fake
// tree both take their ids from here.
constexpr int kFirstComputer = 2 + kGroups;
constexpr int kRequests = 200;

// The id goes into the last two bytes, high byte first: 300 is 0x012C and gives 0x01, 0x2C. Ids up
// to 65535 therefore stay distinct, and the fixed first byte keeps the result from being the nil
// uuid.
boost::uuids::uuid uuidOf(int id)
{
    boost::uuids::uuid uuid{};
    uuid.data[0] = 0x42;
    uuid.data[14] = static_cast<std::uint8_t>(id >> 8);
    uuid.data[15] = static_cast<std::uint8_t>(id);
    return uuid;
}

// Reads every row of the page, as a serialiser would, without writing anything.
class PageReader : public json_generator::DbResultProcessor
{
public:
    void process(dbc::ResultSet& rows, const std::vector<const json_generator::ColumnInfo*>& columns) override
    {
        // The row count starts again with each page, while bytes keeps growing over all pages read
        // by this object.
        count = 0;
        while (rows.next())
        {
            for (std::uint32_t i = 0; i < columns.size(); ++i)
                if (!rows.isNull(i))
                    bytes += rows.getString(i).size();
            ++count;
        }
    }
    std::uint64_t count = 0;
    std::uint64_t bytes = 0;
};

// The database, the groups tree and the generator, made once for all cases.
struct World
{
    World()
    {
        // The schema has to exist before the fill below, and the fill before any request is
        // measured.
        database = std::make_unique<vqtest::MariaDbDatabase>("gridbench");
        vqtest::createShippedMySqlSchemaWithUpdate(*database);
        // The placeholders are {0} = 11, the last group, {1} = 10 groups, {2} = 12 and {3} = 311,
        // the first and last computer, and {4} = 300 computers. Event seq belongs to computer 12 +
        // seq % 300, and its opcode changes only once per 300 events. With a plain seq % 20 each
        // computer would get a single opcode, because 20 divides 300. Every event is also stored
        // as a result of task 1, the number computerEventsList passes. ANALYZE comes last so that
        // the optimizer plans with statistics of the filled tables.
        database->query(fmt::format(
            "INSERT INTO clients_groups (id, parent_id, name, uuid, is_group) SELECT seq, 1, CONCAT('group-', seq), "
            "NULL, 1 FROM seq_2_to_{0};"
            "INSERT INTO clients_groups (id, parent_id, name, uuid, is_group) SELECT seq, 2 + seq % {1}, "
            "CONCAT('computer-', seq), NULL, 0 FROM seq_{2}_to_{3};"
            "INSERT INTO clients (client_id, agent_version, last_connected) SELECT seq, '3.1.0', "
            "'2026-12-01' + INTERVAL seq MINUTE FROM seq_{2}_to_{3};"
            "INSERT INTO files (fileId, fileName) SELECT seq, CONCAT('file', seq, '.exe') FROM seq_1_to_1000;"
            "INSERT INTO events (eventId, client, timestamp, opcode, fileId, process) SELECT seq, {2} + seq % {4}, "
            "'2026-12-01' + INTERVAL (seq DIV 10) SECOND, (seq DIV {4}) % 20, 1 + seq % 1000, 10000000001 + seq % "
            "50000 FROM seq_1_to_1000000;"
            "INSERT INTO alarms (id, created, group_id, uuid, client_id, rule_id, alarm_type, severity, module_id, "
            "process_id, resolved, rule_name) SELECT seq, '2026-12-01' + INTERVAL (seq * 10) SECOND, 2 + seq % {1}, "
            "UNHEX(MD5(seq)), {2} + seq % {4}, 1 + seq % 50, seq % 5, seq % 100, 1 + seq % 2000, 10000000001 + seq % "
            "50000, seq % 3 = 0, CONCAT('rule ', seq % 50) FROM seq_1_to_100000;"
            "INSERT INTO search_results (task_id, object_type, object_id) SELECT 1, 8, seq FROM seq_1_to_1000000;"
            "ANALYZE TABLE clients_groups, clients, events, alarms, search_results;",
            kGroups + 1, kGroups, kFirstComputer, kFirstComputer + kComputers - 1, kComputers));

        // The tree repeats the ids and parents written to clients_groups; a change to one needs
        // the same change in the other.
        root = std::make_shared<vqtest::FakeTreeNode>(1, groups::rootKey(), true);
        tree.root = root;
        tree.nodes[1] = root;
        std::vector<std::shared_ptr<vqtest::FakeTreeNode>> groupNodes;
        for (int id = 2; id < kFirstComputer; ++id)
        {
            groupNodes.push_back(std::make_shared<vqtest::FakeTreeNode>(id, da::NodeInfo(u"group", uuidOf(id)), true));
            vqtest::FakeTreeNode::link(root, groupNodes.back());
            tree.nodes[id] = groupNodes.back();
        }
        for (int id = kFirstComputer; id < kFirstComputer + kComputers; ++id)
        {
            auto computer = std::make_shared<vqtest::FakeTreeNode>(id, da::NodeInfo(u"computer", uuidOf(id)), false);
            // Same parent as in the SQL: computer 12 gets parent_id 2 + 12 % 10 = 4 there, and
            // groupNodes[2] holds the group with id 4 here.
            vqtest::FakeTreeNode::link(groupNodes[static_cast<std::size_t>(id % kGroups)], computer);
            tree.nodes[id] = computer;
            computers.push_back(computer);
        }
        // The user sees every other group with its computers: the lists join the access table.
        for (std::size_t i = 0; i < groupNodes.size(); i += 2)
            for (const auto& node : groups::collectSubtree(groupNodes[i], true))
                accessible.push_back(node);

        catalogue = vqtest::shippedMySqlCatalogue();
        configuration =
            std::make_unique<utils::ConfigurationManager>(log, std::nullopt, utils::ConfigurationManager::Role::Server);
        cache = std::make_unique<web::SessionDataCache>(utils::Ticks(600'000'000'000), time);
        generator = std::make_unique<json_generator::JsonGenerator>(
            log, tree, *configuration, *catalogue, nullptr, *cache, time,
            vqtest::readFile(std::filesystem::path(VQ_SOURCE_DIR) / "db/data/statements/queries.cfg"));
        connection = driver.createConnection(database->settings(), log, vqtest::realTime());
    }

    // Built on the first call, so registering the benchmarks touches no database. The cases call
    // it before their timed loop, which keeps the fill out of the figures.
    static World& instance()
    {
        static World world;
        return world;
    }

    // Members are destroyed in reverse order of declaration: the connection goes before the driver
    // that made it, the generator before the cache, catalogue and configuration it was given, and
    // the database after all of these. Declare a new dependency above whatever uses it.
    vqtest::RecordingReporter log{3};
    std::unique_ptr<vqtest::MariaDbDatabase> database;
    vqtest::FakeGroupsTree tree;
    std::shared_ptr<vqtest::FakeTreeNode> root;
    std::vector<std::shared_ptr<vqtest::FakeTreeNode>> computers;
    std::vector<groups::INodePtr> accessible;
    std::unique_ptr<dbc::ISqlStatementsHandler> catalogue;
    std::unique_ptr<utils::ConfigurationManager> configuration;
    utils::SystemTimeSource time;
    std::unique_ptr<web::SessionDataCache> cache;
    std::unique_ptr<json_generator::JsonGenerator> generator;
    dbc::my_sql::DriverImpl driver;
    std::unique_ptr<dbc::Connection> connection;
};

// One list to measure. The request must be a JSON object that starts with "{" and has at least one
// member, because runList cuts off that first character to put "forceRefresh" in front of the
// rest.
struct ListCase
{
    std::string query;
    groups::INodePtr group;
    std::string request;
    std::vector<json_generator::input::NamedParameter> parameters;
};

// Times each of the 200 requests with its own clock, since the benchmark's state only knows the
// total, and reports the percentiles as counters.
void runList(benchmark::State& state, const ListCase& list, bool reuseSession)
{
    World& world = World::instance();
    // User and session ids lie above the highest node id, 311, so their uuids match no group or
    // computer.
    const json_generator::UserUuid user(uuidOf(4000));
    const web::SessionKey sessionKey{uuidOf(4001), user};
    // Both the warm-up and the timed requests take their inputs from here, so they differ in the
    // request text alone.
    const auto inputsWith = [&](const std::string& request) {
        json_generator::JGInputFilters inputs;
        inputs.add(json_generator::input::Range{0, 100})
            .add(json_generator::input::GroupFilter{list.group})
            .add(json_generator::input::LanguageId{0})
            .add(json_generator::input::GridRequest{utils::JsonValue::parseTextDefault(request)})
            .add(json_generator::input::AccessibleGroups{world.accessible, false})
            .add(json_generator::input::ExcludeRemoved{true});
        for (const auto& parameter : list.parameters)
            inputs.add(parameter);
        return inputs;
    };
    // Without "forceRefresh" every request builds its session anew; with false it pages the cached one.
    const std::string request = reuseSession ? "{\"forceRefresh\": false, " + list.request.substr(1) : list.request;
    // Parsed and assembled once, outside the clock, so the figures leave out the cost of building
    // the filters.
    const auto inputs = inputsWith(request);
    PageReader page;
    // Creates the session that the timed requests then page, under the same user and key. Without
    // it the first timed request would have no session of this list to rely on.
    if (reuseSession)
        world.generator->produceWithSession(page, list.query, *world.connection, inputsWith(list.request), user,
                                            sessionKey, "");

    std::vector<double> millis;
    for (auto _ : state)
    {
        // Keeps only the last batch if the iteration count is ever raised above 1.
        millis.clear();
        for (int i = 0; i < kRequests; ++i)
        {
            const auto start = std::chrono::steady_clock::now();
            const auto summary =
                world.generator->produceWithSession(page, list.query, *world.connection, inputs, user, sessionKey, "");
            const auto stop = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(summary);
            millis.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
        }
    }
    // The percentiles are read by position, so the samples must be sorted: with 200 of them the
    // median is index 100 and the 99th percentile index 198, which leaves one slower request above
    // it.
    std::sort(millis.begin(), millis.end());
    state.counters["p50_ms"] = millis[millis.size() / 2];
    state.counters["p99_ms"] = millis[millis.size() * 99 / 100];
    // Rows of the last page only, as a check that the case really read a full page.
    state.counters["rows"] = static_cast<double>(page.count);
}

// Covers the whole tree from the root. Ids grow with the creation time in the fill, so descending
// ids put the newest detections first.
ListCase alarmsList()
{
    return {"alarms", World::instance().root, R"({"sortOrders": [{"column": "id", "ascend": false}]})", {}};
}

// The last accessible node has to be a computer for this case. Opcode 3 falls on events 900 to
// 1199, 6900 to 7199 and so on, one per computer in each block, which makes 167 per computer and
// so more than one page of 100.
ListCase computerEventsList()
{
    // One computer's events that a search found: the write operations, newest first.
    return {"searchResultsEvents",
            World::instance().accessible.back(),
            R"({"localFilters": {"filterTree": {"operation": {"EQ": 3}}},
                "sortOrders": [{"column": "timestamp", "ascend": false}]})",
            {{"BACKGROUNDTASK.ID", "1"}, {"TOP.LEVEL.GROUP", "0"}}};
}

void BM_AlarmsFirstPage(benchmark::State& state)
{
    runList(state, alarmsList(), false);
}
void BM_AlarmsPageFromSession(benchmark::State& state)
{
    runList(state, alarmsList(), true);
}
void BM_ComputerEventsFirstPage(benchmark::State& state)
{
    runList(state, computerEventsList(), false);
}
void BM_ComputerEventsPageFromSession(benchmark::State& state)
{
    runList(state, computerEventsList(), true);
}

// One iteration is enough because runList repeats the request itself. Real time is used because
// the database server works in another process, whose time this thread's CPU clock would miss.
BENCHMARK(BM_AlarmsFirstPage)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlarmsPageFromSession)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComputerEventsFirstPage)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComputerEventsPageFromSession)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace grid_list_bench

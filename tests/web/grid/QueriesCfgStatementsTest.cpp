// Every shipped grid query written out for a sample request by the real query builder, in each of its
// phases, and run on the test MariaDB with the shipped schema: a query that names a missing table or
// column, or whose patterns expand to broken SQL, fails here and not in a user's list.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "common/config/ConfigurationManager.h"
#include "common/json/JsonValue.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "db/Connection.h"
#include "db/ResultSet.h"
#include "db/Statement.h"
#include "db/groups/INode.h"
#include "db/mysql/DriverImpl.h"
#include "db/statements/ESqlStatement.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "support/FakeGroupsTree.h"
#include "support/FakeTreeNode.h"
#include "support/FileText.h"
#include "support/MariaDbFixture.h"
#include "support/MariaDbSchema.h"
#include "support/RealTime.h"
#include "support/RecordingReporter.h"
#include "support/ShippedCatalogue.h"
#include "tests/support/RealTime.h"
#include "web/grid/ColumnInfo.h"
#include "web/grid/JGInputFilters.h"
#include "web/grid/LoadTimeMacros.h"
#include "web/grid/QueryBuilder.h"
#include "web/grid/QueryBuilderResult.h"
#include "web/grid/QueryDefinition.h"
#include "web/grid/QueryDefinitionsManager.h"
#include "web/grid/SessionPhase.h"

namespace queries_cfg_statements_test
{

using json_generator::SessionPhase;

// The id goes big-endian into the last two bytes and `{}` zeroes the rest, so 258 gives byte 14 =
// 1 and byte 15 = 2. Only the low 16 bits survive: ids that differ by 65536 would share a UUID.
boost::uuids::uuid uuidOf(int id)
{
    boost::uuids::uuid uuid{};
    uuid.data[14] = static_cast<std::uint8_t>(id >> 8);
    uuid.data[15] = static_cast<std::uint8_t>(id);
    return uuid;
}

// A filter operand every column of its type accepts, so that one request names each column once.
std::string sampleLeaf(const json_generator::ColumnInfo& column)
{
    using json_generator::FrontendType;
    // Each operand is a JSON text that sampleRequests pastes unquoted behind the column's name, so
    // a case has to return a complete JSON object.
    switch (column.frontendType)
    {
    case FrontendType::Boolean:
        return R"({"EQ": true})";
    case FrontendType::Timestamp:
        return R"({"GE": "2020-01-01T00:00:00Z"})";
    case FrontendType::Uuid:
        return R"({"NE": "00000000-0000-0000-0000-000000000001"})";
    case FrontendType::Hex:
        return R"({"NE": "00AB"})";
    // Every other type gets the bare number 1, so a new type whose filter refuses a number needs
    // its own case above.
    default:
        return R"({"NE": 1})";
    }
}

// Empty for a query of aggregates only, which has nothing to group or pick rows by.
std::string firstPlainColumn(const json_generator::QueryDefinition& query)
{
    // Takes the first match in the order of entries() and returns its frontendId, the name
    // requests use, not the map key. Filter-only columns are passed over as well as aggregates.
    for (const auto& [id, entry] : query.columns.entries())
        if (!entry.column.filterOnly && !entry.column.isAggregate)
            return entry.column.frontendId;
    return {};
}

// The sample grid requests of a query. The first filters on every column and sorts on every sortable one,
// without "requiredFields", and groups the lists of groups by their first column; the second opens one
// group of the first column, picks rows of a bulk action by their ids and asks for that column alone.
std::vector<std::string> sampleRequests(const json_generator::QueryDefinition& query, bool grouped)
{
    std::vector<std::string> leaves;
    std::vector<std::string> sorts;
    // The direction flips after each sortable column, so a query with two or more of them is
    // sorted both ways in one request.
    bool ascend = true;
    for (const auto& [id, entry] : query.columns.entries())
    {
        const auto& column = entry.column;
        // Doubled braces are fmt's escape for literal ones: a numeric column "id" becomes {"id":
        // {"NE": 1}}.
        leaves.push_back(fmt::format(R"({{"{}": {}}})", column.frontendId, sampleLeaf(column)));
        // A filter-only column has its leaf by now but gets no sort order. Aggregates do get one.
        if (column.filterOnly)
            continue;
        sorts.push_back(fmt::format(R"({{"column": "{}", "ascend": {}}})", column.frontendId, ascend));
        ascend = !ascend;
    }
    const std::string first = firstPlainColumn(query);
    // A single leaf is the whole tree; two or more are wrapped in one AND list.
    const std::string tree =
        leaves.size() == 1 ? leaves.front() : fmt::format(R"({{"AND": [{}]}})", fmt::join(leaves, ", "));
    // The trailing comma belongs to the grouping text, so leaving the grouping out still gives
    // valid JSON. The group value is empty here, while the second request names group "0".
    const std::string grouping = grouped && !first.empty()
                                     ? fmt::format(R"("grouping": {{"groupField": "{}", "groupValue": ""}},)", first)
                                     : std::string();
    std::vector<std::string> requests{fmt::format(R"({{"localFilters": {{"filterTree": {}}}, {} "sortOrders": [{}]}})",
                                                  tree, grouping, fmt::join(sorts, ", "))};
    // With no plain column there is nothing to put into the second request, so such a query is
    // tried with the first one only.
    if (first.empty())
        return requests;
    // The index {0} repeats the one column name in all six places. The two selection entries
    // differ on purpose: one has ids 1 and 2 with selectAll true, the other has id 3 inside group
    // 0 with selectAll false. This request groups whatever the value of `grouped`.
    requests.push_back(fmt::format(R"({{"grouping": {{"groupField": "{0}", "groupValue": "0"}},
                "selection": [{{"column": "{0}", "uniqueIds": [1, 2], "selectAll": true}},
                              {{"groupColumn": "{0}", "groupValue": 0, "column": "{0}", "uniqueIds": [3],
                                "selectAll": false}}],
                "requiredFields": ["{0}"]}})",
                                   first));
    return requests;
}

// Holds what turns a request into executed SQL: inputsFor makes the builder inputs, build expands
// a query's templates for one phase, and run executes the result. The schema is created once for
// the suite, while catalogue, definitions, connection and tree are new for each test. All
// statements of a test go through the one connection, because a temporary session table is visible
// only to the connection that created it.
class QueriesCfgStatements : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        database = std::make_unique<vqtest::MariaDbDatabase>("gridqueries");
        vqtest::createShippedMySqlSchemaWithUpdate(*database);
    }
    // Destroys the database object when the suite ends instead of leaving it to static destruction
    // at program exit.
    static void TearDownTestSuite() { database.reset(); }

    void SetUp() override
    {
        catalogue = vqtest::shippedMySqlCatalogue();
        configuration =
            std::make_unique<utils::ConfigurationManager>(log, std::nullopt, utils::ConfigurationManager::Role::Server);
        // Comes after the catalogue and the configuration because it is built from both. The
        // queries are read from the source tree, so the test sees the file as it stands there.
        definitions = std::make_unique<json_generator::QueryDefinitionsManager>(
            log, *configuration,
            vqtest::readFile(std::filesystem::path(VQ_SOURCE_DIR) / "db/data/statements/queries.cfg"), *catalogue);
        connection = driver.createConnection(database->settings(), log, vqtest::realTime());

        // All > {Sales > computer 12, Lab > computer 13}; the user may see Sales and its computer only.
        root = std::make_shared<vqtest::FakeTreeNode>(1, groups::rootKey(), true);
        // The last argument is true for the groups and false for the two computers; the id also
        // gives the node its UUID through uuidOf.
        sales = std::make_shared<vqtest::FakeTreeNode>(2, da::NodeInfo(u"Sales", uuidOf(2)), true);
        lab = std::make_shared<vqtest::FakeTreeNode>(3, da::NodeInfo(u"Lab", uuidOf(3)), true);
        salesComputer = std::make_shared<vqtest::FakeTreeNode>(12, da::NodeInfo(u"sales-pc", uuidOf(12)), false);
        labComputer = std::make_shared<vqtest::FakeTreeNode>(13, da::NodeInfo(u"lab-pc", uuidOf(13)), false);
        vqtest::FakeTreeNode::link(root, sales);
        vqtest::FakeTreeNode::link(root, lab);
        vqtest::FakeTreeNode::link(sales, salesComputer);
        vqtest::FakeTreeNode::link(lab, labComputer);
        tree.root = root;
        // The nodes are also entered under their own ids, so a node added to this tree has to be
        // linked above and listed here.
        for (const auto& node : std::vector<groups::INodePtr>{root, sales, lab, salesComputer, labComputer})
            tree.nodes[node->getId()] = node;
    }

    json_generator::JGInputFilters inputsFor(const std::string& request) const
    {
        json_generator::JGInputFilters inputs;
        // Only the grid request varies between calls. The filter group is Sales, and the
        // accessible set holds Sales and its computer, leaving out the root and the Lab branch.
        inputs.add(json_generator::input::GroupFilter{sales})
            .add(json_generator::input::LanguageId{1})
            .add(json_generator::input::GridRequest{utils::JsonValue::parseTextDefault(request)})
            .add(json_generator::input::AccessibleGroups{{sales, salesComputer}, false})
            .add(json_generator::input::ExcludeRemoved{true})
            // The computers' read right widens the viewable objects by a UUID text function of the schema.
            .add(json_generator::input::ObjectReference{
                taliso::AccessRight{boost::uuids::string_generator()("00000000-0000-0000-7004-000000000000"), 1}});
        // Every query gets all of these parameters, whether its text names them or not. The
        // process id 10000000001 is above 4294967295, so it does not fit in 32 bits.
        for (const auto& [name, value] : std::map<std::string, std::string>{{"MODULE.ID", "5"},
                                                                            {"PROCESS.ID", "10000000001"},
                                                                            {"ALARM.ID", "7"},
                                                                            {"BACKGROUNDTASK.ID", "3"},
                                                                            {"TOP.LEVEL.GROUP", "0"},
                                                                            {"AUDIT.LOG.ACCESS", "0"}})
            inputs.add(json_generator::input::NamedParameter{name, value});
        return inputs;
    }

    // The statements of one phase, each template built on the result of the one before.
    json_generator::QueryBuilderResult build(const json_generator::QueryDefinition& query,
                                             const std::vector<json_generator::StatementText>& templates,
                                             SessionPhase phase, const json_generator::JGInputFilters& inputs)
    {
        // Stays empty when a query has no templates for the phase, and is then returned as it is.
        json_generator::QueryBuilderResult result;
        for (std::size_t i = 0; i < templates.size(); ++i)
        {
            // In the count phase only the last template is built as the count. With three
            // templates the first two are built for SelectIntoSession and the third for
            // SelectIntoSessionCount.
            const bool last = i + 1 == templates.size();
            const SessionPhase builderPhase =
                phase == SessionPhase::SelectIntoSessionCount && !last ? SessionPhase::SelectIntoSession : phase;
            std::optional<json_generator::MaxIdCondition> maxId;
            // The id bound applies only while the session is filled, and only for a query with a
            // main column, whose table and column are joined as "table.column". In all other cases
            // maxId stays unset.
            if (query.mainColumn &&
                (phase == SessionPhase::SelectIntoSession || phase == SessionPhase::SelectIntoSessionCount))
                maxId = json_generator::MaxIdCondition{1000, query.mainColumn->first + "." + query.mainColumn->second};
            // A new builder is made for each template, because the phase can change at the last
            // one.
            json_generator::QueryBuilder builder(log, tree, *catalogue, *connection, inputs, user, query.columns,
                                                 query.userAliases, builderPhase, nullptr, query.maxExecutionHintTime,
                                                 maxId, std::nullopt, false, vqtest::realTime());
            // The earlier result is moved in and replaced by the returned one, so the templates
            // have to be built in their listed order.
            result = builder.build(templates[i].text, templates[i].line, std::move(result));
        }
        return result;
    }

    void run(const std::vector<std::string>& statements)
    {
        for (const auto& text : statements)
        {
            SCOPED_TRACE(text);
            auto statement = connection->createStatement();
            const dbc::SqlRequest request(dbc::sqlStatement<"MISC">(), text);
            // rfind with position 0 is a starts-with test. It is case-sensitive and allows no
            // leading blank: a text that opens in any other way goes to execute, which reads no
            // rows.
            if (text.rfind("SELECT", 0) == 0 || text.rfind("SHOW", 0) == 0)
            {
                // Reads to the last row, so that an error raised while rows are being produced
                // shows up too. A null result set just ends the loop.
                auto rows = statement->executeQuery(request);
                while (rows && rows->next())
                {
                }
            }
            else
                statement->execute(request);
        }
    }

    // Built with the request, as the engine does: a selection names columns, which have no text in the
    // session table's phase, and the builder must leave the request alone there.
    void createSessionTable(const json_generator::QueryDefinition& query, const json_generator::JGInputFilters& inputs)
    {
        // The phase has no maximum id, so both optional arguments are nullopt here, unlike in
        // build.
        json_generator::QueryBuilder builder(log, tree, *catalogue, *connection, inputs, user, query.columns,
                                             query.userAliases, SessionPhase::CreateSessionTable, nullptr,
                                             query.maxExecutionHintTime, std::nullopt, std::nullopt, false,
                                             vqtest::realTime());
        const auto created = builder.build(query.sessionTableCreate, query.sessionTableCreateLine, {});
        // The drop runs first because the previous request or query may have left a session table
        // of the same name on this connection. The pattern comes from the catalogue at run time,
        // hence fmt::runtime.
        std::vector<std::string> statements{
            fmt::format(fmt::runtime(catalogue->getStatement(dbc::sqlStatement<"DROP_TEMPORARY_TABLE">()).text),
                        json_generator::sessionTableName(*catalogue))};
        for (auto& text : created.toStatements(nullptr, std::nullopt))
            statements.push_back(std::move(text));
        run(statements);
    }

    static bool isGroupsList(const std::string& name)
    {
        // The result decides whether the first sample request carries a grouping. "alarmsGroups"
        // matches by its ending, "alarmsByGroup" does not; a list of groups named otherwise has to
        // be added here by name.
        return name.ends_with("Groups") || name == "dashboardAlarmsCountBy" || name == "dashboardModuleCountByStatus" ||
               name == "dashboardComputersByStatusOrVersion" || name == "dashboardIncidentsCountBy";
    }

    static inline std::unique_ptr<vqtest::MariaDbDatabase> database;
    vqtest::RecordingReporter log;
    std::unique_ptr<dbc::ISqlStatementsHandler> catalogue;
    std::unique_ptr<utils::ConfigurationManager> configuration;
    std::unique_ptr<json_generator::QueryDefinitionsManager> definitions;
    dbc::my_sql::DriverImpl driver;
    // Declared after the driver that creates it, so it is destroyed before the driver. The log
    // stands ahead of both and outlives them.
    std::unique_ptr<dbc::Connection> connection;
    vqtest::FakeGroupsTree tree;
    std::shared_ptr<vqtest::FakeTreeNode> root, sales, lab, salesComputer, labComputer;
    // The number 77 is no node's id in the tree, so the user's UUID matches none of the groups or
    // computers.
    json_generator::UserUuid user{uuidOf(77)};
};

TEST_F(QueriesCfgStatements, EveryQueryRunsInEachOfItsPhasesForASampleRequest)
{
    // Both ends are included, so a query added within this id range is covered without a change
    // here.
    for (std::int32_t id = dbc::kFirstGridQuery; id <= dbc::kLastGridQuery; ++id)
    {
        const std::string name(dbc::sqlStatementName(id));
        SCOPED_TRACE(name);
        const auto query = definitions->get(name);
        // A missing definition ends the whole test, whereas an exception below costs only the
        // current request.
        ASSERT_TRUE(query);
        for (const auto& request : sampleRequests(*query, isGroupsList(name)))
        {
            SCOPED_TRACE(request);
            const auto inputs = inputsFor(request);
            try
            {
                // A query without session statements goes straight to its fetch.
                if (!query->selectIntoSession.empty())
                {
                    // Recreated for each request, and ahead of the fills and the fetch, so no rows
                    // of an earlier request are left in it.
                    createSessionTable(*query, inputs);
                    // The rows of a session, with the row limit a first page asks for, and the count variant.
                    run(build(*query, query->selectIntoSession, SessionPhase::SelectIntoSession, inputs)
                            .toStatements(catalogue.get(), 1001));
                    run(build(*query, query->selectIntoSession, SessionPhase::SelectIntoSessionCount, inputs)
                            .toStatements(catalogue.get(), 100001));
                }
                // Runs for every query and after the fills, since the fetch of a session query
                // reads the table they filled.
                run(build(*query, query->fetch, SessionPhase::FetchUsingSession, inputs)
                        .toStatements(catalogue.get(), 100));
            }
            catch (const std::exception& error)
            {
                // Records the failure without stopping: the remaining phases of this request are
                // skipped and the loop goes on with the next one. The traces add the query name
                // and the request to the message.
                ADD_FAILURE() << error.what();
            }
        }
    }
}

}  // namespace queries_cfg_statements_test

/*
 * Runs JsonGeneratorEngine against a fake connection and checks both ends: the SQL it sends, with
 * the way each statement is run, and the rows, counts, errors and log lines it gives back. A test
 * fills in the definition and scripts the answers through onQuery and onUpdate before the
 * statements run. Rows travel from engineRows through the engine into a recording processor or the
 * JSON serializer. Some tests hand ready SQL to run() by way of preparedOf; others let the engine
 * build it from the definition's lists. Each test has its own connection, so its record of
 * statements starts empty.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/json/JsonValue.h"
#include "common/trace/TraceEvents.h"
#include "common/utils/ITimeSource.h"
#include "db/Connection.h"
#include "db/SQLException.h"
#include "db/decorators/ConnectionWithStatistics.h"
#include "db/decorators/StatementsStatisticsManager.h"
#include "db/mysql/MySQLException.h"
#include "platform/TraceProvider.h"
#include "support/FakeConnection.h"
#include "support/FakeGroupsManager.h"
#include "support/FakeResultSet.h"
#include "support/RecordingReporter.h"
#include "support/ShippedCatalogue.h"
#include "web/grid/DbResultJsonSerializer.h"
#include "web/grid/JsonGeneratorEngine.h"
#include "web/grid/JsonGeneratorError.h"

namespace
{

using json_generator::JsonGeneratorEngine;
using json_generator::PreparedQuery;
using json_generator::QueryDefinition;
using json_generator::SessionPhase;

// Keeps the rows it is handed as text, whatever the columns say.
class GridEngineRecordingProcessor : public json_generator::DbResultProcessor
{
public:
    // Reads the cursor to its end and appends to both lists without clearing them. A test that
    // compares the whole contents therefore needs a fresh processor for each run.
    void process(dbc::ResultSet& rows, const std::vector<const json_generator::ColumnInfo*>& columns) override
    {
        for (const auto* column : columns)
            columnIds.push_back(column->frontendId);
        while (rows.next())
        {
            std::vector<std::string> row;
            // NULL is asked for before the text is read, and is kept as the word NULL. A real text
            // with that spelling would look the same here.
            for (std::uint32_t i = 0; i < rows.columnCount(); ++i)
                row.push_back(rows.isNull(i) ? "NULL" : rows.getString(i));
            // The parameter hides the member of the same name, so this-> is needed to reach the
            // collected rows.
            this->rows.push_back(row);
        }
    }

    std::vector<std::string> columnIds;
    std::vector<std::vector<std::string>> rows;
};

// One name serves as the frontend id and as the database column, so the column "id" shows up as
// items.id in the generated select list.
json_generator::ColumnInfo itemsColumn(const std::string& id)
{
    json_generator::ColumnInfo column;
    column.frontendId = id;
    column.table.base = "items";
    column.columnId.base = id;
    return column;
}

PreparedQuery preparedOf(std::vector<std::string> statements)
{
    PreparedQuery prepared;
    prepared.result.statements = std::move(statements);
    // An easily recognised number: the test of a refused update expects it back from the error's
    // line().
    prepared.result.sourceLine = 42;
    return prepared;
}

using EngineRun = vqtest::FakeConnection::Run;

// The rows a statement answers with: integer ids, and names where a row has two cells (NULL as "NULL").
dbc::ResultSetPtr engineRows(const std::vector<std::vector<std::string>>& rows)
{
    std::vector<vqtest::FakeResultSet::Column> columns = {{"id", dbc::ColumnType_LongLong}};
    // The first row alone decides the shape: {{"1"}} gives just id, {{"1", "one"}} gives id and
    // name. Later rows must have as many cells as the first. An empty list gives an id column
    // without rows.
    if (!rows.empty() && rows.front().size() > 1)
        columns.push_back({"name", dbc::ColumnType_VarString});
    std::vector<vqtest::FakeResultSet::Row> cells;
    for (const auto& row : rows)
    {
        vqtest::FakeResultSet::Row cellRow;
        for (const auto& cell : row)
            cellRow.push_back(cell == "NULL" ? std::nullopt : std::optional<std::string>(cell));
        cells.push_back(std::move(cellRow));
    }
    return std::make_unique<vqtest::FakeResultSet>(std::move(columns), std::move(cells));
}

// How each statement was run, with its text.
std::vector<std::pair<EngineRun, std::string>> runsOf(const vqtest::FakeConnection& connection)
{
    // Keeps the order of execution and leaves out the statement ids, so that a whole test can be
    // compared with one expected list.
    std::vector<std::pair<EngineRun, std::string>> runs;
    for (const auto& statement : connection.statements())
        runs.emplace_back(statement.run, statement.text);
    return runs;
}

}  // namespace

// The engine on a session without a server: the tests script what each statement the engine writes answers and
// check the statements it ran; the shipped lists' SQL runs on MariaDB in QueriesCfgRowsTest and
// QueriesCfgStatementsTest, and the sessions' in JsonGeneratorTest.
class JsonGeneratorEngineTest : public ::testing::Test
{
protected:
    // The catalogue is loaded once and handed to each engine by dereferencing this pointer, so it
    // has to stay in place until the last test is done.
    static void SetUpTestSuite() { catalogue = vqtest::shippedMySqlCatalogue(); }
    static void TearDownTestSuite() { catalogue.reset(); }

    // The starting definition can only fetch. It has no session fill, no action and no main
    // column, and a test adds the ones it needs before it calls the engine.
    void SetUp() override
    {
        definition = std::make_shared<QueryDefinition>();
        definition->name = "machines";
        definition->columns.insertOrReplace(itemsColumn("id"));
        definition->columns.insertOrReplace(itemsColumn("name"));
        definition->fetch = {{"SELECT #REQUESTED.COLUMNS FROM items ORDER BY id", 7}};
    }

    // Engines made in one test share the connection and the definition. Their statements therefore
    // land in one record, and a change to the definition is there for the next engine that is
    // built.
    std::unique_ptr<JsonGeneratorEngine> engine(json_generator::JGInputFilters inputs = {})
    {
        return std::make_unique<JsonGeneratorEngine>(reporter, groups, *connection, *catalogue, std::move(inputs),
                                                     json_generator::UserUuid(), definition, nullptr,
                                                     utils::defaultTimeSource());
    }

    static std::unique_ptr<dbc::SqlStatementsHandler> catalogue;
    vqtest::RecordingReporter reporter;
    vqtest::FakeGroupsManager groups;
    // A shared pointer because the statistics decorator is given the connection in that form,
    // while the engines get it dereferenced.
    std::shared_ptr<vqtest::FakeConnection> connection = std::make_shared<vqtest::FakeConnection>();
    std::shared_ptr<QueryDefinition> definition;
};

std::unique_ptr<dbc::SqlStatementsHandler> JsonGeneratorEngineTest::catalogue;

TEST_F(JsonGeneratorEngineTest, TheLastQueryGivesTheRowsAndTheLastCommandOrUpdateTheCount)
{
    auto grid = engine();
    // Searching with rfind from position 0 is a starts-with test. Inserts report 3 rows and other
    // updates 2, so a count taken from the wrong statement would show: in the second block the
    // update's 2 must give way to the 0 of the drop.
    connection->onUpdate = [](const vqtest::FakeConnection::Statement& s) {
        return s.text.rfind("INSERT", 0) == 0 ? std::uint64_t{3} : std::uint64_t{2};
    };
    {
        // An insert's count survives the select after it.
        connection->onQuery = [](const auto&) { return engineRows({{"1"}, {"2"}, {"5"}}); };
        GridEngineRecordingProcessor rows;
        const auto count = grid->run(
            &rows, preparedOf({"CREATE TEMPORARY TABLE scratch (id BIGINT)", "INSERT INTO scratch SELECT id FROM items",
                               "SELECT id FROM scratch ORDER BY id"}));
        EXPECT_EQ(count, 3u);
        EXPECT_EQ(rows.rows, (std::vector<std::vector<std::string>>{{"1"}, {"2"}, {"5"}}));
    }
    {
        // A command after the select keeps the select's rows; its own result (no rows: 0) is the count.
        connection->onQuery = [](const auto&) { return engineRows({{"1"}, {"12"}, {"15"}}); };
        GridEngineRecordingProcessor rows;
        // The lower-case update and drop must be classed like their upper-case forms; the expected
        // list below has them as Update and Execute.
        const auto count =
            grid->run(&rows, preparedOf({"update scratch SET id = id + 10 WHERE id > 1",
                                         "SELECT id FROM scratch ORDER BY id", "drop TEMPORARY TABLE scratch"}));
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(rows.rows, (std::vector<std::vector<std::string>>{{"1"}, {"12"}, {"15"}}));
    }
    {
        // A WITH query that names a column such as last_updated still reads.
        connection->onQuery = [](const auto&) { return engineRows({{"1"}, {"5"}}); };
        GridEngineRecordingProcessor rows;
        // The column name last_updated contains the word update, so looking for that keyword
        // anywhere in the text would run this statement as an update and give no rows.
        grid->run(&rows, preparedOf({"WITH recent AS (SELECT id, last_updated FROM items WHERE last_updated IS NOT "
                                     "NULL) SELECT id FROM recent ORDER BY id"}));
        EXPECT_EQ(rows.rows, (std::vector<std::vector<std::string>>{{"1"}, {"5"}}));
    }
    // Each statement went the way its kind is run, in the order given.
    const std::vector<std::pair<EngineRun, std::string>> expected = {
        {EngineRun::Execute, "CREATE TEMPORARY TABLE scratch (id BIGINT)"},
        {EngineRun::Update, "INSERT INTO scratch SELECT id FROM items"},
        {EngineRun::Query, "SELECT id FROM scratch ORDER BY id"},
        {EngineRun::Update, "update scratch SET id = id + 10 WHERE id > 1"},
        {EngineRun::Query, "SELECT id FROM scratch ORDER BY id"},
        {EngineRun::Execute, "drop TEMPORARY TABLE scratch"},
        {EngineRun::Query,
         "WITH recent AS (SELECT id, last_updated FROM items WHERE last_updated IS NOT NULL) SELECT id "
         "FROM recent ORDER BY id"}};
    // The connection keeps one record for the whole test, so the list covers all three blocks:
    // three statements, three more, then the single WITH query.
    EXPECT_EQ(runsOf(*connection), expected);
}

TEST_F(JsonGeneratorEngineTest, AProcessorNeedsALastQueryAndDatabaseErrorsNameTheQuery)
{
    auto grid = engine();
    GridEngineRecordingProcessor rows;
    try
    {
        // Passing a processor means that rows are wanted. With no select among the statements
        // there is nothing to hand it, and the run must end in an error, not in an empty grid.
        grid->run(&rows, preparedOf({"UPDATE items SET name = name WHERE id = 1"}));
        FAIL() << "an update gave rows";
    }
    catch (const json_generator::JsonGeneratorError& e)
    {
        EXPECT_STREQ(e.what(), "The last query didn't return any results");
        EXPECT_EQ(e.line(), 42u);
    }
    // The error the server gives for a missing table.
    connection->onQuery = [](const vqtest::FakeConnection::Statement& s) -> dbc::ResultSetPtr {
        // The body only throws, so the return type has to be spelled out above; left to deduction
        // it would be void.
        throw dbc::my_sql::MySQLException("Table 'vq.no_such_table' doesn't exist", "42S02", 1146, s.text);
    };
    try
    {
        grid->run(&rows, preparedOf({"SELECT id FROM no_such_table"}));
        FAIL() << "a missing table gave rows";
    }
    catch (const json_generator::JsonGeneratorError& e)
    {
        // The start of the message is fixed, with the query's name and the server's error number.
        // The table name may stand anywhere after it.
        const std::string message = e.what();
        EXPECT_EQ(message.rfind("JSONGenerator error while executing 'machines' query: Sql error 1146", 0), 0u)
            << message;
        EXPECT_NE(message.find("no_such_table"), std::string::npos) << message;
    }
}

TEST_F(JsonGeneratorEngineTest, AKilledQueryLeavesAsTheDatabaseError)
{
    // The error a query stopped by another session's KILL QUERY gives, as a cancellation request does; the
    // stop on a real server is JsonGeneratorTest's cancelled fetch.
    connection->onQuery = [](const vqtest::FakeConnection::Statement& s) -> dbc::ResultSetPtr {
        throw dbc::my_sql::MySQLException("Query execution was interrupted", "70100", 1317, s.text);
    };
    auto grid = engine();
    try
    {
        GridEngineRecordingProcessor rows;
        grid->run(&rows, preparedOf({"WITH big AS (SELECT a.seq * b.seq AS v FROM seq_1_to_1000000 a, "
                                     "seq_1_to_1000000 b) SELECT SUM(v) FROM big"}));
        FAIL() << "the query ran to its end";
    }
    catch (const dbc::SQLException& e)
    {
        // Error 1146 in the test above is turned into a JsonGeneratorError with the query's name,
        // but 1317 keeps its database type. That lets a caller tell a cancelled query from a
        // broken one by isQueryInterrupted().
        EXPECT_TRUE(e.isQueryInterrupted()) << e.what();
    }
    // A stopped query is not run again.
    EXPECT_EQ(connection->statements().size(), 1u);
}

TEST_F(JsonGeneratorEngineTest, TheMaximumIdComesFromTheRequestOrTheMainColumn)
{
    definition->selectIntoSession = {{"SELECT id FROM items", 3}};
    // The highest stored id: 5 in items; MAX over no rows is NULL.
    connection->onQuery = [](const vqtest::FakeConnection::Statement& s) {
        // Two tables are told apart by the text of the statement: empty_items answers NULL and
        // anything else 5. The value is a single cell, as a MAX query gives it.
        return engineRows({{s.text.find("empty_items") != std::string::npos ? "NULL" : "5"}});
    };
    {
        // Without a main column there is none.
        EXPECT_FALSE(engine()->selectIntoSession(std::nullopt, false, false).maxId.has_value());
    }
    definition->mainColumn = std::make_pair(std::string("items"), std::string("id"));
    {
        json_generator::JGInputFilters inputs;
        // Zero must count as a given maximum. If it were taken for "not set", the engine would ask
        // the database and return 5.
        inputs.add(json_generator::input::GridRequest{utils::JsonValue::parseTextShared(R"({"maxId": 0})", true)});
        EXPECT_EQ(engine(inputs)->selectIntoSession(std::nullopt, false, false).maxId, 0);
    }
    {
        EXPECT_EQ(engine()->selectIntoSession(3, false, false).maxId, 3);
        // Neither a request's nor a given maximum asks the database.
        EXPECT_TRUE(connection->statements().empty());
        // With nothing in the request and no argument, the main column is the last source left,
        // and this is the first call that sends a statement.
        EXPECT_EQ(engine()->selectIntoSession(std::nullopt, false, false).maxId, 5);
    }
    definition->mainColumn = std::make_pair(std::string("empty_items"), std::string("id"));
    {
        // MAX over no rows is NULL, read as 0.
        EXPECT_EQ(engine()->selectIntoSession(std::nullopt, false, false).maxId, 0);
    }
    const auto statements = connection->statements();
    // Five calls were made and just the last two needed a query. With both flags false no fill was
    // run either, or its statement would be counted here. The check has to stop the test on
    // failure because the loop reads both entries by index.
    ASSERT_EQ(statements.size(), 2u);
    for (const auto& [statement, table] : {std::pair{statements[0], "items"}, std::pair{statements[1], "empty_items"}})
    {
        EXPECT_EQ(statement.run, EngineRun::Query);
        // The query goes out under its catalogue number, with the main column's name and table
        // filled into the text.
        EXPECT_EQ(statement.id, dbc::sqlStatement<"SELECT_MAX_VALUE">());
        EXPECT_EQ(statement.text, std::string("SELECT MAX(id) FROM ") + table);
    }
}

TEST_F(JsonGeneratorEngineTest, ASessionIsFilledAndThenFetched)
{
    definition->sessionTableCreate = "CREATE TEMPORARY TABLE session_temp_table (ID BIGINT PRIMARY KEY)";
    definition->selectIntoSession = {{"SELECT id FROM items WHERE id > 1", 4}};
    definition->fetch = {{"SELECT #REQUESTED.COLUMNS FROM items JOIN session_temp_table s ON s.ID = items.id "
                          "ORDER BY items.id",
                          5}};
    // The session table's columns, one row each; the fill's two rows; the fetch reads them back.
    connection->onUpdate = [](const auto&) { return std::uint64_t{2}; };
    connection->onQuery = [](const vqtest::FakeConnection::Statement& s) {
        // One row for SHOW COLUMNS means one column in the session table, which is the count
        // expected below. Any other query here is the fetch, and it answers with an id and a name
        // per row.
        return s.text.rfind("SHOW COLUMNS", 0) == 0 ? engineRows({{"ID"}}) : engineRows({{"2", "two"}, {"5", "five"}});
    };
    auto grid = engine();
    // The columns are counted on a real table, so this call drops and creates the session table by
    // itself. The fill that follows does not rely on that table and makes it again.
    EXPECT_EQ(grid->sessionColumnCount(), 1);
    json_generator::DbResultJsonSerializer page({}, nullptr);
    // The result is the number of rows the fill inserted, as reported by onUpdate, and not the
    // number of rows fetched.
    EXPECT_EQ(grid->selectIntoSessionAndFetch(page), 2u);
    // engineRows declares id as LongLong and name as VarString, which matches the bare number and
    // the quoted text in the JSON.
    EXPECT_EQ(page.entities(), (std::vector<std::string>{R"({"id": 2,"name": "two"})", R"({"id": 5,"name": "five"})"}));
    ASSERT_TRUE(page.totalTime.has_value());
    EXPECT_TRUE(
        reporter.contains("JsonGeneratorEngine query 'machines' execution time (build/execute/serialize) is: "));

    // A second fill starts from an empty table.
    json_generator::DbResultJsonSerializer again({}, nullptr);
    // This is a new engine on the same connection. A temporary table lives as long as its database
    // session, so without the drop the second create would fail on the table left by the first
    // fill.
    EXPECT_EQ(engine()->selectIntoSessionAndFetch(again), 2u);
    EXPECT_EQ(again.entities().size(), 2u);

    // IF EXISTS lets the very first drop succeed, when there is no session table yet.
    const std::pair<EngineRun, std::string> drop{EngineRun::Execute,
                                                 "DROP TEMPORARY TABLE IF EXISTS session_temp_table"};
    const std::pair<EngineRun, std::string> create{EngineRun::Execute,
                                                   "CREATE TEMPORARY TABLE session_temp_table (ID BIGINT PRIMARY KEY)"};
    const std::pair<EngineRun, std::string> fill{EngineRun::Update,
                                                 "INSERT INTO session_temp_table SELECT id FROM items WHERE id > 1"};
    const std::pair<EngineRun, std::string> fetch{EngineRun::Query,
                                                  "SELECT items.id, items.name FROM items JOIN "
                                                  "session_temp_table s ON s.ID = items.id ORDER BY items.id"};
    // Read it as three groups: drop, create and SHOW COLUMNS for the column count, then drop,
    // create, fill and fetch, twice. The fill has to stand before its fetch, since the fetch joins
    // the session table.
    const std::vector<std::pair<EngineRun, std::string>> expected = {
        drop,  create, {EngineRun::Query, "SHOW COLUMNS FROM session_temp_table"},
        drop,  create, fill,
        fetch, drop,   create,
        fill,  fetch};
    EXPECT_EQ(runsOf(*connection), expected);
}

TEST_F(JsonGeneratorEngineTest, AQueryWithoutASessionOnlyFetches)
{
    // The two JsonGenerator log lines checked at the end are expected with this switch on.
    definition->debug = true;
    connection->onQuery = [](const auto&) { return engineRows({{"1", "one"}, {"2", "two"}, {"5", "five"}}); };
    GridEngineRecordingProcessor rows;
    // The count is that of the session fill. There is no fill here, so it is 0 although three rows
    // are fetched.
    EXPECT_EQ(engine()->selectIntoSessionAndFetch(rows), 0u);
    // The requested columns reach the processor in the order of the select list.
    EXPECT_EQ(rows.columnIds, (std::vector<std::string>{"id", "name"}));
    EXPECT_EQ(rows.rows.size(), 3u);
    EXPECT_TRUE(reporter.contains("JsonGenerator query 'machines'"));
    EXPECT_TRUE(reporter.contains("JsonGenerator >>>SELECT items.id, items.name FROM items ORDER BY id;"));
    // The request names no columns, so #REQUESTED.COLUMNS becomes both columns of the definition,
    // in the order they were inserted. The semicolon in the logged text is not part of the
    // statement that is run.
    EXPECT_EQ(connection->texts(), std::vector<std::string>{"SELECT items.id, items.name FROM items ORDER BY id"});
}

TEST_F(JsonGeneratorEngineTest, MissingListsAndBuilderErrorsAreRefusedWithTheQueryName)
{
    auto grid = engine();
    try
    {
        // SetUp gives the definition a fetch list only, so neither the fill here nor the action
        // below has a statement to run.
        grid->selectIntoSession(std::nullopt, false, false);
        FAIL();
    }
    catch (const json_generator::JsonGeneratorError& e)
    {
        EXPECT_STREQ(e.what(), "Query 'machines' doesn't support sessions");
    }
    GridEngineRecordingProcessor rows;
    std::optional<json_generator::IdsSource> ids = json_generator::IdsSource(std::string("1,2"));
    try
    {
        grid->applyAction(rows, ids);
        FAIL();
    }
    catch (const json_generator::JsonGeneratorError& e)
    {
        EXPECT_STREQ(e.what(), "Query 'machines' doesn't support applyAction");
    }
    // A builder's own error is told with the query's name.
    try
    {
        // Calling prepare() builds the text without running it, so this error arises before any
        // statement is sent.
        grid->prepare({{"SELECT #REQUESTED.COLUMNS, #COUNT.COLUMN FROM items", 9}}, SessionPhase::FetchUsingSession,
                      std::nullopt, std::nullopt, false);
        FAIL();
    }
    catch (const json_generator::JsonGeneratorError& e)
    {
        // Close to the text for a failed statement, but not equal: here the colon follows the name
        // at once, while a database error reads 'machines' query: and then the SQL error.
        EXPECT_EQ(std::string(e.what()).rfind("JSONGenerator error while executing 'machines': ", 0), 0u) << e.what();
    }
}

TEST_F(JsonGeneratorEngineTest, AnActionRunsOnTheGivenIdsAndTakesThem)
{
    // The given ids replace #SESSION.IDS as they stand, so "1,5" ends up as IN (1,5).
    definition->applyAction = {{"SELECT #REQUESTED.COLUMNS FROM items WHERE id IN (#SESSION.IDS) ORDER BY id", 11}};
    connection->onQuery = [](const auto&) { return engineRows({{"1", "one"}, {"5", "five"}}); };
    GridEngineRecordingProcessor rows;
    std::optional<json_generator::IdsSource> ids = json_generator::IdsSource(std::string("1,5"));
    engine()->applyAction(rows, ids);
    // The engine empties the caller's optional. Whoever wants to run a second action has to supply
    // the ids again.
    EXPECT_FALSE(ids.has_value());
    EXPECT_EQ(connection->texts(),
              std::vector<std::string>{"SELECT items.id, items.name FROM items WHERE id IN (1,5) ORDER BY id"});
    EXPECT_EQ(rows.rows, (std::vector<std::vector<std::string>>{{"1", "one"}, {"5", "five"}}));
}

TEST_F(JsonGeneratorEngineTest, BuildingEachStatementAndTheResultAreTracedWhenTheGridGroupIsEnabled)
{
    platform::RecordingTraceSink sink;
    // The sink lives on this test's stack, so the previous one is remembered and must be put back
    // before the test returns.
    platform::ITraceSink* previous = platform::setTraceSink(&sink);
    platform::registerTraceProvider();
    // The callback is called by hand to switch tracing on. The keyword passed here is the same one
    // that each recorded event must carry in the loop below.
    platform::traceEnableCallback(nullptr, 1, 0, 0x200000000000ULL, 0, nullptr, nullptr);
    connection->onQuery = [](const auto&) { return engineRows({{"1", "one"}, {"2", "two"}, {"5", "five"}}); };
    GridEngineRecordingProcessor rows;
    auto grid = engine();
    // prepare() is an argument of run(), so building has finished before run() begins. That is why
    // the build pair comes before the execute and serialize pairs in the expected list.
    grid->run(&rows,
              grid->prepare(definition->fetch, SessionPhase::FetchUsingSession, std::nullopt, std::nullopt, false));
    // Tracing is switched off and the old sink restored before the first ASSERT. A failing ASSERT
    // leaves the test at once, and a later cleanup would be skipped with the local sink still
    // installed.
    platform::traceEnableCallback(nullptr, 0, 0, 0, 0, nullptr, nullptr);
    platform::unregisterTraceProvider();
    platform::setTraceSink(previous);

    std::vector<std::pair<trace::Task, trace::Opcode>> expected = {
        {trace::Task::JG_buildQuery, trace::Opcode::Start},
        {trace::Task::JG_buildQuery, trace::Opcode::Stop},
        {trace::Task::JG_executeStatement, trace::Opcode::Start},
        {trace::Task::JG_executeStatement, trace::Opcode::Stop},
        {trace::Task::JG_serialize, trace::Opcode::Start},
        {trace::Task::JG_serialize, trace::Opcode::Stop},
    };
    const auto events = sink.events();
    // The sizes must agree before the loop and the checks after it use an index.
    ASSERT_EQ(events.size(), expected.size());
    for (std::size_t i = 0; i < events.size(); ++i)
    {
        const auto descriptor = trace::eventOf(expected[i].first, expected[i].second);
        ASSERT_TRUE(descriptor.has_value());
        EXPECT_EQ(events[i].descriptor.id, descriptor->id) << i;
        EXPECT_EQ(events[i].descriptor.keyword, 0x200000000000ULL) << i;
    }
    // Event 2 is the start of execution and carries the SQL text as its one field. Event 0 is the
    // start of building, when there is no text to report yet.
    ASSERT_EQ(events[2].fields.size(), 1u);
    EXPECT_EQ(std::get<std::string>(events[2].fields[0]), "SELECT items.id, items.name FROM items ORDER BY id");
    EXPECT_TRUE(events[0].fields.empty());
}

TEST_F(JsonGeneratorEngineTest, StatementsAreCountedUnderTheGridQuerysOwnStatementNumber)
{
    dbc::StatementsStatisticsManager statistics(utils::defaultTimeSource());
    connection->onQuery = [](const auto&) { return engineRows({{"1"}, {"2"}, {"5"}}); };
    // The decorator sits between the engine and the fake: it passes statements on and counts them
    // in the manager, while the rows still come from onQuery.
    dbc::ConnectionWithStatistics counted(connection, &statistics, utils::defaultTimeSource());
    struct Case
    {
        std::string queryName;
        ESqlStatement counted;
    };
    // A catalogue statement's name is no grid query, so it does not lend its number.
    const std::vector<Case> cases = {{"machines", dbc::sqlStatement<"machines">()},
                                     {"notifications", dbc::sqlStatement<"notifications">()},
                                     {"no_such_query", dbc::sqlStatement<"MISC">()},
                                     {"SELECT_MAX_VALUE", dbc::sqlStatement<"MISC">()}};
    for (const auto& c : cases)
    {
        // All cases share one manager, so the counts of the case before have to go first.
        statistics.resetTotals();
        definition->name = c.queryName;
        // Built directly and not through engine(), which would use the plain connection and leave
        // nothing to count. The name is set before, so each engine starts with the one its case is
        // about.
        JsonGeneratorEngine grid(reporter, groups, counted, *catalogue, {}, json_generator::UserUuid(), definition,
                                 nullptr, utils::defaultTimeSource());
        GridEngineRecordingProcessor rows;
        grid.run(&rows, preparedOf({"CREATE TEMPORARY TABLE counted (id INT)", "SELECT id FROM items"}));
        // Without a processor no rows are wanted, so a run that ends in a DROP is accepted.
        grid.run(nullptr, preparedOf({"DROP TEMPORARY TABLE counted"}));
        const auto report = statistics.getTotalStatistics();
        std::int64_t calls = 0;
        for (const auto& row : report.rows)
        {
            EXPECT_EQ(row.statementId, static_cast<std::int32_t>(c.counted)) << c.queryName;
            calls += row.calls;
        }
        // The create, the select and the drop make 3 calls, all under the number checked above.
        // The sum also catches an empty report, for which the loop would check nothing.
        EXPECT_EQ(calls, 3) << c.queryName;
    }
}

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/config/ConfigurationManager.h"
#include "db/EDbmsType.h"
#include "db/SqlRequest.h"
#include "db/mysql/DriverImpl.h"
#include "db/statements/SqlStatementsHandler.h"
#include "support/MariaDbFixture.h"
#include "support/RecordingReporter.h"
#include "support/ShippedCatalogue.h"
#include "support/TempDir.h"
#include "tests/support/RealTime.h"
#include "web/grid/ColumnInfo.h"
#include "web/grid/JsonGeneratorError.h"
#include "web/grid/QueryDefinitionsManager.h"

namespace grid_query_definitions_loader_test
{

using json_generator::JsonGeneratorError;
using json_generator::PhasedText;
using json_generator::QueryDefinition;
using json_generator::QueryDefinitionsManager;
using json_generator::SessionPhase;

// The registry over files written by the test, with the shipped catalogue of either dialect and settings
// from an INI file of its own.
class QueryDefinitionsLoaderTest : public ::testing::Test
{
protected:
    QueryDefinitionsLoaderTest() { configure(""); }

    void configure(const std::string& serverSection)
    {
        const auto ini = dir / "server.ini";
        std::ofstream(ini) << "[Server]\n" << serverSection;
        configuration.reset();
        configuration =
            std::make_unique<utils::ConfigurationManager>(log, ini, utils::ConfigurationManager::Role::Server);
    }

    const dbc::ISqlStatementsHandler& catalogue(dbc::EDbmsType kind)
    {
        auto& slot = kind == dbc::EDbmsType_MySQL ? m_mySql : m_microsoftSql;
        if (!slot)
            slot = std::make_unique<dbc::SqlStatementsHandler>(kind, std::filesystem::path(VQ_SOURCE_DIR) /
                                                                         "db/data/statements");
        return *slot;
    }

    std::unique_ptr<QueryDefinitionsManager> load(const std::string& text, dbc::EDbmsType kind = dbc::EDbmsType_MySQL)
    {
        return std::make_unique<QueryDefinitionsManager>(log, *configuration, text, catalogue(kind));
    }

    std::optional<JsonGeneratorError> loadError(const std::string& text, dbc::EDbmsType kind = dbc::EDbmsType_MySQL)
    {
        try
        {
            load(text, kind);
        }
        catch (const JsonGeneratorError& e)
        {
            return e;
        }
        return std::nullopt;
    }

    // One query item named "q" with the members given, which start on line 2.
    static std::string oneQuery(const std::string& members)
    {
        return "{\"queryItems\": [{\"name\": \"q\",\n" + members + "\n}]}";
    }

    static const json_generator::ColumnInfo& column(const QueryDefinition& definition, const std::string& id)
    {
        const auto* entry = definition.columns.find(id);
        if (entry == nullptr)
            throw std::runtime_error("no column " + id);
        return entry->column;
    }

    vqtest::TempDir dir{"vq-gridload"};
    vqtest::RecordingReporter log;
    std::unique_ptr<utils::ConfigurationManager> configuration;

private:
    std::unique_ptr<dbc::SqlStatementsHandler> m_mySql;
    std::unique_ptr<dbc::SqlStatementsHandler> m_microsoftSql;
};

TEST_F(QueryDefinitionsLoaderTest, TextFormsFollowTheCataloguesDialect)
{
    const std::string text = R"j({"queryItems": [{
  "name": ["  grid", "list"],
  "columnMap": [
    {"frontendId": "c", "dbColumnId": {"MySQL": "m.my", "MicrosoftSQL": "m.ms"}},
    {"frontendId": "p", "dbExpression": [{"MySQL": "a", "selectPhase": "s1", "fetchPhase": "f1"}, " b ", {"fetchPhase": "f2"}]}
  ],
  "statements": [["SELECT", " 1 "], {"MySQL": "SELECT #TEMP.TABLE{x}", "MicrosoftSQL": "SELECT TOP 1 #TEMP.TABLE{x}"}]
}]})j";
    const auto mySql = load(text, dbc::EDbmsType_MySQL);
    const auto microsoftSql = load(text, dbc::EDbmsType_MicrosoftSQL);

    // The name's pieces are trimmed and each followed by one space; the lookup is exact.
    const auto my = mySql->get("grid list ");
    ASSERT_TRUE(my);
    EXPECT_FALSE(mySql->get("grid list"));
    EXPECT_FALSE(mySql->get("GRID LIST "));
    const auto ms = microsoftSql->get("grid list ");
    ASSERT_TRUE(ms);

    EXPECT_EQ(column(*my, "c").table.text(SessionPhase::FetchUsingSession), "m");
    EXPECT_EQ(column(*my, "c").columnId.text(SessionPhase::FetchUsingSession), "my");
    EXPECT_EQ(column(*ms, "c").columnId.text(SessionPhase::SelectIntoSession), "ms");

    // Array elements merge part by part; an object form without the dialect's member adds nothing to the base.
    EXPECT_EQ(column(*my, "p").expression, (PhasedText{"a b", "s1", "f1 f2"}));
    EXPECT_EQ(column(*ms, "p").expression, (PhasedText{"b", "s1", "f1 f2"}));
    EXPECT_EQ(column(*my, "p").expression.text(SessionPhase::FetchUsingSession), "a b f1 f2");

    // Statements are expanded with the dialect's macros and keep the line of their element.
    ASSERT_EQ(my->fetch.size(), 2u);
    EXPECT_EQ(my->fetch[0].text, "SELECT 1 ");
    EXPECT_EQ(my->fetch[1].text, "SELECT x");
    EXPECT_EQ(ms->fetch[1].text, "SELECT TOP 1 #x");
    EXPECT_EQ(my->fetch[1].line, 7);
    EXPECT_TRUE(my->selectIntoSession.empty());
    EXPECT_FALSE(my->mainColumn);
}

TEST_F(QueryDefinitionsLoaderTest, ColumnObjectsBecomeColumnRecords)
{
    const auto registry = load(R"j({"queryItems": [{"name": "q", "columnMap": [
  {"frontendId": "e1", "dbExpression": "1 + 1"},
  {"frontendId": "t", "dbColumnId": "t.c"},
  {"frontendId": "e3", "dbAggregate": "COUNT(*)", "filterOnly": "true"},
  {"frontendId": "abc", "dbColumnId": "a.b.c", "filterOnly": true, "frontendType": "hexint64"},
  {"frontendId": "dot", "dbColumnId": ".x", "frontendType": ""},
  {"frontendId": "both", "dbExpression": "e", "dbAggregate": "SUM(x)", "frontendType": "BOOLEAN"},
  {"frontendId": "phased", "dbColumnId": {"selectPhase": "s.id", "fetchPhase": "f.id"}, "dbPrequery": "SET @x = #TEMP.TABLE{p}"}
], "statements": ["SELECT 1"]
}]
})j");
    const auto q = registry->get("q");
    ASSERT_TRUE(q);

    const auto& e1 = column(*q, "E1");
    EXPECT_EQ(e1.frontendId, "e1");
    EXPECT_EQ(e1.columnId.base, "Expression1");
    EXPECT_EQ(json_generator::columnReference(e1, SessionPhase::SelectIntoSession), "(1 + 1)");
    EXPECT_EQ(e1.line, 2);

    // A stored column has its table and column per phase, nothing in the base and nothing outside phases 2 to 5.
    const auto& t = column(*q, "t");
    for (SessionPhase phase : {SessionPhase::SelectIntoSession, SessionPhase::FetchUsingSession,
                               SessionPhase::SelectIntoSessionCount, SessionPhase::ApplyAction})
    {
        EXPECT_EQ(t.table.text(phase), "t");
        EXPECT_EQ(t.columnId.text(phase), "c");
        EXPECT_EQ(json_generator::columnReference(t, phase), "t.c");
    }
    EXPECT_EQ(t.table.text(SessionPhase::CreateSessionTable), "");
    EXPECT_EQ(json_generator::columnReference(t, SessionPhase::CreateSessionTable), "");
    EXPECT_TRUE(t.table.base.empty());
    EXPECT_TRUE(t.columnId.base.empty());
    EXPECT_EQ(t.frontendType, json_generator::FrontendType::Plain);

    const auto& e3 = column(*q, "e3");
    EXPECT_EQ(e3.columnId.base, "Expression3") << "own columns are counted whether or not they have an id";
    EXPECT_TRUE(e3.isAggregate);
    EXPECT_FALSE(e3.filterOnly) << "only the JSON literal true sets the flag";

    const auto& abc = column(*q, "abc");
    EXPECT_EQ(abc.table.text(SessionPhase::FetchUsingSession), "a");
    EXPECT_EQ(abc.columnId.text(SessionPhase::FetchUsingSession), "b.c");
    EXPECT_TRUE(abc.filterOnly);
    EXPECT_EQ(abc.frontendType, json_generator::FrontendType::HexInt64);

    const auto& dot = column(*q, "dot");
    EXPECT_EQ(dot.table.text(SessionPhase::FetchUsingSession), "");
    EXPECT_EQ(dot.columnId.text(SessionPhase::FetchUsingSession), ".x");

    const auto& both = column(*q, "both");
    EXPECT_EQ(both.expression.base, "e");
    EXPECT_FALSE(both.isAggregate);
    EXPECT_EQ(both.frontendType, json_generator::FrontendType::Boolean);

    const auto& phased = column(*q, "phased");
    EXPECT_EQ(phased.table.text(SessionPhase::SelectIntoSession), "s");
    EXPECT_EQ(phased.table.text(SessionPhase::FetchUsingSession), "f");
    EXPECT_EQ(phased.prequery.base, "SET @x = #TEMP.TABLE{p}") << "prequeries are not expanded at load time";
}

TEST_F(QueryDefinitionsLoaderTest, ADialectObjectReplacesTheColumnsOwnMembers)
{
    const std::string text = R"j({"queryItems": [{"name": "q", "columnMap": [
  {"frontendId": "c", "dbColumnId": "t.plain", "filterOnly": true,
   "MySQL": {"dbColumnId": "t.my"},
   "MicrosoftSQL": {"dbJoins": "JOIN t"}}
], "statements": ["SELECT 1"]}]})j";
    const auto mySql = load(text);
    const auto& c = column(*mySql->get("q"), "c");
    EXPECT_EQ(c.columnId.text(SessionPhase::FetchUsingSession), "my");
    EXPECT_FALSE(c.filterOnly) << "the dialect object supplies every member";

    const auto error = loadError(text, dbc::EDbmsType_MicrosoftSQL);
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->what(), "Can't parse 'q' defintion: dbColumnId or dbExpression or dbAggregate must be defined");
    EXPECT_EQ(error->line(), 4u) << "the line of the dialect object";
}

TEST_F(QueryDefinitionsLoaderTest, InheritedColumnsAndAliasesKeepTheirTexts)
{
    const auto registry = load(R"j({"queryItems": [
 {"name": "base", "columnMap": [
   {"frontendId": "Name", "dbColumnId": "m.name", "dbJoins": "JOIN m ON m.id = x.m"},
   {"frontendId": "size", "dbColumnId": "x.size"},
   {"frontendId": "calc", "dbExpression": "x.a + 1"}],
  "userAliases": [{"aliasName": "A", "aliasString": "base a"}, {"aliasName": "B", "aliasString": "#TEMP.TABLE{b}"}],
  "statements": ["SELECT 1"]},
 {"name": "child", "columnMap": [
   {"frontendId": "own", "dbExpression": "2"},
   {"frontendId": "hash", "dbColumnId": "m.hash"},
   {"mapInheritedFrom": "base", "prefix": "base."},
   {"frontendId": "BASE.SIZE", "dbColumnId": "y.size"},
   {"mapInheritedFrom": "base"}],
  "userAliases": [{"aliasName": "B", "aliasString": "child b"}, {"aliasInheritedFrom": "base", "aliasName": "A"},
                  {"aliasName": "C", "aliasString": "#TEMP.TABLE{c}"}],
  "statements": ["SELECT 2"]}
]})j");
    const auto base = registry->get("base");
    const auto child = registry->get("child");
    ASSERT_TRUE(base && child);
    EXPECT_EQ(base->userAliases, (std::map<std::string, std::string>{{"A", "base a"}, {"B", "b"}}));
    EXPECT_EQ(child->userAliases, (std::map<std::string, std::string>{{"A", "base a"}, {"B", "child b"}, {"C", "c"}}));

    std::vector<std::string> keys;
    for (const auto& [key, entry] : child->columns.entries())
        keys.push_back(key + "=" + entry.column.frontendId);
    EXPECT_EQ(keys, (std::vector<std::string>{"base.calc=base.calc", "base.Name=base.Name", "base.size=BASE.SIZE",
                                              "calc=calc", "hash=hash", "Name=Name", "own=own", "size=size"}))
        << "a later column replaces the record and keeps the first key's spelling";

    const auto& inherited = column(*child, "base.name");
    EXPECT_EQ(inherited.table.text(SessionPhase::FetchUsingSession), "m");
    EXPECT_EQ(inherited.joins.base, "JOIN m ON m.id = x.m");
    EXPECT_EQ(column(*child, "base.calc").columnId.base, "Expression3") << "the earlier query's own numbering";
    EXPECT_EQ(column(*child, "own").columnId.base, "Expression1");
    EXPECT_EQ(column(*child, "base.size").table.text(SessionPhase::FetchUsingSession), "y");
    // The inherited joins serve the child's own columns of the same table.
    EXPECT_EQ(column(*child, "hash").joins.text(SessionPhase::SelectIntoSession), "JOIN m ON m.id = x.m");
}

TEST_F(QueryDefinitionsLoaderTest, ALaterItemOfTheSameNameIsServedAndEarlierInheritorsKeepTheFirst)
{
    const auto registry = load(R"j({"queryItems": [
 {"name": "q", "columnMap": [{"frontendId": "c", "dbColumnId": "first.c"}], "statements": ["SELECT 1"]},
 {"name": "mid", "columnMap": [{"mapInheritedFrom": "q"}], "statements": ["SELECT 2"]},
 {"name": "q", "columnMap": [{"frontendId": "c", "dbColumnId": "second.c"}], "statements": ["SELECT 3"]}
]})j");
    EXPECT_EQ(registry->definitions().size(), 2u);
    EXPECT_EQ(column(*registry->get("q"), "c").table.text(SessionPhase::FetchUsingSession), "second");
    EXPECT_EQ(column(*registry->get("mid"), "c").table.text(SessionPhase::FetchUsingSession), "first");
}

TEST_F(QueryDefinitionsLoaderTest, ColumnsOfATableShareTheFirstJoinsGivenForIt)
{
    const auto registry = load(R"j({"queryItems": [{"name": "q", "columnMap": [
  {"frontendId": "z", "dbColumnId": "m.name", "dbJoins": "JOIN m ON m.id = x.m"},
  {"frontendId": "a", "dbColumnId": "m.id", "dbJoins": "JOIN m AS other"},
  {"frontendId": "b", "dbColumnId": "m.hash"},
  {"frontendId": "upper", "dbColumnId": "M.size"},
  {"frontendId": "d", "dbColumnId": "m.kind", "dbJoins": {"fetchPhase": "LEFT JOIN m ON 1 = 1"}},
  {"frontendId": "e", "dbColumnId": {"fetchPhase": "m.late"}}
], "statements": ["SELECT 1"]}]})j");
    const auto q = registry->get("q");
    ASSERT_TRUE(q);
    const auto& b = column(*q, "b");
    EXPECT_EQ(b.joins, (PhasedText{"", "JOIN m ON m.id = x.m", "JOIN m ON m.id = x.m"}))
        << "the first registration in file order wins, and the base stays empty";
    for (SessionPhase phase : {SessionPhase::SelectIntoSession, SessionPhase::FetchUsingSession,
                               SessionPhase::SelectIntoSessionCount, SessionPhase::ApplyAction})
        EXPECT_EQ(b.joins.text(phase), "JOIN m ON m.id = x.m");
    EXPECT_EQ(column(*q, "a").joins.base, "JOIN m AS other") << "own joins are kept";
    EXPECT_EQ(column(*q, "upper").joins, PhasedText{}) << "table texts are compared exactly";
    const auto& d = column(*q, "d");
    EXPECT_EQ(d.joins, (PhasedText{"", "JOIN m ON m.id = x.m", "LEFT JOIN m ON 1 = 1"}))
        << "a phase with own joins keeps them; the other phase borrows";
    const auto& e = column(*q, "e");
    EXPECT_EQ(e.joins, (PhasedText{"", "", "JOIN m ON m.id = x.m"})) << "no table in the select phase, no joins";
}

TEST_F(QueryDefinitionsLoaderTest, SessionQueriesSettleTheirTableAndMainColumn)
{
    const auto registry = load(R"j({"queryItems": [
 {"name": "macro", "columnMap": [{"frontendId": "c", "dbColumnId": "m.c"}],
  "selectIntoSession": ["SELECT 0", "#SESSION.SELECT{m.id} FROM m"],
  "fetchUsingSession": ["SELECT * FROM #SESSION.TABLE"],
  "applyAction": ["DELETE FROM m WHERE m.id IN (SELECT #SESSION.TABLE.ID FROM #SESSION.TABLE)"]},
 {"name": "unset", "columnMap": [{"frontendId": "c", "dbColumnId": "m.c"}],
  "selectIntoSession": ["SELECT 1"], "fetchUsingSession": ["SELECT 2"], "mainColumnId": ""},
 {"name": "own", "columnMap": [{"frontendId": "c", "dbColumnId": "m.c"}],
  "selectIntoSession": ["SELECT 1"], "fetchUsingSession": ["SELECT 2"],
  "sessionTableColumns": "id BIGINT PRIMARY KEY, name #UNICODE.VARCHAR{10}",
  "mainColumnId": "a.b.c"},
 {"name": "plain", "columnMap": [{"frontendId": "c", "dbColumnId": "m.c"}],
  "statements": ["SELECT 1"], "applyAction": 5, "mainColumnId": 5, "fetchUsingSession": 5}
]
})j");
    const auto macro = registry->get("macro");
    ASSERT_TRUE(macro);
    EXPECT_EQ(macro->mainColumn, (std::pair<std::string, std::string>{"m", "id"}));
    EXPECT_EQ(macro->sessionTableCreate, "CREATE TEMPORARY TABLE session_temp_table (ID BIGINT PRIMARY KEY)");
    EXPECT_EQ(macro->sessionTableCreateLine, 0);
    ASSERT_EQ(macro->selectIntoSession.size(), 2u);
    EXPECT_EQ(macro->selectIntoSession[1].text, "#SESSION.SELECT{m.id} FROM m");
    EXPECT_EQ(macro->fetch, (std::vector<json_generator::StatementText>{{"SELECT * FROM session_temp_table", 4}}));
    EXPECT_EQ(macro->applyAction,
              (std::vector<json_generator::StatementText>{
                  {"DELETE FROM m WHERE m.id IN (SELECT session_temp_table.id FROM session_temp_table)", 5}}));

    EXPECT_FALSE(registry->get("unset")->mainColumn);

    const auto own = registry->get("own");
    EXPECT_EQ(own->mainColumn, (std::pair<std::string, std::string>{"a", "b.c"}));
    EXPECT_EQ(own->sessionTableCreate,
              "CREATE TEMPORARY TABLE session_temp_table (id BIGINT PRIMARY KEY, name VARCHAR(10))");
    EXPECT_EQ(own->sessionTableCreateLine, 10);

    // Without a session the session members are not read.
    const auto plain = registry->get("plain");
    EXPECT_TRUE(plain->applyAction.empty());
    EXPECT_TRUE(plain->sessionTableCreate.empty());
    EXPECT_FALSE(plain->mainColumn);

    const auto microsoftSql =
        load(R"j({"queryItems": [{"name": "s", "columnMap": [{"frontendId": "c", "dbColumnId": "m.c"}],
  "selectIntoSession": ["#SESSION.SELECT{m.id} FROM m"], "fetchUsingSession": ["SELECT 2"]}]})j",
             dbc::EDbmsType_MicrosoftSQL);
    EXPECT_EQ(microsoftSql->get("s")->sessionTableCreate, "CREATE TABLE #session_temp_table (ID BIGINT PRIMARY KEY)");
}

TEST_F(QueryDefinitionsLoaderTest, TheSessionTableStatementRunsOnMariaDb)
{
    const auto registry =
        load(R"j({"queryItems": [{"name": "s", "columnMap": [{"frontendId": "c", "dbColumnId": "m.c"}],
  "selectIntoSession": ["SELECT 1"], "fetchUsingSession": ["SELECT 2"], "mainColumnId": "m.id",
  "sessionTableColumns": "ID BIGINT PRIMARY KEY, name #UNICODE.VARCHAR{10}, seen #DATETIME.TYPE"}]})j");
    vqtest::MariaDbDatabase database("gridload");
    dbc::my_sql::DriverImpl driver;
    auto connection = driver.createConnection(database.settings(), log, vqtest::realTime());
    auto statement = connection->createStatement();
    const auto definition = registry->get("s");
    EXPECT_NE(definition->sessionTableCreate.find("#DATETIME.TYPE"), std::string::npos)
        << "builder macros stay for the query builder";
    // The builder expands the catalogue's own macros; here the one left is spelled out.
    std::string create = definition->sessionTableCreate;
    create.replace(create.find("#DATETIME.TYPE"), 14, "DATETIME(3)");
    statement->execute(dbc::SqlRequest(dbc::sqlStatement<"MISC">(), create));
    statement->execute(dbc::SqlRequest(dbc::sqlStatement<"MISC">(),
                                       "INSERT INTO session_temp_table VALUES (1, 'ten chars!', UTC_TIMESTAMP())"));
    auto rows =
        statement->executeQuery(dbc::SqlRequest(dbc::sqlStatement<"MISC">(), "SELECT name FROM session_temp_table"));
    ASSERT_TRUE(rows->next());
    EXPECT_EQ(rows->getString(0), "ten chars!");
}

struct QueryItemErrorCase
{
    const char* members;  // from line 2 of an item named "q" that starts on line 1
    const char* message;
    std::uint64_t line;
    const char* property;
};

const QueryItemErrorCase kQueryItemErrorCases[] = {
    {"\"columnMap\": [\n{\"frontendId\": \"id\", \"frontendType\": \"Decimal\", \"dbColumnId\": \"t.id\"}],\n"
     "\"statements\": [\"SELECT 1\"]",
     "Can't parse 'q' defintion: 'Decimal' is not a valid frontendType", 3, "frontendType"},
    {"\"columnMap\": [\n{\"frontendId\": \"id\"}],\n\"statements\": [\"SELECT 1\"]",
     "Can't parse 'q' defintion: dbColumnId or dbExpression or dbAggregate must be defined", 3, ""},
    {"\"columnMap\": [\n{\"dbColumnId\": \"t.id\"}],\n\"statements\": [\"SELECT 1\"]",
     "Can't parse 'q' defintion: 'frontendId' property is required", 3, "frontendId"},
    {"\"columnMap\": [{\"frontendId\": \"id\",\n\"dbColumnId\": 5}], \"statements\": [\"SELECT 1\"]",
     "Can't parse 'q' defintion: The element must be a string, array, or object", 3, "dbColumnId"},
    {"\"statements\": [\"SELECT 1\"]", "Can't parse 'q' defintion: 'columnMap' is required.", 1, "columnMap"},
    {"\"columnMap\": [],\n\"statements\": [\"SELECT 1\"]",
     "Can't parse 'q' defintion: 'columnMap' must be non empty array!", 2, "columnMap"},
    {"\"columnMap\": [{\"frontendId\": \"id\", \"dbColumnId\": \"t.id\"}],\n\"statements\": [\"SELECT 1\"],\n"
     "\"userAliases\": []",
     "Can't parse 'q' defintion: 'userAliases' must be non empty array!", 4, "userAliases"},
    {"\"columnMap\": [{\"frontendId\": \"id\", \"dbColumnId\": \"t.id\"}],\n\"statements\": [\"SELECT 1\"],\n"
     "\"userAliases\": \"a\"",
     "Can't parse 'q' defintion: 'userAliases' must be non empty array!", 4, "userAliases"},
    {"\"columnMap\": [{\"frontendId\": \"id\", \"dbColumnId\": \"t.id\"}],\n\"statements\": [\"SELECT 1\"],\n"
     "\"userAliases\": [\n{\"aliasName\": \"a\"}]",
     "Can't parse 'q' defintion: 'aliasString' property is required", 5, "aliasString"},
    {"\"columnMap\": [{\"frontendId\": \"id\", \"dbColumnId\": \"t.id\"}]",
     "Can't parse 'q' defintion: 'statements' or 'selectIntoSession' element is required", 1, "statements"},
    {"\"columnMap\": [{\"frontendId\": \"id\", \"dbColumnId\": \"t.id\"}],\n\"statements\": \"SELECT 1\"",
     "Can't parse 'q' defintion: 'statements' must be an array!", 3, "statements"},
    {"\"columnMap\": [{\"frontendId\": \"id\", \"dbColumnId\": \"t.id\"}],\n\"statements\": []",
     "Can't parse 'q' defintion: 'statements' array cannot be empty!", 3, "statements"},
    {"\"columnMap\": [{\"frontendId\": \"id\", \"dbColumnId\": \"t.id\"}],\n\"statements\": [\"SELECT 1\",\n\"  \"]",
     "Can't parse 'q' defintion: Statement can't be empty", 4, "statements"},
    {"\"columnMap\": [{\"frontendId\": \"id\", \"dbColumnId\": \"t.id\"}],\n\"statements\": "
     "[\"#CREATE.TEMP.TABLE{x}\"]",
     "Can't parse 'q' defintion: Missing parameter in #CREATE.TEMP.TABLE", 0, ""},
    {"\"columnMap\": [{\"frontendId\": \"id\", \"dbColumnId\": \"t.id\"}],\n\"selectIntoSession\": [\"SELECT 1\"]",
     "Can't parse 'q' defintion: 'fetchUsingSession' element is required", 1, "fetchUsingSession"},
    {"\"columnMap\": [{\"frontendId\": \"id\", \"dbColumnId\": \"t.id\"}],\n\"selectIntoSession\": [\"SELECT 1\"],\n"
     "\"fetchUsingSession\": [\"SELECT 2\"], \"sessionTableColumns\": \"ID INT\"",
     "Can't parse 'q' defintion: mainColumnId must be defined when sessionTableColumns is used", 0, ""},
    {"\"columnMap\": [{\"frontendId\": \"id\", \"dbColumnId\": \"t.id\"}],\n\"selectIntoSession\": [\"SELECT 1\"],\n"
     "\"fetchUsingSession\": [\"SELECT 2\"],\n\"sessionTableColumns\": \" \", \"mainColumnId\": \"m.id\"",
     "Can't parse 'q' defintion: Statement can't be empty", 5, "sessionTableColumns"},
    {"\"columnMap\": [{\"frontendId\": \"id\", \"dbColumnId\": \"t.id\"}],\n\"selectIntoSession\": [\"SELECT 1\"],\n"
     "\"fetchUsingSession\": [\"SELECT 2\"], \"mainColumnId\": 5",
     "Can't parse 'q' defintion: 'mainColumnId' must be a string!", 0, ""},
    {"\"columnMap\": [{\"frontendId\": \"id\", \"dbColumnId\": \"t.id\"}],\n\"selectIntoSession\": [\"SELECT 1\"],\n"
     "\"fetchUsingSession\": [\"SELECT 2\"], \"mainColumnId\": \"id\"",
     "Can't parse 'q' defintion: 'mainColumnId' has wrong format", 0, ""},
    {"\"columnMap\": [{\"frontendId\": \"id\", \"dbColumnId\": \"t.id\"}],\n"
     "\"selectIntoSession\": [\"#SESSION.SELECT{m.id}\"], \"fetchUsingSession\": [\"SELECT 2\"]",
     "Can't parse 'q' defintion: #SESSION.SELECT has wrong format", 0, ""},
    {"\"columnMap\": [{\"frontendId\": \"id\", \"dbColumnId\": \"t.id\"}],\n"
     "\"selectIntoSession\": [\"#SESSION.SELECT{m.id} FROM m\", \"SELECT 1\"], \"fetchUsingSession\": [\"SELECT 2\"]",
     "Can't parse 'q' defintion: #SESSION.SELECT has wrong format", 0, ""},
    {"\"columnMap\": [{\"frontendId\": \"id\", \"dbColumnId\": \"t.id\"}],\n"
     "\"selectIntoSession\": [\"#SESSION.SELECT{mid} FROM m\"], \"fetchUsingSession\": [\"SELECT 2\"]",
     "Can't parse 'q' defintion: 'mainColumnId' has wrong format", 0, ""},
    {"\"columnMap\": [\n{\"mapInheritedFrom\": \"later\"}], \"statements\": [\"SELECT 1\"]",
     "Can't parse 'q' defintion: No query 'later' defined before.", 3, "mapInheritedFrom"},
    {"\"columnMap\": [{\"frontendId\": \"id\", \"dbColumnId\": \"t.id\"}], \"statements\": [\"SELECT 1\"],\n"
     "\"userAliases\": [{\"aliasInheritedFrom\":\n\"nowhere\", \"aliasName\": \"a\"}]",
     "Can't parse 'q' defintion: No query 'nowhere' defined before.", 4, "aliasInheritedFrom"},
};

TEST_F(QueryDefinitionsLoaderTest, AFaultyItemNamesItselfTheLineAndTheMember)
{
    for (const auto& c : kQueryItemErrorCases)
    {
        const auto error = loadError(oneQuery(c.members));
        ASSERT_TRUE(error) << c.members;
        EXPECT_STREQ(error->what(), c.message) << c.members;
        EXPECT_EQ(error->line(), c.line) << c.members;
        EXPECT_EQ(error->property(), c.property) << c.members;
    }
    EXPECT_FALSE(log.contains("invalid JSON")) << "these are no JSON errors";

    const auto frontendType = loadError(oneQuery(kQueryItemErrorCases[0].members));
    EXPECT_EQ(frontendType->describe(), "Problem in the object defined in line 3 in property \"frontendType\". Can't "
                                        "parse 'q' defintion: 'Decimal' is not a valid frontendType");
}

TEST_F(QueryDefinitionsLoaderTest, AliasesAndInheritanceOnlyReachEarlierItems)
{
    const auto missingAlias = loadError(R"j({"queryItems": [
 {"name": "base", "columnMap": [{"frontendId": "c", "dbColumnId": "m.c"}], "statements": ["SELECT 1"],
  "userAliases": [{"aliasName": "A", "aliasString": "a"}]},
 {"name": "child", "columnMap": [{"frontendId": "c", "dbColumnId": "m.c"}], "statements": ["SELECT 1"],
  "userAliases": [
   {"aliasInheritedFrom": "base", "aliasName": "nope"}]}
]})j");
    ASSERT_TRUE(missingAlias);
    EXPECT_STREQ(missingAlias->what(), "Can't parse 'child' defintion: No alias 'nope' defined in query 'base'.");
    EXPECT_EQ(missingAlias->line(), 6u);

    const auto forward = loadError(R"j({"queryItems": [
 {"name": "first", "columnMap": [{"mapInheritedFrom": "second"}], "statements": ["SELECT 1"]},
 {"name": "second", "columnMap": [{"frontendId": "c", "dbColumnId": "m.c"}], "statements": ["SELECT 1"]}
]})j");
    ASSERT_TRUE(forward);
    EXPECT_STREQ(forward->what(), "Can't parse 'first' defintion: No query 'second' defined before.");
}

TEST_F(QueryDefinitionsLoaderTest, AFileThatIsNoValidDocumentIsRefusedWhole)
{
    struct FileCase
    {
        const char* text;
        const char* message;
        const char* logged;  // null when nothing is logged
    };
    const FileCase cases[] = {
        {"[1]", "Json generator root must be Json object", nullptr},
        {"{\"items\": []}", "Json generator root must be array consisting of queries elements", nullptr},
        {"{\"queryItems\": [", "JSONGenerator config file is not valid JSON",
         "loading JSONGenerator config: an invalid JSON at (1,"},
        {"{\"queryItems\": {}}", "JSONGenerator config file is not valid JSON",
         "The value can not be converted to array type"},
        {"{\"queryItems\": [1]}", "JSONGenerator config file is not valid JSON",
         "The value can not be converted to object type"},
        {"{\"queryItems\": [{\"columnMap\": []}]}", "'name' property is required", nullptr},
        {R"j({"queryItems": [
 {"name": "base", "columnMap": [{"frontendId": "c", "dbColumnId": "m.c"}], "statements": ["SELECT 1"]},
 {"name": "child", "columnMap": [{"mapInheritedFrom": "base", "prefix": 5}], "statements": ["SELECT 1"]}]})j",
         "JSONGenerator config file is not valid JSON", "The value can not be converted to string type"},
        {R"j({"queryItems": [
 {"name": "base", "columnMap": [{"frontendId": "c", "dbColumnId": "m.c"}], "statements": ["SELECT 1"],
  "userAliases": [{"aliasName": "A", "aliasString": "a"}]},
 {"name": "child", "columnMap": [{"frontendId": "c", "dbColumnId": "m.c"}], "statements": ["SELECT 1"],
  "userAliases": [{"aliasInheritedFrom": "base"}]}]})j",
         "JSONGenerator config file is not valid JSON", "The requested field can not be found: aliasName"},
        {"{\"queryItems\": [{\"name\": \"q\", \"columnMap\": [{\"frontendId\": \"c\", \"dbExpression\": "
         "\"#GROUP.CONCAT{x}\"}], \"statements\": [\"SELECT 1\"]}]}",
         "JSONGenerator config file is not valid JSON", "Invalid #GROUP.CONCAT syntax (x)"},
    };
    for (const auto& c : cases)
    {
        log.clear();
        const auto error = loadError(c.text);
        ASSERT_TRUE(error) << c.text;
        EXPECT_STREQ(error->what(), c.message) << c.text;
        if (c.logged)
        {
            EXPECT_TRUE(log.contains(c.logged)) << c.text;
            EXPECT_TRUE(log.contains("loading JSONGenerator config")) << c.text;
        }
        else
            EXPECT_TRUE(log.lines().empty()) << c.text;
    }
    const auto root = loadError("\n[1]");
    EXPECT_EQ(root->line(), 2u) << "the line of the root";
}

TEST_F(QueryDefinitionsLoaderTest, SettingsTurnOnDebugAndSetTheHintTime)
{
    const std::string text = R"j({"queryItems": [
 {"name": "one", "columnMap": [{"frontendId": "c", "dbColumnId": "m.c"}], "statements": ["SELECT 1"]},
 {"name": "two", "columnMap": [{"frontendId": "c", "dbColumnId": "m.c"}], "statements": ["SELECT 1"]},
 {"name": "three", "columnMap": [{"frontendId": "c", "dbColumnId": "m.c"}], "statements": ["SELECT 1"]}]})j";
    {
        const auto registry = load(text);
        EXPECT_FALSE(registry->get("one")->debug);
        EXPECT_EQ(registry->get("one")->maxExecutionHintTime, utils::Ticks(300 * utils::kTicksPerSecond));
    }
    configure("QueriesDebug = one ,  three\nMaxQueryExecutionHintTime = 10s\n");
    {
        const auto registry = load(text);
        EXPECT_TRUE(registry->get("one")->debug);
        EXPECT_FALSE(registry->get("two")->debug);
        EXPECT_TRUE(registry->get("three")->debug);
        EXPECT_EQ(registry->get("two")->maxExecutionHintTime, utils::Ticks(10 * utils::kTicksPerSecond));
    }
    configure("QueriesDebug = two , all\n");
    {
        const auto registry = load(text);
        for (const char* name : {"one", "two", "three"})
            EXPECT_TRUE(registry->get(name)->debug) << name;
    }
}

}  // namespace grid_query_definitions_loader_test

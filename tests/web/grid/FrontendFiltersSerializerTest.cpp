/*
 * Feeds JSON grid requests to FrontendFiltersSerializer and checks the SQL fragments it writes
 * into QueryFilterClauses, first as exact text and then by running them on a database. serialize()
 * builds a new serializer for each call and runs one step picked by a member pointer; filters()
 * and treeRefusal() wrap a bare filter tree and run the filter step alone. rows() puts the
 * fragments into a SELECT on gf_items, so a test can compare the ids that come back. The database
 * is shared by the suite, whereas columns, clock and log belong to one test. The serializer leaves
 * usage marks in columns, and these outlive a call.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "GridFilterTestSupport.h"
#include "common/json/JsonError.h"
#include "common/json/JsonParserError.h"
#include "common/utils/DateTimeText.h"
#include "common/utils/Ticks.h"
#include "support/FakeTimeSource.h"
#include "support/RecordingReporter.h"
#include "support/SqlServerQuotingConnection.h"
#include "web/grid/FrontendFiltersSerializer.h"
#include "web/grid/JGInputFilters.h"
#include "web/grid/JsonGeneratorError.h"
#include "web/grid/QueryFilterClauses.h"

namespace
{

using json_generator::FrontendFiltersSerializer;
using json_generator::QueryFilterClauses;
using json_generator::column_usage::kGroupBy;
using json_generator::column_usage::kHaving;
using json_generator::column_usage::kOrderBy;
using json_generator::column_usage::kWhere;

using SerializeStep = void (FrontendFiltersSerializer::*)(QueryFilterClauses&);

// Tests reach the serializer through serialize() or refusal(). Both take the step to run, so one
// part of a request can be tested without the others adding to the clauses.
class GridFilterSerializerTest : public ::testing::Test
{
protected:
    // One database serves the whole suite, because the tests here send nothing but SELECT
    // statements to it.
    static void SetUpTestSuite() { database = std::make_unique<gridfilter_test::GridFilterDatabase>(); }
    static void TearDownTestSuite() { database.reset(); }

    // The clauses come back by value, while the usage marks and the log lines stay in the fixture,
    // where the test reads them afterwards.
    QueryFilterClauses serialize(const std::string& requestJson,
                                 SerializeStep step = &FrontendFiltersSerializer::serializeAll,
                                 dbc::EDbmsType dbms = dbc::EDbmsType_MySQL)
    {
        json_generator::JGInputFilters inputs;
        inputs.add(json_generator::input::GridRequest{gridfilter_test::gridfilterJson(requestJson)});
        // SQL Server conditions are compared as text, so a connection that only quotes in that
        // dialect is enough. The cast gives both arms of the conditional the common base type.
        dbc::Connection& connection =
            dbms == dbc::EDbmsType_MicrosoftSQL ? static_cast<dbc::Connection&>(sqlServer) : database->connection();
        // Each call gets a new serializer but the same columns and clock, which is why a test can
        // change a column or advance the time between two calls.
        FrontendFiltersSerializer serializer(log, inputs, columns, json_generator::SessionPhase::SelectIntoSession,
                                             dbms, nullptr, connection, time);
        // Starts empty, so whatever a test finds in it was written by the one step that ran.
        QueryFilterClauses clauses;
        (serializer.*step)(clauses);
        return clauses;
    }

    // The tree is pasted into the request as text, so it must be a complete JSON value by itself.
    QueryFilterClauses filters(const std::string& treeJson, dbc::EDbmsType dbms = dbc::EDbmsType_MySQL)
    {
        return serialize(R"({"localFilters": {"filterTree": )" + treeJson + "}}",
                         &FrontendFiltersSerializer::serializeFilters, dbms);
    }

    // "<kind>: <message>" of what the step throws, or "(accepted)".
    std::string refusal(const std::string& requestJson, SerializeStep step = &FrontendFiltersSerializer::serializeAll)
    {
        try
        {
            serialize(requestJson, step);
        }
        catch (const json_generator::JsonGeneratorError& error)
        {
            // A JsonGeneratorError gets the same prefix as a utils::JsonParserError, so the tables
            // do not tell these two apart. A utils::JsonError does get a prefix of its own.
            return std::string("JsonParserError: ") + error.what();
        }
        catch (const utils::JsonError& error)
        {
            return std::string("JsonError: ") + error.what();
        }
        catch (const utils::JsonParserError& error)
        {
            return std::string("JsonParserError: ") + error.what();
        }
        return "(accepted)";
    }

    std::string treeRefusal(const std::string& treeJson)
    {
        return refusal(R"({"localFilters": {"filterTree": )" + treeJson + "}}",
                       &FrontendFiltersSerializer::serializeFilters);
    }

    // The ids of gf_items that a statement with the fragments returns, separated by blanks.
    static std::string rows(const QueryFilterClauses& clauses)
    {
        // The condition 1=1 lets every non-empty fragment be added with AND, and with no fragments
        // at all the statement returns the whole table. The HAVING and GROUP BY fragments are left
        // out, as this statement has no groups.
        std::string sql = "SELECT t.id FROM gf_items t WHERE 1=1";
        for (const std::string* condition :
             {&clauses.filtersWhere, &clauses.groupingCondition, &clauses.selectionCondition})
            if (!condition->empty())
                sql += " AND " + *condition;
        // Without a requested order the rows are sorted by id, since SQL promises no order by
        // itself and the expected texts need one.
        sql += " ORDER BY " + (clauses.requestedOrder.empty() ? std::string("t.id") : clauses.requestedOrder);
        std::string out = database->ids(sql);
        for (char& c : out)
            if (c == '\n')
                c = ' ';
        // Each id ends with a line break, so after the replacement one blank is left over:
        // "1\n3\n" becomes "1 3 " and then "1 3". The check matters because pop_back on an empty
        // string is undefined.
        if (!out.empty())
            out.pop_back();
        return out;
    }

    // The result of find() is dereferenced unchecked, so the id has to be one of the fixture's
    // columns.
    std::uint32_t usage(const char* frontendId) const { return columns.find(frontendId)->usage; }

    static std::unique_ptr<gridfilter_test::GridFilterDatabase> database;
    vqtest::RecordingReporter log;
    vqtest::SqlServerQuotingConnection sqlServer;
    // A copy for each test, so a test may alter a column, as the one for nested filters on an
    // aggregate does, without touching the next test.
    json_generator::ColumnsManager columns = gridfilter_test::gridfilterColumns();
    // Stands still unless a test advances it, so conditions from relative dates can be compared as
    // exact text.
    vqtest::FakeTimeSource time{*utils::parseSqlDateTime("2024-03-15 10:20:30")};
};

std::unique_ptr<gridfilter_test::GridFilterDatabase> GridFilterSerializerTest::database;

// A comparison with NULL is neither true nor false in SQL, so each condition states what happens
// to NULL rows. Equality, ordering, LIKE and IN exclude them with IS NOT NULL; NE and NOTLIKE
// include them with IS NULL OR. NOTIN differs from NE here: it excludes them.
TEST_F(GridFilterSerializerTest, LeafConditionsOnMySql)
{
    struct Case
    {
        const char* leaf;
        const char* where;
    };
    // LIKE searches for a substring, so the text gets a % at both ends, and its own %, _, [ and
    // the escape character @ are escaped with @. A UUID loses its dashes and goes through UNHEX,
    // as does the hexadecimal text of "digest". 18446744073709551615 is 2^64 - 1, which does not
    // fit a signed 64-bit integer. With a null operand NE and NOTLIKE become IS NOT NULL, but
    // NOTIN becomes IS NULL. For "tag" the condition goes inside the EXISTS subquery, so NE asks
    // for some tag other than red.
    const Case cases[] = {
        {R"({"id": {"EQ": 5}})", "((t.id IS NOT NULL AND t.id=5))"},
        {R"({"ID": {"eq": 5}})", "((t.id IS NOT NULL AND t.id=5))"},
        {R"({"id": {"Eq": -5}})", "((t.id IS NOT NULL AND t.id=-5))"},
        {R"({"id": {"NE": 5}})", "((t.id IS NULL OR t.id<>5))"},
        {R"({"id": {"GT": 5}})", "((t.id IS NOT NULL AND t.id>5))"},
        {R"({"id": {"GE": 5}})", "((t.id IS NOT NULL AND t.id>=5))"},
        {R"({"id": {"LT": 5}})", "((t.id IS NOT NULL AND t.id<5))"},
        {R"({"id": {"LE": 5}})", "((t.id IS NOT NULL AND t.id<=5))"},
        {R"({"amount": {"EQ": 1.5}})", "((t.amount IS NOT NULL AND t.amount=1.5))"},
        {R"({"amount": {"EQ": 18446744073709551615}})", "((t.amount IS NOT NULL AND t.amount=18446744073709551615))"},
        {R"({"flag": {"EQ": true}})", "((t.flag IS NOT NULL AND t.flag=1))"},
        {R"({"flag": {"NE": false}})", "((t.flag IS NULL OR t.flag<>0))"},
        {R"({"name": {"LIKE": "abc"}})", "((t.name IS NOT NULL AND t.name LIKE '%abc%' ESCAPE '@'))"},
        {R"({"name": {"NOTLIKE": "50%"}})", "((t.name IS NULL OR t.name NOT LIKE '%50@%%' ESCAPE '@'))"},
        {R"({"name": {"like": "a_b[c@d"}})", "((t.name IS NOT NULL AND t.name LIKE '%a@_b@[c@@d%' ESCAPE '@'))"},
        {R"({"name": {"EQ": "o'brien"}})", "((t.name IS NOT NULL AND t.name='o\\'brien'))"},
        {R"({"id": {"IN": [1, 2]}})", "((t.id IS NOT NULL AND t.id IN (1, 2)))"},
        {R"({"id": {"NOTIN": [5]}})", "((t.id IS NOT NULL AND t.id NOT IN (5)))"},
        {R"({"name": {"IN": ["a", "b"]}})", "((t.name IS NOT NULL AND t.name IN ('a', 'b')))"},
        {R"({"id": {"EQ": null}})", "((t.id IS NULL))"},
        {R"({"id": {"NE": null}})", "((t.id IS NOT NULL))"},
        {R"({"id": {"LIKE": null}})", "((t.id IS NULL))"},
        {R"({"id": {"NOTLIKE": null}})", "((t.id IS NOT NULL))"},
        {R"({"id": {"NOTIN": null}})", "((t.id IS NULL))"},
        {R"({"uid": {"EQ": "01234567-89ab-cdef-0123-456789abcdef"}})",
         "((t.uid IS NOT NULL AND t.uid=UNHEX('0123456789abcdef0123456789abcdef')))"},
        {R"({"uid": {"IN": ["01234567-89ab-cdef-0123-456789abcdef", "ffffffff-89ab-cdef-0123-456789abcdef"]}})",
         "((t.uid IS NOT NULL AND t.uid IN (UNHEX('0123456789abcdef0123456789abcdef'), "
         "UNHEX('ffffffff89abcdef0123456789abcdef'))))"},
        {R"({"digest": {"NE": "DEADBEEF"}})", "((t.digest IS NULL OR t.digest<>UNHEX('DEADBEEF')))"},
        {R"({"payload": {"EQ": "x"}})", "((t.payload IS NOT NULL AND t.payload='x'))"},
        {R"({"created": {"GE": "2024-03-01"}})", "((t.created IS NOT NULL AND t.created>='2024-03-01'))"},
        {R"({"tag": {"EQ": "red"}})",
         "((EXISTS (SELECT 1 FROM gf_tags g WHERE g.item = t.id AND g.name IS NOT NULL AND g.name ='red')))"},
        {R"({"tag": {"NE": "red"}})",
         "((EXISTS (SELECT 1 FROM gf_tags g WHERE g.item = t.id AND (g.name IS NULL OR g.name <>'red'))))"},
        {R"({"tag": {"EQ": null}})", "((EXISTS (SELECT 1 FROM gf_tags g WHERE g.item = t.id AND g.name IS NULL)))"},
        {R"({"tag": {"IN": ["red", 2]}})",
         "((EXISTS (SELECT 1 FROM gf_tags g WHERE g.item = t.id AND g.name IS NOT NULL AND g.name  IN ('red', 2))))"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.leaf);
        const QueryFilterClauses clauses = filters(c.leaf);
        EXPECT_EQ(clauses.filtersWhere, c.where);
        // No column in these cases is an aggregate, so nothing may reach HAVING.
        EXPECT_EQ(clauses.filtersHaving, "");
        // Every condition is valid SQL on the server.
        EXPECT_NO_THROW(rows(clauses));
    }
}

TEST_F(GridFilterSerializerTest, RelativeDatesCountBackFromTheSerializersClock)
{
    // Seven days back to the start of the first of them; a day later the boundary is a day later too.
    EXPECT_EQ(filters(R"({"created": {"LE": "7d 0"}})").filtersWhere,
              "((t.created IS NOT NULL AND t.created>='2024-03-09 00:00:00'))");
    // filters() makes a new serializer on the same clock object, so the next call already sees 16
    // March.
    time.advance(utils::Ticks(utils::kTicksPerDay));
    EXPECT_EQ(filters(R"({"created": {"LE": "7d 0"}})").filtersWhere,
              "((t.created IS NOT NULL AND t.created>='2024-03-10 00:00:00'))");
}

// The dialects differ in two ways: texts become N'...' with inner quotes doubled instead of
// escaped by a backslash, and binary values go through CONVERT, whose style 2 reads hexadecimal
// digits without a 0x prefix.
TEST_F(GridFilterSerializerTest, LeafConditionsOnSqlServer)
{
    struct Case
    {
        const char* leaf;
        const char* where;
    };
    const Case cases[] = {
        {R"({"name": {"EQ": "o'brien"}})", "((t.name IS NOT NULL AND t.name=N'o''brien'))"},
        {R"({"name": {"NOTLIKE": "50%"}})", "((t.name IS NULL OR t.name NOT LIKE N'%50@%%' ESCAPE '@'))"},
        {R"({"uid": {"EQ": "01234567-89ab-cdef-0123-456789abcdef"}})",
         "((t.uid IS NOT NULL AND t.uid=CONVERT(VARBINARY(MAX), N'0123456789abcdef0123456789abcdef', 2)))"},
        {R"({"digest": {"EQ": "CAFE"}})", "((t.digest IS NOT NULL AND t.digest=CONVERT(VARBINARY(MAX), N'CAFE', 2)))"},
        {R"({"flag": {"EQ": true}})", "((t.flag IS NOT NULL AND t.flag=1))"},
        {R"({"flag": {"EQ": false}})", "((t.flag IS NOT NULL AND t.flag=0))"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(filters(c.leaf, dbc::EDbmsType_MicrosoftSQL).filtersWhere, c.where) << c.leaf;
}

// The prefix tells where a leaf failed. JsonError comes from validating the column and its
// operand, as for "nosuch" and "flag"; JsonParserError comes from the shape of the leaf or from
// writing the condition.
TEST_F(GridFilterSerializerTest, LeafErrors)
{
    struct Case
    {
        const char* leaf;
        std::string expected;
    };
    // Applies to "uid" and "digest", whose values are written as binary. A substring search has no
    // meaning for them, and a number cannot be read as hexadecimal text.
    const std::string binaryOnly =
        "JsonParserError: Uuid and Hex modifiers can only be used with string values for exact match!";
    // One bad element spoils a whole list, as the 5 after a valid UUID shows. The operator is
    // upper-cased before it is looked up, so "between" is reported as BETWEEN.
    const Case cases[] = {
        {R"({"uid": {"LIKE": "0123"}})", binaryOnly},
        {R"({"uid": {"EQ": 5}})", binaryOnly},
        {R"({"uid": {"IN": ["01234567-89ab-cdef-0123-456789abcdef", 5]}})", binaryOnly},
        {R"({"digest": {"NOTLIKE": "AB"}})", binaryOnly},
        {R"({"id": {"IN": [1, {"a": 1}]}})", "JsonParserError: Not supported type to serialize in sql query"},
        {R"({"id": {"IN": [1, [2]]}})", "JsonParserError: Not supported type to serialize in sql query"},
        {R"({"id": {"EQ": {}}})", "JsonParserError: Not supported type to serialize in sql query"},
        {R"({"id": {"between": 1}})", "JsonParserError: Unknown BETWEEN filter operator!"},
        {R"({"nosuch": {"EQ": 1}})", "JsonError: Invalid filter type. 'nosuch' doesn't exist in this context"},
        {R"({"flag": {"EQ": 2}})", "JsonError: Invalid filter type. 'flag' must be boolean"},
        {R"({"id": "abc"})", "JsonParserError: Filter state is not an object!"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(treeRefusal(c.leaf), c.expected) << c.leaf;
}

// A top-level AND may be divided, because WHERE and HAVING are themselves joined by AND:
// conditions on plain columns go to one and those on aggregates to the other. Any deeper
// combinator is written as a whole into one of them.
TEST_F(GridFilterSerializerTest, TheTreeIsSplitOverWhereAndHaving)
{
    struct Case
    {
        // Names the case in the failure trace, as the trees are too long to recognise quickly.
        const char* what;
        const char* tree;
        const char* where;
        const char* having;
    };
    // The outermost brackets belong to the clause and each combinator adds its own pair. The
    // aggregate "total" is written without the table prefix t. because it names a result column,
    // not a stored one. The combinator keeps the spelling of the request, which is valid as SQL
    // keywords ignore case. Empty children are dropped before joining, so no joiner is left
    // without an operand.
    const Case cases[] = {
        {"the documented example",
         R"({"AND": [{"id": {"EQ": 1}}, {"total": {"GT": 5}},
                     {"OR": [{"grp": {"EQ": 2}}, {"amount": {"EQ": 3}}]}]})",
         "((t.id IS NOT NULL AND t.id=1) AND ((t.grp IS NOT NULL AND t.grp=2) OR (t.amount IS NOT NULL AND "
         "t.amount=3)))",
         "((total IS NOT NULL AND total>5))"},
        {"an empty tree", "{}", "", ""},
        {"an aggregate leaf", R"({"total": {"GT": 5}})", "", "((total IS NOT NULL AND total>5))"},
        {"a nested filter on an aggregate-free column stays in WHERE",
         R"({"AND": [{"tag": {"EQ": "a"}}, {"total": {"LT": 1}}]})",
         "((EXISTS (SELECT 1 FROM gf_tags g WHERE g.item = t.id AND g.name IS NOT NULL AND g.name ='a')))",
         "((total IS NOT NULL AND total<1))"},
        {"a lower-case combinator joins with its own spelling", R"({"and": [{"id": {"EQ": 1}}, {"grp": {"EQ": 2}}]})",
         "((t.id IS NOT NULL AND t.id=1) and (t.grp IS NOT NULL AND t.grp=2))", ""},
        {"a top-level OR within WHERE", R"({"Or": [{"id": {"EQ": 1}}, {"grp": {"EQ": 2}}]})",
         "((t.id IS NOT NULL AND t.id=1) Or (t.grp IS NOT NULL AND t.grp=2))", ""},
        {"a top-level OR within HAVING", R"({"OR": [{"total": {"EQ": 1}}, {"total": {"EQ": 2}}]})", "",
         "((total IS NOT NULL AND total=1) OR (total IS NOT NULL AND total=2))"},
        {"empty children are skipped",
         R"({"AND": [{}, {"OR": [{}, {"id": {"EQ": 1}}, {}, {"grp": {"EQ": 2}}]}, {"AND": [{}, {}]}]})",
         "(((t.id IS NOT NULL AND t.id=1) OR (t.grp IS NOT NULL AND t.grp=2)))", ""},
        // An inner combinator whose children are all empty writes nothing, not "()" with a joiner.
        {"an empty combinator below the root",
         R"({"AND": [{"OR": [{"AND": [{}, {}]}, {"id": {"EQ": 1}}, {"or": [{}, {}]}, {"grp": {"EQ": 2}}]},
                     {"amount": {"EQ": 3}}]})",
         "(((t.id IS NOT NULL AND t.id=1) OR (t.grp IS NOT NULL AND t.grp=2)) AND (t.amount IS NOT NULL AND "
         "t.amount=3))",
         ""},
        {"deep nesting",
         R"({"AND": [{"OR": [{"AND": [{"id": {"GT": 1}}, {"id": {"LT": 9}}]}, {"grp": {"EQ": null}}]}, {"name": {"NE": "x"}}]})",
         "((((t.id IS NOT NULL AND t.id>1) AND (t.id IS NOT NULL AND t.id<9)) OR (t.grp IS NULL)) AND "
         "(t.name IS NULL OR t.name<>'x'))",
         ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const QueryFilterClauses clauses = filters(c.tree);
        EXPECT_EQ(clauses.filtersWhere, c.where);
        EXPECT_EQ(clauses.filtersHaving, c.having);
        // Joined, the four texts are empty only if each one is, so this shows that the filter step
        // writes to no other fragment.
        EXPECT_EQ(clauses.groupingCondition + clauses.selectionCondition + clauses.requestedGroupBy +
                      clauses.requestedOrder,
                  "");
    }
}

// For "id = 1 OR total > 5", a row with id 1 and total 3 should match, but with WHERE id = 1 and
// HAVING total > 5 it would be lost. Such trees are therefore refused, not divided.
TEST_F(GridFilterSerializerTest, AnOrCannotSpanWhereAndHaving)
{
    const std::string mixed = "JsonParserError: In the top level filter object, all child objects must be single "
                              "type:that is all WHERE/or all HAVING (except top level)";
    struct Case
    {
        const char* what;
        const char* tree;
        std::string expected;
    };
    // A nested AND is refused as well, since it has to stay in one piece under its parent. Empty
    // children have no kind, so they neither cause a mixture nor hide one.
    const Case cases[] = {
        // Split over the two clauses the OR would become an AND.
        {"top-level OR", R"({"OR": [{"id": {"EQ": 1}}, {"total": {"GT": 5}}]})", mixed},
        {"top-level or behind empty children", R"({"or": [{}, {"total": {"GT": 5}}, {}, {"id": {"EQ": 1}}]})", mixed},
        {"nested OR", R"({"AND": [{"id": {"EQ": 1}}, {"OR": [{"grp": {"EQ": 1}}, {"total": {"GT": 5}}]}]})", mixed},
        {"nested AND", R"({"OR": [{"AND": [{"total": {"GT": 5}}, {"id": {"EQ": 1}}]}, {"id": {"EQ": 2}}]})", mixed},
        {"top-level AND stays allowed", R"({"AND": [{"id": {"EQ": 1}}, {"total": {"GT": 5}}]})", "(accepted)"},
        {"a nested filter counts as WHERE", R"({"OR": [{"id": {"EQ": 1}}, {"tag": {"EQ": "x"}}]})", "(accepted)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(treeRefusal(c.tree), c.expected) << c.what;
}

TEST_F(GridFilterSerializerTest, ANestedFilterIsAWhereConditionEvenOnAnAggregate)
{
    // Were the aggregate flag to decide, the condition would go to HAVING and the OR would be
    // refused as mixed. The EXISTS subquery tests single rows, so it belongs in WHERE.
    columns.find("tag")->column.isAggregate = true;
    const QueryFilterClauses clauses = filters(R"({"OR": [{"id": {"EQ": 1}}, {"tag": {"EQ": "red"}}]})");
    EXPECT_EQ(clauses.filtersWhere, "((t.id IS NOT NULL AND t.id=1) OR (EXISTS (SELECT 1 FROM gf_tags g WHERE g.item "
                                    "= t.id AND g.name IS NOT NULL AND g.name ='red')))");
    EXPECT_EQ(clauses.filtersHaving, "");
    // The mark follows the clause that was really used, not the aggregate flag.
    EXPECT_EQ(usage("tag"), kWhere);
    // Row 1 matches by its id and also has the tag red; row 3 matches by the tag alone.
    EXPECT_EQ(rows(clauses), "1 3");

    // A nested filter needs its expression; a column with a table cannot take one.
    columns.find("tag")->column.table.base = "t";
    // The message is the same as for an id that is not in the map at all.
    EXPECT_EQ(treeRefusal(R"({"tag": {"EQ": "red"}})"),
              "JsonParserError: The frontend id: 'tag' was not found in database column map!");
}

// A node with an array as its value is taken for a combinator and one with an object for a leaf.
// That is why {"id": [...]} is refused with 'id' as an unsupported operator, although a column of
// that name exists.
TEST_F(GridFilterSerializerTest, MalformedTreesAreRefused)
{
    struct Case
    {
        const char* tree;
        std::string expected;
    };
    // A combinator needs at least two elements, counted before empty ones are dropped: [{}, {}] is
    // allowed elsewhere, but one complete leaf alone is not.
    const Case cases[] = {
        {"[]", "JsonParserError: Filter object must be an json object!"},
        {R"("id")", "JsonParserError: Filter object must be an json object!"},
        {R"({"AND": [1, {"id": {"EQ": 1}}]})", "JsonParserError: Filter object must be an json object!"},
        {R"({"id": {"EQ": 1}, "AND": [{}, {}]})",
         "JsonParserError: We accept filter objects (like AND,OR etc) which consists ONLY of single json key!"},
        {R"({"XOR": [{"id": {"EQ": 1}}, {"id": {"EQ": 2}}]})", "JsonParserError: Not supported operator: 'XOR'"},
        {R"({"id": [{"EQ": 1}, {"EQ": 2}]})", "JsonParserError: Not supported operator: 'id'"},
        {R"({"AND": [{"id": {"EQ": 1}}]})",
         "JsonParserError: Filter object array (like AND, OR etc.) must consists of two or more elements!"},
        {R"({"OR": []})",
         "JsonParserError: Filter object array (like AND, OR etc.) must consists of two or more elements!"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(treeRefusal(c.tree), c.expected) << c.tree;

    // The root of the request and "localFilters" both have to be objects. A wrong type here is an
    // error, whereas a missing member is not.
    EXPECT_EQ(refusal(R"({"localFilters": []})", &FrontendFiltersSerializer::serializeFilters),
              "JsonParserError: The value can not be converted to object type");
    EXPECT_EQ(refusal(R"([{"localFilters": {}}])", &FrontendFiltersSerializer::serializeFilters),
              "JsonParserError: The value can not be converted to object type");

    // The error names the request line of the offending object.
    try
    {
        serialize("{\"localFilters\": {\"filterTree\":\n{\"AND\":\n[{\"id\": {\"EQ\": 1}}]}}}",
                  &FrontendFiltersSerializer::serializeFilters);
        ADD_FAILURE() << "accepted";
    }
    catch (const utils::JsonParserError& error)
    {
        EXPECT_EQ(error.line(), 3u);
    }
}

TEST_F(GridFilterSerializerTest, AbsentMembersLeaveEveryFragmentEmpty)
{
    // Members may be missing, empty or unknown; all of these mean that nothing was asked for.
    for (const char* request : {R"({})", R"({"localFilters": {}})", R"({"localFilters": {"filterTree": {}}})",
                                R"({"selection": []})", R"({"sortOrders": []})", R"({"other": 1})"})
    {
        const QueryFilterClauses clauses = serialize(request);
        EXPECT_EQ(clauses.groupingCondition + clauses.selectionCondition + clauses.filtersWhere +
                      clauses.requestedGroupBy + clauses.filtersHaving + clauses.requestedOrder,
                  "")
            << request;
    }
    // Missing members are a normal case and leave no log line, unlike members of a wrong type.
    EXPECT_TRUE(log.lines().empty());

    // Without a request nothing is read at all.
    json_generator::JGInputFilters none;
    // Built by hand because serialize() puts a GridRequest into the inputs each time, and here
    // they have to be without one.
    FrontendFiltersSerializer serializer(log, none, columns, json_generator::SessionPhase::SelectIntoSession,
                                         dbc::EDbmsType_MySQL, nullptr, database->connection(), time);
    QueryFilterClauses clauses;
    serializer.serializeAll(clauses);
    EXPECT_EQ(clauses.filtersWhere + clauses.requestedOrder + clauses.selectionCondition, "");
}

// The marks are bits of one mask, so a column named in two parts of the request carries both: "id"
// is filtered and sorted by.
TEST_F(GridFilterSerializerTest, TheNamedColumnsAreMarkedWithTheirUse)
{
    // The returned clauses are ignored, as the result of interest is what the call leaves in
    // columns.
    serialize(
        R"({"localFilters": {"filterTree": {"AND": [{"id": {"EQ": 1}}, {"total": {"GT": 5}}, {"tag": {"EQ": "x"}}]}},
                  "grouping": {"groupField": "grp", "groupValue": ""},
                  "selection": [{"selectAll": false, "column": "amount", "uniqueIds": [1]}],
                  "sortOrders": [{"column": "name", "ascend": true}, {"column": "id", "ascend": false}]})");
    EXPECT_EQ(usage("id"), kWhere | kOrderBy);
    EXPECT_EQ(usage("total"), kHaving);
    EXPECT_EQ(usage("tag"), kWhere);
    EXPECT_EQ(usage("grp"), kGroupBy);
    // The column that identifies selected rows ends up in a condition, so a selection marks it
    // like a filter does.
    EXPECT_EQ(usage("amount"), kWhere);
    EXPECT_EQ(usage("name"), kOrderBy);
    // A column that the request does not name must stay unmarked.
    EXPECT_EQ(usage("flag"), 0u);
}

// The group value decides between two uses. Empty, it asks for the list of groups and yields a
// GROUP BY column; otherwise it asks for the rows of one group and yields a condition. In these
// cases one of the two fragments is empty whenever the other is filled.
TEST_F(GridFilterSerializerTest, Grouping)
{
    struct Case
    {
        const char* grouping;
        const char* groupBy;
        const char* condition;
    };
    // The value "0" also takes in the rows without a group, hence IS NULL OR, while other values
    // exclude them. A text arrives as an SQL literal with doubled quotes and is quoted anew for
    // the connection: 'o''brien' is read as o'brien and written as 'o\'brien' for MySQL.
    const Case cases[] = {
        {R"({"groupField": "grp", "groupValue": ""})", "t.grp", ""},
        {R"({"groupField": "GRP", "groupValue": "0"})", "", "(t.grp IS NULL OR t.grp = 0)"},
        {R"({"groupField": "grp", "groupValue": "7"})", "", "(t.grp IS NOT NULL AND t.grp = 7)"},
        {R"({"groupField": "grp", "groupValue": "-1.5"})", "", "(t.grp IS NOT NULL AND t.grp = -1.5)"},
        {R"({"groupField": "name", "groupValue": "'o''brien'"})", "", "(t.name IS NOT NULL AND t.name = 'o\\'brien')"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.grouping);
        const QueryFilterClauses clauses = serialize(std::string(R"({"grouping": )") + c.grouping + "}",
                                                     &FrontendFiltersSerializer::serializeGrouping);
        EXPECT_EQ(clauses.requestedGroupBy, c.groupBy);
        EXPECT_EQ(clauses.groupingCondition, c.condition);
    }
    EXPECT_TRUE(log.lines().empty());
}

// Two kinds of bad input are treated differently: a string that is no literal or a column that
// cannot be used raises an error, while a member of the wrong JSON type is logged and the request
// goes on.
TEST_F(GridFilterSerializerTest, GroupingRefusalsAndLoggedMembers)
{
    struct Case
    {
        const char* grouping;
        std::string expected;
    };
    // The value becomes part of a condition, so the whole string has to be a single literal. "7 OR
    // 1=1" begins with a valid number but is refused because of what follows it.
    const std::string notLiteral = "JsonParserError: The groupValue of the grouping must be one SQL literal: a "
                                   "decimal number or a text in single quotes with its inner quotes doubled!";
    const Case cases[] = {
        {R"({"groupField": "grp", "groupValue": "7 OR 1=1"})", notLiteral},
        {R"({"groupField": "grp", "groupValue": "7) OR (1=1"})", notLiteral},
        {R"({"groupField": "name", "groupValue": "'a' OR 'b'='b'"})", notLiteral},
        {R"({"groupField": "", "groupValue": "7"})", "JsonParserError: Empty id name in serializeFrontendField()!"},
        {R"({"groupField": "nosuch", "groupValue": ""})",
         "JsonParserError: The frontend id: 'nosuch' was not found in database column map!"},
        {R"([])", "JsonParserError: The value can not be converted to object type"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            refusal(std::string(R"({"grouping": )") + c.grouping + "}", &FrontendFiltersSerializer::serializeGrouping),
            c.expected)
            << c.grouping;

    // A wrongly typed value is logged and the list is grouped by the column.
    log.clear();
    // The number 7 instead of the text "7" has the same effect as an empty value: the column goes
    // to GROUP BY and no condition is written.
    QueryFilterClauses clauses = serialize(R"({"grouping": {"groupField": "grp", "groupValue": 7}})",
                                           &FrontendFiltersSerializer::serializeGrouping);
    EXPECT_EQ(clauses.requestedGroupBy, "t.grp");
    EXPECT_EQ(clauses.groupingCondition, "");
    // Compares the whole log, so a second line would fail the test too.
    EXPECT_EQ(log.lines(),
              (std::vector<std::pair<int, std::string>>{{Error, "Wrong type of groupValue field in the grouping!"}}));

    // Without a usable column the grouping is treated as absent.
    log.clear();
    // Here the group value is valid, but without a column to apply it to, both fragments stay
    // empty.
    clauses = serialize(R"({"grouping": {"groupField": 3, "groupValue": "7"}})",
                        &FrontendFiltersSerializer::serializeGrouping);
    EXPECT_EQ(clauses.requestedGroupBy + clauses.groupingCondition, "");
    EXPECT_EQ(log.lines(),
              (std::vector<std::pair<int, std::string>>{{Error, "Wrong type of groupField field in the grouping!"}}));
}

// Sorting is applied completely or not at all: one malformed entry drops the whole order,
// including valid entries before it, and leaves a debug line. A well-formed entry naming a column
// that cannot be sorted by raises an error instead.
TEST_F(GridFilterSerializerTest, SortOrders)
{
    // The order of the entries is the order of sorting, and "Name" finds the column "name".
    const QueryFilterClauses two = serialize(R"({"sortOrders": [{"column": "Name", "ascend": true},
                                                                {"column": "amount", "ascend": false}]})",
                                             &FrontendFiltersSerializer::serializeSortOrders);
    EXPECT_EQ(two.requestedOrder, "t.name ASC, t.amount DESC");
    EXPECT_EQ(usage("name"), kOrderBy);
    EXPECT_TRUE(log.lines().empty());

    struct Case
    {
        const char* sortOrders;
        const char* logged;
    };
    // JSON types are not converted: "yes" and 1 are no booleans, and 5 is no column name. A single
    // object is not accepted in place of an array of one entry.
    const Case dropped[] = {
        {R"([{"column": "name", "ascend": true}, {"column": "amount"}])",
         "The requested field can not be found: ascend"},
        {R"([{"ascend": true}])", "The requested field can not be found: column"},
        {R"([{"column": 5, "ascend": true}])", "The value can not be converted to string type"},
        {R"([{"column": "name", "ascend": "yes"}])", "The value can not be converted to boolean type"},
        {R"([{"column": "name", "ascend": 1}])", "The value can not be converted to boolean type"},
        {R"([["name", true]])", "The value can not be converted to object type"},
        {R"({"column": "name", "ascend": true})", "The value can not be converted to array type"},
    };
    for (const auto& c : dropped)
    {
        SCOPED_TRACE(c.sortOrders);
        // The usage marks stay in columns between calls, so the mark set on "name" by the first
        // request of this test would make the check for 0 below fail.
        columns = gridfilter_test::gridfilterColumns();
        log.clear();
        const QueryFilterClauses clauses = serialize(std::string(R"({"sortOrders": )") + c.sortOrders + "}",
                                                     &FrontendFiltersSerializer::serializeSortOrders);
        EXPECT_EQ(clauses.requestedOrder, "");
        // In the first case "name" is valid and the entry after it is not. Its mark must still be
        // missing, so no column may be marked until all entries have been read.
        EXPECT_EQ(usage("name"), 0u);
        // The prefix names the part of the request, and the rest is the text of the error that
        // stopped the reading.
        EXPECT_EQ(log.lines(), (std::vector<std::pair<int, std::string>>{
                                   {Debug, std::string("JSONGenerator error inside of sortOrders!. ") + c.logged}}));
    }

    struct Refusal
    {
        const char* sortOrders;
        const char* expected;
    };
    // "secret" can be filtered by but not sorted by. A known column can therefore be refused just
    // like an unknown or empty id.
    const Refusal refused[] = {
        {R"([{"column": "secret", "ascend": true}])",
         "JsonParserError: The frontend id: 'secret' doesn't work with OrderBy as it's filterOnly!"},
        {R"([{"column": "nosuch", "ascend": true}])",
         "JsonParserError: The frontend id: 'nosuch' was not found in database column map!"},
        {R"([{"column": "", "ascend": true}])", "JsonParserError: Empty id name in serializeFrontendField()!"},
    };
    for (const auto& c : refused)
        EXPECT_EQ(refusal(std::string(R"({"sortOrders": )") + c.sortOrders + "}",
                          &FrontendFiltersSerializer::serializeSortOrders),
                  c.expected)
            << c.sortOrders;
}

// The fragments run in a real statement and pick the expected rows of gf_items:
// 1 alpha grp 7 amount 10, 2 "50% off" grp 7 amount 20, 3 o'brien grp NULL amount 5,
// 4 a_b\c grp 0 amount NULL, 5 NULL grp 8 amount 100; tags: 1 red, 2 blue, 3 red.
TEST_F(GridFilterSerializerTest, FragmentsSelectTheExpectedRows)
{
    // Each request goes through serializeAll and rows(), so these cases check the meaning of the
    // SQL, where the tests above check its text.
    struct Case
    {
        const char* request;
        // The ids in the order the statement returns them, which shows for the requests that sort.
        const char* ids;
    };
    // Row 4 has no amount, so NE 10 returns it and NOTIN [10] does not. The texts "_" and "50%"
    // are searched for literally, and "x' OR 'a'='a" is compared as one name and matches nothing.
    // Tag NE red finds row 2 alone, as rows 4 and 5 have no tags. In a selection, uniqueIds lists
    // the exceptions if selectAll is true and the picks if it is false, and an entry for a group
    // replaces the general one for the rows of that group.
    const Case cases[] = {
        {R"({})", "1 2 3 4 5"},
        {R"({"localFilters": {"filterTree": {"amount": {"NE": 10}}}})", "2 3 4 5"},
        {R"({"localFilters": {"filterTree": {"amount": {"NOTIN": [10]}}}})", "2 3 5"},
        {R"({"localFilters": {"filterTree": {"name": {"LIKE": "_"}}}})", "4"},
        {R"({"localFilters": {"filterTree": {"name": {"LIKE": "\\"}}}})", "4"},
        {R"({"localFilters": {"filterTree": {"name": {"LIKE": "50%"}}}})", "2"},
        {R"({"localFilters": {"filterTree": {"name": {"EQ": "o'brien"}}}})", "3"},
        {R"({"localFilters": {"filterTree": {"name": {"EQ": "x' OR 'a'='a"}}}})", ""},
        {R"({"localFilters": {"filterTree": {"name": {"NOTLIKE": "a"}}}})", "2 3 5"},
        {R"({"localFilters": {"filterTree": {"uid": {"EQ": "01234567-89AB-CDEF-0123-456789ABCDEF"}}}})", "1"},
        {R"({"localFilters": {"filterTree": {"digest": {"IN": ["deadbeef", "CAFE"]}}}})", "1 2"},
        {R"({"localFilters": {"filterTree": {"flag": {"EQ": true}}}})", "1 4"},
        {R"({"localFilters": {"filterTree": {"created": {"GE": "2024-03-01"}}}})", "1 2"},
        {R"({"localFilters": {"filterTree": {"tag": {"EQ": "red"}}}})", "1 3"},
        {R"({"localFilters": {"filterTree": {"tag": {"NE": "red"}}}})", "2"},
        {R"({"localFilters": {"filterTree": {"tag": {"NE": null}}}})", "1 2 3"},
        {R"({"localFilters": {"filterTree": {"OR": [{"id": {"EQ": 1}}, {"grp": {"EQ": 8}}]}}})", "1 5"},
        {R"({"grouping": {"groupField": "grp", "groupValue": "0"}})", "3 4"},
        {R"({"grouping": {"groupField": "grp", "groupValue": "7"}})", "1 2"},
        {R"({"grouping": {"groupField": "name", "groupValue": "'o''brien'"}})", "3"},
        {R"({"selection": [{"selectAll": false, "column": "id", "uniqueIds": [2, 5]}]})", "2 5"},
        // Everything but ids 4 and 5 and but the group 7, of which id 2 is picked again: the row without
        // a group stays selected.
        {R"({"selection": [{"selectAll": true, "column": "id", "uniqueIds": [4, 5]},
                           {"groupColumn": "grp", "groupValue": 7, "selectAll": false, "column": "id", "uniqueIds": [2]}]})",
         "2 3"},
        {R"({"selection": [{"selectAll": false, "column": "id", "uniqueIds": []},
                           {"groupColumn": "grp", "groupValue": 0, "selectAll": true, "column": "id", "uniqueIds": [3]}]})",
         "4"},
        {R"({"selection": [{"selectAll": true, "column": "id", "uniqueIds": []},
                           {"groupColumn": "grp", "groupValue": 0, "selectAll": false, "column": "id", "uniqueIds": [4]}]})",
         "1 2 4 5"},
        {R"({"sortOrders": [{"column": "grp", "ascend": false}, {"column": "id", "ascend": false}]})", "5 2 1 4 3"},
        {R"({"localFilters": {"filterTree": {"amount": {"GE": 5}}}, "grouping": {"groupField": "grp", "groupValue": "7"},
             "selection": [{"selectAll": true, "column": "id", "uniqueIds": [1]}],
             "sortOrders": [{"column": "id", "ascend": false}]})",
         "2"},
    };
    // Uses the default step and the MySQL dialect, which is the one the database of the suite can
    // run.
    for (const auto& c : cases)
        EXPECT_EQ(rows(serialize(c.request)), c.ids) << c.request;
}

// The two filter fragments work at different stages. WHERE removes row 4, which has no amount,
// before grouping; HAVING then removes the group of row 3, whose sum is 5. Left are group 7 with
// 10 + 20 = 30 and group 8 with 100.
TEST_F(GridFilterSerializerTest, AggregatesAndGroupingRunInAGroupedStatement)
{
    const QueryFilterClauses clauses = serialize(
        R"({"localFilters": {"filterTree": {"AND": [{"amount": {"GE": 5}}, {"total": {"GT": 15}}]}},
            "grouping": {"groupField": "grp", "groupValue": ""}})");
    // Fatal, since an empty fragment would leave GROUP BY without a column and the statement would
    // fail with a less helpful error.
    ASSERT_EQ(clauses.requestedGroupBy, "t.grp");
    // The alias total has to match the name that the HAVING fragment uses for the aggregate.
    const std::string sql = "SELECT t.grp, SUM(t.amount) AS total FROM gf_items t WHERE " + clauses.filtersWhere +
                            " GROUP BY " + clauses.requestedGroupBy + " HAVING " + clauses.filtersHaving +
                            " ORDER BY t.grp";
    // query() separates columns by a tab and ends each row with a line break.
    EXPECT_EQ(database->query(sql), "7\t30\n8\t100\n");
}

}  // namespace

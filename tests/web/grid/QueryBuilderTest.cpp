/*
 * Checks how the query builder turns a configured query text with # patterns and $ aliases into
 * SQL for MySQL and SQL Server. Tests fill the shared setup with columns, inputs, aliases and a
 * session phase, and a builder made from it does the work. The expand helper shows the text after
 * a single pass, while build shows finished statements after both passes, space squeezing and
 * splitting. Patterns work from left to right on shared builder state, so one pattern can change
 * what a later one writes or forbid it. Failures are compared by their full message and often by
 * the source line they carry.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/uuid/string_generator.hpp>
#include <fmt/format.h>

#include "common/json/JsonError.h"
#include "tests/web/grid/GridBuildFixture.h"
#include "web/grid/JsonGeneratorError.h"
#include "web/grid/QueryBuilder.h"

namespace gridbuild_test
{
namespace
{

using json_generator::SessionPhase;
using Texts = std::vector<std::string>;
namespace input = json_generator::input;

// A column set that covers the main cases: plain columns, one that needs a join, one that may only
// filter, and an aggregate.
json_generator::ColumnsManager gridBuildEventColumns()
{
    json_generator::ColumnsManager columns;
    columns.insertOrReplace(gridBuildColumn("id", "ev", "id"));
    columns.insertOrReplace(gridBuildColumn("name", "ev", "name"));
    columns.insertOrReplace(
        gridBuildColumn("groupName", "g", "name", "LEFT JOIN clients_groups AS g ON g.id = ev.groupId"));
    json_generator::ColumnInfo secret = gridBuildColumn("secret", "ev", "uuid");
    // A filter may use this column, but it stays out of the select list even when a request names
    // it.
    secret.filterOnly = true;
    columns.insertOrReplace(secret);
    // The id used by requests and the name written in SQL differ on purpose, so a test can tell
    // which of the two reached the text.
    columns.insertOrReplace(gridBuildExpression("hits", "COUNT(*)", "Expression2", true));
    return columns;
}

class GridBuildQueryBuilderTest : public GridBuildFixture
{
protected:
    GridBuildQueryBuilderTest()
    {
        setup.columns = gridBuildEventColumns();
        // This is 5 seconds, which the hints of the MySQL texts show as MAX_EXECUTION_TIME(5000).
        setup.maxExecutionTime = utils::Ticks(5000 * utils::kTicksPerMillisecond);
    }
};

TEST_F(GridBuildQueryBuilderTest, UserPatternsExpandToTheirTextAndCannotReplaceOrRepeat)
{
    setup.inputs.add(input::NamedParameter{"MINE", "42"});
    // A named parameter takes no arguments: the braces and their content are dropped.
    EXPECT_EQ(expand("#MINE{ignored} #MINE"), "42 42");

    setup.inputs.add(input::NamedParameter{"MINE", "43"});
    // The clash is found while the builder is made, before it sees a query text. The same check
    // protects the built-in names, as the JOINS case shows.
    EXPECT_EQ(errorOf([&] { builder(); }), "Pattern MINE already defined");

    setup.inputs = {};
    setup.inputs.add(input::NamedParameter{"JOINS", "x"});
    EXPECT_EQ(errorOf([&] { builder(); }), "Pattern JOINS already defined");
}

TEST_F(GridBuildQueryBuilderTest, InputsOfEachKindReachTheirPatterns)
{
    // With no inputs the language and the removed mask fall back to 0, and the join for removed
    // groups writes nothing. Contrast GROUP.ID, which fails without its input.
    EXPECT_EQ(expand("#LANGUAGE.ID #REMOVED_GROUPS_MASK #USERS_ACTIONS_MASK"), "0 0 14314872");
    EXPECT_EQ(expand("#NOT.REMOVED.GROUPS.JOIN{c.id}"), "");

    // The inputs may come in mixed order, and of two with the same kind the first one counts: the
    // result is 7, not 8.
    setup.inputs.add(input::LanguageId{7})
        .add(input::ExcludeRemoved{true})
        .add(input::GroupFilter{makeGridBuildNode(12, true)})
        .add(input::LanguageId{8});
    EXPECT_EQ(expand("#LANGUAGE.ID #REMOVED_GROUPS_MASK #GROUP.ID"), "7 1 12");
}

TEST_F(GridBuildQueryBuilderTest, MacrosAndAliasesAreFoundOnlyWhereTheyStand)
{
    setup.inputs.add(input::LanguageId{3}).add(input::NamedParameter{"P", "#LANGUAGE.ID"});
    setup.aliases = {{"TABLE", "gridbuild_events"}, {"X_1", "x1"}};
    // Each case is one pass over the text. Names in lower case, inside a quoted literal, or
    // running straight into a digit or a line break stay as they are, while a comma or a
    // parenthesis ends a name. The last case differs from the one before it: arguments are
    // expanded before the pattern uses them, so the condition is 3 and the text is 3.
    struct Case
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {"SELECT '#WHERE{x}' FROM t", "SELECT '#WHERE{x}' FROM t"},
        {"x #LANGUAGE.ID 'y#LANGUAGE.ID' #LANGUAGE.ID", "x 3 'y#LANGUAGE.ID' 3"},
        {"#where x", "#where x"},
        {"#WHERE1", "#WHERE1"},
        {"#WHERE\nx", "#WHERE\nx"},
        {"(#LANGUAGE.ID,#LANGUAGE.ID)", "(3,3)"},
        {"#LANGUAGE.ID(", "3("},
        {"FROM $TABLE AS $X_1", "FROM gridbuild_events AS x1"},
        {"'$TABLE' $table", "'$TABLE' $table"},
        // An expansion is not scanned again in the same pass.
        {"#P", "#LANGUAGE.ID"},
        {"#APPEND_IF_TRUE{#LANGUAGE.ID, #LANGUAGE.ID}", "3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(expand(c.text), c.expected) << c.text;

    // On MySQL a backslash-escaped quote does not end the literal; SQL Server has no escape character.
    EXPECT_EQ(expand(R"(SELECT 'a\' #LANGUAGE.ID, 'b')"), R"(SELECT 'a\' #LANGUAGE.ID, 'b')");
    EXPECT_EQ(expand(R"(SELECT 'a\' #LANGUAGE.ID, 'b')", true), R"(SELECT 'a\' 3, 'b')");
}

TEST_F(GridBuildQueryBuilderTest, UndefinedNamesAndBrokenMacrosFailWithTheLine)
{
    // The message lists the names in alphabetical order, so a new built-in pattern has to be added
    // here at its sorted place.
    const std::string available =
        "#ACCESSIBLE.GROUPS.JOIN, #APPEND_IF_FALSE, #APPEND_IF_TRUE, #COUNT.COLUMN, #CURRENT.USER.UUID, "
        "#FILTERS.HAVING, #FILTERS.WHERE, #FORCE.INDEX, #GROUP.ID, #GROUPBY, #GROUPING, #HAVING, #JOINS, "
        "#LANGUAGE.ID, #MAX.EXECUTION.TIME.HINT, #NOT.REMOVED.GROUPS.JOIN, #ORDERBY, #ORDERBY.DEFAULT, "
        "#REMOVED_GROUPS_MASK, #REQUESTED.COLUMNS, #REQUESTED.GROUPBY, #REQUESTED.ORDER, #SELECTION, "
        "#SESSION.FETCH, #SESSION.IDS, #SESSION.SELECT, #SUBGROUPS.JOIN, #USERS_ACTIONS_MASK, #VIEWABLE.OBJECTS, "
        "#WHERE";
    const std::string undefined = " is referenced in queries.cfg but it is not defined. The available patterns and "
                                  "keywords are: ";
    // A lone # counts as a pattern with an empty name, which leaves two spaces in the message. In
    // the HAVING case the inner brace opens a second level, so the single closing brace ends only
    // that one and the macro stays open.
    struct Case
    {
        const char* text;
        std::string message;
    } cases[] = {
        {"#NOPE", "Pattern NOPE" + undefined + available},
        {"SELECT #", "Pattern " + undefined + available},
        {"a # b", "Pattern " + undefined + available},
        {"SELECT #HAVING{a{b} FROM t", "Macro with name: HAVING is not properly enclosed"},
        {"SELECT 1 #WHERE{", "Macro with name: WHERE is not properly enclosed"},
        {"FROM $MISSING", "Alias: MISSING has not been defined in config!"},
    };
    for (const Case& c : cases)
    {
        // Starting from 0 proves that the error itself supplied the line.
        std::uint64_t line = 0;
        EXPECT_EQ(errorOf([&] { expand(c.text); }, &line), c.message) << c.text;
        EXPECT_EQ(line, 7U) << c.text;
    }
}

TEST_F(GridBuildQueryBuilderTest, AnUnclosedMacroNeverLeavesTheRestOfTheStatement)
{
    // An access restriction written before the broken macro must not vanish with an emptied text.
    setup.inputs.add(input::AccessibleGroups{{}, false});
    // With a tree present, the empty access list writes a real join in front of the broken macro.
    // The build must fail as a whole and not return a statement that has lost it.
    groupsManager.root = makeGridBuildNode(1, true);
    std::uint64_t line = 0;
    EXPECT_EQ(errorOf([&] { build("SELECT * FROM t #ACCESSIBLE.GROUPS.JOIN{t.g} #HAVING{a{b}"); }, &line),
              "Macro with name: HAVING is not properly enclosed");
    EXPECT_EQ(line, 7U);
}

TEST_F(GridBuildQueryBuilderTest, ABuildExpandsTwiceSqueezesSpaceAndSplits)
{
    // P needs both passes: the first turns it into #LANGUAGE.ID and the second into 3.
    setup.inputs.add(input::LanguageId{3}).add(input::NamedParameter{"P", "#LANGUAGE.ID"});
    request(R"({"requiredFields": ["groupName", "id"]})");
    // A run of white space shrinks to its first character: four spaces become one, and a tab
    // followed by two spaces stays a tab. The semicolons and the blank lines around the second
    // statement disappear.
    EXPECT_EQ(build("SELECT #REQUESTED.COLUMNS, #P FROM gridbuild_events AS ev #JOINS #WHERE{ev.id > 0}    ORDER BY\t  "
                    "ev.id;\n\n SELECT 2;"),
              (Texts{"SELECT g.name, ev.id, 3 FROM gridbuild_events AS ev LEFT JOIN clients_groups AS g ON g.id = "
                     "ev.groupId WHERE ev.id > 0 ORDER BY\tev.id",
                     "SELECT 2"}));

    // A build can continue an earlier result. Its prequeries are kept and its statements stay in
    // front of the new one, while the source line becomes that of the latest build.
    json_generator::QueryBuilderResult previous;
    previous.prequeries = {"SET @a = 1"};
    previous.statements = {"SELECT 1"};
    const json_generator::QueryBuilderResult result = builder()->build("SELECT 3", 19, previous);
    EXPECT_EQ(result.prequeries, std::set<std::string>{"SET @a = 1"});
    EXPECT_EQ(result.statements, (Texts{"SELECT 1", "SELECT 3"}));
    EXPECT_EQ(result.sourceLine, 19);
}

TEST_F(GridBuildQueryBuilderTest, RequestedColumnsWithJoinsNeedTheJoinsPattern)
{
    request(R"({"requiredFields": ["groupName"]})");
    std::uint64_t line = 0;
    // The select list would name g.name with no table g in the query, so the build stops here and
    // does not leave the failure to the database.
    EXPECT_EQ(errorOf([&] { build("SELECT #REQUESTED.COLUMNS FROM gridbuild_events AS ev"); }, &line),
              "Some columns defined in m_columnMap have joins but there is no JOINS pattern in the query");
    EXPECT_EQ(line, 7U);
    // Columns without joins need none.
    setup.inputs = {};
    request(R"({"requiredFields": ["id"]})");
    EXPECT_EQ(build("SELECT #REQUESTED.COLUMNS FROM gridbuild_events AS ev"),
              Texts{"SELECT ev.id FROM gridbuild_events AS ev"});
}

TEST_F(GridBuildQueryBuilderTest, TheCountPhaseWrapsTheLastStatement)
{
    // Only the last statement is counted and the SET before it runs unchanged. The time hint
    // belongs to the outer SELECT, and SQL Server gets none.
    setup.phase = SessionPhase::SelectIntoSessionCount;
    EXPECT_EQ(
        build("SET @a = 1; SELECT a FROM t"),
        (Texts{"SET @a = 1", "SELECT /*+ MAX_EXECUTION_TIME(5000) */ COUNT(1) FROM (SELECT a FROM t) AS results"}));
    EXPECT_EQ(build("SELECT a FROM t", true), Texts{"SELECT COUNT(1) FROM (SELECT a FROM t) AS results"});
    // Splitting leaves no statement at all, so there is nothing to wrap.
    EXPECT_EQ(errorOf([&] { build(" ; "); }), "The count statement of the query is empty");
}

TEST_F(GridBuildQueryBuilderTest, RequiredFieldsChooseTheSelectList)
{
    // The columns come out in the order of their ids, groupName, hits, id, name, and not in the
    // order they were inserted.
    const std::string all = "g.name, COUNT(*) AS Expression2, ev.id, ev.name";
    // No request, no field list, an empty list and a list with nothing but a filter-only column
    // all mean every selectable column. The last case shows that ids match in any letter case,
    // that secret is dropped from a mixed list, and that hits comes before name whatever order the
    // request used.
    struct Case
    {
        const char* request;
        std::string expected;
    } cases[] = {
        {"", all},
        {R"({})", all},
        {R"({"requiredFields": []})", all},
        {R"({"requiredFields": ["secret"]})", all},
        {R"({"requiredFields": ["NAME", "secret", "hits"]})", "COUNT(*) AS Expression2, ev.name"},
    };
    for (const Case& c : cases)
    {
        setup.inputs = {};
        // An empty string stands for no request input at all, which is not the same as the empty
        // object in the next case.
        if (*c.request != '\0')
            request(c.request);
        EXPECT_EQ(expand("#REQUESTED.COLUMNS"), c.expected) << c.request;
    }

    setup.inputs = {};
    request(R"({"requiredFields": ["id", 3]})");
    EXPECT_EQ(errorOf([&] { expand("#REQUESTED.COLUMNS"); }), "The requiredFields json array item is not string!");
    setup.inputs = {};
    request(R"({"requiredFields": ["id", "nope"]})");
    EXPECT_EQ(errorOf([&] { expand("#REQUESTED.COLUMNS"); }),
              "Requested column 'nope' is not defined in JSONGenerator config");
    setup.inputs = {};
    request(R"({"requiredFields": "id"})");
    // A value that is not an array fails in the JSON layer with its own error type, so the type is
    // checked and not a builder message.
    EXPECT_THROW(expand("#REQUESTED.COLUMNS"), utils::JsonParserError);
}

TEST_F(GridBuildQueryBuilderTest, JoinsAreWrittenOnceAndOnlyForColumnsInUse)
{
    json_generator::ColumnsManager columns;
    columns.insertOrReplace(gridBuildColumn("a", "x", "a", "LEFT JOIN x ON x.id = t.x"));
    // The semicolon separates two joins. The first is the join of column a in other letter case
    // and spacing, and it must be recognised as the same one, or the table x would be joined
    // twice.
    columns.insertOrReplace(gridBuildColumn("b", "y", "b", "left  join x on x.id=t.x; LEFT JOIN y ON y.id = t.y"));
    columns.insertOrReplace(gridBuildColumn("c", "z", "c", "LEFT JOIN z ON z.id = t.z"));
    json_generator::ColumnInfo onlyFilter = gridBuildColumn("f", "w", "f", "LEFT JOIN w ON w.id = t.w");
    // The column never reaches the select list, yet the filter reads w.f, so its join is still
    // needed in the first build.
    onlyFilter.filterOnly = true;
    columns.insertOrReplace(onlyFilter);
    setup.columns = columns;
    request(R"({"requiredFields": ["a", "b"], "localFilters": {"filterTree": {"f": {"EQ": 1}}}})");

    const std::string text = "SELECT #REQUESTED.COLUMNS FROM t #JOINS #WHERE{#FILTERS.WHERE}";
    EXPECT_EQ(build(text), Texts{"SELECT x.a, y.b FROM t LEFT JOIN x ON x.id = t.x LEFT JOIN y ON y.id = t.y LEFT "
                                 "JOIN w ON w.id = t.w WHERE ((w.f IS NOT NULL AND w.f=1))"});
    // Reading the session table needs no join for a column that only filtered what went into it.
    setup.phase = SessionPhase::FetchUsingSession;
    EXPECT_EQ(build(text), Texts{"SELECT x.a, y.b FROM t LEFT JOIN x ON x.id = t.x LEFT JOIN y ON y.id = t.y WHERE "
                                 "((w.f IS NOT NULL AND w.f=1))"});
}

TEST_F(GridBuildQueryBuilderTest, PrequeriesComeWithTheirColumnsOnceAndNeedJoins)
{
    json_generator::ColumnsManager columns;
    json_generator::ColumnInfo first = gridBuildColumn("a", "p", "a", "LEFT JOIN p ON p.id = t.p");
    // The prequery is the base followed by the select part, with aliases expanded in it as in the
    // query text.
    first.prequery.base = "CREATE TEMPORARY TABLE IF NOT EXISTS p (id INT, a INT, b INT)";
    first.prequery.selectPart = "/* $ALIAS */";
    // The copy shares the join and the prequery with the first column, so asking for both must
    // still give one join and one script.
    json_generator::ColumnInfo second = first;
    second.frontendId = "b";
    second.columnId.base = "b";
    columns.insertOrReplace(first);
    columns.insertOrReplace(second);
    setup.columns = columns;
    setup.aliases = {{"ALIAS", "select"}};

    const json_generator::QueryBuilderResult result =
        builder()->build("SELECT #REQUESTED.COLUMNS FROM t #JOINS", 7, {});
    EXPECT_EQ(result.prequeries,
              std::set<std::string>{"CREATE TEMPORARY TABLE IF NOT EXISTS p (id INT, a INT, b INT) /* select */"});
    EXPECT_EQ(result.statements, Texts{"SELECT p.a, p.b FROM t LEFT JOIN p ON p.id = t.p"});

    // Without joins the script would fill a table nothing reads.
    columns.entries().begin()->second.column.joins = {};
    // The column carries its own line, and the error reports this 12 and not the 7 of the query
    // text.
    columns.entries().begin()->second.column.line = 12;
    setup.columns = columns;
    std::uint64_t line = 0;
    EXPECT_EQ(errorOf([&] { expand("#REQUESTED.COLUMNS"); }, &line),
              "The prequery must have join statement defined also!");
    EXPECT_EQ(line, 12U);
    // Sorting by the column counts as using it, so the check also applies when the query never
    // lists the requested columns.
    request(R"({"sortOrders": [{"column": "a", "ascend": true}]})");
    EXPECT_EQ(errorOf([&] { build("SELECT 1 FROM t #JOINS"); }), "The prequery must have join statement defined also!");
}

TEST_F(GridBuildQueryBuilderTest, SessionHeadsCarryTheHintAndTheTestedAggregates)
{
    json_generator::ColumnsManager columns = gridBuildEventColumns();
    // Replaces the entry for hits, whose SQL name was Expression2, so that the select list and the
    // HAVING condition both say hits.
    columns.insertOrReplace(gridBuildExpression("hits", "COUNT(*)", "hits", true));
    // The expression holds an alias of its own, which becomes MAX(ev.id) through the alias table
    // below.
    columns.insertOrReplace(gridBuildExpression("peak", "MAX($COLUMN)", "peak", true));
    setup.columns = columns;
    setup.aliases = {{"COLUMN", "ev.id"}};
    request(R"({"localFilters": {"filterTree": {"AND": [{"hits": {"GT": 1}}, {"peak": {"GT": 2}}]}}})");

    // The request names no fields. The two aggregates enter the session's select list because the
    // filter tests them and HAVING refers to them by name, while the plain columns stay out.
    EXPECT_EQ(
        build("#SESSION.SELECT{ev.groupId} FROM gridbuild_events AS ev GROUP BY ev.groupId #HAVING{#FILTERS.HAVING}"),
        Texts{"SELECT /*+ MAX_EXECUTION_TIME(5000) */ ev.groupId, COUNT(*) AS hits, MAX(ev.id) AS peak FROM "
              "gridbuild_events AS ev GROUP BY ev.groupId HAVING ((hits IS NOT NULL AND hits>1) AND (peak IS NOT NULL "
              "AND peak>2))"});
    // The aggregates stay inside the subquery, but the hint moves out to the counting SELECT and
    // is not written twice.
    setup.phase = SessionPhase::SelectIntoSessionCount;
    EXPECT_EQ(build("#SESSION.SELECT{ev.groupId} FROM gridbuild_events AS ev GROUP BY ev.groupId"),
              Texts{"SELECT /*+ MAX_EXECUTION_TIME(5000) */ COUNT(1) FROM (SELECT ev.groupId, COUNT(*) AS hits, "
                    "MAX(ev.id) AS peak FROM gridbuild_events AS ev GROUP BY ev.groupId) AS results"});
}

TEST_F(GridBuildQueryBuilderTest, SessionFetchReadsTheSessionTable)
{
    setup.phase = SessionPhase::FetchUsingSession;
    setup.inputs.add(input::LanguageId{4});
    const std::string hint = "/*+ MAX_EXECUTION_TIME(5000) */ ";
    // The only argument is the select list. Its text is copied as it is, so the t here is not
    // declared by the pattern itself.
    EXPECT_EQ(expand("#SESSION.FETCH{t.*}"), "SELECT " + hint + "t.* FROM session_temp_table ");
    // A second argument becomes the alias of the session table, and patterns inside the first one
    // are expanded.
    EXPECT_EQ(expand("#SESSION.FETCH{#LANGUAGE.ID AS lang,t}"),
              "SELECT " + hint + "4 AS lang FROM session_temp_table AS t ");
    // Without arguments the list is simply empty, which is no error at this level.
    EXPECT_EQ(expand("#SESSION.FETCH"), "SELECT " + hint + " FROM session_temp_table ");
    // In the SQL Server dialect the hint is dropped and the table name gets the # of a temporary
    // table.
    EXPECT_EQ(expand("#SESSION.FETCH{t.*}", true), "SELECT t.* FROM #session_temp_table ");
    EXPECT_EQ(errorOf([&] { expand("#SESSION.FETCH{a, b, c}"); }), "Too many parameters in pattern SESSION.FETCH");
}

TEST_F(GridBuildQueryBuilderTest, TheCountColumnNamesTheSessionTablesId)
{
    for (SessionPhase phase : {SessionPhase::SelectIntoSession, SessionPhase::FetchUsingSession})
    {
        setup.phase = phase;
        // One builder is kept for the whole round, because expanding the pattern adds a column
        // named count to it and the later checks look at that state.
        auto counting = builder();
        EXPECT_EQ(counting->expandPatterns("#COUNT.COLUMN", 7), "session_temp_table.id");
        const json_generator::ColumnsManager::Entry* count = counting->columns().find("count");
        ASSERT_NE(count, nullptr);
        EXPECT_EQ(count->usage, json_generator::column_usage::kRequested);
        EXPECT_EQ(count->column.table.text(phase), "session_temp_table");
        EXPECT_EQ(count->column.columnId.text(phase), "session_temp_table.id");
        // The conflict is remembered between calls: the count column came from an earlier
        // expansion of the same builder.
        EXPECT_EQ(errorOf([&] { counting->expandPatterns("#REQUESTED.COLUMNS", 7); }),
                  "#COUNT.COLUMN and #REQUESTED.COLUMNS are mutually exclusive");
    }
    // The reverse order within one text fails in the same way, so neither pattern can come first.
    EXPECT_EQ(errorOf([&] { expand("#REQUESTED.COLUMNS #COUNT.COLUMN"); }),
              "#COUNT.COLUMN and #REQUESTED.COLUMNS are mutually exclusive");
    setup.phase = SessionPhase::SelectIntoSessionCount;
    // The count phase has no expression for this column, so the pattern cannot be used there.
    EXPECT_EQ(errorOf([&] { expand("#COUNT.COLUMN"); }), "Unsupported unique expression for session phase");
}

TEST_F(GridBuildQueryBuilderTest, SessionIdsStandForAListOrASelection)
{
    EXPECT_EQ(errorOf([&] { expand("#SESSION.IDS"); }), "Missing subquery or list of ids for SESSION.IDS.");

    // A ready list is pasted in as text, and an argument in braces is ignored.
    setup.ids = json_generator::IdsSource(std::string("1,2,3"));
    EXPECT_EQ(expand("IN (#SESSION.IDS{ignored})"), "IN (1,2,3)");

    json_generator::QueryBuilderResult selection;
    selection.prequeries = {"CREATE TEMPORARY TABLE IF NOT EXISTS s (id INT)"};
    selection.statements = {"INSERT INTO s VALUES (1)", "SELECT id FROM s"};
    // A selection is spread over the result. Its prequeries are taken over, the statements before
    // its last one are placed ahead of the new statement, and the last one becomes the subquery.
    // Statements of the previous result stay in front of all of them, so SELECT 0 comes first.
    setup.ids = json_generator::IdsSource(selection);
    json_generator::QueryBuilderResult previous;
    previous.statements = {"SELECT 0"};
    const json_generator::QueryBuilderResult result =
        builder()->build("DELETE FROM t WHERE id IN (#SESSION.IDS)", 7, previous);
    EXPECT_EQ(result.prequeries, selection.prequeries);
    EXPECT_EQ(result.statements,
              (Texts{"SELECT 0", "INSERT INTO s VALUES (1)", "DELETE FROM t WHERE id IN (SELECT id FROM s)"}));
}

TEST_F(GridBuildQueryBuilderTest, ClausesKeepOnlyThePiecesThatAreNotEmpty)
{
    // Each argument is expanded and trimmed, empty ones are left out, and the rest is joined with
    // AND or a comma. In the first case two of three pieces are empty and only a.b = 1 remains. If
    // nothing remains, the keyword goes too. ORDERBY.DEFAULT writes its order only when ORDERBY
    // wrote none, and the space between the two patterns is kept because a single expansion does
    // not squeeze spaces.
    struct Case
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {"#WHERE{#FILTERS.WHERE, #GROUPING, a.b = 1}", "WHERE a.b = 1"},
        {"#WHERE{#FILTERS.WHERE}", ""},
        {"#WHERE{ a = 1 , #APPEND_IF_TRUE{1, b = 2} }", "WHERE a = 1 AND b = 2"},
        {"#HAVING{x > 1, #FILTERS.HAVING, y < 2}", "HAVING x > 1 AND y < 2"},
        {"#GROUPBY{a, #REQUESTED.GROUPBY, b}", "GROUP BY a, b"},
        {"#ORDERBY{#REQUESTED.ORDER} #ORDERBY.DEFAULT{t.id DESC}", " ORDER BY t.id DESC"},
        {"#ORDERBY{a} #ORDERBY.DEFAULT{t.id DESC}", "ORDER BY a "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(expand(c.text), c.expected) << c.text;

    for (const char* keyword : {"WHERE", "HAVING", "GROUPBY", "ORDERBY"})
    {
        // The message uses the SQL spelling with a space, not the pattern's name.
        std::string spelled = keyword == std::string("GROUPBY")   ? "GROUP BY"
                              : keyword == std::string("ORDERBY") ? "ORDER BY"
                                                                  : keyword;
        // In the format string the doubled braces stand for literal ones, so the text is for
        // example #WHERE{}. An empty argument is an error, unlike an argument that expands to
        // nothing.
        EXPECT_EQ(errorOf([&] { expand(fmt::format("#{}{{}}", keyword)); }),
                  fmt::format("Missing parameters in pattern {}!", spelled));
    }
}

TEST_F(GridBuildQueryBuilderTest, TheRequestsSortOrderWinsOverTheDefault)
{
    // The sort order and the grouping both come from the request, so the default order must stay
    // silent.
    request(R"({"sortOrders": [{"column": "name", "ascend": false}], "grouping": {"groupField": "name"}})");
    EXPECT_EQ(expand("#GROUPBY{#REQUESTED.GROUPBY} #ORDERBY{#REQUESTED.ORDER} #ORDERBY.DEFAULT{t.id DESC}"),
              "GROUP BY ev.name ORDER BY ev.name DESC ");

    // Counting and unordered reads write no order at all, and do not look at the argument.
    setup.noOrdering = true;
    // Empty braces would normally be an error. Here the patterns return before they look at them,
    // and only the space between them is left.
    EXPECT_EQ(expand("#ORDERBY{} #ORDERBY.DEFAULT{}"), " ");
    setup.noOrdering = false;
    // The flag is off again, so this time the phase alone suppresses the order.
    setup.phase = SessionPhase::SelectIntoSessionCount;
    EXPECT_EQ(expand("#ORDERBY{} #ORDERBY.DEFAULT{}"), " ");
}

TEST_F(GridBuildQueryBuilderTest, TheBuildersOwnConditionsComeFirstInWhere)
{
    setup.maxId = json_generator::MaxIdCondition{900, "events.id"};
    // The limit on the id is the builder's own condition. It is put in parentheses and placed
    // before the conditions of the query text.
    EXPECT_EQ(expand("#WHERE{a = 1}"), "WHERE (events.id<=900) AND a = 1");

    setup.inputs.add(input::ExcludeRemoved{true});
    // The join adds a condition that the WHERE after it picks up, so the order in the text
    // matters. Empty braces are accepted here because the builder has conditions of its own to
    // write. The removed condition comes before the id limit.
    EXPECT_EQ(expand("#NOT.REMOVED.GROUPS.JOIN{e.groupId} #WHERE{}"),
              "INNER JOIN clients AS clients_removed ON clients_removed.client_id = e.groupId WHERE "
              "(clients_removed.removed = 0) AND (events.id<=900)");

    // Without the id limit only the condition of the join is left in front, which shows that the
    // two do not depend on each other.
    setup.maxId.reset();
    EXPECT_EQ(expand("#NOT.REMOVED.GROUPS.JOIN{e.groupId} #WHERE{#FILTERS.WHERE, #GROUPING, a.b = 1}"),
              "INNER JOIN clients AS clients_removed ON clients_removed.client_id = e.groupId WHERE "
              "(clients_removed.removed = 0) AND a.b = 1");
    // A WHERE before the join, or without it, adds nothing.
    EXPECT_EQ(expand("#WHERE{a = 1} #NOT.REMOVED.GROUPS.JOIN{e.groupId}"),
              "WHERE a = 1 INNER JOIN clients AS clients_removed ON clients_removed.client_id = e.groupId");
}

TEST_F(GridBuildQueryBuilderTest, ConditionalTextFollowsItsTrimmedCondition)
{
    // GROUP.ID expands to 5, which serves as a true condition in the first case.
    setup.inputs.add(input::GroupFilter{makeGridBuildNode(5, true)});
    // The condition is compared as trimmed text and not as a number: only 0 is false, so 00 counts
    // as true, and so does an empty condition. The appended text is trimmed as well, and arguments
    // after the second are ignored.
    struct Case
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {"#APPEND_IF_TRUE{#GROUP.ID, x}", "x"}, {"#APPEND_IF_TRUE{0 , x}", ""}, {"#APPEND_IF_FALSE{0 , x}", "x"},
        {"#APPEND_IF_TRUE{, x}", "x"},          {"#APPEND_IF_FALSE{, x}", ""},  {"#APPEND_IF_TRUE{1, a, b}", "a"},
        {"#APPEND_IF_TRUE{00, x }", "x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(expand(c.text), c.expected) << c.text;

    // A condition without a text to append is an error, as is a pattern without braces.
    EXPECT_EQ(errorOf([&] { expand("#APPEND_IF_TRUE{1}"); }), "Missing parameters in pattern APPEND_IF_TRUE!");
    EXPECT_EQ(errorOf([&] { expand("#APPEND_IF_FALSE"); }), "Missing parameters in pattern APPEND_IF_FALSE!");
}

TEST_F(GridBuildQueryBuilderTest, ValuesAndHintsInBothDialects)
{
    // The mixed case and the dashes check that both dialects receive the same 32 lower-case hex
    // digits.
    setup.user = json_generator::UserUuid(boost::uuids::string_generator()("01234567-89AB-CDEF-0123-456789abcdef"));
    // Each text is expanded once per dialect. The time hint exists only for MySQL, and with empty
    // braces it is written without a number.
    struct Case
    {
        const char* text;
        const char* mysql;
        const char* mssql;
    } cases[] = {
        {"#CURRENT.USER.UUID", "UNHEX('0123456789abcdef0123456789abcdef')",
         "CONVERT(VARBINARY(MAX), '0123456789abcdef0123456789abcdef', 2)"},
        {"#MAX.EXECUTION.TIME.HINT{500}", "/*+ MAX_EXECUTION_TIME(500) */ ", ""},
        {"#MAX.EXECUTION.TIME.HINT{}", "/*+ MAX_EXECUTION_TIME() */ ", ""},
        {"#FORCE.INDEX{ix_time}", "FORCE INDEX(ix_time)", "WITH (INDEX(ix_time))"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(expand(c.text), c.mysql) << c.text;
        EXPECT_EQ(expand(c.text, true), c.mssql) << c.text;
    }

    // The hint's argument must consist of digits alone: a leading space is enough to refuse it,
    // and so is more SQL after the number. That matters because the argument is written straight
    // into the statement.
    struct Failure
    {
        const char* text;
        const char* message;
    } failures[] = {
        {"#MAX.EXECUTION.TIME.HINT{ 500}", "MAX.EXECUTION.TIME.HINT accepts one numeric argument"},
        {"#MAX.EXECUTION.TIME.HINT{5;DROP TABLE x}", "MAX.EXECUTION.TIME.HINT accepts one numeric argument"},
        {"#FORCE.INDEX", "Missing parameters in pattern FORCE.INDEX"},
        {"#GROUP.ID",
         "Pattern GROUP.ID is referenced in queries.cfg but GroupFilter hasn't been passed to JsonGenerator"},
    };
    for (const Failure& f : failures)
        EXPECT_EQ(errorOf([&] { expand(f.text); }), f.message) << f.text;

    // The missing user is reported only when a text asks for the uuid, so queries without the
    // pattern still build.
    setup.user = {};
    EXPECT_EQ(errorOf([&] { expand("#CURRENT.USER.UUID"); }), "Current user UUID is not set!");
}

}  // namespace
}  // namespace gridbuild_test

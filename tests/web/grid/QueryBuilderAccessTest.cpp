/*
 * Checks the patterns that restrict a grid query to a user's groups or to a requested subtree, by
 * comparing the generated SQL text and by running it against a database. The constructor builds a
 * small tree; a test then puts inputs into the shared setup, asks for a builder and looks at the
 * statements and prequeries that come out. The ids travel in a prequery that fills a temporary
 * table, and the main statement only joins or selects from that table. Inputs pile up in the
 * setup, so a test that moves to another scenario empties them before it adds the next ones.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <boost/uuid/string_generator.hpp>

#include "db/access/GroupRecords.h"
#include "tests/web/grid/GridBuildFixture.h"
#include "web/grid/SqlTextSplit.h"

namespace gridbuild_test
{
namespace
{

using Texts = std::vector<std::string>;
using Ids = std::vector<std::int64_t>;
namespace input = json_generator::input;

// The tree of the test database: root 1; groups 10 and 11; computers 100 and 101 in 10, 110 in 11.
class GridBuildAccessTest : public GridBuildFixture
{
protected:
    GridBuildAccessTest()
    {
        // The second argument is true for groups and false for computers. Only the root is given a
        // well-known uuid here.
        root = makeGridBuildNode(1, true, da::rootGroupUuid);
        group10 = addGridBuildChild(root, 10, true);
        group11 = addGridBuildChild(root, 11, true);
        computer100 = addGridBuildChild(group10, 100, false);
        computer101 = addGridBuildChild(group10, 101, false);
        computer110 = addGridBuildChild(group11, 110, false);
        // The user's list is compared with the tree that hangs here. A test that needs the case of
        // no tree sets this pointer to null.
        groupsManager.root = root;
    }

    // Adds an access list to whatever setup.inputs already holds, so a test that switches lists
    // clears the inputs first. With groupsOnly set, the list is compared with the groups of the
    // tree alone, and leaving out the computers does not count as a restriction.
    void accessible(std::vector<groups::INodePtr> nodes, bool groupsOnly = false)
    {
        setup.inputs.add(input::AccessibleGroups{std::move(nodes), groupsOnly});
    }

    std::shared_ptr<vqtest::FakeTreeNode> root, group10, group11, computer100, computer101, computer110;
};

TEST_F(GridBuildAccessTest, SubgroupsJoinFillsATableWithTheGroupsSubtree)
{
    EXPECT_EQ(
        errorOf([&] { expand("#SUBGROUPS.JOIN{e.groupId}"); }),
        "Pattern SUBGROUPS.JOIN is referenced in queries.cfg but GroupFilter hasn't been passed to JsonGenerator");

    // A filter on the root covers the whole tree, so the pattern expands to nothing and no table
    // is filled. The space left in front of it is trimmed off the statement.
    setup.inputs.add(input::GroupFilter{root});
    json_generator::QueryBuilderResult result = builder()->build("SELECT 1 FROM e #SUBGROUPS.JOIN{e.groupId}", 7, {});
    EXPECT_EQ(result.statements, Texts{"SELECT 1 FROM e"});
    EXPECT_TRUE(result.prequeries.empty());

    setup.inputs = {};
    setup.inputs.add(input::GroupFilter{group11});
    result = builder()->build("SELECT 1 FROM e #SUBGROUPS.JOIN{e.groupId}", 7, {});
    EXPECT_EQ(result.statements,
              Texts{"SELECT 1 FROM e INNER JOIN subgroups_temp ON subgroups_temp.groupId = e.groupId"});
    // The subtree of group 11 is the group itself and its computer 110, hence two rows. IF NOT
    // EXISTS keeps a table left from an earlier query together with its rows, so the DELETE has to
    // come before the INSERT.
    EXPECT_EQ(result.prequeries,
              std::set<std::string>{"CREATE TEMPORARY TABLE IF NOT EXISTS subgroups_temp (groupId INT "
                                    "PRIMARY KEY);DELETE FROM subgroups_temp;INSERT INTO "
                                    "subgroups_temp VALUES (11),(110);"});
}

TEST_F(GridBuildAccessTest, LargeSubtreesAreInsertedAThousandRowsAtATime)
{
    auto big = makeGridBuildNode(5000, true);
    // The loop adds 2499 children, 5001 to 7499. With the node 5000 itself that makes 2500 rows,
    // which splits into inserts of 1000, 1000 and 500.
    for (int id = 5001; id < 7500; ++id)
        addGridBuildChild(big, id, false);
    setup.inputs.add(input::GroupFilter{big});
    const json_generator::QueryBuilderResult result = builder()->build("SELECT 1 #SUBGROUPS.JOIN{g}", 7, {});
    ASSERT_EQ(result.prequeries.size(), 1U);
    const Texts script = json_generator::splitSqlStatements(*result.prequeries.begin());
    // One CREATE, one DELETE and three INSERT statements.
    ASSERT_EQ(script.size(), 5U);
    EXPECT_EQ(script[0].rfind("CREATE TEMPORARY TABLE", 0), 0U);
    EXPECT_EQ(script[1], "DELETE FROM subgroups_temp");
    const std::size_t expectedRows[] = {1000, 1000, 500};
    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(script[i + 2].rfind("INSERT INTO subgroups_temp VALUES (", 0), 0U);
        // The INSERT names no column list, so each opening parenthesis stands for one row.
        EXPECT_EQ(std::count(script[i + 2].begin(), script[i + 2].end(), '('), expectedRows[i]) << i;
    }
}

TEST_F(GridBuildAccessTest, AUserWhoSeesEveryGroupGetsNoRestriction)
{
    std::vector<groups::INodePtr> everything = groups::collectSubtree(root, true);
    // The order of the list must not matter when it is compared with the tree. The fixed seed
    // gives the same shuffle on each run of a given library.
    std::shuffle(everything.begin(), everything.end(), std::mt19937(7));
    accessible(everything);
    json_generator::QueryBuilderResult result =
        builder()->build("SELECT 1 FROM e #ACCESSIBLE.GROUPS.JOIN{e.g} WHERE #VIEWABLE.OBJECTS{e.u,e.g}", 7, {});
    // The join disappears, but the condition becomes 1 = 1 and not an empty text, because the
    // query has already written WHERE in front of it.
    EXPECT_EQ(result.statements, Texts{"SELECT 1 FROM e WHERE 1 = 1"});
    EXPECT_TRUE(result.prequeries.empty());

    // A list of groups only is compared with the groups of the tree.
    setup.inputs = {};
    accessible({root, group11, group10}, true);
    EXPECT_EQ(expand("#ACCESSIBLE.GROUPS.JOIN{e.g}"), "");

    // One computer short is not everything.
    setup.inputs = {};
    // Five of the six nodes remain, so the list no longer covers the tree and the join has to come
    // back.
    everything.erase(std::find(everything.begin(), everything.end(), computer110));
    accessible(everything);
    EXPECT_NE(expand("#ACCESSIBLE.GROUPS.JOIN{e.g}"), "");
}

TEST_F(GridBuildAccessTest, AccessibleGroupsJoinAndViewableObjectsShareOneTable)
{
    accessible({group11, computer110});
    const json_generator::QueryBuilderResult result =
        builder()->build("SELECT 1 FROM e #ACCESSIBLE.GROUPS.JOIN{e.g} WHERE #VIEWABLE.OBJECTS{e.u,e.g}", 7, {});
    // The join and the condition name the same table. Both patterns ask for the same filling
    // script, and prequeries is a set, so the script is there once.
    EXPECT_EQ(
        result.statements,
        Texts{"SELECT 1 FROM e INNER JOIN accessible_machines_temp ON accessible_machines_temp.groupId = e.g WHERE "
              "((e.g IN (SELECT groupId FROM accessible_machines_temp)))"});
    ASSERT_EQ(result.prequeries.size(), 1U);
    const Texts script = json_generator::splitSqlStatements(*result.prequeries.begin());
    ASSERT_EQ(script.size(), 3U);
    EXPECT_EQ(script[0], "CREATE TEMPORARY TABLE IF NOT EXISTS accessible_machines_temp (groupId INT PRIMARY KEY)");
    EXPECT_EQ(script[1], "DELETE FROM accessible_machines_temp");
    // Either order of the two rows is accepted, since the list carries no promised order into the
    // INSERT.
    EXPECT_TRUE(script[2] == "INSERT INTO accessible_machines_temp VALUES (11),(110)" ||
                script[2] == "INSERT INTO accessible_machines_temp VALUES (110),(11)")
        << script[2];

    // SQL Server's table skips repeated ids and lives under its temporary name.
    const json_generator::QueryBuilderResult sqlServer =
        builder(true)->build("SELECT 1 FROM e #ACCESSIBLE.GROUPS.JOIN{e.g}", 7, {});
    EXPECT_EQ(sqlServer.statements,
              Texts{"SELECT 1 FROM e INNER JOIN #accessible_machines_temp ON #accessible_machines_temp.groupId = e.g"});
    ASSERT_EQ(sqlServer.prequeries.size(), 1U);
    // A search with rfind from position 0 can only match at the start, so this is a prefix test.
    // It stops before the INSERT, whose row order is left open. The OBJECT_ID test does the work
    // that IF NOT EXISTS does in the other dialect.
    EXPECT_EQ(sqlServer.prequeries.begin()->rfind("IF OBJECT_ID(N'tempdb..#accessible_machines_temp') IS NULL CREATE "
                                                  "TABLE #accessible_machines_temp (groupId INT PRIMARY KEY WITH "
                                                  "(IGNORE_DUP_KEY = ON));TRUNCATE TABLE #accessible_machines_temp;",
                                                  0),
              0U);
}

TEST_F(GridBuildAccessTest, AnEmptyAccessListSeesNothing)
{
    accessible({});
    const json_generator::QueryBuilderResult result = builder()->build("SELECT 1 #ACCESSIBLE.GROUPS.JOIN{g}", 7, {});
    ASSERT_EQ(result.prequeries.size(), 1U);
    // Only CREATE and DELETE are left, as there are no rows to insert. The inner join with the
    // empty table then returns no rows, which is how an empty list differs from a full one.
    EXPECT_EQ(json_generator::splitSqlStatements(*result.prequeries.begin()).size(), 2U);

    // Without a tree there is nothing to compare with: the list still restricts.
    groupsManager.root = nullptr;
    EXPECT_NE(expand("#ACCESSIBLE.GROUPS.JOIN{g}"), "");
}

TEST_F(GridBuildAccessTest, ViewableObjectsWidenForTheReadRightOfSomeObjectKinds)
{
    accessible({group11});
    const std::string restricted = "((e.g IN (SELECT groupId FROM accessible_machines_temp)))";
    const std::string widened =
        "((e.g IN (SELECT groupId FROM accessible_machines_temp)) OR (fnUuidToPrettyString(e.u) "
        "= '00000000-0000-0000-0000-000000000000'))";
    // The read right on three of these uuids adds the OR branch to the condition. The first uuid
    // widens with Read and not with Write, and the one ending in 21 stays restricted even with
    // Read, although its neighbours ending in 20 and 24 do not.
    struct Case
    {
        const char* uuid;
        std::int32_t access;
        std::string expected;
    } cases[] = {
        {"00000000-0000-0000-7004-000000000000", taliso::AccessType::Read, widened},
        {"00000000-0000-0000-7022-000000000020", taliso::AccessType::Read, widened},
        {"00000000-0000-0000-7022-000000000024", taliso::AccessType::Read, widened},
        {"00000000-0000-0000-7004-000000000000", taliso::AccessType::Write, restricted},
        {"00000000-0000-0000-7022-000000000021", taliso::AccessType::Read, restricted},
    };
    for (const Case& c : cases)
    {
        // Start each case from nothing, so that the object reference of the case before cannot
        // decide this one.
        setup.inputs = {};
        accessible({group11});
        setup.inputs.add(input::ObjectReference{{boost::uuids::string_generator()(c.uuid), c.access}});
        EXPECT_EQ(expand("#VIEWABLE.OBJECTS{e.u,e.g}"), c.expected) << c.uuid;
    }
    // The pattern takes exactly two arguments. One, three and none at all end in the same error.
    for (const char* text : {"#VIEWABLE.OBJECTS{a}", "#VIEWABLE.OBJECTS{a,b,c}", "#VIEWABLE.OBJECTS"})
        EXPECT_EQ(errorOf([&] { expand(text); }), "Invalid paramerters provided in VievableObjects!") << text;
}

TEST_F(GridBuildAccessTest, ABuiltListRunsOnMariaDbWithEveryRestriction)
{
    accessible({group10, computer100, computer101});
    setup.inputs.add(input::ExcludeRemoved{true});
    request(R"({"localFilters": {"filterTree": {"name": {"NE": "beta"}}},
                "sortOrders": [{"column": "name", "ascend": false}],
                "requiredFields": ["id", "groupName"]})");
    json_generator::ColumnsManager columns;
    columns.insertOrReplace(gridBuildColumn("id", "ev", "id"));
    columns.insertOrReplace(gridBuildColumn("name", "ev", "name"));
    // The column brings its own join, which the JOINS pattern writes into the query. Without it
    // the alias g in the select list would be unknown to the database.
    columns.insertOrReplace(
        gridBuildColumn("groupName", "g", "name", "LEFT JOIN clients_groups AS g ON g.id = ev.groupId"));
    setup.columns = columns;
    const std::string text = "SELECT #REQUESTED.COLUMNS FROM gridbuild_events AS ev #JOINS "
                             "#ACCESSIBLE.GROUPS.JOIN{ev.groupId} #NOT.REMOVED.GROUPS.JOIN{ev.groupId} "
                             "#WHERE{#FILTERS.WHERE, ev.id > 0} #ORDERBY{#REQUESTED.ORDER} #ORDERBY.DEFAULT{ev.id}";
    // Computer 101 is removed, beta is filtered out, computer 110 is not accessible.
    EXPECT_EQ(run(builder()->build(text, 7, {})), (Ids{5, 1}));

    // In the count phase the same text returns one number, so the 2 below is the count of the rows
    // 5 and 1 and not an id.
    setup.phase = json_generator::SessionPhase::SelectIntoSessionCount;
    EXPECT_EQ(run(builder()->build(text, 7, {})), Ids{2});
}

TEST_F(GridBuildAccessTest, UsersTakingTurnsOnOneConnectionSeeOnlyTheirOwnGroups)
{
    const std::string joined = "SELECT ev.id FROM gridbuild_events AS ev #ACCESSIBLE.GROUPS.JOIN{ev.groupId} "
                               "#ORDERBY{ev.id}";
    const std::string viewable = "SELECT ev.id FROM gridbuild_events AS ev WHERE "
                                 "#VIEWABLE.OBJECTS{ev.uuid,ev.groupId} #ORDERBY{ev.id}";
    // The first list comes back after the second. A temporary table outlives a single query on its
    // connection, so rows left by the previous turn would show up as extra ids in the second or
    // third round.
    const std::vector<groups::INodePtr> first = {group10, computer100, computer101};
    const std::vector<groups::INodePtr> second = {group11, computer110};
    for (const auto& [nodes, expected] :
         {std::pair{first, Ids{1, 2, 3, 5}}, std::pair{second, Ids{4}}, std::pair{first, Ids{1, 2, 3, 5}}})
    {
        setup.inputs = {};
        accessible(nodes);
        EXPECT_EQ(run(builder()->build(joined, 7, {})), expected);
        // The same list goes through the IN condition this time. Its script inserts the same ids
        // again, which the primary key would refuse if the DELETE did not run first.
        EXPECT_EQ(run(builder()->build(viewable, 7, {})), expected);
    }

    const std::string scoped = "SELECT ev.id FROM gridbuild_events AS ev #SUBGROUPS.JOIN{ev.groupId} #ORDERBY{ev.id}";
    // Row 6 belongs to neither group's result and appears only for the root, where the pattern
    // adds no join at all.
    for (const auto& [group, expected] :
         {std::pair{group10, Ids{1, 2, 3, 5}}, std::pair{group11, Ids{4}}, std::pair{root, Ids{1, 2, 3, 4, 5, 6}}})
    {
        setup.inputs = {};
        setup.inputs.add(input::GroupFilter{group});
        EXPECT_EQ(run(builder()->build(scoped, 7, {})), expected);
    }
}

TEST_F(GridBuildAccessTest, ARequestValueStaysOneLiteralOnMariaDb)
{
    json_generator::ColumnsManager columns;
    columns.insertOrReplace(gridBuildColumn("id", "ev", "id"));
    columns.insertOrReplace(gridBuildColumn("name", "ev", "name"));
    setup.columns = columns;
    // The run of spaces before WHERE is deliberate: the build squeezes spaces in the query text,
    // while the two spaces inside the value must survive for row 6 to match.
    const std::string text = "SELECT ev.id FROM gridbuild_events AS ev   #WHERE{#FILTERS.WHERE} #ORDERBY{ev.id}";

    request(R"({"localFilters": {"filterTree": {"name": {"EQ": "two  spaces"}}}})");
    EXPECT_EQ(run(builder()->build(text, 7, {})), Ids{6});

    setup.inputs = {};
    // After JSON decoding the value begins and ends with one backslash. On MariaDB a bare
    // backslash before the closing quote would keep the literal open, so it has to be escaped.
    request(R"({"localFilters": {"filterTree": {"name": {"EQ": "\\;DROP TABLE gridbuild_events;\\"}}}})");
    const json_generator::QueryBuilderResult result = builder()->build(text, 7, {});
    // A split at the semicolons inside the literal would give more than one statement here.
    ASSERT_EQ(result.statements.size(), 1U) << result.statements.back();
    EXPECT_EQ(run(result), Ids{});
    EXPECT_EQ(database.database().query("SELECT COUNT(*) FROM gridbuild_events"), "6\n");

    // Patterns and aliases inside a value are data in both passes.
    setup.inputs = {};
    request(R"({"localFilters": {"filterTree": {"name": {"EQ": "it's #JOINS $NOPE #WHERE{x} #GROUP.ID"}}}})");
    // No row has this name, so the result is empty. Had $NOPE been taken for an alias, the build
    // would have failed with an undefined alias instead.
    EXPECT_EQ(run(builder()->build(text, 7, {})), Ids{});
}

TEST_F(GridBuildAccessTest, TheAccessScriptsLeaveAnOpenTransactionOpen)
{
    accessible({group11, computer110});
    const json_generator::QueryBuilderResult result = builder()->build(
        "SELECT ev.id FROM gridbuild_events AS ev #ACCESSIBLE.GROUPS.JOIN{ev.groupId} ORDER BY ev.id", 7, {});
    dbc::Connection& connection = database.connection();
    // On MariaDB some statements commit an open transaction by themselves, TRUNCATE among them.
    // Creating a temporary table and DELETE do not, so the access script may run in the middle of
    // one.
    connection.createStatement()->execute(vqtest::misc("START TRANSACTION"));
    connection.createStatement()->execute(
        vqtest::misc("INSERT INTO gridbuild_events (id, groupId, name) VALUES (99, 110, 'rolled back')"));
    // Row 99 sits in computer 110, which the list allows, and is visible because the query runs on
    // the connection that inserted it.
    EXPECT_EQ(run(result), (Ids{4, 99}));
    connection.createStatement()->execute(vqtest::misc("ROLLBACK"));
    // A commit caused by the script would have kept row 99 in spite of the ROLLBACK.
    EXPECT_EQ(database.database().query("SELECT COUNT(*) FROM gridbuild_events WHERE id = 99"), "0\n");
}

}  // namespace
}  // namespace gridbuild_test

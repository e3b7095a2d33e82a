#include <gtest/gtest.h>

#include "GroupsDbFixture.h"
#include "GroupsTestSupport.h"
#include "db/Connection.h"
#include "db/ResultSet.h"
#include "db/Statement.h"
#include "events/sql/TempTableHandler.h"
#include "tasks/groups/SubgroupsTable.h"
#include "tests/support/RealTime.h"

namespace
{

using groups::INodePtr;
using groupstest::TreeBuilder;

class SubgroupsTableTest : public groupstest::GroupsDbTest
{
protected:
    std::int64_t scalar(const std::string& sql)
    {
        auto rows = connection->createStatement()->executeQuery(dbc::SqlRequest(dbc::sqlStatement<"MISC">(), sql));
        EXPECT_TRUE(rows && rows->next()) << sql;
        return rows->getInt64(rows->columnCount() - 1);
    }

    std::string ids()
    {
        auto rows = connection->createStatement()->executeQuery(
            dbc::SqlRequest(dbc::sqlStatement<"MISC">(), "SELECT groupId FROM subgroups ORDER BY groupId"));
        std::string text;
        while (rows && rows->next())
            text += std::to_string(rows->getInt32(0)) + " ";
        return text;
    }

    // INSERT statements this session has run so far.
    std::int64_t inserts() { return scalar("SHOW SESSION STATUS LIKE 'Com_insert'"); }

    dbc::my_sql::DriverImpl driver;
    std::unique_ptr<dbc::Connection> connection{driver.createConnection(database->settings(), log, vqtest::realTime())};
};

TEST_F(SubgroupsTableTest, AGroupWithItsWholeSubtree)
{
    TreeBuilder t;
    auto root = t.group(u"All");
    auto g = t.group(u"G", root);
    auto inner = t.group(u"Inner", g);
    t.machine(u"pc", inner);
    auto lonely = t.group(u"Lonely", root);

    {
        auto guard = groups::runWithSubgroupsOf(*connection, catalogue, g, log);
        EXPECT_EQ(ids(), "2 3 4 ");
    }
    EXPECT_EQ(ids(), "") << "the guard empties the table";
    {
        auto guard = groups::runWithSubgroupsOf(*connection, catalogue, lonely, log);
        EXPECT_EQ(ids(), "5 ");
    }
    {
        // Siblings alone, without what is under them.
        auto guard = groups::runWithSubgroupsOfList(*connection, catalogue, {g, lonely}, log);
        EXPECT_EQ(ids(), "2 5 ");
    }
}

TEST_F(SubgroupsTableTest, IdsLeftInTheTableByAnEarlierUserAreNotRead)
{
    TreeBuilder t;
    auto root = t.group(u"All");
    auto g = t.group(u"G", root);
    t.group(u"Inner", g);
    {
        auto guard = groups::runWithSubgroupsOf(*connection, catalogue, root, log);
    }
    // As a clean-up that failed would leave it: the table is the connection's, and ids of another scope
    // must not widen the next one.
    connection->createStatement()->executeUpdate(
        dbc::SqlRequest(dbc::sqlStatement<"MISC">(), "INSERT INTO subgroups VALUES (1), (99)"));
    auto guard = groups::runWithSubgroupsOf(*connection, catalogue, g, log);
    EXPECT_EQ(ids(), "2 3 ");
}

TEST_F(SubgroupsTableTest, IdsGoInBatchesOfAThousand)
{
    std::vector<int> many;
    for (int id = 1; id <= 2500; ++id)
        many.push_back(id);
    const std::int64_t before = inserts();
    {
        auto guard = groups::createSubgroupsTable(*connection, catalogue, many, log);
        EXPECT_EQ(inserts() - before, 3);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM subgroups"), 2500);
        EXPECT_EQ(scalar("SELECT MAX(groupId) FROM subgroups"), 2500);
    }
    const std::int64_t afterMany = inserts();
    {
        auto guard = groups::createSubgroupsTable(*connection, catalogue, {}, log);
        EXPECT_EQ(inserts(), afterMany);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM subgroups"), 0) << "the table is there, empty";
    }
}

}  // namespace

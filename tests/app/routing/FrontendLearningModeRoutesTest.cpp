// The computers learning mode watches, through the real console listener and the test database.
#include <gtest/gtest.h>

#include <string>

#include "tests/app/routing/FrontendRoutesFixture.h"
#include "web/auth/AccessRights.h"

namespace
{

constexpr const char* kRoute = "/FRONTEND/MACHINES/LEARNINGMODE";

// Each test starts with learning mode on and a listener bound to services that reflect it. Tests
// that write to learning_mode_computers first put the table into a known state.
class FrontendLearningModeRoutes : public frontendtest::FrontendRoutesFixture
{
protected:
    FrontendLearningModeRoutes()
    {
        // alice may change exclusions on every group; bob only sees Lab.
        const taliso::AccessRight exclusions{web::rights::createManageExclusion, taliso::AccessType::Write};
        // The reference matters: the grant has to land in the stored user, not in a copy. Bob gets
        // no such entry, which the 403 check below relies on.
        auto& alice = world.rights.users[world.alice];
        alice.groupsOfRight[exclusions] = alice.visibleGroups;
        learningModeActive = true;
        rebind(baseServices());
    }

    // Sorting makes the result independent of insertion order, so rows 200 and 100 read as
    // "100,200". An empty table gives the text "NULL", because GROUP_CONCAT over no rows is NULL.
    std::string watched() const
    {
        std::string ids =
            world.database.query("SELECT GROUP_CONCAT(group_id ORDER BY group_id) FROM learning_mode_computers");
        // Trailing newlines would break the exact comparisons; the empty check comes first because
        // back() on an empty string is undefined.
        while (!ids.empty() && ids.back() == '\n')
            ids.pop_back();
        return ids;
    }
};

TEST_F(FrontendLearningModeRoutes, TheSelectedComputersReplaceTheWatchedOnesAndTheRootClearsThem)
{
    // No request selects 7, so its absence afterwards shows the old set was replaced, not
    // extended.
    world.database.query("DELETE FROM learning_mode_computers; INSERT INTO learning_mode_computers VALUES (7)");
    auto reply =
        send("POST", kRoute,
             R"({"groupId": 1, "selection": [{"column": "id", "uniqueIds": [100, 200], "selectAll": false}]})");
    ASSERT_EQ(reply.status(), 200) << reply.body();
    EXPECT_EQ(watched(), "100,200");

    reply = send("POST", kRoute,
                 R"({"groupId": 20, "selection": [{"column": "id", "uniqueIds": [200], "selectAll": false}]})");
    ASSERT_EQ(reply.status(), 200) << reply.body();
    EXPECT_EQ(watched(), "200");

    // A selection that resolves to no computer leaves the set alone rather than watching everything.
    reply = send("POST", kRoute,
                 R"({"groupId": 20, "selection": [{"column": "id", "uniqueIds": [999], "selectAll": false}]})");
    EXPECT_EQ(reply.status(), 404) << reply.body();
    EXPECT_EQ(watched(), "200");

    reply = send("POST", kRoute, R"({"groupId": 1})");
    ASSERT_EQ(reply.status(), 200) << reply.body();
    EXPECT_EQ(watched(), "NULL");  // none stored: every computer
}

TEST_F(FrontendLearningModeRoutes, RefusesBadRequestsAndUsersWithoutTheRight)
{
    // Row 7 is a marker: a refused request that still cleared or replaced the set would change the
    // final check.
    world.database.query("DELETE FROM learning_mode_computers; INSERT INTO learning_mode_computers VALUES (7)");
    EXPECT_EQ(send("POST", kRoute, R"({"selection": []})").status(), 400);
    EXPECT_EQ(send("POST", kRoute, "not json").status(), 400);
    EXPECT_EQ(send("POST", kRoute, R"({"groupId": 1})", webtest::bobUuid).status(), 403);
    EXPECT_EQ(watched(), "7");
}

TEST_F(FrontendLearningModeRoutes, TheRouteDoesNotExistWhileLearningModeIsOff)
{
    // The constructor already bound the routes with the mode on, so the new flag needs another
    // rebind. The same body gets 200 in the first test, so the 404 comes from the mode.
    learningModeActive = false;
    rebind(baseServices());
    EXPECT_EQ(send("POST", kRoute, R"({"groupId": 1})").status(), 404);
}

}  // namespace

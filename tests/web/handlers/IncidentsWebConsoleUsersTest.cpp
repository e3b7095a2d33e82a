// The web-console users of the incidents handler, read through the fake of the one area the route calls and no
// database: the system users of the virtual user are listed once, as that user, where the first of them stood.
#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "common/utils/UuidText.h"
#include "support/FakeConsoleUsersData.h"
#include "support/FakeTimeSource.h"
#include "tests/web/handlers/GridCapabilityOfflineWorld.h"
#include "web/access/VirtualUsersManager.h"
#include "web/handlers/DatabaseIncidentsHandler.h"
#include "web/handlers/HandlerCapabilityQol.h"
#include "web/http/HttpRequest.h"

namespace
{

// Fills the row by position, so the order uuid, name, class has to match da::WebConsoleUserEx.
// Taking the uuid as text lets a test hand the same literal to entry() for the expected reply.
da::WebConsoleUserEx user(const char* uuid, const char* name, std::int32_t systemClass)
{
    return da::WebConsoleUserEx{utils::parseUuid(uuid), name, systemClass};
}

// The two SYSTEM rows share name and class and differ only in the last digit of the uuid, so only
// the uuid in a reply can tell which of them was listed. The class 0 users stand around them to
// show the positions.
const da::WebConsoleUserEx kAlice = user("11111111-0000-0000-0000-000000000001", "alice", 0);
const da::WebConsoleUserEx kSystemA = user("22222222-0000-0000-0000-000000000001", "SYSTEM", 2);
const da::WebConsoleUserEx kSystemB = user("22222222-0000-0000-0000-000000000002", "SYSTEM", 2);
const da::WebConsoleUserEx kZed = user("33333333-0000-0000-0000-000000000001", "zed", 0);

// Each test gets a fresh world, and each call of listed() builds its own fake and handler over it,
// so the cases of one test share neither a stored list nor a call count.
class IncidentsWebConsoleUsers : public ::testing::Test
{
protected:
    // The route's reply over the stored users, with the virtual users the manager found at start (none for null).
    std::string listed(const std::vector<da::WebConsoleUserEx>& stored, const web::VirtualUsersManager* virtualUsers)
    {
        // A new fake for each call keeps the count below at one per request, however many cases
        // run before.
        auto users = std::make_shared<vqtest::FakeConsoleUsersData>();
        users->script.answer("getWebConsoleUsers", stored);
        web::DatabaseIncidentsHandler::Data data(world.dataSource(), world.profiles);
        // Puts the fake in the place of the users area; the route's one stored read goes through
        // it.
        data.give<da::IConsoleUsersData>(users);
        web::IncidentsHandlerServices services{world.log,
                                               world.configuration,
                                               {world.tree, world.rights, world.homes},
                                               *world.capability,
                                               staffTags,
                                               time,
                                               {},
                                               {}};
        // Set before the handler is built from the services. Null stands for a server without a
        // virtual user, which differs from a manager that has no members.
        services.virtualUsers = virtualUsers;
        web::DatabaseIncidentsHandler handler(services, std::move(data));
        const web::HttpReply reply = handler.webConsoleUsers(web::HttpRequest(), {}, token);
        // EXPECT and not ASSERT, since ASSERT returns without a value and cannot stand in a
        // function that returns a string.
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(users->script.count("getWebConsoleUsers"), 1u);
        // The content is a list of pieces; joining them keeps the comparison free of where the
        // reply was split.
        return std::accumulate(reply.content.begin(), reply.content.end(), std::string());
    }

    // The exact text of one listed user, with a space after each colon and none after the commas.
    // Nothing is escaped here, so names with quotes or backslashes would need more than this.
    static std::string entry(const char* uuid, const char* name, int systemClass)
    {
        return std::string(R"({"uuid": ")") + uuid + R"(","name": ")" + name + R"(","userSystemClass": )" +
               std::to_string(systemClass) + "}";
    }

    // Has to stay ahead of staffTags, whose initializer takes world.log: members are initialized
    // in the order they are declared.
    gridcaptest::GridCapOfflineWorld world;
    web::HandlerCapabilityQol staffTags{world.log, "staff"};
    vqtest::FakeTimeSource time;
    const jwt::Token token = gridcaptest::GridCapTree::tokenOf(webtest::aliceUuid);
};

TEST_F(IncidentsWebConsoleUsers, TheSystemUsersOfTheVirtualUserAreListedOnceWhereTheFirstStood)
{
    auto startUsers = std::make_shared<vqtest::FakeConsoleUsersData>();
    startUsers->script.answer("getWebConsoleUsers",
                              std::vector<da::WebConsoleUserEx>{kAlice, kSystemA, kSystemB, kZed});
    // The manager takes its members from this start list, through a fake apart from the one
    // listed() makes. With fewer than two members the folding cases below would prove nothing,
    // hence the ASSERT.
    const web::VirtualUsersManager virtualUsers(*startUsers, world.log);
    ASSERT_EQ(virtualUsers.members().size(), 2u);

    const std::string alice = entry("11111111-0000-0000-0000-000000000001", "alice", 0);
    const std::string zed = entry("33333333-0000-0000-0000-000000000001", "zed", 0);
    const std::string systemA = entry("22222222-0000-0000-0000-000000000001", "SYSTEM", 2);
    const std::string systemB = entry("22222222-0000-0000-0000-000000000002", "SYSTEM", 2);
    // The virtual user has a uuid of its own, equal to neither member's, so a fold cannot be
    // mistaken for one member simply being kept.
    const std::string folded = entry("d110642b-0f19-4167-8b96-e5fd291e6fb2", "SYSTEM", 2);
    struct Case
    {
        const char* what;
        std::vector<da::WebConsoleUserEx> stored;
        const web::VirtualUsersManager* virtualUsers;
        std::string expected;
    };
    // Worked through for "members apart": zed is kept, systemB is the first member met and becomes
    // the folded entry, alice is kept, systemA is dropped. A single stored member is replaced as
    // well, and an empty list still gives a JSON array.
    const std::vector<Case> cases{
        {"in name order",
         {kAlice, kSystemA, kSystemB, kZed},
         &virtualUsers,
         "[" + alice + "," + folded + "," + zed + "]"},
        // The manager does not follow later changes: the members fold wherever the route reads them.
        {"members apart",
         {kZed, kSystemB, kAlice, kSystemA},
         &virtualUsers,
         "[" + zed + "," + folded + "," + alice + "]"},
        {"one member", {kSystemA}, &virtualUsers, "[" + folded + "]"},
        {"no virtual user", {kAlice, kSystemA, kSystemB}, nullptr, "[" + alice + "," + systemA + "," + systemB + "]"},
        {"nobody", {}, &virtualUsers, "[]"},
    };
    for (const Case& c : cases)
    {
        // The checks inside listed() do not know the case, so the trace names it in their failures
        // too.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(listed(c.stored, c.virtualUsers), c.expected);
    }
}

// A manager that found no virtual user leaves the list as stored, system users with one name included.
TEST_F(IncidentsWebConsoleUsers, AnEmptyManagerFoldsNothing)
{
    auto startUsers = std::make_shared<vqtest::FakeConsoleUsersData>();
    // The read at start fails here, yet the manager is still constructed and simply has no
    // members.
    startUsers->script.refuse("getWebConsoleUsers");
    const web::VirtualUsersManager virtualUsers(*startUsers, world.log);
    ASSERT_TRUE(virtualUsers.members().empty());
    EXPECT_EQ(listed({kSystemA, kSystemB}, &virtualUsers),
              "[" + entry("22222222-0000-0000-0000-000000000001", "SYSTEM", 2) + "," +
                  entry("22222222-0000-0000-0000-000000000002", "SYSTEM", 2) + "]");
}

}  // namespace

// The web console's computers and groups routes as the console calls them after a login: the tree of
// groups, the computers list, one computer, a node's path and the agents' errors, each showing only what
// the caller may see.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/UuidText.h"
#include "tests/app/routing/FrontendRoutesFixture.h"
#include "web/handlers/FrontendConsoleServices.h"
#include "web/handlers/frontend/FrontendComputerRoutes.h"
#include "web/handlers/frontend/FrontendRouteFamilies.h"
#include "web/http/HttpReply.h"

namespace
{

using FrontendComputerRoutesTest = frontendtest::FrontendRoutesFixture;

// The result is shared, and callers that walk a member of it keep it in a named variable first, so
// the document outlives the loop or the reference into it.
utils::JsonValuePtr parsed(const httptest::RawReply& reply)
{
    return utils::JsonValue::parseTextDefault(reply.body());
}

// The "name" of every row of a grid page, sorted.
std::vector<std::string> entityNames(const httptest::RawReply& reply)
{
    // Sorting makes the comparison independent of the order in which the server lists the rows, so
    // expected lists must be written alphabetically: pc-lab before pc-sales.
    std::vector<std::string> names;
    const utils::JsonValuePtr page = parsed(reply);
    for (const utils::JsonValuePtr& row : utils::JsonObject::get(page, "entities")->asArray().elements())
        names.push_back(utils::JsonObject::get(row, "name")->asString());
    std::sort(names.begin(), names.end());
    return names;
}

// The names of the tree's groups, depth first, with "accessible" after the name when it is written.
std::string treeOutline(const utils::JsonValuePtr& node)
{
    // The outline grows by recursion: own name, then the mark, then the children in parentheses. A
    // root without the right that has one child with it gives "All-(Lab+)". The children keep the
    // order of the reply, so a comparison checks that order too.
    std::string outline = utils::JsonObject::get(node, "name")->asString();
    // An absent member adds no mark, which differs from a false one: a reply to a request without
    // a right reads "All(Lab)", not "All-(Lab-)".
    if (const utils::JsonValuePtr accessible = node->asObject().find("accessible"))
        outline += accessible->asBool() ? "+" : "-";
    const auto& children = utils::JsonObject::get(node, "children")->asArray().elements();
    // A leaf gets no parentheses, so an empty children array does not show in the outline. The
    // member itself has to be there, as it is read as an array.
    if (!children.empty())
    {
        outline += "(";
        for (std::size_t i = 0; i < children.size(); ++i)
            outline += (i == 0 ? "" : ",") + treeOutline(children[i]);
        outline += ")";
    }
    return outline;
}

// Asks for the computers of the groups below the named one as well. At the root this is the
// difference between no row and both computers.
constexpr const char* kSubgroups = R"({"localFilters": {"subgroups": true}})";

// The same calls are made for two users, so that the difference between the replies comes from
// their rights alone: bob gets the root only as the way to Lab, and neither Sales nor pc-sales
// appears for him.
TEST_F(FrontendComputerRoutesTest, FirstConsoleCallsShowOnlyTheGroupsAndComputersTheUserSees)
{
    // The 0 in the path stands for the root of the tree. The root's own id is 1, as the steps of
    // the path test show.
    const auto aliceTree = send("GET", "/FRONTEND/GROUPSTREE/0");
    ASSERT_EQ(aliceTree.status(), 200) << aliceTree.bytes;
    EXPECT_EQ(aliceTree.header("Content-Type"), "application/json");
    EXPECT_EQ(treeOutline(parsed(aliceTree)), "All(Sales,Lab,Acme)");
    const auto bobTree = send("GET", "/FRONTEND/GROUPSTREE/0", "", webtest::bobUuid);
    ASSERT_EQ(bobTree.status(), 200) << bobTree.bytes;
    EXPECT_EQ(treeOutline(parsed(bobTree)), "All(Lab)");

    const auto aliceMachines = send("POST", "/FRONTEND/MACHINES/0/0", kSubgroups);
    ASSERT_EQ(aliceMachines.status(), 200) << aliceMachines.bytes;
    EXPECT_EQ(entityNames(aliceMachines), (std::vector<std::string>{"pc-lab", "pc-sales"}));
    // The total must agree with the rows the user may see, or it would tell of computers that the
    // list leaves out.
    EXPECT_EQ(utils::JsonObject::get(parsed(aliceMachines), "totalCount")->asInt(), 2);
    const auto bobMachines = send("POST", "/FRONTEND/MACHINES/0/0", kSubgroups, webtest::bobUuid);
    ASSERT_EQ(bobMachines.status(), 200) << bobMachines.bytes;
    EXPECT_EQ(entityNames(bobMachines), (std::vector<std::string>{"pc-lab"}));
}

// The path names the group (10 is Sales, 20 is Lab) or a computer (100, 200), and the body may
// name another one by id or UUID. Both are checked: bob may ask for 20 in the path and still gets
// 403 when the body says 10.
TEST_F(FrontendComputerRoutesTest, ComputersListTakesTheCaptureGroupAndChecksTheNamedOne)
{
    struct Case
    {
        const char* what;
        const char* path;
        std::string body;
        const char* user;
        int status;
        // Read only when the status is 200; rows that expect an error leave it empty.
        std::vector<std::string> names;
    };
    // Compare the rows with groupId 12345: without strictGroup the missing group widens the search
    // to the whole tree, still cut to bob's computers, so pc-lab comes back. With strictGroup the
    // same body gives 404. A missing group in the path, 777, is a 500 instead.
    for (const Case& c : std::vector<Case>{
             {"the root holds no computer directly", "/FRONTEND/MACHINES/0/0", "", webtest::aliceUuid, 200, {}},
             {"a group's direct computers", "/FRONTEND/MACHINES/10/0", "", webtest::aliceUuid, 200, {"pc-sales"}},
             {"bob's own group", "/FRONTEND/MACHINES/20/0", "", webtest::bobUuid, 200, {"pc-lab"}},
             {"a computer as the group", "/FRONTEND/MACHINES/200/0", "", webtest::bobUuid, 200, {"pc-lab"}},
             {"a group bob may not see", "/FRONTEND/MACHINES/10/0", kSubgroups, webtest::bobUuid, 403, {}},
             {"a computer bob may not see", "/FRONTEND/MACHINES/100/0", "", webtest::bobUuid, 403, {}},
             {"the body names a group bob may not see",
              "/FRONTEND/MACHINES/20/0",
              R"({"groupId": 10})",
              webtest::bobUuid,
              403,
              {}},
             {"the body names a missing group: the whole tree",
              "/FRONTEND/MACHINES/20/0",
              R"({"groupId": 12345})",
              webtest::bobUuid,
              200,
              {"pc-lab"}},
             {"strict and missing",
              "/FRONTEND/MACHINES/20/0",
              R"({"groupId": 12345, "strictGroup": true})",
              webtest::bobUuid,
              404,
              {}},
             {"a group that does not exist", "/FRONTEND/MACHINES/777/0", "", webtest::aliceUuid, 500, {}},
             {"a UUID member that is no string",
              "/FRONTEND/MACHINES/0/0",
              R"({"groupUuid": 7})",
              webtest::aliceUuid,
              400,
              {}},
             {"a body that is no JSON", "/FRONTEND/MACHINES/0/0", "{nope", webtest::aliceUuid, 400, {}},
             {"a group UUID that is no UUID",
              "/FRONTEND/MACHINES/0/0",
              R"({"groupUuid": ""})",
              webtest::aliceUuid,
              400,
              {}},
             {"a group named by its UUID",
              "/FRONTEND/MACHINES/20/0",
              R"({"groupUuid": "a1000000-0000-0000-0000-000000000020"})",
              webtest::bobUuid,
              200,
              {"pc-lab"}},
             {"the id wins over a broken UUID",
              "/FRONTEND/MACHINES/20/0",
              R"({"groupId": 20, "groupUuid": "x"})",
              webtest::bobUuid,
              200,
              {"pc-lab"}},
         })
    {
        // Puts the row's description into the message of a failure below, which would otherwise
        // not tell which row failed.
        SCOPED_TRACE(c.what);
        const auto reply = send("POST", c.path, c.body, c.user);
        // A wrong status ends the whole test here, so the rows after it do not run. The body of
        // such a reply need not be a grid page, and reading names from it would only hide the
        // first failure.
        ASSERT_EQ(reply.status(), c.status) << reply.bytes;
        if (c.status == 200)
        {
            EXPECT_EQ(entityNames(reply), c.names);
        }
    }
}

TEST_F(FrontendComputerRoutesTest, ComputerDetailsAndPathOfVisibleNodes)
{
    // The address row points to interface 1, and interface 1 to computer 200. The details of that
    // computer must then list exactly one interface.
    world.database.query("INSERT INTO interfaces (id, client_id, mac) VALUES (1, 200, 11030507); INSERT INTO "
                         "ipv4_addresses (interface_id, address, mask) VALUES (1, '10.0.0.7', '255.0.0.0')");
    const auto computer = send("GET", "/FRONTEND/MACHINE/200", "", webtest::bobUuid);
    ASSERT_EQ(computer.status(), 200) << computer.bytes;
    const utils::JsonValuePtr details = parsed(computer);
    EXPECT_EQ(utils::JsonObject::get(utils::JsonObject::get(details, "machine"), "name")->asString(), "pc-lab");
    EXPECT_EQ(utils::JsonObject::get(details, "interfaces")->asArray().elements().size(), 1u);

    // Computer 100 exists but is hidden from bob, and 999 does not exist at all. Both give 403, so
    // the status does not reveal whether a computer is there.
    EXPECT_EQ(send("GET", "/FRONTEND/MACHINE/100", "", webtest::bobUuid).status(), 403);
    EXPECT_EQ(send("GET", "/FRONTEND/MACHINE/999").status(), 403);
    // A group is no computer.
    EXPECT_EQ(send("GET", "/FRONTEND/MACHINE/20").status(), 500);

    const auto path = send("GET", "/FRONTEND/GROUPPATH/200", "", webtest::bobUuid);
    ASSERT_EQ(path.status(), 200) << path.bytes;
    const utils::JsonValuePtr pathJson = parsed(path);
    // The member is written for a computer and left out for a group; the request for the root
    // further down checks the other half.
    EXPECT_TRUE(pathJson->asObject().find("machineStatus"));
    std::vector<std::string> steps;
    // Each step becomes "id:name", so one comparison covers the ids, the names and their order.
    for (const utils::JsonValuePtr& step : utils::JsonObject::get(pathJson, "path")->asArray().elements())
        steps.push_back(fmt::format("{}:{}", utils::JsonObject::get(step, "id")->asInt(),
                                    utils::JsonObject::get(step, "name")->asString()));
    // The path runs from the root down and ends with the requested node itself.
    EXPECT_EQ(steps, (std::vector<std::string>{"1:All", "20:Lab", "200:pc-lab"}));

    const auto root = send("GET", "/FRONTEND/GROUPPATH/0");
    ASSERT_EQ(root.status(), 200) << root.bytes;
    EXPECT_FALSE(parsed(root)->asObject().find("machineStatus"));
    const utils::JsonValuePtr rootJson = parsed(root);
    EXPECT_EQ(utils::JsonObject::get(rootJson, "path")->asArray().elements().size(), 1u);
    // This route tells a hidden node (403) from a missing one (500), unlike the computer route,
    // which answers 403 to both.
    EXPECT_EQ(send("GET", "/FRONTEND/GROUPPATH/100", "", webtest::bobUuid).status(), 403);
    EXPECT_EQ(send("GET", "/FRONTEND/GROUPPATH/777").status(), 500);
}

TEST_F(FrontendComputerRoutesTest, GroupsTreeMarksRightsAndLeavesSharedFoldersOutUnlessAsked)
{
    // The new folder has to be entered in three places: linked below Sales so a walk of the tree
    // meets it, put into nodes so a lookup by id 40 finds it, and added to alice's visible groups.
    // Without the last, its absence from a reply could come from her rights and would prove
    // nothing about shared folders.
    constexpr const char* kSharedUuid = "a1000000-0000-0000-0000-000000000040";
    auto shared = gridcaptest::makeGridCapNode(40, u"Shared", kSharedUuid, true, 5);
    vqtest::FakeTreeNode::link(world.sales, shared);
    world.tree.nodes[40] = shared;
    world.rights.users[world.alice].visibleGroups.insert(utils::parseUuid(kSharedUuid));

    struct Case
    {
        const char* what;
        const char* path;
        std::string body;
        const char* user;
        int status;
        const char* outline;
    };
    // A right is a pair of a UUID and a number. The text is only the member, without braces, so a
    // row can wrap it into an object.
    const std::string visibility = R"("accessRight": ["00000000-0000-0000-7004-000000000000", 1])";
    // The shape of a right is judged before its content. One element, ["nope"], is taken as no
    // right at all and gives an unmarked tree, while ["nope", 1] has the right shape and fails on
    // its UUID with 400. In bob's marked tree the root gets a minus: it is shown as the way to
    // Lab, but he does not hold the right there.
    for (const Case& c : std::vector<Case>{
             {"shared folders left out", "/FRONTEND/GROUPSTREE/0", "", webtest::aliceUuid, 200, "All(Sales,Lab,Acme)"},
             {"shared folders asked for", "/FRONTEND/GROUPSTREE/0", R"({"includeSharedFolders": true})",
              webtest::aliceUuid, 200, "All(Sales(Shared),Lab,Acme)"},
             {"a string is not true", "/FRONTEND/GROUPSTREE/10", R"({"includeSharedFolders": "true"})",
              webtest::aliceUuid, 200, "Sales"},
             {"the right marks each group", "/FRONTEND/GROUPSTREE/0", "{" + visibility + "}", webtest::bobUuid, 200,
              "All-(Lab+)"},
             {"a group bob may not see", "/FRONTEND/GROUPSTREE/10", "", webtest::bobUuid, 403, ""},
             {"no such group", "/FRONTEND/GROUPSTREE/777", "", webtest::aliceUuid, 500, ""},
             {"a body that is no JSON", "/FRONTEND/GROUPSTREE/0", "[1", webtest::aliceUuid, 400, ""},
             {"a right whose UUID is no UUID", "/FRONTEND/GROUPSTREE/0", R"({"accessRight": ["nope", 1]})",
              webtest::aliceUuid, 400, ""},
             {"a right of another shape is no right", "/FRONTEND/GROUPSTREE/10", R"({"accessRight": ["nope"]})",
              webtest::aliceUuid, 200, "Sales"},
         })
    {
        SCOPED_TRACE(c.what);
        const auto reply = send("POST", c.path, c.body, c.user);
        ASSERT_EQ(reply.status(), c.status) << reply.bytes;
        if (c.status == 200)
        {
            EXPECT_EQ(treeOutline(parsed(reply)), c.outline);
        }
    }
    // A shared folder as the start node is left out as well: the reply is empty.
    const auto start = send("GET", "/FRONTEND/GROUPSTREE/40");
    // The status is 200 and not 403 because alice may see group 40. The empty body is not JSON, so
    // a caller has to test for it before parsing.
    EXPECT_EQ(start.status(), 200);
    EXPECT_EQ(start.body(), "");
}

TEST_F(FrontendComputerRoutesTest, ErrorsListOnlyTheComputersTheUserSees)
{
    // Two errors belong to computer 200, one to 100, and one to 999, which is no known computer.
    // That last row must not be counted, hence 3 for alice and not 4.
    world.database.query(
        "INSERT INTO client_errors (client_id, error_time, message) VALUES (100, '2026-01-02 03:04:05', 'sales "
        "failed'), (200, '2026-01-03 00:00:00', 'lab failed'), (200, '2026-01-04 00:00:00', 'lab failed again'), "
        "(999, '2026-01-05 00:00:00', 'gone computer')");

    const auto alice = send("GET", "/FRONTEND/ERRORS/0");
    ASSERT_EQ(alice.status(), 200) << alice.bytes;
    const utils::JsonValuePtr all = parsed(alice);
    EXPECT_EQ(utils::JsonObject::get(all, "totalCount")->asInt(), 3);
    const auto& rows = utils::JsonObject::get(all, "entities")->asArray().elements();
    // Stops the test before rows[0] and rows[2] are read from a list that is too short.
    ASSERT_EQ(rows.size(), 3u);
    // The newest error comes first: rows[0] is from 4 January and rows[2] from 2 January.
    EXPECT_EQ(utils::JsonObject::get(rows[0], "errorMessage")->asString(), "lab failed again");
    // The stored time has a space and no zone; the reply writes it with T and Z, that is, as UTC.
    EXPECT_EQ(utils::JsonObject::get(rows[2], "timestamp")->asString(), "2026-01-02T03:04:05Z");
    EXPECT_EQ(utils::JsonObject::get(rows[2], "computerId")->asInt(), 100);
    EXPECT_EQ(utils::JsonObject::get(rows[2], "computerName")->asString(), "pc-sales");

    // bob's errors, newest first, are "lab failed again" and "lab failed". Skipping one leaves the
    // second as the only row, while totalCount stays 2 because it counts before the page is cut.
    const auto bob = send("POST", "/FRONTEND/ERRORS/0", R"({"skip": 1, "top": 5})", webtest::bobUuid);
    ASSERT_EQ(bob.status(), 200) << bob.bytes;
    const utils::JsonValuePtr bobs = parsed(bob);
    EXPECT_EQ(utils::JsonObject::get(bobs, "totalCount")->asInt(), 2);
    const auto& bobRows = utils::JsonObject::get(bobs, "entities")->asArray().elements();
    ASSERT_EQ(bobRows.size(), 1u);
    EXPECT_EQ(utils::JsonObject::get(bobRows[0], "errorMessage")->asString(), "lab failed");

    // A user who sees no computer gets an empty list.
    world.rights.users[world.bob].groupsOfRight.clear();
    const auto none = send("GET", "/FRONTEND/ERRORS/0", "", webtest::bobUuid);
    ASSERT_EQ(none.status(), 200) << none.bytes;
    EXPECT_EQ(utils::JsonObject::get(parsed(none), "totalCount")->asInt(), 0);
    EXPECT_EQ(send("POST", "/FRONTEND/ERRORS/0", R"({"skip": "x"})").status(), 400);
}

TEST_F(FrontendComputerRoutesTest, ComputersOfUnmanagedAreSeenByEveryoneWhoSeesComputersAtAll)
{
    constexpr const char* kUnmanagedUuid = "0ca0614c-f6d2-4948-b79c-597f9d8e4549";
    constexpr const char* kStrayUuid = "c1000000-0000-0000-0000-000000000500";
    auto unmanaged = gridcaptest::makeGridCapNode(50, u"Unmanaged", kUnmanagedUuid, true);
    auto stray = gridcaptest::makeGridCapNode(500, u"pc-stray", kStrayUuid, false);
    // The cast is unchecked and relies on the root of the test's tree being a FakeTreeNode.
    vqtest::FakeTreeNode::link(std::static_pointer_cast<vqtest::FakeTreeNode>(world.tree.getRoot()), unmanaged);
    vqtest::FakeTreeNode::link(unmanaged, stray);
    world.tree.nodes[50] = unmanaged;
    world.tree.nodes[500] = stray;
    // The same two nodes go into the tables with the ids, parents and UUIDs they have in the tree,
    // as the routes draw on both. A UUID is stored as 16 bytes: removing the dashes leaves 32
    // hexadecimal digits, which UNHEX turns into bytes.
    world.database.query(fmt::format(
        "INSERT INTO clients_groups (id, parent_id, name, uuid, is_group) VALUES (50, 1, 'Unmanaged', "
        "UNHEX(REPLACE('{}', '-', '')), 1), (500, 50, 'pc-stray', UNHEX(REPLACE('{}', '-', '')), 0); INSERT INTO "
        "clients (client_id) VALUES (500); INSERT INTO client_errors (client_id, error_time, message) VALUES "
        "(500, '2026-01-01 00:00:00', 'stray failed')",
        kUnmanagedUuid, kStrayUuid));

    // bob holds no right in Unmanaged, yet sees it and its computers.
    const auto list = send("POST", "/FRONTEND/MACHINES/50/0", "", webtest::bobUuid);
    ASSERT_EQ(list.status(), 200) << list.bytes;
    EXPECT_EQ(entityNames(list), (std::vector<std::string>{"pc-stray"}));
    EXPECT_EQ(send("GET", "/FRONTEND/MACHINE/500", "", webtest::bobUuid).status(), 200);
    const auto errors = send("GET", "/FRONTEND/ERRORS/0", "", webtest::bobUuid);
    ASSERT_EQ(errors.status(), 200) << errors.bytes;
    // The stray computer's error is the only one stored in this test, so a count of 1 shows that
    // the errors list follows the same rule as the computers list.
    EXPECT_EQ(utils::JsonObject::get(parsed(errors), "totalCount")->asInt(), 1);
}

TEST_F(FrontendComputerRoutesTest, RightsTestAnswersByTheRightAndTheGroup)
{
    // Two rights for the same question: alice and bob hold the first in some group, while alice
    // does not hold the second anywhere.
    const std::string visibility = R"("accessRight": ["00000000-0000-0000-7004-000000000000", 1])";
    const std::string settings = R"("accessRight": ["00000000-0000-0000-7022-000000000001", 2])";
    struct Case
    {
        const char* what;
        std::string body;
        const char* user;
        int status;
    };
    // The id 4294967306 is 2^32 + 10. Cut to 32 bits it would become 10, the existing group Sales,
    // and the answer would be about the wrong group; the expected 404 shows that the full number
    // is looked up. An id written as text, "20", is refused and not converted.
    for (const Case& c : std::vector<Case>{
             {"a right held somewhere", "{" + visibility + "}", webtest::bobUuid, 200},
             {"held in the group", "{" + visibility + R"(, "groupId": 20})", webtest::bobUuid, 200},
             {"not held in the group", "{" + visibility + R"(, "groupId": 10})", webtest::bobUuid, 403},
             {"a right not held", "{" + settings + "}", webtest::aliceUuid, 403},
             {"a group that does not exist", "{" + visibility + R"(, "groupId": 12345})", webtest::aliceUuid, 404},
             {"a group id past 32 bits does not wrap", "{" + visibility + R"(, "groupId": 4294967306})",
              webtest::aliceUuid, 404},
             {"a group id that is no number", "{" + visibility + R"(, "groupId": "20"})", webtest::aliceUuid, 400},
             {"three elements", R"({"accessRight": ["00000000-0000-0000-7004-000000000000", 1, 2]})",
              webtest::aliceUuid, 400},
             {"a type that is no number", R"({"accessRight": ["00000000-0000-0000-7004-000000000000", "1"]})",
              webtest::aliceUuid, 400},
             {"a UUID that is no UUID", R"({"accessRight": ["nope", 1]})", webtest::aliceUuid, 400},
             {"no body", "", webtest::aliceUuid, 400},
             {"no JSON", "accessRight", webtest::aliceUuid, 400},
         })
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(send("POST", "/FRONTEND/USERAUTH", c.body, c.user).status(), c.status);
    }
}

TEST_F(FrontendComputerRoutesTest, OneTimeTokenComesFromTheSessionsProvider)
{
    // The fixture's handler has no provider.
    EXPECT_EQ(send("GET", "/FRONTEND/ONETIMETOKEN").status(), 503);
    // A null user sends no login. The 401 comes although the handler could only answer 503, so the
    // login is checked before the route runs.
    EXPECT_EQ(send("GET", "/FRONTEND/ONETIMETOKEN", "", nullptr).status(), 401);

    // The members are filled by position, so the list must follow their order in the struct. The
    // token provider is set by name afterwards, before the routes are built from the services.
    web::FrontendConsoleServices services{access,
                                          notice,
                                          [] { return std::string(); },
                                          temporary.path(),
                                          nullptr,
                                          world.capability.get(),
                                          &world.configuration,
                                          nullptr};
    // The token text contains the caller's UUID, so the check below also proves that the provider
    // was given the login of this very request.
    services.oneTimeToken = [](const jwt::Token& token) {
        return "ott-for-" + utils::toUuidString(token.getUserUuid().uuid());
    };
    web::FrontendRouteFamilies families(world.database.log, frontendData, world.registry, world.database.connections(),
                                        utils::defaultTimeSource(), services);
    web::FrontendComputerRoutes& withProvider = families.computer();
    // The route is called directly, without the server and its login gate, so the login token has
    // to be built by hand.
    const web::HttpReply reply = withProvider.oneTimeToken({}, {}, jwt::Token(webtest::userToken(webtest::aliceUuid)));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(
        utils::JsonObject::get(utils::JsonValue::parseTextDefault(reply.content.at(0)), "oneTimeToken")->asString(),
        std::string("ott-for-") + webtest::aliceUuid);
}

}  // namespace

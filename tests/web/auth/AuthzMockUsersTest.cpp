/*
 * Checks the functions that read users and their access rights from the sections of the server INI
 * file. A test gives its text to configure(), which rewrites the file and replaces the
 * configuration, and then calls one reader on it. The enumeration of users reports through a
 * callback, which users() gathers into plain records, while failure() turns a thrown error into
 * text for comparison. Readers that bind rights to groups also get the fixed tree and its root.
 * The last test covers a list kept for the whole process, so the order of its steps matters.
 */
#include "web/auth/MockUsers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "AuthzGroupsTree.h"
#include "common/config/ConfigurationManager.h"
#include "common/utils/UuidText.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "web/auth/AccessRights.h"

namespace
{

using taliso::AccessRight;
using taliso::AccessType;

// Written with hyphens and in lower case, because the tests use it both as a section key and
// within expected messages.
constexpr const char* kAuthzAlice = "a0000000-0000-0000-0000-00000000000a";

web::MockUserUuid authzUser(const char* text)
{
    return web::MockUserUuid(utils::parseUuid(text));
}

class AuthzMockUsers : public ::testing::Test
{
protected:
    // Opening the file for output discards its old content, so nothing from an earlier call
    // remains. The stream closes before the configuration manager is made. The returned reference
    // is good only until the next call, which destroys the object behind it; tests that need the
    // current one later use the member.
    const utils::ConfigurationManager& configure(const std::string& ini)
    {
        const auto path = dir / "VqServer.ini";
        std::ofstream(path) << ini;
        configuration =
            std::make_unique<utils::ConfigurationManager>(reporter, path, utils::ConfigurationManager::Role::Server);
        return *configuration;
    }

    // The defaulted comparison covers all five fields, so whole lists can be checked with one
    // EXPECT_EQ.
    struct Delivered
    {
        std::string name, password, user, role, group;
        bool operator==(const Delivered&) const = default;
    };

    // The callback receives string views, so their text is copied before it returns. If the
    // enumeration throws, the records gathered so far are lost with the local vector.
    std::vector<Delivered> users(const std::string& ini)
    {
        std::vector<Delivered> delivered;
        web::forEachMockUser(configure(ini), [&](std::string_view name, std::string_view password,
                                                 const web::MockUserUuid& user, std::string_view role,
                                                 std::string_view group) {
            delivered.push_back({std::string(name), std::string(password), utils::toUuidString(user), std::string(role),
                                 std::string(group)});
        });
        return delivered;
    }

    // The fixed text for the case without an error makes a missing exception show up as a failed
    // comparison.
    std::string failure(const std::function<void()>& action)
    {
        try
        {
            action();
        }
        catch (const std::runtime_error& e)
        {
            return e.what();
        }
        return "(no error)";
    }

    vqtest::TempDir dir{"vq-authz"};
    vqtest::RecordingReporter reporter;
    std::unique_ptr<utils::ConfigurationManager> configuration;
    authztest::AuthzGroupsManager tree;
};

TEST_F(AuthzMockUsers, UsersAreDeliveredInOrderWithTheirParts)
{
    // John's ".at." becomes "@", and his UUID is accepted in upper case without hyphens but comes
    // out in the usual form. Bob shows that spaces around parts are dropped, braces are accepted,
    // spaces inside a group name stay and a fifth part is ignored. In "x.at." nothing follows the
    // separator, so the name is left alone.
    const auto delivered = users("[MockUsers]\n"
                                 "john.smith.at.example.com=secret, A0000000000000000000000000000001\n"
                                 "bob = pw ,  {a0000000-0000-0000-0000-000000000002} , regular , Lost & Found , extra\n"
                                 "carol=pw3,a0000000-0000-0000-0000-000000000003,admin\n"
                                 "x.at.=pw4,a0000000-0000-0000-0000-000000000004\n");
    const std::vector<Delivered> expected{
        {"john.smith@example.com", "secret", "a0000000-0000-0000-0000-000000000001", "", ""},
        {"bob", "pw", "a0000000-0000-0000-0000-000000000002", "regular", "Lost & Found"},
        {"carol", "pw3", "a0000000-0000-0000-0000-000000000003", "admin", ""},
        {"x.at.", "pw4", "a0000000-0000-0000-0000-000000000004", "", ""},
    };
    EXPECT_EQ(delivered, expected);
    // The first group takes as much as it can: the last ".at." with a valid right side separates.
    EXPECT_EQ(users("[MockUsers]\na.at.b.at.c=p,a0000000-0000-0000-0000-000000000001\n").at(0).name, "a.at.b@c");
}

TEST_F(AuthzMockUsers, MalformedUsersEndTheEnumeration)
{
    const std::string format = "Invalid parameter in MockUsers section. Expected format: <user_name> = <password>, "
                               "<uuid>, [admin|regular|read_only], [group]";
    // The names are collected outside the callback because they must survive the exception. The
    // enumeration stops at the second entry, so the valid third one is never delivered.
    std::vector<std::string> seen;
    configure("[MockUsers]\nfirst=pw,a0000000-0000-0000-0000-000000000001\nsecond=only-a-password\n"
              "third=pw,a0000000-0000-0000-0000-000000000003\n");
    EXPECT_EQ(failure([&] {
                  web::forEachMockUser(
                      *configuration, [&](std::string_view name, auto, auto&, auto, auto) { seen.emplace_back(name); });
              }),
              format);
    EXPECT_EQ(seen, std::vector<std::string>{"first"}) << "what was delivered stays delivered";
    // A value with enough parts but a bad UUID gives a different error from the general format
    // message.
    EXPECT_NE(failure([&] { users("[MockUsers]\nbad=pw,not-a-uuid\n"); }).find("Invalid UUID"), std::string::npos);
}

TEST_F(AuthzMockUsers, ClientAccessRightsAreReadByEitherKeyForm)
{
    const auto alice = authzUser(kAuthzAlice);
    struct Case
    {
        std::string section;
        std::vector<AccessRight> expected;
    };
    const AccessRight auditRead{web::rights::auditLog, AccessType::Read};
    const AccessRight rulesWrite{web::rights::createManageRules, AccessType::Write};
    // The first two cases find the same user by the hyphenated and by the plain key. The second
    // also shows that spaces are dropped, that the access type is read in any letter case and that
    // a part after the type is ignored. The rights come back in the order of the items.
    const Case cases[] = {
        {"a0000000-0000-0000-0000-00000000000a=00000000-0000-0000-7022-000000000039:Read\n", {auditRead}},
        {"a000000000000000000000000000000a = 00000000-0000-0000-7022-000000000039 : read , "
         "00000000-0000-0000-7022-000000000018:WRITE:ignored\n",
         {auditRead, rulesWrite}},
        // The hyphenated key wins over the plain one.
        {"a000000000000000000000000000000a=00000000-0000-0000-7022-000000000018:Write\n"
         "a0000000-0000-0000-0000-00000000000a=00000000-0000-0000-7022-000000000039:Read\n",
         {auditRead}},
    };
    for (const Case& c : cases)
    {
        configure("[ClientAccessRights]\n" + c.section);
        EXPECT_EQ(web::readClientAccessRights(*configuration, alice), c.expected) << c.section;
    }
}

TEST_F(AuthzMockUsers, UnreadableClientAccessRightsNameTheUser)
{
    const auto alice = authzUser(kAuthzAlice);
    configure("[ClientAccessRights]\nb0000000-0000-0000-0000-00000000000b=00000000-0000-0000-7022-000000000039:Read\n");
    // A section without an entry for the user is an error here, with its own message;
    // readMockAccessRights treats the same situation as a user without rights.
    EXPECT_EQ(failure([&] { web::readClientAccessRights(*configuration, alice); }),
              "Unable to get 'ClientAccessRights' for a0000000-0000-0000-0000-00000000000a");

    const std::string prefix =
        "Cannot parse 'ClientAccessRights' entry for user a0000000-0000-0000-0000-00000000000a (";
    for (const char* value : {
             "00000000000000000000702200000000039:Read",      // no hyphens
             "{00000000-0000-0000-7022-000000000039}:Read",   // braces
             "00000000-0000-0000-7022-000000000039",          // no type
             "00000000-0000-0000-7022-000000000039:Read,",    // trailing comma
             "00000000-0000-0000-7022-000000000039:Reading",  // unknown type
         })
    {
        configure(std::string("[ClientAccessRights]\n") + kAuthzAlice + "=" + value + "\n");
        const std::string message = failure([&] { web::readClientAccessRights(*configuration, alice); });
        // Searching backwards from position 0 can match only at the start, so this is a test for
        // the prefix. The reason inside the parentheses differs from value to value and is left
        // open.
        EXPECT_EQ(message.rfind(prefix, 0), 0u) << value << ": " << message;
        EXPECT_TRUE(message.ends_with(")")) << message;
    }
    // For one value the full message is compared, which shows that the reason stands between the
    // prefix and the closing parenthesis.
    configure(std::string("[ClientAccessRights]\n") + kAuthzAlice + "=00000000-0000-0000-7022-000000000039:Reading\n");
    EXPECT_EQ(failure([&] { web::readClientAccessRights(*configuration, alice); }),
              prefix + "Wrong access type 'Reading')");
}

TEST_F(AuthzMockUsers, MockAccessRightsBindRightsToGroupSubtrees)
{
    const auto alice = authzUser(kAuthzAlice);
    configure("[MockAccessRights]\n"
              "b0000000-0000-0000-0000-00000000000b=00000000-0000-0000-7022-000000000039:Read:All:All\n");
    // An absent section gives an empty optional, which is not the same as a present section
    // without an entry for the user, tested next.
    EXPECT_FALSE(web::readMockAccessRights(configure("[Server]\nX=1\n"), alice, tree.root, tree).has_value())
        << "without the section the role's rights apply";

    configure("[MockAccessRights]\n"
              "b0000000-0000-0000-0000-00000000000b=00000000-0000-0000-7022-000000000039:Read:All:All\n");
    const auto noEntry = web::readMockAccessRights(*configuration, alice, tree.root, tree);
    ASSERT_TRUE(noEntry.has_value());
    // The five are All, Sales, Sales East, Sales West and Lab; the three computers of the tree do
    // not count.
    EXPECT_EQ(noEntry->groups.size(), 5u) << "every group of the tree is visible";
    EXPECT_TRUE(noEntry->computers.empty());
    EXPECT_TRUE(noEntry->accessRights.empty());
    // The matrix exists but holds no relations, so the user is bound to no right at all instead of
    // falling back to the role.
    ASSERT_TRUE(noEntry->matrix.has_value());
    EXPECT_TRUE(noEntry->matrix->relations.empty());

    // The items differ on purpose: the first covers a group with subgroups, the second a group
    // without any. The second also has a lower-case type, and a fifth part that is ignored.
    configure(std::string("[MockAccessRights]\n") + kAuthzAlice +
              "=00000000-0000-0000-7022-000000000018:Write:Sales:Lab, "
              "00000000-0000-0000-7022-000000000039:read:Lab:All : ignored\n");
    const auto info = web::readMockAccessRights(*configuration, alice, tree.root, tree);
    ASSERT_TRUE(info && info->matrix);
    const auto& matrix = *info->matrix;
    EXPECT_EQ(info->userUuid, alice);
    EXPECT_EQ(info->accessRights, (std::vector<AccessRight>{{web::rights::createManageRules, AccessType::Write},
                                                            {web::rights::auditLog, AccessType::Read}}));
    // Rights and home groups are parallel lists in item order: index 0 is the rules right with
    // home group Lab, index 1 the audit log right with the root, found by its name All.
    EXPECT_EQ(matrix.accessRights, (std::vector{web::rights::createManageRules, web::rights::auditLog}));
    EXPECT_EQ(matrix.homeGroups, (std::vector{tree.lab->getKey().uuid, tree.root->getKey().uuid}));
    // The matrix lists the groups in the iteration order of info->groups, so a relation's group
    // index is a position in that order.
    EXPECT_EQ(matrix.groups, std::vector(info->groups.begin(), info->groups.end()));
    // Sales and its two subgroups for the first item, Lab alone for the second; computers never.
    ASSERT_EQ(matrix.relations.size(), 4u);
    // Only the first relation has a fixed group. The order of the two subgroups is left open, so
    // the groups are compared as a set, which also catches a group listed twice.
    std::set<boost::uuids::uuid> rulesGroups;
    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(matrix.relations[i].accessRightIndex, 0);
        EXPECT_EQ(matrix.relations[i].accessType, AccessType::Write);
        rulesGroups.insert(matrix.groups.at(static_cast<std::size_t>(matrix.relations[i].groupIndex)));
    }
    EXPECT_EQ(matrix.groups.at(static_cast<std::size_t>(matrix.relations[0].groupIndex)), tree.sales->getKey().uuid)
        << "the item's own group comes first";
    EXPECT_EQ(rulesGroups,
              (std::set{tree.sales->getKey().uuid, tree.salesEast->getKey().uuid, tree.salesWest->getKey().uuid}));
    // The position of Lab depends on how info->groups is ordered, so it is computed from the
    // container and not written as a number.
    EXPECT_EQ(matrix.relations[3], (taliso::AccessRightsMatrix::Relation{
                                       1, AccessType::Read,
                                       static_cast<std::int32_t>(std::distance(
                                           info->groups.begin(), info->groups.find(tree.lab->getKey().uuid)))}));
}

// One unreadable item is enough to reject the entry: in the trailing comma case a complete item
// comes first and still does not count. Group and home group are both looked up in the tree, so an
// unknown name in either place is an error.
TEST_F(AuthzMockUsers, UnreadableMockAccessRightsRefuseTheWholeEntry)
{
    const auto alice = authzUser(kAuthzAlice);
    const std::string prefix = "Cannot parse 'MockAccessRights' entry for user a0000000-0000-0000-0000-00000000000a (";
    for (const char* value : {
             "00000000-0000-0000-7022-000000000039:Read:Lab",          // three parts
             "00000000-0000-0000-7022-000000000039:Read:Lab:Lab,",     // trailing comma
             "00000000-0000-0000-7022-000000000039:Read:Nowhere:Lab",  // no such group
             "00000000-0000-0000-7022-000000000039:Read:Lab:Nowhere",  // no such home group
             "000000000000000070220000000000039:Read:Lab:Lab",         // right without hyphens
             "00000000-0000-0000-7022-000000000039:Own:Lab:Lab",       // unknown type
         })
    {
        configure(std::string("[MockAccessRights]\n") + kAuthzAlice + "=" + value + "\n");
        const std::string message = failure([&] { web::readMockAccessRights(*configuration, alice, tree.root, tree); });
        EXPECT_EQ(message.rfind(prefix, 0), 0u) << value << ": " << message;
    }
}

TEST_F(AuthzMockUsers, ClientAccessRightsUsersAreReadOncePerProcess)
{
    // The list is process-wide: this is the one test of this program that reads it.
    configure("[ClientAccessRights]\nnot-a-uuid=00000000-0000-0000-7022-000000000039:Read\n");
    EXPECT_NE(failure([&] { web::getClientAccessRightsUsers(*configuration); }).find("Invalid UUID"),
              std::string::npos);

    configure("[ClientAccessRights]\n"
              "a000000000000000000000000000000a=00000000-0000-0000-7022-000000000039:Read\n"
              "b0000000-0000-0000-0000-00000000000b=00000000-0000-0000-7022-000000000039:Read\n");
    // The list follows the order of the file, and the key without hyphens gives the same user as
    // the hyphenated form.
    const std::vector<web::MockUserUuid> expected{authzUser(kAuthzAlice),
                                                  authzUser("b0000000-0000-0000-0000-00000000000b")};
    EXPECT_EQ(web::getClientAccessRightsUsers(*configuration), expected);
    // The section is now empty, so a list equal to the earlier one can only be the kept one.
    configure("[ClientAccessRights]\n");
    EXPECT_EQ(web::getClientAccessRightsUsers(*configuration), expected) << "kept until the next start";
}

}  // namespace

/*
 * Scripts a fake console-users area with a list of users, builds a VirtualUsersManager over it and
 * checks which users are folded into one virtual user. Each round goes through the fixture in the
 * same order: users() sets the list and clears the log, build() makes the manager, and then
 * members(), findVirtualUser() and the recorded log lines are compared with the case. The fake and
 * the log live in the fixture, so the rounds of one test share them. A separate test makes the
 * read fail and expects an empty manager.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/utils/UuidText.h"
#include "support/FakeConsoleUsersData.h"
#include "support/RecordingReporter.h"
#include "web/access/VirtualUsersManager.h"

namespace
{

// The users as the area lists them: in name order, each with the system class the area gave it.
struct ListedUser
{
    std::string uuid;
    std::string name;
    // The cases use 2 for system users and 0 for an ordinary one; the fake hands the value on as
    // given, so it need not agree with the uuid.
    std::int32_t systemClass;
};

const std::string kListedSys1 = "00000000-0000-0000-7002-000000000010";
const std::string kListedSys2 = "00000000-0000-0000-7002-000000000011";
const std::string kListedSys3 = "00000000-0000-0000-7002-000000000012";
const std::string kListedSys4 = "00000000-0000-0000-7002-000000000013";
const std::string kListedPerson = "5b0c1f6e-3d55-4c1a-9f0e-2a7d6c9b8e01";

boost::uuids::uuid listedUuid(const std::string& text)
{
    return utils::parseUuid(text);
}

class VirtualUsersFoldingTest : public ::testing::Test
{
protected:
    // Call before build(). Clearing the log last means the lines checked afterwards belong to the
    // current case alone, since the fixture is not rebuilt between cases of one test.
    void users(const std::vector<ListedUser>& list)
    {
        std::vector<da::WebConsoleUserEx> listed;
        for (const auto& user : list)
        {
            da::WebConsoleUserEx entry;
            entry.uuid = listedUuid(user.uuid);
            entry.name = user.name;
            entry.userSystemClass = user.systemClass;
            listed.push_back(entry);
        }
        data.script.answer("getWebConsoleUsers", listed);
        log.clear();
    }

    web::VirtualUsersManager build() { return web::VirtualUsersManager(data, log); }

    vqtest::FakeConsoleUsersData data;
    vqtest::RecordingReporter log;
};

TEST_F(VirtualUsersFoldingTest, FoldsAdjacentSystemUsersWithOneName)
{
    struct Case
    {
        const char* what;
        std::vector<ListedUser> users;
        // Uuids expected to lead to the virtual user; empty when nothing is folded. With a second
        // group the first stays folded: X keeps its two members while Y only yields the error.
        std::vector<std::string> members;
        std::string name;
        std::string error;
    };
    const Case cases[] = {
        {"no users", {}, {}, "", ""},
        {"distinct names", {{kListedSys1, "X", 2}, {kListedSys2, "Y", 2}}, {}, "", ""},
        {"Admin and admin differ", {{kListedSys1, "Admin", 2}, {kListedSys2, "admin", 2}}, {}, "", ""},
        {"two system users", {{kListedSys1, "X", 2}, {kListedSys2, "X", 2}}, {kListedSys1, kListedSys2}, "X", ""},
        {"three system users",
         {{kListedSys1, "X", 2}, {kListedSys2, "X", 2}, {kListedSys3, "X", 2}},
         {kListedSys1, kListedSys2, kListedSys3},
         "X",
         ""},
        {"an ordinary user shares the name",
         {{kListedSys1, "X", 2}, {kListedPerson, "X", 0}},
         {},
         "",
         "Duplicated names are supported only for system users."},
        {"a second group",
         {{kListedSys1, "X", 2}, {kListedSys2, "X", 2}, {kListedSys3, "Y", 2}, {kListedSys4, "Y", 2}},
         {kListedSys1, kListedSys2},
         "X",
         "Only one virtual user is supported."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        users(c.users);
        const auto manager = build();
        // The size is compared as well as the lookups below, because the lookups alone would not
        // notice an extra member.
        EXPECT_EQ(manager.members().size(), c.members.size());
        for (const auto& member : c.members)
        {
            const auto* found = manager.findVirtualUser(listedUuid(member));
            ASSERT_NE(found, nullptr) << member;
            EXPECT_EQ(found->name, c.name);
            EXPECT_EQ(found->uuid, listedUuid("d110642b-0f19-4167-8b96-e5fd291e6fb2"));
            EXPECT_EQ(found->userSystemClass, 2);
        }
        // The virtual user is reached through its members' uuids, not through its own.
        EXPECT_EQ(manager.findVirtualUser(web::VirtualUsersManager::kVirtualUserUuid), nullptr);
        EXPECT_EQ(manager.findVirtualUser(listedUuid(kListedPerson)), nullptr);
        const auto lines = log.lines();
        if (c.error.empty())
        {
            EXPECT_TRUE(lines.empty());
        }
        else
        {
            // Stops the test before lines[0] is read from an empty list.
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].first, Error);
            EXPECT_EQ(lines[0].second, c.error);
        }
    }
}

TEST_F(VirtualUsersFoldingTest, AFailedReadLeavesAnEmptyManager)
{
    users({{kListedSys1, "X", 2}, {kListedSys2, "X", 2}});
    // Refused after users() has scripted two foldable users, so an empty result comes from the
    // failure and not from the list.
    data.script.refuse("getWebConsoleUsers");
    const auto manager = build();
    EXPECT_TRUE(manager.members().empty());
    EXPECT_EQ(manager.findVirtualUser(listedUuid(kListedSys1)), nullptr);
    EXPECT_EQ(data.script.count("getWebConsoleUsers"), 1u);
    EXPECT_TRUE(log.contains("Virtual users manager could not be initialized."));
}

}  // namespace

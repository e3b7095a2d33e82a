/*
 * Writes users into a database table and builds a VirtualUsersManager through the real data area,
 * to check that stored names and uuids lead to the expected folding. For each case users()
 * replaces the table's rows and clears the log, build() opens the area and makes the manager, and
 * the members and log lines are then compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/utils/UuidText.h"
#include "db/access/IConsoleUsersData.h"
#include "support/ShippedDataAccess.h"
#include "web/access/VirtualUsersManager.h"

namespace
{

struct User
{
    std::string uuid;
    std::string name;
};

// System users: 00000000-0000-0000-7002-0000000000xx other than ...02; everybody else is an ordinary user.
const std::string kSys1 = "00000000-0000-0000-7002-000000000010";
const std::string kSys2 = "00000000-0000-0000-7002-000000000011";
const std::string kPerson = "5b0c1f6e-3d55-4c1a-9f0e-2a7d6c9b8e01";

class VirtualUsersManagerTest : public ::testing::Test
{
protected:
    // Deletes all rows first, so no user of an earlier case remains. A uuid is stored as bytes:
    // its 36 characters lose 4 dashes, and UNHEX turns the remaining 32 digits into 16 bytes.
    void users(const std::vector<User>& list)
    {
        std::string sql = "DELETE FROM console_user_names;";
        for (const auto& user : list)
            sql += "INSERT INTO console_user_names (user_uuid, name) VALUES (UNHEX(REPLACE('" + user.uuid +
                   "', '-', '')), '" + user.name + "');";
        db.query(sql);
        db.log.clear();
    }

    web::VirtualUsersManager build()
    {
        // This local ends when build() returns, while the tests query the manager afterwards, so
        // members() and findVirtualUser() have to work from what the manager holds by then.
        auto access = db.create(1);
        return web::VirtualUsersManager(*access.area<da::IConsoleUsersData>(), db.log);
    }

    static boost::uuids::uuid uuid(const std::string& text) { return utils::parseUuid(text); }

    vqtest::ShippedDataAccess db{"virtualusers"};
};

// The folding itself is tested on the area's fake (VirtualUsersFoldingTest); here the stored users go through
// the real area, whose statement orders them by binary name and which gives the system class by uuid.
TEST_F(VirtualUsersManagerTest, FoldsTheSystemUsersTheStoreListsWithOneName)
{
    struct Case
    {
        const char* what;
        std::vector<User> users;
        std::vector<std::string> members;
        std::string error;
    };
    const Case cases[] = {
        {"Admin and admin differ", {{kSys1, "Admin"}, {kSys2, "admin"}}, {}, ""},
        {"two system users", {{kSys1, "X"}, {kSys2, "X"}}, {kSys1, kSys2}, ""},
        {"an ordinary user shares the name",
         {{kSys1, "X"}, {kPerson, "X"}},
         {},
         "Duplicated names are supported only for system users."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        users(c.users);
        const auto manager = build();
        EXPECT_EQ(manager.members().size(), c.members.size());
        for (const auto& member : c.members)
        {
            const auto* found = manager.findVirtualUser(uuid(member));
            ASSERT_NE(found, nullptr) << member;
            // A fixed name is enough here, as the one case that expects members names both users
            // X.
            EXPECT_EQ(found->name, "X");
        }
        const auto lines = db.log.lines();
        if (c.error.empty())
        {
            EXPECT_TRUE(lines.empty());
        }
        else
        {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].second, c.error);
        }
    }
}

}  // namespace

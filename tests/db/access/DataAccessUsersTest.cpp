#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "db/access/ConsoleSyncRecords.h"
#include "db/access/IConsoleSyncData.h"
#include "db/access/IUserDirectoryData.h"
#include "tests/db/access/DataAccessFixture.h"

namespace
{

using datest::DataAccessTest;

// Two process owners on one computer; the second's SID holds a quote, as agents may send anything.
class DataAccessUsers : public DataAccessTest
{
protected:
    void SetUp() override
    {
        DataAccessTest::SetUp();
        query("DELETE FROM users_directory_info; DELETE FROM process_owners;"
              "INSERT INTO process_owners (ownerId, clientId, sid, username) VALUES"
              " (1, 40, 'S-1-5-21-1', 'ann'), (2, 40, 'S-1-5-21-''2', 'bob'), (3, 40, NULL, 'SYSTEM')");
    }
};

TEST_F(DataAccessUsers, DirectoryTextsRoundTripCutToTheirColumns)
{
    auto data = make();
    da::ExtendedUserInfo stored;
    stored.userSsid = "S-1-5-21-1";
    // 99 units and then a pair that would be split at 100: the pair goes whole.
    stored.realName = std::string(99, 'r') + "\xF0\x9F\x98\x80" + std::string(50, 'x');
    stored.jobPosition = std::string(250, 'j');
    stored.orgPosition = "";
    data.area<da::IConsoleSyncData>()->setUserInfo(stored);

    const std::optional<da::ExtendedUserInfo> found = data.area<da::IUserDirectoryData>()->getUserInfo(1);
    ASSERT_TRUE(found);
    const da::ExtendedUserInfo& read = *found;
    EXPECT_EQ(read.userId, 1);
    EXPECT_EQ(read.userSsid, "S-1-5-21-1");
    EXPECT_EQ(read.userName, "ann");
    EXPECT_EQ(read.realName, std::string(99, 'r'));
    EXPECT_EQ(read.jobPosition, std::string(200, 'j'));
    EXPECT_EQ(read.orgPosition, "");
    EXPECT_FALSE(read.description);

    EXPECT_EQ(data.area<da::IUserDirectoryData>()->getUserInfo(99), std::nullopt);
}

TEST_F(DataAccessUsers, StaleUsersAreAskedForUntilTouched)
{
    auto data = make();
    EXPECT_EQ(data.area<da::IConsoleSyncData>()->getUsersWithStaleADInfo(std::chrono::hours(24)),
              (std::vector<std::string>{"S-1-5-21-'2", "S-1-5-21-1"}));

    // The quoted SID is one value, bound, and touches exactly its own user.
    data.area<da::IConsoleSyncData>()->setUsersLastUpdated({"S-1-5-21-'2"});
    EXPECT_EQ(query("SELECT sid FROM users_directory_info WHERE lastUpdated IS NOT NULL"), "S-1-5-21-'2\n");
    EXPECT_EQ(data.area<da::IConsoleSyncData>()->getUsersWithStaleADInfo(std::chrono::hours(24)),
              (std::vector<std::string>{"S-1-5-21-1"}));

    // An age under a minute asks again about everyone touched before this minute.
    query("UPDATE users_directory_info SET lastUpdated = UTC_TIMESTAMP() - INTERVAL 30 SECOND");
    EXPECT_EQ(data.area<da::IConsoleSyncData>()->getUsersWithStaleADInfo(std::chrono::seconds(59)).size(), 2u);
    data.area<da::IConsoleSyncData>()->setUsersLastUpdated({});
}

}  // namespace

// The blocked hashes that the cloud rule service owns: stored as the cloud sends them with their groups as
// targets, unblocked when the cloud no longer names them, and sent to agents under a version of their own.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <boost/uuid/string_generator.hpp>
#include <fmt/format.h>

#include "common/utils/ITimeSource.h"
#include "db/access/BanHashInfo.h"
#include "db/access/CloudOwnedDataCore.h"
#include "db/access/DataAreas.h"
#include "db/access/IBlockedHashesData.h"
#include "db/access/ICloudBlockedHashesData.h"
#include "tests/db/access/DataAccessFixture.h"

namespace
{

using datest::DataAccessTest;

const boost::uuids::uuid kSales = boost::uuids::string_generator()("a2000000-0000-0000-0000-000000000050");
const boost::uuids::uuid kLab = boost::uuids::string_generator()("a2000000-0000-0000-0000-000000000060");
const boost::uuids::uuid kUnknownGroup = boost::uuids::string_generator()("a2000000-0000-0000-0000-0000000000ff");
constexpr int kCloudBlockedHashType = 26;

da::BanHashInfo hash(std::int64_t moduleId, bool blocked, bool shouldClean, std::vector<boost::uuids::uuid> groups)
{
    da::BanHashInfo info;
    info.id = moduleId;
    info.sha1 = "sha1-" + std::to_string(moduleId);
    info.sha256 = "sha256-" + std::to_string(moduleId);
    info.blocked = blocked;
    info.shouldClean = shouldClean;
    info.targetUuids = std::move(groups);
    return info;
}

// Modules 100 and 200, groups Sales (50) and Lab (60).
class NimbraBlockedHashes : public DataAccessTest
{
protected:
    void SetUp() override
    {
        DataAccessTest::SetUp();
        query("DELETE FROM nimbra_blocked_hashes; DELETE FROM blocked_hashes; DELETE FROM modules;"
              "DELETE FROM object_targets; DELETE FROM clients_groups WHERE id IN (50, 60);"
              "INSERT INTO modules (moduleId, sha1, sha256) VALUES"
              " (100, UNHEX('01000000000000000000000000000000000000AB'), NULL),"
              " (200, NULL, UNHEX('020000000000000000000000000000000000000000000000000000000000' '00CD'));"
              "INSERT INTO clients_groups (id, parent_id, name, uuid, is_group, location_type) VALUES"
              " (50, 1, 'Sales', UNHEX('a2000000000000000000000000000050'), 1, 0),"
              " (60, 1, 'Lab', UNHEX('a2000000000000000000000000000060'), 1, 0)");
    }

    da::DataAreas makeCloud()
    {
        return da::DataAreas(da::makeCloudOwnedDataCore(&connections, nullptr, nullptr, 10, &catalogue, log,
                                                        utils::defaultTimeSource()));
    }

    // module, blocked, shouldClean, version above v
    static std::string rows(std::int32_t v)
    {
        return query("SELECT moduleId, blocked, shouldClean, version - " + std::to_string(v) +
                     " FROM nimbra_blocked_hashes ORDER BY moduleId");
    }
    static std::string targets()
    {
        return query(fmt::format("SELECT object_id, group_id FROM object_targets WHERE object_type = {} ORDER BY "
                                 "object_id, group_id",
                                 kCloudBlockedHashType));
    }
};

TEST_F(NimbraBlockedHashes, OnlyTheCloudVariantStoresThem)
{
    auto local = make();
    EXPECT_FALSE(
        local.area<da::ICloudBlockedHashesData>()->insertOrUpdateNimbraBlockedHash(hash(100, true, false, {})));
    EXPECT_FALSE(local.area<da::ICloudBlockedHashesData>()->unblockNotPresentNimbraBlockedHashes({}));
    EXPECT_EQ(query("SELECT COUNT(*) FROM nimbra_blocked_hashes"), "0\n");
}

// A new hash is inserted with the next version and its known groups as targets; the same hash again gets
// the next version and the groups it names now; changed flags are written and logged.
TEST_F(NimbraBlockedHashes, AStoredHashIsStampedAgainWithItsCurrentGroups)
{
    auto cloud = makeCloud();
    const std::int32_t v = cloud.area<da::IBlockedHashesData>()->getCurrentBannedVersion();

    ASSERT_TRUE(cloud.area<da::ICloudBlockedHashesData>()->insertOrUpdateNimbraBlockedHash(
        hash(100, true, false, {kSales, kUnknownGroup})));
    EXPECT_EQ(rows(v), "100\t1\t0\t1\n");
    EXPECT_EQ(targets(), "100\t50\n");
    EXPECT_EQ(cloud.area<da::IBlockedHashesData>()->getCurrentBannedVersion(), v + 1);

    ASSERT_TRUE(
        cloud.area<da::ICloudBlockedHashesData>()->insertOrUpdateNimbraBlockedHash(hash(100, true, false, {kLab})));
    EXPECT_EQ(rows(v), "100\t1\t0\t2\n");
    EXPECT_EQ(targets(), "100\t60\n");
    EXPECT_FALSE(log.contains("Updating Nimbra blocked hash"));

    ASSERT_TRUE(cloud.area<da::ICloudBlockedHashesData>()->insertOrUpdateNimbraBlockedHash(hash(100, true, true, {})));
    EXPECT_EQ(rows(v), "100\t1\t1\t3\n");
    EXPECT_EQ(targets(), "") << "no groups: the block applies everywhere";
    EXPECT_TRUE(log.contains("Updating Nimbra blocked hash [SHA1: sha1-100, SHA256: sha256-100] - blocked: true, "
                             "shouldClean: true"));
    EXPECT_EQ(cloud.area<da::IBlockedHashesData>()->getCurrentBannedVersion(), v + 3);

    // Agents of cloud installations learn of the cloud's rows, not of the locally blocked ones.
    query("INSERT INTO blocked_hashes (moduleId, blocked, shouldClean, version) VALUES (200, 1, 0, " +
          std::to_string(v + 2) + ")");
    const std::vector<da::BanHashInfo> changes = cloud.area<da::IBlockedHashesData>()->getBlockedModulesStatus(
        v + 1, cloud.area<da::IBlockedHashesData>()->getCurrentBannedVersion());
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].id, 100);
    EXPECT_EQ(changes[0].sha1, "01000000000000000000000000000000000000ab");
    EXPECT_EQ(changes[0].sha256, "");
    EXPECT_TRUE(changes[0].blocked);
    EXPECT_TRUE(changes[0].shouldClean);
}

// Hashes the cloud no longer names are unblocked with the next version and lose their targets; kept ones
// stay as they were; with nothing to unblock the version stays.
TEST_F(NimbraBlockedHashes, HashesTheCloudNoLongerNamesAreUnblocked)
{
    auto cloud = makeCloud();
    ASSERT_TRUE(
        cloud.area<da::ICloudBlockedHashesData>()->insertOrUpdateNimbraBlockedHash(hash(100, true, false, {kSales})));
    ASSERT_TRUE(
        cloud.area<da::ICloudBlockedHashesData>()->insertOrUpdateNimbraBlockedHash(hash(200, true, false, {kLab})));
    const std::int32_t v = cloud.area<da::IBlockedHashesData>()->getCurrentBannedVersion();

    ASSERT_TRUE(cloud.area<da::ICloudBlockedHashesData>()->unblockNotPresentNimbraBlockedHashes({100}));
    EXPECT_EQ(rows(v), "100\t1\t0\t-1\n200\t0\t0\t1\n");
    EXPECT_EQ(targets(), "100\t50\n");
    EXPECT_EQ(cloud.area<da::IBlockedHashesData>()->getCurrentBannedVersion(), v + 1);

    ASSERT_TRUE(cloud.area<da::ICloudBlockedHashesData>()->unblockNotPresentNimbraBlockedHashes({100, 200}));
    EXPECT_EQ(cloud.area<da::IBlockedHashesData>()->getCurrentBannedVersion(), v + 1) << "nothing was unblocked";
    EXPECT_EQ(targets(), "100\t50\n");

    ASSERT_TRUE(cloud.area<da::ICloudBlockedHashesData>()->unblockNotPresentNimbraBlockedHashes({}));
    EXPECT_EQ(rows(v), "100\t0\t0\t2\n200\t0\t0\t1\n");
    EXPECT_EQ(targets(), "");
    EXPECT_EQ(cloud.area<da::IBlockedHashesData>()->getCurrentBannedVersion(), v + 2);
}

}  // namespace

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/uuid/string_generator.hpp>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "db/access/AuditActor.h"
#include "db/access/IBlockedHashesData.h"
#include "tests/db/access/DataAccessFixture.h"

namespace
{

using datest::DataAccessTest;

utils::UniqueModuleIdentifier::Sha1Digest sha1Of(std::uint8_t first)
{
    utils::UniqueModuleIdentifier::Sha1Digest digest{};
    digest[0] = first;
    digest[19] = 0xAB;
    return digest;
}

utils::UniqueModuleIdentifier::Sha256Digest sha256Of(std::uint8_t first)
{
    utils::UniqueModuleIdentifier::Sha256Digest digest{};
    digest[0] = first;
    digest[31] = 0xCD;
    return digest;
}

// Module 100 has both hashes, module 200 only a SHA-256.
class DataAccessBlockedHashes : public DataAccessTest
{
protected:
    void SetUp() override
    {
        DataAccessTest::SetUp();
        query("DELETE FROM blocked_hashes; DELETE FROM modules;"
              "INSERT INTO modules (moduleId, sha1, sha256) VALUES"
              " (100, UNHEX('01000000000000000000000000000000000000AB'),"
              "  UNHEX('010000000000000000000000000000000000000000000000000000000000' '00CD')),"
              " (200, NULL, UNHEX('020000000000000000000000000000000000000000000000000000000000' '00CD'))");
        actor.user = boost::uuids::string_generator()("d0000000-0000-0000-0000-000000000001");
    }

    static std::string records()
    {
        return query("SELECT object_id, second_id, object_type, operation, status, HEX(user_uuid) FROM action_history "
                     "ORDER BY id");
    }

    const utils::UniqueModuleIdentifier full{sha1Of(1), sha256Of(1)};
    const utils::UniqueModuleIdentifier bySha256{std::nullopt, sha256Of(2)};
    const utils::UniqueModuleIdentifier unknown{sha1Of(9), std::nullopt};
    da::AuditActor actor;
};

TEST_F(DataAccessBlockedHashes, TheVersionOnlyRises)
{
    auto data = make();
    const std::int32_t v = data.area<da::IBlockedHashesData>()->getCurrentBannedVersion();
    EXPECT_EQ(data.area<da::IBlockedHashesData>()->getCurrentBannedVersion(), v) << "reading changes nothing";
    EXPECT_EQ(data.area<da::IBlockedHashesData>()->getBannedHashesVersion(v), v + 1);
    EXPECT_EQ(data.area<da::IBlockedHashesData>()->getBannedHashesVersion(v), v + 1)
        << "a version already passed is not raised again";
    EXPECT_EQ(data.area<da::IBlockedHashesData>()->getBannedHashesVersion(v - 2), v + 1);
    EXPECT_EQ(data.area<da::IBlockedHashesData>()->getBannedHashesVersion(v + 4), v + 5);
    EXPECT_EQ(data.area<da::IBlockedHashesData>()->getBannedHashesVersion(std::nullopt), v + 5);
    // The counter is the process's, shared by every object.
    EXPECT_EQ(make().area<da::IBlockedHashesData>()->getCurrentBannedVersion(), v + 5);
}

TEST_F(DataAccessBlockedHashes, BlockingStampsTheNextVersionAndTellsAgentsOfTheChange)
{
    auto data = make();
    const std::int32_t v = data.area<da::IBlockedHashesData>()->getCurrentBannedVersion();
    ASSERT_TRUE(data.area<da::IBlockedHashesData>()->blockHash(full, true, &actor, 77));
    EXPECT_EQ(data.area<da::IBlockedHashesData>()->getCurrentBannedVersion(), v + 1);
    EXPECT_EQ(query("SELECT moduleId, blocked, shouldClean, version - " + std::to_string(v) + " FROM blocked_hashes"),
              "100\t1\t1\t1\n");
    // Blocking and cleaning are both recorded, naming the blocking rule.
    EXPECT_EQ(records(), "100\t77\t0\t31\t0\tD0000000000000000000000000000001\n"
                         "100\t77\t0\t32\t0\tD0000000000000000000000000000001\n");

    // Found by its SHA-256 alone; the server's own block has no user and no rule.
    ASSERT_TRUE(data.area<da::IBlockedHashesData>()->blockHash(bySha256, false, nullptr, std::nullopt));
    EXPECT_EQ(query("SELECT object_id, second_id, operation, user_uuid IS NULL FROM action_history WHERE "
                    "object_id = 200"),
              "200\t-1\t31\t1\n");

    std::vector<da::BanHashInfo> changes = data.area<da::IBlockedHashesData>()->getBlockedModulesStatus(
        v, data.area<da::IBlockedHashesData>()->getCurrentBannedVersion());
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].id, 100);
    EXPECT_EQ(changes[0].sha1, "01000000000000000000000000000000000000ab");
    EXPECT_EQ(changes[0].sha256, "01000000000000000000000000000000000000000000000000000000000000cd");
    EXPECT_TRUE(changes[0].blocked);
    EXPECT_TRUE(changes[0].shouldClean);
    EXPECT_EQ(changes[1].sha1, std::string(40, '0')) << "a module without SHA-1 sends zeros";
    EXPECT_FALSE(changes[1].shouldClean);

    // An agent that has seen the first change gets only the second.
    changes = data.area<da::IBlockedHashesData>()->getBlockedModulesStatus(
        v + 1, data.area<da::IBlockedHashesData>()->getCurrentBannedVersion());
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].id, 200);
}

TEST_F(DataAccessBlockedHashes, CleaningAndUnblockingChangeTheRowAndRecordIt)
{
    auto data = make();
    ASSERT_TRUE(data.area<da::IBlockedHashesData>()->blockHash(full, false, nullptr, std::nullopt));
    query("DELETE FROM action_history");
    const std::int32_t v = data.area<da::IBlockedHashesData>()->getCurrentBannedVersion();

    ASSERT_TRUE(data.area<da::IBlockedHashesData>()->cleanHash(full, &actor));
    EXPECT_EQ(query("SELECT blocked, shouldClean, version - " + std::to_string(v) + " FROM blocked_hashes"),
              "1\t1\t1\n");
    ASSERT_TRUE(data.area<da::IBlockedHashesData>()->unblockHash(full, &actor));
    // The unblocked row stays so agents learn of it.
    EXPECT_EQ(query("SELECT blocked, shouldClean, version - " + std::to_string(v) + " FROM blocked_hashes"),
              "0\t0\t2\n");
    EXPECT_EQ(records(), "100\t-1\t0\t32\t0\tD0000000000000000000000000000001\n"
                         "100\t-1\t0\t30\t0\tD0000000000000000000000000000001\n");
    const std::vector<da::BanHashInfo> changes = data.area<da::IBlockedHashesData>()->getBlockedModulesStatus(
        v, data.area<da::IBlockedHashesData>()->getCurrentBannedVersion());
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_FALSE(changes[0].blocked);
}

TEST_F(DataAccessBlockedHashes, AHashOfNoStoredModuleChangesNothing)
{
    auto data = make();
    using Operation = bool (da::IBlockedHashesData::*)(const utils::UniqueModuleIdentifier&, const da::AuditActor*);
    const std::vector<std::pair<const char*, Operation>> changes{{"clean", &da::IBlockedHashesData::cleanHash},
                                                                 {"unblock", &da::IBlockedHashesData::unblockHash}};
    EXPECT_FALSE(data.area<da::IBlockedHashesData>()->blockHash(unknown, true, &actor, std::nullopt));
    for (const auto& [name, operation] : changes)
        EXPECT_FALSE(((*data.area<da::IBlockedHashesData>()).*operation)(unknown, &actor)) << name;
    EXPECT_TRUE(log.contains("Module hash not in module table!"));
    EXPECT_EQ(query("SELECT COUNT(*) FROM blocked_hashes"), "0\n");
    EXPECT_EQ(query("SELECT COUNT(*) FROM action_history"), "0\n");
}

TEST_F(DataAccessBlockedHashes, SafeFlagIsSetAndClearedWithItsRecord)
{
    auto data = make();
    query("UPDATE modules SET safeFlag = 5 WHERE moduleId = 100");
    ASSERT_TRUE(data.area<da::IBlockedHashesData>()->setModuleFlag(100, 2, true, &actor));
    EXPECT_EQ(query("SELECT safeFlag FROM modules WHERE moduleId = 100"), "7\n");
    ASSERT_TRUE(data.area<da::IBlockedHashesData>()->setModuleFlag(100, 2, false, &actor));
    EXPECT_EQ(query("SELECT safeFlag FROM modules WHERE moduleId = 100"), "5\n") << "other bits are kept";
    EXPECT_EQ(records(), "100\t-1\t0\t21\t0\tD0000000000000000000000000000001\n"
                         "100\t-1\t0\t20\t0\tD0000000000000000000000000000001\n");

    query("DELETE FROM action_history");
    EXPECT_FALSE(data.area<da::IBlockedHashesData>()->setModuleFlag(100, 4, true, &actor))
        << "only the safe flag is the console's";
    EXPECT_EQ(query("SELECT safeFlag FROM modules WHERE moduleId = 100"), "5\n");
    EXPECT_EQ(query("SELECT COUNT(*) FROM action_history"), "0\n");
}

TEST_F(DataAccessBlockedHashes, SandboxStateOfAModule)
{
    auto data = make();
    data.area<da::IBlockedHashesData>()->setModuleSandvaultKorvanState(100, 1);
    // 2026-12-01 10:00:00 UTC in ticks of 100 ns.
    data.area<da::IBlockedHashesData>()->setModuleSandvaultKorvanSentOn(
        100, utils::TimePoint(utils::Ticks(17961192000000000)));
    EXPECT_EQ(query("SELECT sandvaultState, sandvaultSentOn FROM modules WHERE moduleId = 100"),
              "1\t2026-12-01 10:00:00\n");
    data.area<da::IBlockedHashesData>()->clearModuleSandvaultKorvanState(100);
    EXPECT_EQ(query("SELECT sandvaultState, sandvaultSentOn FROM modules WHERE moduleId = 100"), "0\tNULL\n");
}

}  // namespace

/*
 * Checks hash blocking in the data layer against database tables: a module's block state, the
 * groups a block targets, comments on a module, and the flags and versions that change with a
 * block. SetUp deletes and reinserts the rows before each test; a test then gets its data object
 * from make(), calls IHashBlockingData or IBlockedHashesData, and judges the outcome by return
 * value, by raw SQL through query(), or both. query() gives rows back as text, with a tab between
 * columns and a newline after each row, so expected strings spell out the selected rows in full.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/uuid/string_generator.hpp>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/access/AuditActor.h"
#include "db/access/IBlockedHashesData.h"
#include "db/access/IHashBlockingData.h"
#include "db/access/ModuleBlockState.h"
#include "tests/db/access/DataAccessFixture.h"

namespace
{

using datest::DataAccessTest;

// The same number is written out as object_type = 8 in the SQL of the target test, so the two have
// to change together.
constexpr auto kBlockTargets = static_cast<ah::DatabaseObjectType>(8);

// Forty hex digits make 20 bytes, so '3' gives twenty bytes of 0x33, the value SetUp stores with
// UNHEX(REPEAT('33', 20)). No SHA-256 is set, which lets a test ask by SHA-1 alone.
utils::UniqueModuleIdentifier sha1Only(char digit)
{
    return utils::UniqueModuleIdentifier::fromHexString(std::string(40, digit));
}

// Module 300 (SHA-1 "33..", SHA-256 "44..") is seen on two computers and blocked with cleaning; module 301
// is known by its SHA-1 alone and was never blocked.
class DataAccessHashBlocking : public DataAccessTest
{
protected:
    void SetUp() override
    {
        DataAccessTest::SetUp();
        // Client 1 saw module 300 under two paths and client 2 under one: three rows for two
        // computers, so counting rows instead of computers would give 3. The ids are fixed, so the
        // old rows have to go before these are inserted.
        query("DELETE FROM blocked_hashes; DELETE FROM modules; DELETE FROM seen_modules; DELETE FROM object_targets;"
              "DELETE FROM comments; DELETE FROM modules_file;"
              "INSERT INTO modules_file (mfId, mfName) VALUES (7, 'tool.exe');"
              "INSERT INTO modules (moduleId, sha1, sha256, mfId, processSignerName, ciVolume, ciReputation, "
              "processSignType, ciStatus) VALUES (300, UNHEX(REPEAT('33', 20)), UNHEX(REPEAT('44', 32)), 7, 'Signer', "
              "12, 9, 2, 1), (301, UNHEX(REPEAT('55', 20)), NULL, NULL, NULL, NULL, NULL, NULL, NULL);"
              "INSERT INTO seen_modules (moduleId, clientId, pathId) VALUES (300, 1, 1), (300, 1, 2), (300, 2, 1);"
              "INSERT INTO blocked_hashes (moduleId, blocked, shouldClean, version) VALUES (300, 1, 1, 1)");
        actor.user = boost::uuids::string_generator()("d0000000-0000-0000-0000-000000000002");
    }

    da::AuditActor actor;
};

TEST_F(DataAccessHashBlocking, TheBlockStateOfAModuleByHashOrId)
{
    auto data = make();
    // Found by its SHA-256 as well as by its SHA-1.
    const utils::UniqueModuleIdentifier bySha256 = utils::UniqueModuleIdentifier::fromHexString(std::string(64, '4'));
    const std::optional<da::ModuleBlockState> found = data.area<da::IHashBlockingData>()->getModuleBlockState(bySha256);
    ASSERT_TRUE(found);
    const da::ModuleBlockState& state = *found;
    EXPECT_EQ(state.moduleId, 300);
    // The lookup was given the SHA-256 alone, yet the state carries both digests of the stored
    // row.
    EXPECT_EQ(state.identifier, (utils::UniqueModuleIdentifier(sha1Only('3').sha1, bySha256.sha256)));
    EXPECT_EQ(state.name, "tool.exe");
    EXPECT_EQ(state.seenCount, 2) << "computers, not paths";
    EXPECT_EQ(state.signer, "Signer");
    EXPECT_EQ(state.popularity, 12);
    EXPECT_EQ(state.reputation, 9);
    EXPECT_EQ(state.signType, 2);
    EXPECT_EQ(state.status, 1);
    EXPECT_EQ(state.blocked, true);
    EXPECT_TRUE(state.clean);

    // Module 301 has no blocked_hashes row and NULL in its name, signer and reputation columns. It
    // must still be found, with those fields empty, so the lookup may not depend on the related
    // rows being there.
    const std::optional<da::ModuleBlockState> read = data.area<da::IHashBlockingData>()->getModuleBlockStateById(301);
    ASSERT_TRUE(read);
    const da::ModuleBlockState& never = *read;
    EXPECT_EQ(never.identifier, sha1Only('5'));
    EXPECT_FALSE(never.name);
    EXPECT_FALSE(never.reputation);
    EXPECT_FALSE(never.blocked) << "never blocked is no block state at all";
    EXPECT_FALSE(never.clean);

    EXPECT_FALSE(data.area<da::IHashBlockingData>()->getModuleBlockState(sha1Only('9')));
    EXPECT_FALSE(data.area<da::IHashBlockingData>()->getModuleBlockStateById(999));
    // An identifier without any digest finds nothing; in particular it must not match module 301
    // through that row's NULL SHA-256.
    EXPECT_FALSE(data.area<da::IHashBlockingData>()->getModuleBlockState(utils::UniqueModuleIdentifier()));
}

TEST_F(DataAccessHashBlocking, TargetsAreAddedRemovedByIdAndCleared)
{
    auto data = make();
    data.area<da::IHashBlockingData>()->insertTargets(kBlockTargets, 300, {10, 20, 30});
    // Group 20 is already stored, so inserting it again must neither fail nor add a second row,
    // and the empty list on the next call adds nothing. The Rule row shares object id 300 and
    // group 10 with the block targets, which shows whether later calls filter by type.
    data.area<da::IHashBlockingData>()->insertTargets(kBlockTargets, 300, {20});
    data.area<da::IHashBlockingData>()->insertTargets(kBlockTargets, 300, {});
    data.area<da::IHashBlockingData>()->insertTargets(ah::DatabaseObjectType::Rule, 300, {10});
    EXPECT_EQ(query("SELECT group_id FROM object_targets WHERE object_type = 8 ORDER BY group_id"), "10\n20\n30\n");

    // Of the two groups given, 20 is stored and 40 is not, so the count is 1.
    EXPECT_EQ(data.area<da::IHashBlockingData>()->removeTargetsForObject(300, kBlockTargets, {20, 40}), 1u)
        << "only stored targets count";
    // An empty list removes nothing. It does not mean "all targets"; that is the job of
    // removeAllTargets.
    EXPECT_EQ(data.area<da::IHashBlockingData>()->removeTargetsForObject(300, kBlockTargets, {}), 0u);
    EXPECT_EQ(query("SELECT group_id FROM object_targets WHERE object_type = 8 ORDER BY group_id"), "10\n30\n");

    data.area<da::IHashBlockingData>()->removeAllTargets(kBlockTargets, 300);
    EXPECT_EQ(query("SELECT object_type, group_id FROM object_targets"), "5\t10\n") << "other kinds stay";
}

TEST_F(DataAccessHashBlocking, ACommentIsStoredWithItsRecord)
{
    auto data = make();
    bool written = false;
    // The callback holds a reference to the local flag, so it may only run while this test's frame
    // is alive. It has to be set before the actor is passed to addComment.
    actor.markWritten = [&written] { written = true; };
    ASSERT_TRUE(data.area<da::IHashBlockingData>()->addComment(300, ah::DatabaseObjectType::Executable, *actor.user,
                                                               "a note, with 'quotes'", &actor));
    EXPECT_TRUE(written);
    EXPECT_EQ(query("SELECT object_id, object_type, HEX(author), text FROM comments"),
              "300\t0\tD0000000000000000000000000000002\ta note, with 'quotes'\n");
    // The history row ties the two records together: object_id is the module, second_id is the id
    // of the comment just stored. The subquery needs exactly one comment in the table, so this
    // check must come before the second addComment.
    EXPECT_EQ(query("SELECT object_id, second_id = (SELECT id FROM comments), object_type, operation FROM "
                    "action_history"),
              "300\t1\t0\t110\n");
    // A nil author is stored as NULL rather than as sixteen zero bytes, and a null actor is
    // accepted.
    ASSERT_TRUE(data.area<da::IHashBlockingData>()->addComment(301, ah::DatabaseObjectType::Executable,
                                                               boost::uuids::uuid{}, "anonymous", nullptr));
    EXPECT_EQ(query("SELECT author IS NULL FROM comments WHERE object_id = 301"), "1\n");
}

TEST_F(DataAccessHashBlocking, TheModuleRowMirrorsTheBlockForTheLists)
{
    auto data = make();
    // The row starts with a bit the block does not own. Blocking sets bit 0 (4 becomes 5),
    // cleaning leaves the value at 5, and unblocking clears bit 0 alone (5 becomes 4). Overwriting
    // the whole column would lose the 4.
    query("UPDATE modules SET flags = 4 WHERE moduleId = 301");
    ASSERT_TRUE(data.area<da::IBlockedHashesData>()->blockHash(sha1Only('5'), false, nullptr, std::nullopt));
    EXPECT_EQ(query("SELECT flags FROM modules WHERE moduleId = 301"), "5\n");
    ASSERT_TRUE(data.area<da::IBlockedHashesData>()->cleanHash(sha1Only('5'), nullptr));
    EXPECT_EQ(query("SELECT flags FROM modules WHERE moduleId = 301"), "5\n");
    ASSERT_TRUE(data.area<da::IBlockedHashesData>()->unblockHash(sha1Only('5'), nullptr));
    EXPECT_EQ(query("SELECT flags FROM modules WHERE moduleId = 301"), "4\n") << "other bits are kept";
}

TEST_F(DataAccessHashBlocking, RenewingABlockStampsTheNextVersion)
{
    auto data = make();
    // A row ahead of the process's counter is still renewed, and the counter follows it.
    const std::int32_t ahead = data.area<da::IBlockedHashesData>()->getCurrentBannedVersion() + 5;
    // With the counter at 1, for example, the row is put at 6; renewing must give 7, not 2, and
    // move the counter to 7, so the next renewal gives 8. The counter is read at run time, so the
    // test does not depend on its starting value.
    query("UPDATE blocked_hashes SET version = " + std::to_string(ahead) + " WHERE moduleId = 300");
    ASSERT_TRUE(data.area<da::IHashBlockingData>()->renewBlockedHashVersion(300));
    EXPECT_EQ(query("SELECT version FROM blocked_hashes WHERE moduleId = 300"), std::to_string(ahead + 1) + "\n");
    EXPECT_EQ(data.area<da::IBlockedHashesData>()->getCurrentBannedVersion(), ahead + 1);
    ASSERT_TRUE(data.area<da::IHashBlockingData>()->renewBlockedHashVersion(300));
    EXPECT_EQ(query("SELECT version FROM blocked_hashes WHERE moduleId = 300"), std::to_string(ahead + 2) + "\n");
    // No block in force: nothing to renew.
    EXPECT_FALSE(data.area<da::IHashBlockingData>()->renewBlockedHashVersion(301));
    // Here the row exists but its block is off, whereas module 301 above has no row at all; both
    // count as no block.
    query("UPDATE blocked_hashes SET blocked = 0 WHERE moduleId = 300");
    EXPECT_FALSE(data.area<da::IHashBlockingData>()->renewBlockedHashVersion(300));
}

}  // namespace

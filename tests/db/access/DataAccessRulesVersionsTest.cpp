#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "db/access/ChangedRuleEngineData.h"
#include "db/access/IRulesVersionsData.h"
#include "tests/db/access/DataAccessFixture.h"

namespace
{

using datest::DataAccessTest;

class DataAccessRulesVersions : public DataAccessTest
{
protected:
    void SetUp() override
    {
        DataAccessTest::SetUp();
        query("DELETE FROM modules; DELETE FROM object_targets");
    }
    void TearDown() override { query("DELETE FROM modules; DELETE FROM object_targets"); }
};

// The modules' safe flags changed since a version, in version order: the module by its hashes, whether
// the safe bit is set, and the groups it is set for.
TEST_F(DataAccessRulesVersions, SafeFlagsAreReadSinceAVersionWithTheirModulesAndTargets)
{
    query("INSERT INTO modules (moduleId, sha1, sha256, safeFlag, safeFlagVersion) VALUES"
          "(42, NULL, UNHEX(REPEAT('AB', 32)), 2, 1), (43, UNHEX(REPEAT('CD', 20)), NULL, 2, 2),"
          "(44, NULL, NULL, 2, 3), (45, NULL, UNHEX(REPEAT('EF', 32)), 0, 4), (46, NULL, NULL, 3, 5);"
          "INSERT INTO object_targets (object_type, object_id, group_id) VALUES (0, 42, 9), (0, 42, 3),"
          "(0, 43, 3), (0, 44, 5), (0, 45, 3), (5, 46, 7)");
    auto data = make();
    const auto versions = data.area<da::IRulesVersionsData>();
    const da::ChangedRuleEngineData<da::ChangedModuleSafeFlag> all = versions->getModulesSafeFlagInfo(0);
    EXPECT_EQ(all.lastVersion, 5);
    ASSERT_EQ(all.changed.size(), 5u);
    std::string sha256;
    for (int i = 0; i < 32; ++i)
        sha256 += "ab";
    EXPECT_EQ(all.changed[0].module, utils::UniqueModuleIdentifier::fromHexString(sha256));
    EXPECT_EQ(all.changed[1].module,
              utils::UniqueModuleIdentifier::fromHexString("cdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcd"));
    EXPECT_TRUE(all.changed[2].module.empty());
    struct Expected
    {
        bool safe;
        std::vector<std::int32_t> targets;
    };
    const Expected expected[] = {{true, {3, 9}}, {true, {3}}, {true, {5}}, {false, {3}}, {true, {}}};
    for (std::size_t i = 0; i < all.changed.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(all.changed[i].safe, expected[i].safe);
        EXPECT_EQ(all.changed[i].targets, expected[i].targets) << "only the module's own targets";
    }

    const auto later = versions->getModulesSafeFlagInfo(3);
    ASSERT_EQ(later.changed.size(), 2u);
    EXPECT_FALSE(later.changed[0].safe);
    EXPECT_EQ(later.lastVersion, 5);
    EXPECT_TRUE(versions->getModulesSafeFlagInfo(5).changed.empty());
}

}  // namespace

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "db/access/IObjectTargetsData.h"
#include "db/access/RulesContentRecords.h"
#include "tests/db/access/DataAccessFixture.h"

namespace
{

using datest::DataAccessTest;

class DataAccessObjectTargets : public DataAccessTest
{
protected:
    void SetUp() override
    {
        DataAccessTest::SetUp();
        query("DELETE FROM object_targets");
    }
};

// Rule families (type 5) and exclusions (type 6) are read by their object type, each one's groups in
// ascending order whatever the order they were stored in; a task's targets (type 7) are neither.
TEST_F(DataAccessObjectTargets, FamiliesAndExclusionsAreReadByTheirObjectTypeInAscendingOrder)
{
    query("INSERT INTO object_targets (object_type, object_id, group_id) VALUES "
          "(5, 7, 3), (5, 7, 2), (5, 8, 4), (6, 7, 5), (7, 7, 9)");
    auto data = make();
    const auto targets = data.area<da::IObjectTargetsData>();
    EXPECT_EQ(targets->getTargetsForAllRules(), (da::TargetsByRules{{7, {2, 3}}, {8, {4}}}));
    EXPECT_EQ(targets->getTargetsForAllExclusions(), (da::TargetsByExclusions{{7, {5}}}));

    query("INSERT INTO object_targets (object_type, object_id, group_id) VALUES (6, 8, 2)");
    EXPECT_EQ(targets->getTargetsForAllExclusions(), (da::TargetsByExclusions{{7, {5}}, {8, {2}}}));

    // One object's targets, of its own type only.
    EXPECT_EQ(targets->getTargetsForObject(ah::DatabaseObjectType::Task, 7), (std::vector<int>{9}));
    EXPECT_TRUE(targets->getTargetsForObject(ah::DatabaseObjectType::Task, 8).empty());

    query("DELETE FROM object_targets");
    EXPECT_TRUE(targets->getTargetsForAllRules().empty());
    EXPECT_TRUE(targets->getTargetsForAllExclusions().empty());
}

}  // namespace

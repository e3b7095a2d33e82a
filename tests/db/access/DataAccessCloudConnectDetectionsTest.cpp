// The detections of the cloud connect API, read from MariaDB within the groups the caller may see.
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/db/access/DataAccessFixture.h"

namespace
{

using datest::DataAccessTest;

class CloudConnectDetections : public DataAccessTest
{
protected:
    void SetUp() override
    {
        DataAccessTest::SetUp();
        query("DELETE FROM alarms; DELETE FROM clients_groups WHERE id <> 1");
        query("INSERT INTO clients_groups (id, parent_id, name, is_group) VALUES (10, 1, 'g10', 1), (11, 1, 'g11', 1),"
              "(12, 1, 'g12', 1), (101, 10, 'pc1', 0), (111, 11, 'pc2', 0)");
        query("INSERT INTO alarms (id, created, client_id) VALUES (5, NOW(), 101), (9, NOW(), 111), (7, NOW(), 101)");
    }
};

TEST_F(CloudConnectDetections, TheLatestDetectionIdIsTheGreatestOnTheGroupsComputers)
{
    auto data = make();
    struct Case
    {
        const char* name;
        std::vector<std::int32_t> groups;
        std::int32_t expected;
    };
    const std::vector<Case> cases{{"one group", {10}, 7},
                                  {"both groups", {10, 11}, 9},
                                  {"a group without detections leaves the id", {12}, -1},
                                  {"no group: the caller sees nothing", {}, -1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::int32_t id = -1;
        ASSERT_TRUE(data->getLatestDetectionIdForKorvanConnect(c.groups, &id));
        EXPECT_EQ(id, c.expected);
    }
}

}  // namespace

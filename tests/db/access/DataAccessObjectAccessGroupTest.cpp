/*
 * Checks which access group an object belongs to and what a move to another group leaves behind,
 * both through da::IObjectAccessGroupsData. SetUp empties the tables and stores a small tree:
 * group 40 under group 1, computer 41 in group 40 and computer 42 directly in group 1. A rule,
 * processes and alarms hang on that tree, so an expected group can be traced from the seeded rows.
 * The first test only reads; the second moves rule 7 and reads the tables back with SQL.
 */
#include <gtest/gtest.h>

#include <boost/uuid/string_generator.hpp>

#include "common/errors/DomainError.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/access/AuditActor.h"
#include "db/access/IObjectAccessGroupsData.h"
#include "tests/db/access/DataAccessFixture.h"

namespace
{

using datest::DataAccessTest;

class DataAccessObjectAccessGroup : public DataAccessTest
{
protected:
    void SetUp() override
    {
        DataAccessTest::SetUp();
        // Group 1 is kept because the new rows name it as their parent. Client 99 has no row in
        // clients_groups, so process 502 and alarm 62 exist but point to a computer that does not.
        query("DELETE FROM clients; DELETE FROM clients_groups WHERE id <> 1; DELETE FROM rules; "
              "DELETE FROM action_history; DELETE FROM processes; DELETE FROM alarms;"
              "INSERT INTO clients_groups (id, parent_id, name, is_group) VALUES (40, 1, 'Lab', 1), "
              "(41, 40, 'pc-lab', 0), (42, 1, 'pc-hall', 0);"
              "INSERT INTO rules (id, family_id, xml, access_group_id) VALUES (7, 7, '<rule/>', 40);"
              "INSERT INTO processes (processId, systemPid, moduleId, clientId, start, ownerId, cmdLineId, "
              "p_last_used) VALUES (500, 4, 1, 41, UTC_TIMESTAMP(), 0, 0, UTC_DATE()), "
              "(501, 4, 1, 42, UTC_TIMESTAMP(), 0, 0, UTC_DATE()), (502, 4, 1, 99, UTC_TIMESTAMP(), 0, 0, UTC_DATE());"
              "INSERT INTO alarms (id, created, client_id) VALUES (60, UTC_TIMESTAMP(), 41), "
              "(61, UTC_TIMESTAMP(), 42), (62, UTC_TIMESTAMP(), 99)");
    }
};

TEST_F(DataAccessObjectAccessGroup, ReadsTheGroupOfEachKindAndNoneForAMissingObject)
{
    auto data = make();
    struct Case
    {
        ah::DatabaseObjectType type;
        std::int64_t id;
        std::optional<int> group;
    };
    // Process 500 runs on computer 41, whose parent is 40, hence 40; process 501 runs on computer
    // 42 and gives 1. Ids 503 and 63 were never stored, which must read the same as a lost
    // computer.
    const Case cases[] = {
        {ah::DatabaseObjectType::Computer, 41, 40},
        // A group is no computer.
        {ah::DatabaseObjectType::Computer, 40, std::nullopt},
        {ah::DatabaseObjectType::Rule, 7, 40},
        {ah::DatabaseObjectType::Rule, 8, std::nullopt},
        {ah::DatabaseObjectType::Incident, 1, std::nullopt},
        // Processes and detections are in the group of their computer; one of a computer that is gone has none.
        {ah::DatabaseObjectType::Process, 500, 40},
        {ah::DatabaseObjectType::Process, 501, 1},
        {ah::DatabaseObjectType::Process, 502, std::nullopt},
        {ah::DatabaseObjectType::Process, 503, std::nullopt},
        {ah::DatabaseObjectType::Alarm, 60, 40},
        {ah::DatabaseObjectType::Alarm, 61, 1},
        {ah::DatabaseObjectType::Alarm, 62, std::nullopt},
        {ah::DatabaseObjectType::Alarm, 63, std::nullopt},
    };
    for (const Case& c : cases)
    {
        // The ids here stay below 1000, so type and id can both be read from the one number.
        SCOPED_TRACE(static_cast<int>(c.type) * 1000 + c.id);
        EXPECT_EQ(data.area<da::IObjectAccessGroupsData>()->getObjectAccessGroup(c.id, c.type), c.group);
    }
    // Settings have no access group at all: asking for one is the caller's error.
    try
    {
        data.area<da::IObjectAccessGroupsData>()->getObjectAccessGroup(1, ah::DatabaseObjectType::Setting);
        // Reached only when the call returns; an exception of another type is not caught below and
        // fails the test too.
        ADD_FAILURE() << "a type without access group was answered";
    }
    catch (const utils::DomainError& e)
    {
        EXPECT_EQ(e.code(), utils::ErrorCode::InvalidInput);
    }
}

TEST_F(DataAccessObjectAccessGroup, MovesARuleAndRecordsWhoDidIt)
{
    auto data = make();
    bool written = false;
    // The callback holds a reference to the local flag, so it shows whether the update reported
    // its audit record.
    const da::AuditActor actor{boost::uuids::string_generator()("11111111-2222-3333-4444-555555555555"),
                               [&written] { written = true; }};
    ASSERT_TRUE(
        data.area<da::IObjectAccessGroupsData>()->updateObjectAccessGroup(7, 1, ah::DatabaseObjectType::Rule, &actor));
    EXPECT_EQ(query("SELECT access_group_id FROM rules WHERE id = 7"), "1\n");
    // One row is expected, with the user's UUID stored in its written byte order, so HEX shows the
    // same digits without dashes.
    EXPECT_EQ(query("SELECT object_id, object_type, operation, status, HEX(user_uuid) FROM action_history"),
              "7\t5\t122\t0\t11111111222233334444555555555555\n");
    EXPECT_TRUE(written);

    // Computers move with the groups tree, not through here.
    EXPECT_FALSE(data.area<da::IObjectAccessGroupsData>()->updateObjectAccessGroup(
        41, 1, ah::DatabaseObjectType::Computer, &actor));
    EXPECT_EQ(query("SELECT parent_id FROM clients_groups WHERE id = 41"), "40\n");
}

}  // namespace

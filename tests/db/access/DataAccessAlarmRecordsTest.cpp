#include <gtest/gtest.h>

#include <cstdint>

#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid.hpp>

#include "db/access/IAlarmRecordsData.h"
#include "tests/db/access/DataAccessFixture.h"

namespace alarm_records_test
{

using datest::DataAccessTest;

// Group 10 holds computer 11 (with its data row) and computer 12, which has none; node 13 is a group
// that carries a UUID of its own. Alarm 500 and process 9000000001 are on computer 11.
class DataAccessAlarmRecords : public DataAccessTest
{
protected:
    void SetUp() override
    {
        DataAccessTest::SetUp();
        query("DELETE FROM alarms; DELETE FROM processes; DELETE FROM clients;"
              "DELETE FROM clients_groups WHERE id <> 1;"
              "INSERT INTO clients_groups (id, parent_id, name, uuid, is_group) VALUES"
              " (10, 1, 'Sales', NULL, 1),"
              " (11, 10, 'pc1', UNHEX('A1000000000000000000000000000001'), 0),"
              " (12, 10, 'pc2', UNHEX('A1000000000000000000000000000002'), 0),"
              " (13, 1, 'Lab', UNHEX('A1000000000000000000000000000003'), 1),"
              " (14, 10, 'pc3', NULL, 0);"
              "INSERT INTO clients (client_id) VALUES (11), (14);"
              "INSERT INTO alarms (id, created, client_id) VALUES (500, NOW(), 11), (501, NOW(), 99);"
              "INSERT INTO processes (systemPid, moduleId, clientId, start, ownerId, cmdLineId, p_last_used,"
              " processId) VALUES (4, 1, 11, NOW(), 1, 1, CURDATE(), 9000000001)");
    }
};

boost::uuids::uuid machineUuid(const char* text)
{
    return boost::uuids::string_generator()(text);
}

TEST_F(DataAccessAlarmRecords, MachineByUuidFindsOnlyComputersWithTheirDataRow)
{
    auto data = make();
    struct Case
    {
        const char* uuid;
        bool found;
        std::int32_t id;
    };
    const Case cases[] = {
        {"a1000000-0000-0000-0000-000000000001", true, 11},
        {"a1000000-0000-0000-0000-000000000002", false, 0},  // a computer without its data row
        {"a1000000-0000-0000-0000-000000000003", false, 0},  // a group, not a computer
        {"a1000000-0000-0000-0000-0000000000ff", false, 0},
        // Computer 14 has no UUID: the nil UUID goes as NULL and must not match it.
        {"00000000-0000-0000-0000-000000000000", false, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(data.area<da::IAlarmRecordsData>()->getMachineByUuid(machineUuid(c.uuid)),
                  c.found ? std::optional<std::int32_t>(c.id) : std::nullopt)
            << c.uuid;
    }
}

TEST_F(DataAccessAlarmRecords, GroupOfAlarmAndProcessIsTheirComputersGroup)
{
    auto data = make();
    EXPECT_EQ(data.area<da::IAlarmRecordsData>()->getGroupIdForAlarm(500), std::optional<std::int32_t>(10));
    EXPECT_EQ(data.area<da::IAlarmRecordsData>()->getGroupIdForProcess(9000000001), std::optional<std::int32_t>(10));

    // Unknown ids, and an alarm whose computer is gone, answer nothing.
    EXPECT_FALSE(data.area<da::IAlarmRecordsData>()->getGroupIdForAlarm(502));
    EXPECT_FALSE(data.area<da::IAlarmRecordsData>()->getGroupIdForAlarm(501));
    EXPECT_FALSE(data.area<da::IAlarmRecordsData>()->getGroupIdForProcess(9000000002));

    // Moving the computer moves its alarms and processes with it.
    query("UPDATE clients_groups SET parent_id = 13 WHERE id = 11");
    EXPECT_EQ(data.area<da::IAlarmRecordsData>()->getGroupIdForAlarm(500), std::optional<std::int32_t>(13));
    EXPECT_EQ(data.area<da::IAlarmRecordsData>()->getGroupIdForProcess(9000000001), std::optional<std::int32_t>(13));
}

}  // namespace alarm_records_test

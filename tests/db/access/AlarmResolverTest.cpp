/*
 * Tests da::AlarmResolver directly on one connection. The resolver collects the requested changes
 * in tmp_alarms_to_resolve, updates the alarms from there and, when given a vector, adds audit
 * records for the alarms that really changed. The tests follow the returned count, the alarms
 * table and the records, and check that the table is empty again after success and after failure.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid.hpp>

#include "common/vocabulary/audit/ActionHistoryRecord.h"
#include "db/Connection.h"
#include "db/ResultSet.h"
#include "db/SQLException.h"
#include "db/Statement.h"
#include "db/access/AlarmResolver.h"
#include "tests/db/access/DataAccessFixture.h"

namespace alarm_resolver_test
{

using datest::DataAccessTest;

boost::uuids::uuid resolverUuid(const char* text)
{
    return boost::uuids::string_generator()(text);
}

// The first user belongs to the resolver's audit context and the second is named by single
// changes, so a record's user shows which of the two was taken.
const boost::uuids::uuid kAuditUser = resolverUuid("c0000000-0000-0000-0000-00000000000a");
const boost::uuids::uuid kAnalyst = resolverUuid("c0000000-0000-0000-0000-00000000000b");

// Alarms 1 and 3 are open, 2 and 4 resolved.
class AlarmResolverTest : public DataAccessTest
{
protected:
    void SetUp() override
    {
        DataAccessTest::SetUp();
        query("DELETE FROM alarms;"
              "INSERT INTO alarms (id, created, resolved, status) VALUES"
              " (1, NOW(), 0, 0), (2, NOW(), 1, 1), (3, NOW(), 0, 0), (4, NOW(), 1, 1)");
        connection = connections.getConnection(1);
    }

    std::uint64_t resolve(const std::vector<da::AlarmResolutionInfo>& changes,
                          std::vector<ah::ActionHistoryRecord>* records)
    {
        // A new resolver for each call on the same connection, so a second call meets the table
        // the first one left behind.
        da::AlarmResolver resolver(log, catalogue, nullptr, *connection, records, kAuditUser);
        return resolver.setAlarmsResolvedFlag(changes);
    }

    std::string leftInTable()
    {
        // Asked on the resolver's own connection, where the table lives.
        auto rows = connection->createStatement()->executeQuery(
            dbc::SqlRequest(dbc::sqlStatement<"MISC">(), "SELECT COUNT(*) FROM tmp_alarms_to_resolve"));
        return rows && rows->next() ? std::to_string(rows->getInt64(0)) : "no row";
    }

    std::shared_ptr<dbc::Connection> connection;
};

TEST_F(AlarmResolverTest, ChangedAlarmsGetOneRecordPerChangeThatNamedThem)
{
    const std::vector<da::AlarmResolutionInfo> changes = {
        {1, true, 1, kAnalyst},     {2, true, 1, std::nullopt},  // already resolved: no change, no record
        {3, true, 2, std::nullopt},                              // no user of its own: the audit context's
        {3, true, 2, std::nullopt},                              // named twice, changed once: two records
        {4, false, 0, kAnalyst},    {99, true, 1, kAnalyst},     // no such alarm
    };
    std::vector<ah::ActionHistoryRecord> records;
    // Alarms 1, 3 and 4 change, which makes three, while the records below number four because
    // alarm 3 was named twice.
    EXPECT_EQ(resolve(changes, &records), 3u);
    // Alarm 3 has the status 2 from its change, and alarm 2 keeps its old status.
    EXPECT_EQ(query("SELECT id, resolved, status FROM alarms ORDER BY id"), "1\t1\t1\n2\t1\t1\n3\t1\t2\n4\t0\t0\n");

    struct Expected
    {
        std::int64_t id;
        std::int32_t operation;
        boost::uuids::uuid user;
    };
    // Operation 11 goes with resolving and 10 with reopening; the records come in alarm id order.
    const std::vector<Expected> expected = {
        {1, 11, kAnalyst}, {3, 11, kAuditUser}, {3, 11, kAuditUser}, {4, 10, kAnalyst}};
    ASSERT_EQ(records.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(records[i].objectId, expected[i].id) << i;
        EXPECT_EQ(records[i].secondId, -1) << i;
        EXPECT_EQ(records[i].objectType, 1) << i;
        EXPECT_EQ(records[i].operation, expected[i].operation) << i;
        EXPECT_EQ(records[i].status, 0) << i;
        EXPECT_EQ(records[i].userUuid, std::optional<boost::uuids::uuid>(expected[i].user)) << i;
        EXPECT_FALSE(records[i].note.has_value()) << i;
    }
    // The table stays on the connection, empty for its next user.
    EXPECT_EQ(leftInTable(), "0");
}

TEST_F(AlarmResolverTest, ReusesTheTableAndAuditsNothingWithoutRecords)
{
    // An empty list changes nothing, and a null records pointer is allowed.
    EXPECT_EQ(resolve({}, nullptr), 0u);
    EXPECT_EQ(resolve({{1, true, 5, std::nullopt}}, nullptr), 1u);
    // The same change again finds the alarm already resolved, so nothing changes.
    std::vector<ah::ActionHistoryRecord> records;
    EXPECT_EQ(resolve({{1, true, 5, std::nullopt}}, &records), 0u);
    EXPECT_TRUE(records.empty());
    // The table held alarm 1 in the calls before; a leftover row there would disturb this count.
    EXPECT_EQ(resolve({{1, false, 0, std::nullopt}, {2, false, 0, std::nullopt}}, &records), 2u);
    EXPECT_EQ(records.size(), 2u);
    EXPECT_EQ(query("SELECT id, resolved FROM alarms WHERE id IN (1, 2) ORDER BY id"), "1\t0\n2\t0\n");
    EXPECT_EQ(leftInTable(), "0");
}

TEST_F(AlarmResolverTest, AFailedUpdateReachesTheCallerAndEmptiesTheTable)
{
    // Makes the update itself fail after the changes were put into the table. The replacement
    // keeps two placeholders for the values the resolver binds.
    catalogue.replace(dbc::sqlStatement<"UPDATE_ALARMS_RESOLUTION_FROM_TEMP">(), "CALL no_such_procedure(?, ?)");
    std::vector<ah::ActionHistoryRecord> records;
    EXPECT_THROW(resolve({{1, true, 1, kAnalyst}}, &records), dbc::SQLException);
    // A failed update must not leave records of changes that never took place.
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(query("SELECT resolved FROM alarms WHERE id = 1"), "0\n");
    EXPECT_EQ(leftInTable(), "0");
}

}  // namespace alarm_resolver_test

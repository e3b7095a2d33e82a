/*
 * Calls updateAlarmWithResolved on stored alarms and compares three results: the returned count,
 * the alarms table and the rows in action_history. An actor supplies the user for the audit rows
 * and a callback that runs once they are written; a null actor changes alarms without auditing.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "db/access/AlarmResolution.h"
#include "db/access/AuditActor.h"
#include "db/access/IAlarmLookupsData.h"
#include "tests/db/access/DataAccessFixture.h"

namespace
{

using datest::DataAccessTest;

boost::uuids::uuid markingUuid(std::uint8_t last)
{
    boost::uuids::uuid uuid{};
    uuid.data[0] = 0xCD;
    // The first and last bytes alone are set, so the HEX text in the expected rows is easy to
    // recognise.
    uuid.data[15] = last;
    return uuid;
}

// Alarms 1 and 3 are open, 2 resolved.
class AlarmResolutionMarking : public DataAccessTest
{
protected:
    void SetUp() override
    {
        DataAccessTest::SetUp();
        query("DELETE FROM alarms; DELETE FROM action_history;"
              "INSERT INTO alarms (id, created, resolved, status) VALUES"
              " (1, NOW(), 0, 0), (2, NOW(), 1, 1), (3, NOW(), 0, 0)");
    }
};

TEST_F(AlarmResolutionMarking, ChangesTheAlarmsAndAuditsOnlyTheChangedOnesInTheActorsName)
{
    auto access = make();
    int written = 0;
    // The callback counts its own calls, which shows how often the actor is told about written
    // records.
    const da::AuditActor actor{markingUuid(7), [&] { ++written; }};
    EXPECT_EQ(access.area<da::IAlarmLookupsData>()->updateAlarmWithResolved(
                  {{1, true, 1, std::nullopt}, {2, true, 1, std::nullopt}, {3, true, 1, std::nullopt}}, &actor),
              std::optional<std::uint64_t>(2));
    EXPECT_EQ(query("SELECT id, resolved FROM alarms ORDER BY id"), "1\t1\n2\t1\n3\t1\n");
    // Alarm 2 was resolved already: it changed nothing and has no record.
    EXPECT_EQ(query("SELECT object_id, object_type, operation, status, HEX(user_uuid) FROM action_history "
                    "ORDER BY object_id"),
              "1\t1\t11\t0\tCD000000000000000000000000000007\n"
              "3\t1\t11\t0\tCD000000000000000000000000000007\n");
    // One call for the batch, although two records were written.
    EXPECT_EQ(written, 1);

    // Reopening writes UNRESOLVED records.
    EXPECT_EQ(access.area<da::IAlarmLookupsData>()->updateAlarmWithResolved({{3, false, 1, std::nullopt}}, &actor),
              std::optional<std::uint64_t>(1));
    // 11 stands for the resolving record and 10 for the reopening one, in the order they were
    // written.
    EXPECT_EQ(query("SELECT operation FROM action_history WHERE object_id = 3 ORDER BY id"), "11\n10\n");
}

TEST_F(AlarmResolutionMarking, WithoutAnActorNothingIsAuditedAndAnEmptyBatchTouchesNothing)
{
    auto access = make();
    // An empty batch returns a real count of 0, not an empty optional.
    EXPECT_EQ(access.area<da::IAlarmLookupsData>()->updateAlarmWithResolved({}, nullptr),
              std::optional<std::uint64_t>(0));
    EXPECT_EQ(access.area<da::IAlarmLookupsData>()->updateAlarmWithResolved({{1, true, 1, std::nullopt}}, nullptr),
              std::optional<std::uint64_t>(1));
    EXPECT_EQ(query("SELECT resolved FROM alarms WHERE id = 1"), "1\n");
    EXPECT_EQ(query("SELECT COUNT(*) FROM action_history"), "0\n");
}

}  // namespace

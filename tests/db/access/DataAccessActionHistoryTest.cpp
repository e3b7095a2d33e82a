/*
 * Checks getActionHistoryBatchToExport, which pages through action_history for an export: it takes
 * a row limit and the last id already handled, and returns the following rows by ascending id. The
 * caller moves on by passing the last id it received, and an empty batch means that nothing is
 * left.
 */
#include <gtest/gtest.h>

#include "DataAccessFixture.h"
#include "common/utils/UuidText.h"
#include "db/access/ActionHistoryView.h"
#include "db/access/IActionHistoryData.h"

namespace datest
{

TEST_F(DataAccessTest, TheExportBatchReadsTheRowsAfterThePositionInIdOrder)
{
    query(
        "INSERT INTO action_history (id, object_id, second_id, object_type, operation, user_uuid, status, note, time, "
        "origin) VALUES "
        "(3, 30, -1, 9, 40, NULL, 0, NULL, '2026-12-16 10:00:00', 0),"
        "(5, 50, 4, 7, 80, UNHEX('6BA7B8109DAD11D180B400C04FD430C8'), 2, 'a note', '2026-03-05 07:08:09.250', 1),"
        "(4, 40, -1, 13, 110, NULL, 1, 'second', '2026-12-16 11:00:00', 0),"
        "(9, 90, -1, 13, 110, NULL, 0, NULL, '2026-12-16 12:00:00', 0)");
    auto data = make();

    // Limit 2 after id 3: row 3 is excluded, 4 and 5 are returned although 5 was inserted first,
    // and 9 is cut off by the limit.
    const std::vector<ah::ActionHistoryView> rows =
        data.area<da::IActionHistoryData>()->getActionHistoryBatchToExport(2, 3);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, 4);
    EXPECT_EQ(rows[0].objectId, 40);
    EXPECT_EQ(rows[0].status, 1);
    EXPECT_EQ(rows[0].note, std::optional<std::string>("second"));
    // A NULL user reads as the nil UUID, while a NULL note stays an empty optional.
    EXPECT_EQ(rows[0].userUuid, boost::uuids::uuid{});

    const ah::ActionHistoryView& last = rows[1];
    EXPECT_EQ(last.id, 5);
    EXPECT_EQ(last.secondId, 4);
    EXPECT_EQ(last.objectType, 7);
    EXPECT_EQ(last.operation, 80);
    EXPECT_EQ(last.status, 2);
    EXPECT_EQ(last.originCode, 1);
    EXPECT_EQ(last.note, std::optional<std::string>("a note"));
    EXPECT_EQ(last.userUuid, utils::parseUuid("6BA7B810-9DAD-11D1-80B4-00C04FD430C8"));
    EXPECT_TRUE(last.exportToSyslog);
    // struct tm counts years from 1900 and months from 0, so March 2026 is 126 and 2.
    EXPECT_EQ(last.occurred.tm_year, 126);
    EXPECT_EQ(last.occurred.tm_mon, 2);
    EXPECT_EQ(last.occurred.tm_mday, 5);
    EXPECT_EQ(last.occurred.tm_hour, 7);
    // The stored time has a fraction of .250, which does not round or shift the seconds.
    EXPECT_EQ(last.occurred.tm_sec, 9);

    // Only rows above the position; nothing newer is an empty batch.
    const std::vector<ah::ActionHistoryView> after =
        data.area<da::IActionHistoryData>()->getActionHistoryBatchToExport(10, 5);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].id, 9);
    EXPECT_EQ(after[0].note, std::nullopt);
    EXPECT_TRUE(data.area<da::IActionHistoryData>()->getActionHistoryBatchToExport(10, 9).empty());
}

}  // namespace datest

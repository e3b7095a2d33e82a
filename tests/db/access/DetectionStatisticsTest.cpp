#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/utils/Ticks.h"
#include "db/access/DetectionStatisticsRecords.h"
#include "db/access/IDetectionStatisticsData.h"
#include "tests/db/access/DataAccessFixture.h"

namespace
{

using datest::DataAccessTest;

class DetectionStatistics : public DataAccessTest
{
protected:
    void SetUp() override
    {
        DataAccessTest::SetUp();
        query("DELETE FROM alarms; DELETE FROM rules; DELETE FROM clients_groups WHERE id > 1;"
              "INSERT INTO clients_groups (id, parent_id, name, uuid, is_group) VALUES"
              " (10, 1, 'pc10', UNHEX('0000000000000000000000000000000A'), 0), (11, 1, 'pc11', NULL, 0);"
              "INSERT INTO rules (id, family_id, name, severity_score, xml) VALUES (1, 1, 'high', 80, ''),"
              " (2, 2, 'mid', 50, ''), (3, 3, 'low', 10, '')");
    }

    static void addAlarm(int computer, int rule, bool resolved, const std::string& daysAgo)
    {
        query("INSERT INTO alarms (created, client_id, rule_id, resolved, alarm_time) VALUES (UTC_TIMESTAMP(), " +
              std::to_string(computer) + ", " + std::to_string(rule) + ", " + (resolved ? "1" : "0") +
              ", UTC_DATE() - INTERVAL " + daysAgo + " DAY + INTERVAL 1 HOUR)");
    }

    static utils::TimePoint daysAgo(int days)
    {
        const auto now = utils::nowTicks().time_since_epoch().count();
        const auto midnight = now - now % utils::kTicksPerDay;
        return utils::TimePoint(utils::Ticks(midnight - days * utils::kTicksPerDay));
    }
};

TEST_F(DetectionStatistics, CountsPerComputerAndDayByBandAndResolution)
{
    addAlarm(10, 1, false, "1");
    addAlarm(10, 1, true, "1");
    addAlarm(10, 2, false, "1");
    addAlarm(10, 3, true, "0");
    addAlarm(11, 3, false, "0");
    addAlarm(11, 1, false, "30");  // before the period: only in the totals and the unresolved count
    addAlarm(11, 0, false, "0");   // no rule: not counted
    auto access = make();

    const std::vector<da::DeviceDetectionCounts> devices =
        access.area<da::IDetectionStatisticsData>()->getDetectionStatisticsForEachDevice(7);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].deviceUuid[15], 0x0A);
    EXPECT_EQ(devices[0].value, 2);
    ASSERT_EQ(devices[0].days.size(), 2u);
    EXPECT_EQ(devices[0].days[0].day, daysAgo(1));
    EXPECT_EQ(devices[0].days[0].counts, (da::DetectionCounts{1, 1, 0, 1, 0, 0}));
    EXPECT_EQ(devices[0].days[1].day, daysAgo(0));
    EXPECT_EQ(devices[0].days[1].counts, (da::DetectionCounts{0, 0, 0, 0, 1, 0}));
    EXPECT_EQ(devices[1].deviceUuid, (std::array<std::uint8_t, 16>{}));
    EXPECT_EQ(devices[1].value, 3);
    ASSERT_EQ(devices[1].days.size(), 1u);
    EXPECT_EQ(devices[1].days[0].counts, (da::DetectionCounts{0, 0, 0, 0, 0, 1}));

    const std::vector<da::DeviceDetectionTotals> totals =
        access.area<da::IDetectionStatisticsData>()->getDetectionStatisticsTotal();
    ASSERT_EQ(totals.size(), 2u);
    EXPECT_EQ(totals[0].counts, (da::DetectionCounts{1, 1, 0, 1, 1, 0}));
    EXPECT_EQ(totals[1].counts, (da::DetectionCounts{0, 1, 0, 0, 0, 1}));
}

TEST_F(DetectionStatistics, RecordsFollowRowOrderAndABadDayIsKeptAsZero)
{
    catalogue.replace(
        dbc::sqlStatement<"GET_ALARM_DETECTION_STATISTICS">(),
        "SELECT * FROM (SELECT 5 AS c, NULL AS u, 7 AS v, CAST('2026-03-01' AS DATETIME) AS d, 1, 2, 3, 4, 5, 6"
        " UNION ALL SELECT 9, NULL, 1, CAST('2026-03-01' AS DATETIME), 0, 0, 0, 0, 0, 0"
        " UNION ALL SELECT 5, NULL, 7, NULL, 0, 0, 0, 0, 0, 1) t WHERE ? > 0");
    auto access = make();

    const std::vector<da::DeviceDetectionCounts> devices =
        access.area<da::IDetectionStatisticsData>()->getDetectionStatisticsForEachDevice(3);
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].value, 7);
    EXPECT_EQ(devices[0].days[0].counts, (da::DetectionCounts{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(devices[2].days[0].day, utils::TimePoint{});

    // No rows: an empty list.
    query("DELETE FROM alarms");
    EXPECT_TRUE(access.area<da::IDetectionStatisticsData>()->getDetectionStatisticsTotal().empty());
}

}  // namespace

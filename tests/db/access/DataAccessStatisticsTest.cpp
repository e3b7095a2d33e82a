#include <gtest/gtest.h>

#include "common/utils/DateTimeText.h"
#include "db/access/DataAccessCore.h"
#include "db/access/DataAccessTime.h"
#include "db/access/IPerformanceStatsData.h"
#include "tests/db/access/DataAccessFixture.h"

namespace
{

using datest::DataAccessTest;

TEST_F(DataAccessTest, SavedEventCountersRoundTripInTheirOrder)
{
    auto data = make();
    da::StatisticsInfo stored{};
    for (std::size_t i = 0; i < stored.size(); ++i)
        stored[i] = (i + 1) * 1000 + i;
    stored[28] = 18446744073709551615ull;
    EXPECT_LE(data.area<da::IPerformanceStatsData>()->storeServerPerformanceInfo(stored), 1u);
    // The same counters again change no row and still succeed.
    EXPECT_LE(data.area<da::IPerformanceStatsData>()->storeServerPerformanceInfo(stored), 1u);
    EXPECT_EQ(data.area<da::IPerformanceStatsData>()->getServerPerformanceInfo(),
              std::optional<da::StatisticsInfo>(stored));
    EXPECT_EQ(query("SELECT total, other FROM server_performance_info"), "1000\t18446744073709551615\n");
}

TEST_F(DataAccessTest, SavedEventCountersMissingOrDoubledAreNotRead)
{
    auto data = make();
    query("DELETE FROM server_performance_info");
    EXPECT_EQ(data.area<da::IPerformanceStatsData>()->getServerPerformanceInfo(), std::nullopt);

    query("INSERT INTO server_performance_info (id, total) VALUES (1, 5), (2, 6)");
    EXPECT_EQ(data.area<da::IPerformanceStatsData>()->getServerPerformanceInfo(), std::nullopt);
}

class ServerStatisticsSeries : public DataAccessTest
{
protected:
    // Stores a measurement of type 4 taken `ago` before `now`, at whole seconds as the database keeps them.
    void measured(std::uint64_t value, utils::Ticks ago)
    {
        query("INSERT INTO server_performance_statistics (type, value, time) VALUES (4, " + std::to_string(value) +
              ", '" + utils::formatDateTime(now - ago, false) + "')");
    }

    // The end of every interval is now less whole multiples of the width.
    void expectIntervalEnds(const std::vector<da::Measurement>& series, int widthMinutes)
    {
        ASSERT_EQ(series.size(), 100u);
        for (int slot : {99, 98, 0})
        {
            const auto end = da::toUtcTm(now - std::chrono::minutes(widthMinutes * (99 - slot)));
            ASSERT_TRUE(end);
            EXPECT_EQ(utils::utcSecondsFromTm(series[slot].time), utils::utcSecondsFromTm(*end)) << slot;
        }
    }

    // The server's own clock, read once, so that the statement's period and the intervals agree.
    utils::TimePoint now =
        *utils::parseSqlDateTime(query("SELECT UTC_TIMESTAMP()").substr(0, 19)) + std::chrono::milliseconds(500);
};

TEST_F(ServerStatisticsSeries, MeasurementsFallIntoTheirIntervalsAndAreAveraged)
{
    measured(10, std::chrono::minutes(7) + std::chrono::seconds(5));    // 7 minutes ago: interval 98
    measured(30, std::chrono::minutes(8) + std::chrono::seconds(5));    // the same interval
    measured(50, std::chrono::minutes(1));                              // the last interval
    measured(70, std::chrono::minutes(497) + std::chrono::seconds(5));  // interval 0
    measured(90, std::chrono::minutes(500));                            // at the period's start: none
    measured(110, -std::chrono::minutes(3));                            // ahead of the clock: none
    auto data = make();
    data.core().setClock([this] { return now; });
    const std::vector<da::Measurement> series =
        data.area<da::IPerformanceStatsData>()->getServerPerformanceStatistics(4, 500);
    ASSERT_EQ(series.size(), 100u);
    std::map<int, std::uint64_t> values;
    for (int slot = 0; slot < 100; ++slot)
        if (series[slot].value)
            values[slot] = *series[slot].value;
    EXPECT_EQ(values, (std::map<int, std::uint64_t>{{0, 70}, {98, 20}, {99, 50}}));
    expectIntervalEnds(series, 5);
}

TEST_F(ServerStatisticsSeries, ShortPeriodStillHasAHundredOneMinuteIntervals)
{
    measured(8, std::chrono::minutes(2) + std::chrono::seconds(5));
    auto data = make();
    data.core().setClock([this] { return now; });
    const std::vector<da::Measurement> series =
        data.area<da::IPerformanceStatsData>()->getServerPerformanceStatistics(4, 30);
    ASSERT_EQ(series.size(), 100u);
    EXPECT_EQ(series[97].value, std::optional<std::uint64_t>(8));
    expectIntervalEnds(series, 1);
}

TEST_F(ServerStatisticsSeries, NoMeasurementGivesNoSeries)
{
    measured(8, std::chrono::minutes(2));
    auto data = make();
    data.core().setClock([this] { return now; });
    EXPECT_TRUE(data.area<da::IPerformanceStatsData>()->getServerPerformanceStatistics(5, 60).empty())
        << "another type";
}

TEST_F(ServerStatisticsSeries, AddedMeasurementIsInTheLastInterval)
{
    auto data = make();
    data.area<da::IPerformanceStatsData>()->addStat(123, 4);
    data.area<da::IPerformanceStatsData>()->addStat(18446744073709551615ull, 6);
    now = *utils::parseSqlDateTime(query("SELECT UTC_TIMESTAMP()").substr(0, 19)) + std::chrono::milliseconds(500);
    data.core().setClock([this] { return now; });
    const std::vector<da::Measurement> series =
        data.area<da::IPerformanceStatsData>()->getServerPerformanceStatistics(4, 60);
    ASSERT_EQ(series.size(), 100u);
    EXPECT_EQ(series[99].value, std::optional<std::uint64_t>(123));
    EXPECT_EQ(query("SELECT value FROM server_performance_statistics WHERE type = 6"), "18446744073709551615\n");
}

}  // namespace

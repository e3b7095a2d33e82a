#include "events/ingestion/IngestionMetrics.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "events/ingestion/ProcessingRun.h"
#include "events/statistics/EventsStatistic.h"
#include "support/FakePerformanceStatsData.h"
#include "support/FakeTimeSource.h"
#include "support/RecordingReporter.h"

using events::IngestionMetrics;
using events::PerformanceSample;
using events::ProcessingRun;

namespace ingestion_metrics_test
{

constexpr std::int64_t kTicksPerSecond = 10'000'000;

ProcessingRun aRun(std::uint64_t events, std::uint64_t bundles, std::uint64_t bytes, std::uint64_t restoredBytes,
                   std::int64_t delayMs, std::int64_t durationMs)
{
    ProcessingRun run;
    run.machineName = "pc1";
    run.eventCounts.counters()[events::EventsCounter_Total] = events;
    run.bundleCount = bundles;
    run.bytes = bytes;
    run.restoredBytes = restoredBytes;
    run.delaySum = utils::Ticks(delayMs * 10'000);
    run.duration = utils::Ticks(durationMs * 10'000);
    return run;
}

class IngestionMetricsTest : public ::testing::Test
{
protected:
    IngestionMetrics make(bool reportPerfStats)
    {
        return IngestionMetrics(
            reporter, [this] { return statistics; }, time,
            [] {
                IngestionMetrics::QueueFigures figures;
                figures.queueLength = 3;
                figures.totalBundlesStorageSize = 4096;
                figures.totalBundlesCount = 2;
                figures.maxBundlesStorageSize = 1'000'000;
                return figures;
            },
            reportPerfStats, nullptr);
    }

    // What the measurement stores, a new view of the one fake for each measurement.
    std::string stored() const
    {
        std::string text;
        for (const auto& [type, value] : statistics->added())
            text += fmt::format("{}{}={}", text.empty() ? "" : " ", type, value);
        return text;
    }

    std::shared_ptr<vqtest::FakePerformanceStatsData> statistics = std::make_shared<vqtest::FakePerformanceStatsData>();
    vqtest::RecordingReporter reporter;
    vqtest::FakeTimeSource time{utils::TimePoint(utils::Ticks(17'000'000'000'000'000))};
};

TEST_F(IngestionMetricsTest, RatesAndAveragesOfOneInterval)
{
    struct Case
    {
        const char* what;
        std::int64_t intervalMs;
        std::uint64_t events;
        std::uint64_t bundles;
        PerformanceSample expected;
    };
    // Rates round halves away from zero; averages are whole milliseconds per bundle.
    const Case cases[] = {
        {"ten seconds", 10'000, 25, 4, {3, 3, 4096, 2, 1'000'000, 250, 75, 100, 50}},
        {"under a second: no rates", 999, 25, 4, {0, 3, 4096, 2, 1'000'000, 250, 75, 0, 0}},
        {"nothing processed: no averages", 60'000, 0, 0, {0, 3, 4096, 2, 1'000'000, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        IngestionMetrics metrics = make(false);
        if (c.bundles)
        {
            // Two cycles: 1000 + 0 bytes, 500 restored, delays 600 + 400 ms over 4 bundles, 300 ms of work.
            metrics.reportCycle(aRun(c.events - 5, c.bundles - 1, 1000, 500, 600, 100));
            metrics.reportCycle(aRun(5, 1, 0, 0, 400, 200));
        }
        time.advance(utils::Ticks(c.intervalMs * 10'000));
        const PerformanceSample sample = metrics.collectPerformanceStatistics();
        const PerformanceSample& e = c.expected;
        EXPECT_EQ(sample.eventRate, e.eventRate);
        EXPECT_EQ(sample.queueLength, e.queueLength);
        EXPECT_EQ(sample.totalBundlesStorageSize, e.totalBundlesStorageSize);
        EXPECT_EQ(sample.totalBundlesCount, e.totalBundlesCount);
        EXPECT_EQ(sample.maxBundlesStorageSize, e.maxBundlesStorageSize);
        EXPECT_EQ(sample.avgEventDelay, e.avgEventDelay);
        EXPECT_EQ(sample.avgEventProcessingDelay, e.avgEventProcessingDelay);
        EXPECT_EQ(sample.savedBytesRate, e.savedBytesRate);
        EXPECT_EQ(sample.loadedBytesRate, e.loadedBytesRate);

        // Whatever the interval, the figures were taken: the next measurement starts from nothing.
        time.advance(utils::Ticks(10 * kTicksPerSecond));
        const PerformanceSample next = metrics.collectPerformanceStatistics();
        EXPECT_EQ(next.eventRate, 0u);
        EXPECT_EQ(next.avgEventDelay, 0u);
    }
}

TEST_F(IngestionMetricsTest, TheMeasurementStoresSevenStatisticsAndLogsOnlyWhenAsked)
{
    for (const bool report : {false, true})
    {
        SCOPED_TRACE(report);
        statistics = std::make_shared<vqtest::FakePerformanceStatsData>();
        IngestionMetrics metrics = make(report);
        metrics.reportCycle(aRun(120, 2, 2000, 0, 100, 40));
        time.advance(utils::Ticks(60 * kTicksPerSecond));
        metrics.measure();
        EXPECT_EQ(stored(), "6=2 7=3 16=2 17=4096 23=1000000 9=50 18=20");
        EXPECT_EQ(reporter.contains("perf_stats:db_event_rate_hz 2"), report);
        EXPECT_EQ(reporter.contains("perf_stats:saved_bytes_hz 33"), report);
    }
    EXPECT_TRUE(reporter.contains("Batches: 2, Sender Machine:, pc1, Upload Duration (s):, 0.040"));
}

TEST_F(IngestionMetricsTest, AStoreTheDatabaseRefusesIsLoggedAndTheMeasurementGoesOn)
{
    statistics->script.refuse("addStat");
    IngestionMetrics metrics = make(true);
    metrics.reportCycle(aRun(120, 2, 2000, 0, 100, 40));
    time.advance(utils::Ticks(60 * kTicksPerSecond));
    EXPECT_NO_THROW(metrics.measure());
    EXPECT_EQ(stored(), "");
    EXPECT_TRUE(reporter.contains("addStat refused by the test"));
    EXPECT_TRUE(reporter.contains("perf_stats:db_event_rate_hz 2")) << "the figures are still reported";
}

}  // namespace ingestion_metrics_test

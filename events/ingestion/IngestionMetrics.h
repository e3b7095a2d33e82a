#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "common/utils/Ticks.h"
#include "db/access/DataAreaSupplier.h"

class IReporting;
namespace da
{
class IPerformanceStatsData;
}  // namespace da
namespace utils
{
class ITimeSource;
}

namespace events
{

class IIngestionTelemetry;
struct ProcessingRun;

// The result of one measurement.
struct PerformanceSample
{
    std::uint64_t eventRate = 0;
    std::uint64_t queueLength = 0;
    std::uint64_t totalBundlesStorageSize = 0;
    std::uint64_t totalBundlesCount = 0;
    std::uint64_t maxBundlesStorageSize = 0;
    std::uint64_t avgEventDelay = 0;
    std::uint64_t avgEventProcessingDelay = 0;
    std::uint64_t savedBytesRate = 0;
    std::uint64_t loadedBytesRate = 0;
};

// The upload handler's throughput: every processing cycle adds its figures, and once a minute a
// measurement turns them into rates and averages, stored as server performance statistics.
class IngestionMetrics
{
public:
    // The state of the queues when a measurement is taken.
    struct QueueFigures
    {
        std::uint64_t queueLength = 0;
        std::uint64_t totalBundlesStorageSize = 0;
        std::uint64_t totalBundlesCount = 0;
        std::uint64_t maxBundlesStorageSize = 0;
        // How long tasks waited in the Server Pool's queue, in seconds.
        struct Delay
        {
            std::uint64_t count = 0;
            double sum = 0;
            double min = 0;
            double max = 0;
        } queueDelay;
    };
    using QueueProbe = std::function<QueueFigures()>;

    // The statistic types of the database, in the order they are stored.
    static constexpr std::int32_t kEventRate = 6;
    static constexpr std::int32_t kQueueLength = 7;
    static constexpr std::int32_t kAvgEventDelay = 9;
    static constexpr std::int32_t kTotalBundlesCount = 16;
    static constexpr std::int32_t kTotalBundlesStorageSize = 17;
    static constexpr std::int32_t kAvgEventProcessingDelay = 18;
    static constexpr std::int32_t kMaxBundlesStorageSize = 23;

    // Each measurement is stored through a new object of the supplier.
    IngestionMetrics(IReporting& reporting, da::DataAreaSupplier<da::IPerformanceStatsData> statistics,
                     utils::ITimeSource& time, QueueProbe probe, bool reportPerfStats, IIngestionTelemetry* telemetry);

    // After each processing cycle: telemetry per event class, the batch line, the accumulators.
    void reportCycle(const ProcessingRun& run);
    // Takes and zeroes the accumulators.
    PerformanceSample collectPerformanceStatistics();
    // The once-a-minute step: collect, store, log, telemetry. Database errors are logged.
    void measure();

    // "1.005" for one second and five milliseconds.
    static std::string formatDuration(utils::Ticks duration);

private:
    IReporting& m_reporting;
    da::DataAreaSupplier<da::IPerformanceStatsData> m_statistics;
    utils::ITimeSource& m_time;
    QueueProbe m_probe;
    bool m_reportPerfStats;
    IIngestionTelemetry* m_telemetry;

    std::mutex m_mutex;
    std::uint64_t m_events = 0;
    std::uint64_t m_bundles = 0;
    std::uint64_t m_delayMs = 0;
    std::uint64_t m_processingMs = 0;
    std::uint64_t m_bytes = 0;
    std::uint64_t m_restoredBytes = 0;
    utils::TimePoint m_lastSampleTime{};
    // Read by the measurement thread only.
    QueueFigures::Delay m_lastQueueDelay;
};

}  // namespace events

#include "events/ingestion/IngestionMetrics.h"

#include <cmath>
#include <exception>
#include <utility>

#include <fmt/format.h>

#include "common/reporting/IReporting.h"
#include "common/utils/ITimeSource.h"
#include "db/SQLException.h"
#include "db/access/IPerformanceStatsData.h"
#include "events/ingestion/IIngestionTelemetry.h"
#include "events/ingestion/IngestionTrace.h"
#include "events/ingestion/ProcessingRun.h"
#include "events/reporters/LogLineText.h"
#include "events/statistics/EventsStatistic.h"

namespace events
{

namespace
{

constexpr std::int64_t kTicksPerMs = 10'000;

std::uint64_t roundedRate(std::uint64_t amount, std::int64_t seconds)
{
    return static_cast<std::uint64_t>(std::llround(static_cast<double>(amount) / static_cast<double>(seconds)));
}

}  // namespace

IngestionMetrics::IngestionMetrics(IReporting& reporting, da::DataAreaSupplier<da::IPerformanceStatsData> statistics,
                                   utils::ITimeSource& time, QueueProbe probe, bool reportPerfStats,
                                   IIngestionTelemetry* telemetry)
    : m_reporting(reporting),
      m_statistics(std::move(statistics)),
      m_time(time),
      m_probe(std::move(probe)),
      m_reportPerfStats(reportPerfStats),
      m_telemetry(telemetry),
      m_lastSampleTime(time.now())
{
}

std::string IngestionMetrics::formatDuration(utils::Ticks duration)
{
    const std::int64_t ms = duration.count() / kTicksPerMs;
    return fmt::format("{}.{:03}", ms / 1000, ms % 1000);
}

void IngestionMetrics::reportCycle(const ProcessingRun& run)
{
    const EventsCounters& counters = run.eventCounts.counters();
    for (std::size_t i = 0; i < counters.size(); ++i)
    {
        if (m_telemetry)
            m_telemetry->addEventsOfType(EventsStatistic::counterName(i), counters[i]);
        IngestionTrace::eventsTypeCounter(EventsStatistic::counterName(i), static_cast<std::uint32_t>(counters[i]));
    }
    if (m_reporting.passes(Debug))
        m_reporting.debug("{}, Batch Size (bytes):, {}, Batches: {}, Sender Machine:, {}, Upload Duration (s):, {}",
                          run.eventCounts.formatStatistics(m_time.now()), run.bytes, run.bundleCount,
                          reporters::escapeLineBreaks(run.machineName), formatDuration(run.duration));
    std::lock_guard lock(m_mutex);
    m_events += counters[EventsCounter_Total];
    m_bundles += run.bundleCount;
    m_delayMs += static_cast<std::uint64_t>(std::max<std::int64_t>(0, run.delaySum.count()) / kTicksPerMs);
    m_processingMs += static_cast<std::uint64_t>(std::max<std::int64_t>(0, run.duration.count()) / kTicksPerMs);
    m_bytes += run.bytes;
    m_restoredBytes += run.restoredBytes;
}

PerformanceSample IngestionMetrics::collectPerformanceStatistics()
{
    std::uint64_t events = 0, bundles = 0, delayMs = 0, processingMs = 0, bytes = 0, restoredBytes = 0;
    std::int64_t seconds = 0;
    {
        std::lock_guard lock(m_mutex);
        std::swap(events, m_events);
        std::swap(bundles, m_bundles);
        std::swap(delayMs, m_delayMs);
        std::swap(processingMs, m_processingMs);
        std::swap(bytes, m_bytes);
        std::swap(restoredBytes, m_restoredBytes);
        const utils::TimePoint now = m_time.now();
        seconds = std::chrono::duration_cast<std::chrono::seconds>(now - m_lastSampleTime).count();
        m_lastSampleTime = now;
    }
    PerformanceSample sample;
    // A clock set back gives a negative interval: no rate for it, as for one under a second.
    if (seconds > 0)
    {
        sample.eventRate = roundedRate(events, seconds);
        sample.savedBytesRate = roundedRate(bytes, seconds);
        sample.loadedBytesRate = roundedRate(restoredBytes, seconds);
    }
    if (m_probe)
    {
        const QueueFigures figures = m_probe();
        sample.queueLength = figures.queueLength;
        sample.totalBundlesStorageSize = figures.totalBundlesStorageSize;
        sample.totalBundlesCount = figures.totalBundlesCount;
        sample.maxBundlesStorageSize = figures.maxBundlesStorageSize;
        m_lastQueueDelay = figures.queueDelay;
    }
    if (bundles != 0)
    {
        sample.avgEventDelay = delayMs / bundles;
        sample.avgEventProcessingDelay = processingMs / bundles;
    }
    return sample;
}

void IngestionMetrics::measure()
{
    const PerformanceSample sample = collectPerformanceStatistics();
    IngestionTrace::eventRate(sample.eventRate);
    try
    {
        const std::shared_ptr<da::IPerformanceStatsData> data = m_statistics();
        data->addStat(sample.eventRate, kEventRate);
        data->addStat(sample.queueLength, kQueueLength);
        data->addStat(sample.totalBundlesCount, kTotalBundlesCount);
        data->addStat(sample.totalBundlesStorageSize, kTotalBundlesStorageSize);
        data->addStat(sample.maxBundlesStorageSize, kMaxBundlesStorageSize);
        data->addStat(sample.avgEventDelay, kAvgEventDelay);
        data->addStat(sample.avgEventProcessingDelay, kAvgEventProcessingDelay);
    }
    catch (const dbc::SQLException& e)
    {
        m_reporting.error("{}", exceptionTextForLog(e.describe(false)));
    }
    if (m_reportPerfStats)
    {
        m_reporting.info("perf_stats:db_event_rate_hz {}", sample.eventRate);
        m_reporting.info("perf_stats:db_total_bundles_count {}", sample.totalBundlesCount);
        m_reporting.info("perf_stats:db_total_bundles_storage_size_bytes {}", sample.totalBundlesStorageSize);
        m_reporting.info("perf_stats:db_max_bundles_storage_size_bytes {}", sample.maxBundlesStorageSize);
        m_reporting.info("perf_stats:db_queue_length {}", sample.queueLength);
        m_reporting.info("perf_stats:db_avg_event_delay {}", sample.avgEventDelay);
        m_reporting.info("perf_stats:db_avg_event_processing_delay {}", sample.avgEventProcessingDelay);
        m_reporting.info("perf_stats:saved_bytes_hz {}", sample.savedBytesRate);
        m_reporting.info("perf_stats:loaded_bytes_hz {}", sample.loadedBytesRate);
    }
    if (m_telemetry)
    {
        m_telemetry->reportQueue(sample.queueLength, m_lastQueueDelay.count, m_lastQueueDelay.sum, m_lastQueueDelay.min,
                                 m_lastQueueDelay.max);
        m_telemetry->reportEventRate(sample.eventRate);
    }
}

}  // namespace events

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/utils/Ticks.h"
#include "db/access/VQMetrics.h"

namespace da
{
struct DetectionTelemetryInfo;

// The database server's version text and, per table of the database, its row count.
struct DbTelemetryInfo
{
    std::string version;
    std::vector<std::pair<std::string, std::int64_t>> tables;
};

// Yesterday's events received by the server, events stored and events per client.
struct DailyEventsSummary
{
    std::int64_t received = 0;
    std::int64_t stored = 0;
    std::int64_t perClient = 0;
};
}  // namespace da

namespace da
{

// The figures the telemetry reports. The calling rules are those of DataAreas.
class ITelemetryData
{
public:
    using time_point = utils::TimePoint;

    virtual ~ITelemetryData() = default;

    // Telemetry.
    // The number of computers the server knows (not removed).
    virtual std::uint32_t getClientsCount() = 0;
    virtual DbTelemetryInfo getDbTelemetryInfo() = 0;
    // Empty without a complete row.
    virtual std::optional<DailyEventsSummary> getSummaryDailyEventsFromYesterday() = 0;

    // The product telemetry's figures of the database. Empty when a count query gives no row or a grouped
    // count names a type, severity or status the record has no place for: such figures are not reported.
    virtual std::optional<telemetry::VQMetrics> getVqTelemetryStatistics() = 0;
    // The detections telemetry's sample from the database: for the rules that raised the most detections
    // since the last run, a few detections of each rule's busiest modules with their counts. The event
    // texts, hashes and process chains are left for the caller. The place of the next run is stored before
    // the sample is read, so a run that fails later does not report its range again.
    virtual std::vector<DetectionTelemetryInfo> getDetectionsTelemetrySample() = 0;
};

}  // namespace da

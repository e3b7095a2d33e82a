#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/utils/Ticks.h"
#include "db/access/VQMetrics.h"

namespace da
{
struct DetectionTelemetryInfo;
}  // namespace da

namespace da
{

// The figures the telemetry reports. The calling rules are those of IDataAccess.
class ITelemetryData
{
public:
    using time_point = utils::TimePoint;

    virtual ~ITelemetryData() = default;

    // Telemetry.
    // The number of computers the server knows (not removed); false when the query fails.
    virtual bool getClientsCount(std::uint32_t* count) = 0;
    // The database server's version text and, per table of the database, its row count.
    virtual bool getDbTelemetryInfo(std::string* version,
                                    std::vector<std::pair<std::string, std::int64_t>>* tables) = 0;
    // Yesterday's events received by the server, events stored and events per client; false (outputs
    // untouched) without a complete row.
    virtual bool getSummaryDailyEventsFromYesterday(std::int64_t* received, std::int64_t* stored,
                                                    std::int64_t* perClient) = 0;

    // The product telemetry's figures of the database into a zeroed record. False when a count query gives
    // no row or a grouped count names a type, severity or status the record has no place for; what was
    // read before stays filled.
    virtual bool getVqTelemetryStatistics(telemetry::VQMetrics* metrics) = 0;
    // The detections telemetry's sample from the database, appended: for the rules that raised the most
    // detections since the last run, a few detections of each rule's busiest modules with their counts.
    // The event texts, hashes and process chains are left for the caller. The place of the next run is
    // stored before the sample is read, so a run that fails later does not report its range again. False
    // when the range or a count cannot be read.
    virtual bool getDetectionsTelemetrySample(std::vector<DetectionTelemetryInfo>* sample) = 0;
};

}  // namespace da

#pragma once

#include <memory>
#include <utility>

#include "db/access/DataAccessArea.h"
#include "db/access/ITelemetryData.h"

namespace da
{

// ITelemetryData on the calling thread's connection of the shared core.
class TelemetryDataAccess : public virtual DataAccessArea, public virtual ITelemetryData
{
public:
    using time_point = utils::TimePoint;

    explicit TelemetryDataAccess(std::shared_ptr<DataAccessCore> core) : DataAccessArea(std::move(core)) {}

    std::uint32_t getClientsCount() override;
    da::DbTelemetryInfo getDbTelemetryInfo() override;
    std::optional<da::DailyEventsSummary> getSummaryDailyEventsFromYesterday() override;
    std::optional<telemetry::VQMetrics> getVqTelemetryStatistics() override;
    std::vector<da::DetectionTelemetryInfo> getDetectionsTelemetrySample() override;
};

}  // namespace da

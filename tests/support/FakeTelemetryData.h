#pragma once

#include "db/access/DetectionTelemetryInfo.h"
#include "db/access/ITelemetryData.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one). A test that needs an
// operation to fill its outputs overrides it.
class FakeTelemetryData : public da::ITelemetryData
{
public:
    std::uint32_t getClientsCount() override { return script.call<std::uint32_t>("getClientsCount"); }
    da::DbTelemetryInfo getDbTelemetryInfo() override { return script.call<da::DbTelemetryInfo>("getDbTelemetryInfo"); }
    std::optional<da::DailyEventsSummary> getSummaryDailyEventsFromYesterday() override
    {
        return script.call<std::optional<da::DailyEventsSummary>>("getSummaryDailyEventsFromYesterday");
    }
    std::optional<telemetry::VQMetrics> getVqTelemetryStatistics() override
    {
        return script.call<std::optional<telemetry::VQMetrics>>("getVqTelemetryStatistics");
    }
    std::vector<da::DetectionTelemetryInfo> getDetectionsTelemetrySample() override
    {
        return script.call<std::vector<da::DetectionTelemetryInfo>>("getDetectionsTelemetrySample");
    }

    FakeDataScript script;
};

}  // namespace vqtest

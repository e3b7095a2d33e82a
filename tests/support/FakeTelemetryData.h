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
    bool getClientsCount(std::uint32_t*) override { return script.call<bool>("getClientsCount"); }
    bool getDbTelemetryInfo(std::string*, std::vector<std::pair<std::string, std::int64_t>>*) override
    {
        return script.call<bool>("getDbTelemetryInfo");
    }
    bool getSummaryDailyEventsFromYesterday(std::int64_t*, std::int64_t*, std::int64_t*) override
    {
        return script.call<bool>("getSummaryDailyEventsFromYesterday");
    }
    bool getVqTelemetryStatistics(telemetry::VQMetrics*) override
    {
        return script.call<bool>("getVqTelemetryStatistics");
    }
    bool getDetectionsTelemetrySample(std::vector<da::DetectionTelemetryInfo>*) override
    {
        return script.call<bool>("getDetectionsTelemetrySample");
    }

    FakeDataScript script;
};

}  // namespace vqtest

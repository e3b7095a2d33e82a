#pragma once

#include "cloud/telemetry/ITelemetryClient.h"

namespace telemetry
{

// The client when telemetry is switched off: keeps nothing and accepts everything.
class TelemetryClientDummy : public ITelemetryClient
{
public:
    explicit TelemetryClientDummy(VQApplication application);

    std::size_t getMetricsCount() const override { return 0; }
    void clearMetrics() override {}
    void removeMetric(std::string_view) override {}
    bool isTestingEnvironment() override { return true; }
    void addMetric(std::string_view, const MetricInterface&) override {}
    std::vector<std::string> collectPayload(bool) override { return {}; }
    bool addTelemetryJson(const std::string&) override { return true; }
};

}  // namespace telemetry

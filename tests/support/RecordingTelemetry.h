/*
 * Keeps a name and a number for each metric added, in order of arrival, in a public vector that a
 * test reads directly. There is no lock, so metrics must come from one thread at a time.
 */
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cloud/telemetry/ITelemetryClient.h"
#include "cloud/telemetry/MetricTypes.h"

namespace vqtest
{

// The metrics reported, by name, with the value of the integer ones (-1 for the others).
class RecordingTelemetry : public telemetry::ITelemetryClient
{
public:
    RecordingTelemetry() : telemetry::ITelemetryClient([] { return telemetry::TelemetryClientIdentification{}; }) {}
    std::size_t getMetricsCount() const override { return metrics.size(); }
    void clearMetrics() override { metrics.clear(); }
    // Ignored, so a metric that was added and then withdrawn still shows in the list.
    void removeMetric(std::string_view) override {}
    bool isTestingEnvironment() override { return true; }
    void addMetric(std::string_view name, const telemetry::MetricInterface& metric) override
    {
        // The cast fails for a metric of another type, which is then kept as -1; an integer metric
        // of value -1 looks the same.
        const auto* integer = dynamic_cast<const telemetry::MetricInt*>(&metric);
        metrics.emplace_back(std::string(name), integer != nullptr ? integer->element().value : -1);
    }
    std::vector<std::string> collectPayload(bool) override { return {}; }
    bool addTelemetryJson(const std::string&) override { return true; }

    std::vector<std::pair<std::string, long long>> metrics;
};

}  // namespace vqtest

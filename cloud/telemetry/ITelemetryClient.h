#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cloud/telemetry/ITelemetryCollector.h"
#include "cloud/telemetry/SyncLazy.h"
#include "cloud/telemetry/TelemetryClientIdentification.h"

namespace telemetry
{

class MetricInterface;

// The one object through which the server's components report metrics. Every operation is safe to call
// from any thread. A metric handed to addMetric is copied; the caller keeps its own object. Header-only, so
// that libraries which must not link the telemetry code can still report through it.
class ITelemetryClient
{
public:
    using IdentificationFunction = std::function<TelemetryClientIdentification()>;

    explicit ITelemetryClient(IdentificationFunction identification) : m_identification(std::move(identification)) {}
    virtual ~ITelemetryClient() = default;

    ITelemetryClient(const ITelemetryClient&) = delete;
    ITelemetryClient& operator=(const ITelemetryClient&) = delete;

    // Computed on the first call and fixed for the client's life.
    const TelemetryClientIdentification& getIdentification() const { return m_identification.get(); }

    // Number of the server's own metrics.
    virtual std::size_t getMetricsCount() const = 0;
    virtual void clearMetrics() = 0;
    virtual void removeMetric(std::string_view name) = 0;
    // Whether this installation looks like a testing one (advanced settings in use); read once.
    virtual bool isTestingEnvironment() = 0;
    // Stores a copy of the metric under the name, or merges it into the metric stored there (a metric of
    // another type leaves the stored one unchanged).
    virtual void addMetric(std::string_view name, const MetricInterface& metric) = 0;
    // Registers a collector that runs before every payload; this default drops it.
    virtual void addCollector(std::unique_ptr<ITelemetryCollector> collector) { collector.reset(); }
    // Runs the collectors, then renders every metric into upload documents; clear empties the metrics.
    virtual std::vector<std::string> collectPayload(bool clear) = 0;
    // Stores the metrics of a JSON text sent by an agent or the web console; false when any member was
    // refused (the others are still stored).
    virtual bool addTelemetryJson(const std::string& json) = 0;

private:
    mutable SyncLazy<TelemetryClientIdentification> m_identification;
};

using ITelemetryClientPtr = std::shared_ptr<ITelemetryClient>;

}  // namespace telemetry

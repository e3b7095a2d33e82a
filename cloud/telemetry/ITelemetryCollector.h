#pragma once

namespace telemetry
{

class ITelemetryClient;

// Adds metrics to the client right before each upload; runs on the upload thread.
class ITelemetryCollector
{
public:
    virtual ~ITelemetryCollector() = default;
    // Adds this collector's metrics through the client's addMetric.
    virtual void collect(ITelemetryClient& client) = 0;
    // The collector's name for log texts.
    virtual const char* name() const = 0;
};

}  // namespace telemetry

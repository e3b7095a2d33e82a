#pragma once

#include <string>

namespace tasks
{

// The purge's figures for the telemetry of the server; the telemetry client implements it.
class IPurgeMetrics
{
public:
    virtual ~IPurgeMetrics() = default;
    // One duration sample in seconds (reported with its maximum and average).
    virtual void addDurationMetric(const std::string& name, double seconds) = 0;
    virtual void addTextMetric(const std::string& name, const std::string& value) = 0;
};

}  // namespace tasks

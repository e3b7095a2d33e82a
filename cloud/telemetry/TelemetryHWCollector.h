#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cloud/telemetry/ITelemetryCollector.h"
#include "platform/sysinfo/OperatingSystemDescription.h"

class IReporting;

namespace telemetry
{

// The program version and a description of the machine.
class TelemetryHWCollector : public ITelemetryCollector
{
public:
    using Describe = std::function<std::optional<machine_data::OperatingSystemDescription>()>;

    // describe defaults to the system's description.
    TelemetryHWCollector(IReporting& reporting, std::string version, Describe describe = {});

    void collect(ITelemetryClient& client) override;
    const char* name() const override { return "TelemetryHWCollector"; }

private:
    IReporting& m_reporting;
    std::string m_version;
    Describe m_describe;
};

}  // namespace telemetry

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cloud/telemetry/PerformanceMeasurmentTask.h"

namespace machine_data
{
class ISystemInfoReporter;
}

namespace telemetry
{

// A measurement over the processes found running by name.
class SystemInfoBasedTask : public PerformanceMeasurmentTask
{
public:
    struct MeasuredProcess
    {
        std::uint32_t processId = 0;
        std::string name;
        std::int32_t cpuType = -1;
        std::int32_t memoryType = -1;
    };

    using PerformanceMeasurmentTask::PerformanceMeasurmentTask;

    // Keeps the list while every measured process still runs under its name and the list is complete;
    // otherwise builds it anew. False when the running processes cannot be listed.
    bool updateMeasuredProcesses(machine_data::ISystemInfoReporter& reporter);

    const std::vector<MeasuredProcess>& measuredProcesses() const noexcept { return m_measured; }

protected:
    std::vector<MeasuredProcess> m_measured;
};

}  // namespace telemetry

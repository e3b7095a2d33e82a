#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "cloud/telemetry/SystemInfoBasedTask.h"
#include "common/utils/ITimeSource.h"

namespace telemetry
{

// CPU share and resident memory of the server process and of a local database server, once a minute.
class CPUAndMemoryUsageMeasurmentTask : public SystemInfoBasedTask
{
public:
    using ReporterFactory = std::function<std::unique_ptr<machine_data::ISystemInfoReporter>()>;
    using Sleeper = std::function<void(std::chrono::milliseconds)>;

    // Empty reporterFactory and sleeper stand for the system's reporter and a real one-second pause. The first
    // run is an interval after `now`.
    CPUAndMemoryUsageMeasurmentTask(IReporting& reporting, telemetry::ITelemetryClient& client,
                                    da::DataAreaSupplier<da::IDatabaseServerData> databaseServer,
                                    std::string dbProcessName, MeasurementCallback callback,
                                    ReporterFactory reporterFactory, Sleeper sleeper, utils::TimePoint now,
                                    utils::ITimeSource& time);
    ~CPUAndMemoryUsageMeasurmentTask() override;

    void measure() override;

private:
    ReporterFactory m_reporterFactory;
    Sleeper m_sleeper;
};

}  // namespace telemetry

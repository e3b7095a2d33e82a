#pragma once

#include <atomic>
#include <cstdint>

#include "cloud/telemetry/PerformanceMeasurmentTask.h"
#include "common/utils/ITimeSource.h"

namespace telemetry
{

// Bytes per second that the HTTP servers received and sent over the last minute.
class NetworkLoadMeasurmentTask : public PerformanceMeasurmentTask
{
public:
    // received and sent: the process-wide traffic counters the listeners add to; each run takes them back to 0.
    // The first run is an interval after `now`.
    NetworkLoadMeasurmentTask(IReporting& reporting, telemetry::ITelemetryClient& client,
                              da::DataAreaSupplier<da::IDatabaseServerData> databaseServer, std::string dbProcessName,
                              MeasurementCallback callback, std::atomic<std::uint64_t>& received,
                              std::atomic<std::uint64_t>& sent, utils::TimePoint now, utils::ITimeSource& time);
    ~NetworkLoadMeasurmentTask() override;

    void measure() override;

private:
    std::atomic<std::uint64_t>& m_received;
    std::atomic<std::uint64_t>& m_sent;
};

}  // namespace telemetry

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cloud/telemetry/MeasurementTypes.h"
#include "common/scheduler/PeriodicTask.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/Ticks.h"
#include "db/access/DataAreaSupplier.h"

class IReporting;

namespace da
{
class IDatabaseServerData;
}  // namespace da

namespace telemetry
{
class ITelemetryClient;
}

namespace telemetry
{

// A process whose load the server measures, and the kinds its CPU and memory values are stored as.
struct MeasuredProcessKind
{
    std::string name;
    std::int32_t cpuType = -1;
    std::int32_t memoryType = -1;
};

// Measures the server's own load once a minute; each value goes to the callback (the statistics table) and
// to the telemetry client as a sample keyed by process or direction.
class PerformanceMeasurmentTask : public utils::PeriodicTask
{
public:
    static constexpr utils::Ticks kInterval{600'000'000};  // 60 s

    // databaseServer may be empty (then the database counts as remote); callback may be empty.
    PerformanceMeasurmentTask(IReporting& reporting, std::string name, telemetry::ITelemetryClient& client,
                              da::DataAreaSupplier<da::IDatabaseServerData> databaseServer, std::string dbProcessName,
                              MeasurementCallback callback, utils::TimePoint now, utils::ITimeSource& time);
    ~PerformanceMeasurmentTask() override;

    // One run.
    virtual void measure() = 0;

    bool isDbLocal() const noexcept { return m_dbLocal; }
    const std::vector<MeasuredProcessKind>& processKinds() const noexcept { return m_kinds; }

protected:
    // "Agent", "Server" or "Other" and the name: the metric names of this task.
    std::string metricName(const char* name) const;
    // Passes the value to the callback when one is set.
    void report(std::uint64_t value, da::EMeasurmentType type) const;
    // Adds a one-value sample under the key to the keyed sample metric of that name.
    void addSample(const char* name, const std::string& key, std::uint64_t value) const;

    telemetry::ITelemetryClient& m_client;
    da::DataAreaSupplier<da::IDatabaseServerData> m_databaseServer;
    std::string m_dbProcessName;
    bool m_dbLocal = false;
    std::vector<MeasuredProcessKind> m_kinds;

private:
    // The body: a database error ends the run and is logged; nothing leaves the task.
    void runMeasure();

    MeasurementCallback m_callback;
};

}  // namespace telemetry

#pragma once

#include <cstdint>
#include <functional>

#include "tasks/database/ClockedPeriodicTask.h"

namespace da
{
class NotificationHandler;
}  // namespace da

namespace cloudutils
{
class ICloudUtils;
}

namespace telemetry
{
class ITelemetryClient;
}

namespace tasks
{

// Checks once a minute that the reputation service answers. A lost connection is logged and raised as
// a console notification once per outage, its return is logged, and every run records the state (1000
// reachable, 0 not) as a server measurement and as the metric "Server/RepunetConnected".
class RepunetConnectivityTask : public tasks::ClockedPeriodicTask
{
public:
    // Stores one server measurement: the value and its measurement type.
    using MeasurementCallback = std::function<void(std::uint64_t value, std::int32_t type)>;

    static constexpr const char* kName = "RepunetConnectivityTask";
    static constexpr std::int64_t kInterval = 600'000'000;  // 60 s in ticks
    static constexpr std::int32_t kMeasurementType = 8;
    static constexpr const char* kMetricName = "Server/RepunetConnected";

    // telemetry, notifications and measure may be absent. The first run is due at once.
    RepunetConnectivityTask(IReporting& reporting, cloudutils::ICloudUtils& cloud,
                            telemetry::ITelemetryClient* telemetry, da::NotificationHandler* notifications,
                            MeasurementCallback measure, utils::ITimeSource& clock);
    ~RepunetConnectivityTask() override;

    void task();

    bool problemReported() const { return m_problemReported; }

private:
    MeasurementCallback m_measure;
    cloudutils::ICloudUtils& m_cloud;
    telemetry::ITelemetryClient* m_telemetry;
    bool m_problemReported = false;
    da::NotificationHandler* m_notifications;
};

}  // namespace tasks

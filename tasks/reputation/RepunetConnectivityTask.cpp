#include "tasks/reputation/RepunetConnectivityTask.h"

#include "cloud/reputation/ICloudUtils.h"
#include "cloud/telemetry/ITelemetryClient.h"
#include "cloud/telemetry/MetricTypes.h"
#include "common/reporting/IReporting.h"
#include "db/SQLException.h"
#include "db/notifications/NotificationHandler.h"
#include "db/statements/RetrySqlCall.h"

namespace tasks
{

RepunetConnectivityTask::RepunetConnectivityTask(IReporting& reporting, cloudutils::ICloudUtils& cloud,
                                                 telemetry::ITelemetryClient* telemetry,
                                                 da::NotificationHandler* notifications, MeasurementCallback measure,
                                                 utils::ITimeSource& clock)
    : tasks::ClockedPeriodicTask([this] { task(); }, reporting, kName, utils::Ticks(kInterval), clock.now(), clock),
      m_measure(std::move(measure)),
      m_cloud(cloud),
      m_telemetry(telemetry),
      m_notifications(notifications)
{
    // A run every minute would fill the log with its start and finish lines.
    setLogRuns(false);
}

RepunetConnectivityTask::~RepunetConnectivityTask()
{
    waitForRun();
}

void RepunetConnectivityTask::task()
{
    const int code = m_cloud.checkConnection();
    // A service nobody named is no connection problem: the client said so once when it was made.
    const bool configured = code != cloudutils::kReputationServiceNotConfigured;
    if (configured && code != 0 && !m_problemReported)
    {
        log().info("Can't connect to Repunet server. Vexorn error {}", code);
        m_problemReported = true;
        if (m_notifications)
            m_notifications->onRepunetConnectivityProblem();
    }
    else if (code == 0 && m_problemReported)
    {
        log().info("Repunet connection restored");
        m_problemReported = false;
    }

    const long long value = code == 0 ? 1000 : 0;
    try
    {
        if (m_measure)
            m_measure(static_cast<std::uint64_t>(value), kMeasurementType);
    }
    catch (const dbc::SQLException& e)
    {
        dbc::errorLocalized(log(), e);
        return;
    }
    if (m_telemetry)
        m_telemetry->addMetric(kMetricName, telemetry::MetricInt(telemetry::Value<long long>{value}));
}

}  // namespace tasks

/*
 * Builds two callbacks for other components to keep: one brings the incident updates task forward,
 * the other answers a control channel job.
 */
#include "app/routing/ApplicationCallbacks.h"

#include "app/application/ConnectorOfflineClearing.h"
#include "common/scheduler/IPeriodicScheduler.h"
#include "common/utils/ITimeSource.h"

namespace application
{

std::function<void()> makeIncidentUpdatesTrigger(utils::IPeriodicScheduler& scheduler, utils::ITimeSource& time)
{
    // The clock is read at each call, so the second counts from the trigger's use, not its making.
    return [&scheduler, &time]() {
        scheduler.advanceTask(incidentUpdatesTaskName, time.now() + utils::Ticks(utils::kTicksPerSecond));
    };
}

control_channel::ControlJob makeConnectorOfflineClearingJob(std::string configured)
{
    // The job owns its copy of the configured value and ignores which computer asks.
    return [configured = std::move(configured)](std::shared_ptr<web::IConnection> connection, const std::string& body,
                                                int /*computerId*/, const std::string& /*computerName*/) {
        return answerConnectorOfflineClearing(configured, connection, body);
    };
}

}  // namespace application

#include "app/routing/ApplicationCallbacks.h"

#include "app/application/ConnectorOfflineClearing.h"
#include "common/scheduler/IPeriodicScheduler.h"

namespace application
{

std::function<void()> makeIncidentUpdatesTrigger(utils::IPeriodicScheduler& scheduler,
                                                 std::function<utils::TimePoint()> clock)
{
    if (!clock)
        clock = &utils::nowTicks;
    return [&scheduler, clock = std::move(clock)]() {
        scheduler.advanceTask(incidentUpdatesTaskName, clock() + utils::Ticks(utils::kTicksPerSecond));
    };
}

control_channel::ControlJob makeConnectorOfflineClearingJob(std::string configured)
{
    return [configured = std::move(configured)](std::shared_ptr<web::IConnection> connection, const std::string& body,
                                                int /*computerId*/, const std::string& /*computerName*/) {
        return answerConnectorOfflineClearing(configured, connection, body);
    };
}

}  // namespace application

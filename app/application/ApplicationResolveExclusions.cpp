// The resolve-exclusions tasks of the users' task manager, over the rule services of the cloud assembly,
// the computer groups and the rules' targets.
#include <memory>

#include "app/application/AgentsAssembly.h"
#include "app/application/Application.h"
#include "app/application/CloudAssembly.h"
#include "app/routing/StoredEventsSource.h"
#include "common/reporting/IReporting.h"
#include "common/utils/ITimeSource.h"
#include "db/access/DataAreaSupplier.h"
#include "db/access/ResolveExclusionsTaskInfo.h"
#include "db/manager/ConnectionManager.h"
#include "db/statements/SqlStatementsHandler.h"
#include "tasks/background/ResolveExclusionsTaskFactory.h"
#include "tasks/background/UsersTasksManager.h"
#include "tasks/groups/DatabaseGroupsManager.h"

namespace application
{

// Expects m_usersTasks to be set up already, as the factory is registered with it directly.
void Application::registerResolveExclusionsTasks(IReporting& log)
{
    // The assemblies are tested before the services inside them, so the short circuit keeps a null
    // assembly from being dereferenced. Every service tested here is dereferenced when the factory
    // is built; add a test when adding one.
    if (!m_ruleTargets || !m_cloud || !m_cloud->moduleInfoCache() || !m_cloud->telemetryClient() || !m_agents ||
        !m_agents->groupsManager())
    {
        log.error("Resolve exclusion tasks need the rules' targets, module information and telemetry; they do not "
                  "run here");
        return;
    }
    // The rule matching and search registrations use the same member and create it in the same
    // way, so whichever runs first makes it and the others reuse it.
    if (!m_tasksStoredEvents)
        m_tasksStoredEvents = std::make_unique<StoredEventsSource>(log, connectionManager(), statementsHandler(),
                                                                   &configurationManager(), m_cloud->moduleInfoCache());
    // The factory is handed the services as objects without their ownership, so the application
    // must keep them while resolve-exclusions tasks can run.
    m_usersTasks->registerTaskFactory(
        da::ResolveExclusionsTaskInfo::type,
        std::make_unique<tasks::ResolveExclusionsTaskFactory>(
            da::supplyDataAreas<da::IBackgroundTasksData, da::IStoredRulesData, da::IAlarmDashboardsData,
                                da::IAlarmLookupsData>(*this),
            tasks::ResolveExclusionsServices{configurationManager(), *m_cloud->moduleInfoCache(),
                                             *m_agents->groupsManager(), *m_cloud->telemetryClient(), *m_ruleTargets,
                                             *m_tasksStoredEvents, utils::defaultTimeSource()}));
}

}  // namespace application

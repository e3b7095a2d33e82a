// The rule matching tasks of the users' task manager, over the rule services of the cloud assembly, the
// computer groups and the application's alarm reporter.
#include <memory>

#include "app/application/AgentsAssembly.h"
#include "app/application/Application.h"
#include "app/application/CloudAssembly.h"
#include "app/routing/StoredEventsSource.h"
#include "common/reporting/IReporting.h"
#include "common/utils/ITimeSource.h"
#include "db/access/ConnectionSupplier.h"
#include "db/access/DataAreaSupplier.h"
#include "db/access/RuleMatchingTaskInfo.h"
#include "db/manager/ConnectionManager.h"
#include "db/statements/SqlStatementsHandler.h"
#include "events/reporters/AlarmReporter.h"
#include "tasks/background/RuleMatchingTaskFactory.h"
#include "tasks/background/UsersTasksManager.h"
#include "tasks/groups/DatabaseGroupsManager.h"
#include "tasks/groups/IGroupsCache.h"

namespace application
{

// Either registers a complete factory or none: when a service is missing, the error is logged and
// this task type stays without a factory, while registrations of other types are not affected.
void Application::registerRuleMatchingTasks(IReporting& log)
{
    // Asks for more than the resolve-exclusions tasks do, namely the groups cache and the alarm
    // reporter, but not for the rules' targets. The alarm reporter must therefore be created
    // before this call, or rule matching is left out for good unless the method is called again.
    if (!m_cloud || !m_cloud->moduleInfoCache() || !m_cloud->telemetryClient() || !m_agents ||
        !m_agents->groupsManager() || !m_agents->groupsCache() || !m_alarmReporter)
    {
        log.error("Rule matching tasks need module information, telemetry, the computer groups and the alarm "
                  "reporter; they do not run here");
        return;
    }
    // Made only if no other registration has done so, which keeps a single stored events source
    // for the users' tasks and leaves an object already handed to another factory in place.
    if (!m_tasksStoredEvents)
        m_tasksStoredEvents = std::make_unique<StoredEventsSource>(log, connectionManager(), statementsHandler(),
                                                                   &configurationManager(), m_cloud->moduleInfoCache());
    // The data part gives the tasks their own access to the database through suppliers, while the
    // services part lends them objects the application goes on owning.
    m_usersTasks->registerTaskFactory(
        da::RuleMatchingTaskInfo::type,
        std::make_unique<tasks::RuleMatchingTaskFactory>(
            tasks::RuleMatchingTask::Data{
                da::supplyDataAreas<da::IBackgroundTasksData, da::IStoredRulesData, da::IContentTranslationsData,
                                    da::IEventSearchData, da::IComputersData, da::IDatabaseServerData,
                                    da::IProcessesData>(*this),
                da::supplyConnection(*this)},
            tasks::RuleMatchingServices{configurationManager(), *m_cloud->moduleInfoCache(), *m_agents->groupsManager(),
                                        *m_cloud->telemetryClient(), statementsHandler(), *m_agents->groupsCache(),
                                        *m_alarmReporter, *m_tasksStoredEvents, utils::defaultTimeSource()}));
}

}  // namespace application

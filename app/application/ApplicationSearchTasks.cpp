// The search tasks of the users' task manager; advanced searches evaluate their rules over the rule
// services of the cloud assembly, the computer groups and the stored events.
#include <memory>

#include "app/application/AgentsAssembly.h"
#include "app/application/Application.h"
#include "app/application/CloudAssembly.h"
#include "app/routing/StoredEventsSource.h"
#include "common/reporting/IReporting.h"
#include "common/utils/ITimeSource.h"
#include "db/access/ConnectionSupplier.h"
#include "db/access/DataAreaSupplier.h"
#include "db/access/SearchTaskInfo.h"
#include "db/manager/ConnectionManager.h"
#include "db/statements/SqlStatementsHandler.h"
#include "tasks/background/UsersTasksManager.h"
#include "tasks/groups/DatabaseGroupsManager.h"
#include "tasks/search/SearchTaskFactory.h"

namespace application
{

// Unlike the other two registrations, this one registers a factory in both cases, so a missing
// service costs the advanced searches but not the plain ones.
void Application::registerSearchTasks(IReporting& log)
{
    // Built before the check because both factories below need it: even a plain search reads the
    // database.
    const tasks::SearchTask::Data data{
        da::supplyDataAreas<da::IBackgroundTasksData, da::IEventSearchData, da::IDatabaseServerData>(*this),
        da::supplyConnection(*this)};
    if (!m_cloud || !m_cloud->moduleInfoCache() || !m_cloud->telemetryClient() || !m_agents ||
        !m_agents->groupsManager())
    {
        log.error("Advanced searches need module information, telemetry and the computer groups; they do not run "
                  "here");
        // The shorter constructor call leaves out the search services, and with them what advanced
        // searches evaluate their rules with.
        m_usersTasks->registerTaskFactory(
            da::SearchTaskInfo::type,
            std::make_unique<tasks::SearchTaskFactory>(data, statementsHandler(), utils::defaultTimeSource()));
        // Needed so that the full registration below does not run with null services and does not
        // register a second factory for the same type.
        return;
    }
    // Created only on this path, since the plain factory above has no use for stored events.
    if (!m_tasksStoredEvents)
        m_tasksStoredEvents = std::make_unique<StoredEventsSource>(log, connectionManager(), statementsHandler(),
                                                                   &configurationManager(), m_cloud->moduleInfoCache());
    // The same type as in the reduced case, now with the services, so whoever starts a search task
    // need not know which factory was registered.
    m_usersTasks->registerTaskFactory(
        da::SearchTaskInfo::type,
        std::make_unique<tasks::SearchTaskFactory>(
            data, statementsHandler(), utils::defaultTimeSource(),
            tasks::SearchServices{configurationManager(), *m_cloud->moduleInfoCache(), *m_agents->groupsManager(),
                                  *m_cloud->telemetryClient(), *m_tasksStoredEvents, utils::defaultTimeSource()}));
}

}  // namespace application

#pragma once

#include "db/access/ConnectionSupplier.h"
#include "db/access/DataAreaSupplier.h"
#include "tasks/background/ResolveExclusionsTask.h"
#include "tasks/background/RuleMatchingTask.h"
#include "tasks/background/UsersTasksManager.h"
#include "tasks/search/SearchTask.h"

namespace vqtest
{

// The areas and connections the users' task manager and each kind of task take, of the objects of a test's
// factory, as the server hands them over.
inline tasks::UsersTasksManager::Data usersTasksData(da::IDataAccessFactory& factory)
{
    return da::supplyDataAreas<da::IBackgroundTasksData, da::IActionHistoryData>(factory);
}

inline tasks::SearchTask::Data searchTaskData(da::IDataAccessFactory& factory)
{
    return {da::supplyDataAreas<da::IBackgroundTasksData, da::IEventSearchData, da::IDatabaseServerData>(factory),
            da::supplyConnection(factory)};
}

inline tasks::RuleMatchingTask::Data ruleMatchingTaskData(da::IDataAccessFactory& factory)
{
    return {da::supplyDataAreas<da::IBackgroundTasksData, da::IStoredRulesData, da::IContentTranslationsData,
                                da::IEventSearchData, da::IComputersData, da::IDatabaseServerData, da::IProcessesData>(
                factory),
            da::supplyConnection(factory)};
}

inline tasks::ResolveExclusionsTask::Data resolveExclusionsTaskData(da::IDataAccessFactory& factory)
{
    return da::supplyDataAreas<da::IBackgroundTasksData, da::IStoredRulesData, da::IAlarmDashboardsData,
                               da::IAlarmLookupsData>(factory);
}

}  // namespace vqtest

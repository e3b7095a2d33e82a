#include "db/access/DataAccess.h"

#include <utility>

namespace da
{

DataAccess::DataAccess(dbc::IConnectionManager* connectionManager, utils::ConfigurationManager* configuration,
                       da::ITranslationResources* translationResources, int maxAttempts,
                       const dbc::ISqlStatementsHandler* statementsHandler, IReporting& reporting,
                       dbc::RetryOptions retryOptions)
    : DataAccess(std::make_shared<DataAccessCore>(connectionManager, configuration, translationResources, maxAttempts,
                                                  statementsHandler, reporting, std::move(retryOptions)))
{
}

DataAccess::DataAccess(const std::shared_ptr<DataAccessCore>& core)
    : DatabaseServerDataAccess(core),
      PurgeDataAccess(core),
      EventSearchDataAccess(core),
      ConfigurationDataAccess(core),
      ActionHistoryDataAccess(core),
      PerformanceStatsDataAccess(core),
      ConsoleSyncDataAccess(core),
      WebhooksDataAccess(core),
      RulesVersionsDataAccess(core),
      NotificationsDataAccess(core),
      IncidentsDataAccess(core),
      DiagnosticTasksDataAccess(core),
      StoredRulesDataAccess(core),
      RulesEditingDataAccess(core),
      ObjectTagsDataAccess(core),
      ContentTranslationsDataAccess(core),
      ObjectTargetsDataAccess(core),
      ObjectAccessGroupsDataAccess(core),
      GroupsDataAccess(core),
      TelemetryDataAccess(core),
      ModuleInformationDataAccess(core),
      ConsoleUsersDataAccess(core),
      FileDirCacheDataAccess(core),
      AlarmFloodDataAccess(core),
      AlarmRecordsDataAccess(core),
      AlarmLookupsDataAccess(core),
      AlarmExclusionPropertiesDataAccess(core),
      DetectionStatisticsDataAccess(core),
      ExclusionTemplatesDataAccess(core),
      ProcessesDataAccess(core),
      ProcessTreesDataAccess(core),
      UserDirectoryDataAccess(core),
      ComputersDataAccess(core),
      BlockedHashesDataAccess(core),
      ModuleDetailsDataAccess(core),
      AlarmDashboardsDataAccess(core),
      CloudConnectDetectionsDataAccess(core),
      AlarmDetailsDataAccess(core),
      HashBlockingDataAccess(core),
      AlarmObjectsDataAccess(core),
      BackgroundTasksDataAccess(core),
      CloudBlockedHashesDataAccess(core),
      CloudRulesDataAccess(core),
      RuleActionsDataAccess(core),
      ConsoleExclusionsDataAccess(core),
      ConsoleRulesDataAccess(core),
      IncidentGraphDataAccess(core),
      IncidentContextDataAccess(core),
      CloudExportDataAccess(core),
      AutoExclusionsDataAccess(core)
{
    // The areas share one virtual base, which the most derived class builds without a core: every area
    // gets it here, before any operation runs.
    bindCore(core);
}

void DataAccess::setLanguageId(int languageId)
{
    core().setLanguageId(languageId);
}

void DataAccess::setExternalIncidentManagement(bool enabled)
{
    core().setExternalIncidentManagement(enabled);
}

std::shared_ptr<dbc::Connection> DataAccess::getConnection()
{
    return core().getConnection();
}

std::shared_ptr<dbc::Connection> DataAccess::getConnectionForRetry()
{
    return core().getConnectionForRetry();
}

}  // namespace da

#include "db/access/DataAreaSupplier.h"

#include "db/access/IDataAccess.h"

namespace da
{

template <class Area>
std::shared_ptr<Area> viewDataArea(const std::shared_ptr<IDataAccess>& access)
{
    return access;
}

LanguageDataSource supplyDataInLanguage(IDataAccessFactory& factory)
{
    return [&factory](std::optional<std::int32_t> languageId) {
        std::shared_ptr<IDataAccess> access = factory.create();
        if (languageId)
            access->setLanguageId(*languageId);
        return access;
    };
}

template std::shared_ptr<IDatabaseServerData> viewDataArea<IDatabaseServerData>(const std::shared_ptr<IDataAccess>&);
template std::shared_ptr<IPurgeData> viewDataArea<IPurgeData>(const std::shared_ptr<IDataAccess>&);
template std::shared_ptr<IEventSearchData> viewDataArea<IEventSearchData>(const std::shared_ptr<IDataAccess>&);
template std::shared_ptr<IConfigurationData> viewDataArea<IConfigurationData>(const std::shared_ptr<IDataAccess>&);
template std::shared_ptr<IActionHistoryData> viewDataArea<IActionHistoryData>(const std::shared_ptr<IDataAccess>&);
template std::shared_ptr<IPerformanceStatsData>
viewDataArea<IPerformanceStatsData>(const std::shared_ptr<IDataAccess>&);
template std::shared_ptr<IConsoleSyncData> viewDataArea<IConsoleSyncData>(const std::shared_ptr<IDataAccess>&);
template std::shared_ptr<IWebhooksData> viewDataArea<IWebhooksData>(const std::shared_ptr<IDataAccess>&);
template std::shared_ptr<IRulesVersionsData> viewDataArea<IRulesVersionsData>(const std::shared_ptr<IDataAccess>&);
template std::shared_ptr<INotificationsData> viewDataArea<INotificationsData>(const std::shared_ptr<IDataAccess>&);
template std::shared_ptr<IIncidentsData> viewDataArea<IIncidentsData>(const std::shared_ptr<IDataAccess>&);
template std::shared_ptr<IDiagnosticTasksData> viewDataArea<IDiagnosticTasksData>(const std::shared_ptr<IDataAccess>&);
template std::shared_ptr<IStoredRulesData> viewDataArea<IStoredRulesData>(const std::shared_ptr<IDataAccess>&);
template std::shared_ptr<IRulesEditingData> viewDataArea<IRulesEditingData>(const std::shared_ptr<IDataAccess>&);
template std::shared_ptr<IObjectTargetsData> viewDataArea<IObjectTargetsData>(const std::shared_ptr<IDataAccess>&);
template std::shared_ptr<IObjectAccessGroupsData>
viewDataArea<IObjectAccessGroupsData>(const std::shared_ptr<IDataAccess>&);
template std::shared_ptr<IObjectTagsData> viewDataArea<IObjectTagsData>(const std::shared_ptr<IDataAccess>&);
template std::shared_ptr<IContentTranslationsData>
viewDataArea<IContentTranslationsData>(const std::shared_ptr<IDataAccess>&);
template std::shared_ptr<IGroupsData> viewDataArea<IGroupsData>(const std::shared_ptr<IDataAccess>&);
template std::shared_ptr<ITelemetryData> viewDataArea<ITelemetryData>(const std::shared_ptr<IDataAccess>&);
template std::shared_ptr<IModuleInformationData>
viewDataArea<IModuleInformationData>(const std::shared_ptr<IDataAccess>&);
template std::shared_ptr<IConsoleUsersData> viewDataArea<IConsoleUsersData>(const std::shared_ptr<IDataAccess>&);
template std::shared_ptr<IFileDirCacheData> viewDataArea<IFileDirCacheData>(const std::shared_ptr<IDataAccess>&);
template std::shared_ptr<IAlarmFloodData> viewDataArea<IAlarmFloodData>(const std::shared_ptr<IDataAccess>&);
template std::shared_ptr<IAlarmRecordsData> viewDataArea<IAlarmRecordsData>(const std::shared_ptr<IDataAccess>&);
template std::shared_ptr<IAlarmLookupsData> viewDataArea<IAlarmLookupsData>(const std::shared_ptr<IDataAccess>&);
template std::shared_ptr<IAlarmExclusionPropertiesData>
viewDataArea<IAlarmExclusionPropertiesData>(const std::shared_ptr<IDataAccess>&);
template std::shared_ptr<IDetectionStatisticsData>
viewDataArea<IDetectionStatisticsData>(const std::shared_ptr<IDataAccess>&);
template std::shared_ptr<IExclusionTemplatesData>
viewDataArea<IExclusionTemplatesData>(const std::shared_ptr<IDataAccess>&);
template std::shared_ptr<IProcessesData> viewDataArea<IProcessesData>(const std::shared_ptr<IDataAccess>&);
template std::shared_ptr<IProcessTreesData> viewDataArea<IProcessTreesData>(const std::shared_ptr<IDataAccess>&);
template std::shared_ptr<IUserDirectoryData> viewDataArea<IUserDirectoryData>(const std::shared_ptr<IDataAccess>&);
template std::shared_ptr<IComputersData> viewDataArea<IComputersData>(const std::shared_ptr<IDataAccess>&);
template std::shared_ptr<IBlockedHashesData> viewDataArea<IBlockedHashesData>(const std::shared_ptr<IDataAccess>&);
template std::shared_ptr<IModuleDetailsData> viewDataArea<IModuleDetailsData>(const std::shared_ptr<IDataAccess>&);
template std::shared_ptr<IAlarmDashboardsData> viewDataArea<IAlarmDashboardsData>(const std::shared_ptr<IDataAccess>&);
template std::shared_ptr<ICloudConnectDetectionsData>
viewDataArea<ICloudConnectDetectionsData>(const std::shared_ptr<IDataAccess>&);
template std::shared_ptr<IAlarmDetailsData> viewDataArea<IAlarmDetailsData>(const std::shared_ptr<IDataAccess>&);
template std::shared_ptr<IHashBlockingData> viewDataArea<IHashBlockingData>(const std::shared_ptr<IDataAccess>&);
template std::shared_ptr<IAlarmObjectsData> viewDataArea<IAlarmObjectsData>(const std::shared_ptr<IDataAccess>&);
template std::shared_ptr<IBackgroundTasksData> viewDataArea<IBackgroundTasksData>(const std::shared_ptr<IDataAccess>&);
template std::shared_ptr<ICloudBlockedHashesData>
viewDataArea<ICloudBlockedHashesData>(const std::shared_ptr<IDataAccess>&);
template std::shared_ptr<ICloudRulesData> viewDataArea<ICloudRulesData>(const std::shared_ptr<IDataAccess>&);
template std::shared_ptr<IRuleActionsData> viewDataArea<IRuleActionsData>(const std::shared_ptr<IDataAccess>&);
template std::shared_ptr<IConsoleExclusionsData>
viewDataArea<IConsoleExclusionsData>(const std::shared_ptr<IDataAccess>&);
template std::shared_ptr<IConsoleRulesData> viewDataArea<IConsoleRulesData>(const std::shared_ptr<IDataAccess>&);
template std::shared_ptr<IIncidentGraphData> viewDataArea<IIncidentGraphData>(const std::shared_ptr<IDataAccess>&);
template std::shared_ptr<IIncidentContextData> viewDataArea<IIncidentContextData>(const std::shared_ptr<IDataAccess>&);
template std::shared_ptr<ICloudExportData> viewDataArea<ICloudExportData>(const std::shared_ptr<IDataAccess>&);
template std::shared_ptr<IAutoExclusionsData> viewDataArea<IAutoExclusionsData>(const std::shared_ptr<IDataAccess>&);

}  // namespace da

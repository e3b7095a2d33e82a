#include "web/handlers/HandlerCapabilityDataAccess.h"

#include "db/access/IDataAccess.h"

namespace web
{

std::shared_ptr<da::IDataAccess> HandlerCapabilityDataAccess::createDataAccess(const jwt::Token& token) const
{
    auto access = m_factory.create();
    access->setLanguageId(m_users.getLanguage(token));
    return access;
}

template <class Area>
std::shared_ptr<Area> HandlerCapabilityDataAccess::viewAs(const std::shared_ptr<da::IDataAccess>& access)
{
    return access;
}

template std::shared_ptr<da::IDatabaseServerData>
HandlerCapabilityDataAccess::viewAs<da::IDatabaseServerData>(const std::shared_ptr<da::IDataAccess>&);
template std::shared_ptr<da::IPurgeData>
HandlerCapabilityDataAccess::viewAs<da::IPurgeData>(const std::shared_ptr<da::IDataAccess>&);
template std::shared_ptr<da::IEventSearchData>
HandlerCapabilityDataAccess::viewAs<da::IEventSearchData>(const std::shared_ptr<da::IDataAccess>&);
template std::shared_ptr<da::IConfigurationData>
HandlerCapabilityDataAccess::viewAs<da::IConfigurationData>(const std::shared_ptr<da::IDataAccess>&);
template std::shared_ptr<da::IActionHistoryData>
HandlerCapabilityDataAccess::viewAs<da::IActionHistoryData>(const std::shared_ptr<da::IDataAccess>&);
template std::shared_ptr<da::IPerformanceStatsData>
HandlerCapabilityDataAccess::viewAs<da::IPerformanceStatsData>(const std::shared_ptr<da::IDataAccess>&);
template std::shared_ptr<da::IConsoleSyncData>
HandlerCapabilityDataAccess::viewAs<da::IConsoleSyncData>(const std::shared_ptr<da::IDataAccess>&);
template std::shared_ptr<da::IWebhooksData>
HandlerCapabilityDataAccess::viewAs<da::IWebhooksData>(const std::shared_ptr<da::IDataAccess>&);
template std::shared_ptr<da::IRulesVersionsData>
HandlerCapabilityDataAccess::viewAs<da::IRulesVersionsData>(const std::shared_ptr<da::IDataAccess>&);
template std::shared_ptr<da::INotificationsData>
HandlerCapabilityDataAccess::viewAs<da::INotificationsData>(const std::shared_ptr<da::IDataAccess>&);
template std::shared_ptr<da::IIncidentsData>
HandlerCapabilityDataAccess::viewAs<da::IIncidentsData>(const std::shared_ptr<da::IDataAccess>&);
template std::shared_ptr<da::IDiagnosticTasksData>
HandlerCapabilityDataAccess::viewAs<da::IDiagnosticTasksData>(const std::shared_ptr<da::IDataAccess>&);
template std::shared_ptr<da::IRulesContentData>
HandlerCapabilityDataAccess::viewAs<da::IRulesContentData>(const std::shared_ptr<da::IDataAccess>&);
template std::shared_ptr<da::IGroupsData>
HandlerCapabilityDataAccess::viewAs<da::IGroupsData>(const std::shared_ptr<da::IDataAccess>&);
template std::shared_ptr<da::ITelemetryData>
HandlerCapabilityDataAccess::viewAs<da::ITelemetryData>(const std::shared_ptr<da::IDataAccess>&);
template std::shared_ptr<da::IModuleInformationData>
HandlerCapabilityDataAccess::viewAs<da::IModuleInformationData>(const std::shared_ptr<da::IDataAccess>&);
template std::shared_ptr<da::IConsoleUsersData>
HandlerCapabilityDataAccess::viewAs<da::IConsoleUsersData>(const std::shared_ptr<da::IDataAccess>&);
template std::shared_ptr<da::IFileDirCacheData>
HandlerCapabilityDataAccess::viewAs<da::IFileDirCacheData>(const std::shared_ptr<da::IDataAccess>&);
template std::shared_ptr<da::IAlarmFloodData>
HandlerCapabilityDataAccess::viewAs<da::IAlarmFloodData>(const std::shared_ptr<da::IDataAccess>&);
template std::shared_ptr<da::IAlarmRecordsData>
HandlerCapabilityDataAccess::viewAs<da::IAlarmRecordsData>(const std::shared_ptr<da::IDataAccess>&);
template std::shared_ptr<da::IAlarmLookupsData>
HandlerCapabilityDataAccess::viewAs<da::IAlarmLookupsData>(const std::shared_ptr<da::IDataAccess>&);
template std::shared_ptr<da::IAlarmExclusionPropertiesData>
HandlerCapabilityDataAccess::viewAs<da::IAlarmExclusionPropertiesData>(const std::shared_ptr<da::IDataAccess>&);
template std::shared_ptr<da::IDetectionStatisticsData>
HandlerCapabilityDataAccess::viewAs<da::IDetectionStatisticsData>(const std::shared_ptr<da::IDataAccess>&);
template std::shared_ptr<da::IExclusionTemplatesData>
HandlerCapabilityDataAccess::viewAs<da::IExclusionTemplatesData>(const std::shared_ptr<da::IDataAccess>&);
template std::shared_ptr<da::IProcessesData>
HandlerCapabilityDataAccess::viewAs<da::IProcessesData>(const std::shared_ptr<da::IDataAccess>&);
template std::shared_ptr<da::IProcessTreesData>
HandlerCapabilityDataAccess::viewAs<da::IProcessTreesData>(const std::shared_ptr<da::IDataAccess>&);
template std::shared_ptr<da::IUserDirectoryData>
HandlerCapabilityDataAccess::viewAs<da::IUserDirectoryData>(const std::shared_ptr<da::IDataAccess>&);
template std::shared_ptr<da::IComputersData>
HandlerCapabilityDataAccess::viewAs<da::IComputersData>(const std::shared_ptr<da::IDataAccess>&);
template std::shared_ptr<da::IBlockedHashesData>
HandlerCapabilityDataAccess::viewAs<da::IBlockedHashesData>(const std::shared_ptr<da::IDataAccess>&);
template std::shared_ptr<da::IModuleDetailsData>
HandlerCapabilityDataAccess::viewAs<da::IModuleDetailsData>(const std::shared_ptr<da::IDataAccess>&);
template std::shared_ptr<da::IAlarmDashboardsData>
HandlerCapabilityDataAccess::viewAs<da::IAlarmDashboardsData>(const std::shared_ptr<da::IDataAccess>&);
template std::shared_ptr<da::ICloudConnectDetectionsData>
HandlerCapabilityDataAccess::viewAs<da::ICloudConnectDetectionsData>(const std::shared_ptr<da::IDataAccess>&);
template std::shared_ptr<da::IAlarmDetailsData>
HandlerCapabilityDataAccess::viewAs<da::IAlarmDetailsData>(const std::shared_ptr<da::IDataAccess>&);
template std::shared_ptr<da::IHashBlockingData>
HandlerCapabilityDataAccess::viewAs<da::IHashBlockingData>(const std::shared_ptr<da::IDataAccess>&);
template std::shared_ptr<da::IAlarmObjectsData>
HandlerCapabilityDataAccess::viewAs<da::IAlarmObjectsData>(const std::shared_ptr<da::IDataAccess>&);
template std::shared_ptr<da::IBackgroundTasksData>
HandlerCapabilityDataAccess::viewAs<da::IBackgroundTasksData>(const std::shared_ptr<da::IDataAccess>&);
template std::shared_ptr<da::ICloudBlockedHashesData>
HandlerCapabilityDataAccess::viewAs<da::ICloudBlockedHashesData>(const std::shared_ptr<da::IDataAccess>&);
template std::shared_ptr<da::ICloudRulesData>
HandlerCapabilityDataAccess::viewAs<da::ICloudRulesData>(const std::shared_ptr<da::IDataAccess>&);
template std::shared_ptr<da::IRuleActionsData>
HandlerCapabilityDataAccess::viewAs<da::IRuleActionsData>(const std::shared_ptr<da::IDataAccess>&);
template std::shared_ptr<da::IConsoleExclusionsData>
HandlerCapabilityDataAccess::viewAs<da::IConsoleExclusionsData>(const std::shared_ptr<da::IDataAccess>&);
template std::shared_ptr<da::IConsoleRulesData>
HandlerCapabilityDataAccess::viewAs<da::IConsoleRulesData>(const std::shared_ptr<da::IDataAccess>&);
template std::shared_ptr<da::IIncidentGraphData>
HandlerCapabilityDataAccess::viewAs<da::IIncidentGraphData>(const std::shared_ptr<da::IDataAccess>&);
template std::shared_ptr<da::IIncidentContextData>
HandlerCapabilityDataAccess::viewAs<da::IIncidentContextData>(const std::shared_ptr<da::IDataAccess>&);
template std::shared_ptr<da::ICloudExportData>
HandlerCapabilityDataAccess::viewAs<da::ICloudExportData>(const std::shared_ptr<da::IDataAccess>&);
template std::shared_ptr<da::IAutoExclusionsData>
HandlerCapabilityDataAccess::viewAs<da::IAutoExclusionsData>(const std::shared_ptr<da::IDataAccess>&);

}  // namespace web

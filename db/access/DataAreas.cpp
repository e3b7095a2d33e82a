/*
 * Maps each area interface to the class that answers it and makes that object on the core the
 * caller holds. The table of AreaImplementation specializations is read at compile time;
 * DataAreas::area looks its interface up there and, for the areas that name a second class, asks
 * the core at run time who owns the content. The explicit instantiations at the end give callers
 * something to link to, since they see only the declaration. A new area therefore needs its
 * include, its table entry and its instantiation, all three in this file.
 */
#include "db/access/DataAreas.h"

#include <memory>

#include "db/access/ActionHistoryDataAccess.h"
#include "db/access/AlarmDashboardsDataAccess.h"
#include "db/access/AlarmDetailsDataAccess.h"
#include "db/access/AlarmExclusionPropertiesDataAccess.h"
#include "db/access/AlarmFloodDataAccess.h"
#include "db/access/AlarmLookupsDataAccess.h"
#include "db/access/AlarmObjectsDataAccess.h"
#include "db/access/AlarmRecordsDataAccess.h"
#include "db/access/AutoExclusionsDataAccess.h"
#include "db/access/BackgroundTasksDataAccess.h"
#include "db/access/BlockedHashesDataAccess.h"
#include "db/access/CloudBlockedHashesDataAccess.h"
#include "db/access/CloudConnectDetectionsDataAccess.h"
#include "db/access/CloudExportDataAccess.h"
#include "db/access/CloudRulesDataAccess.h"
#include "db/access/ComputersDataAccess.h"
#include "db/access/ConfigurationDataAccess.h"
#include "db/access/ConsoleExclusionsDataAccess.h"
#include "db/access/ConsoleRulesDataAccess.h"
#include "db/access/ConsoleSyncDataAccess.h"
#include "db/access/ConsoleUsersDataAccess.h"
#include "db/access/ContentTranslationsDataAccess.h"
#include "db/access/DataAccessCore.h"
#include "db/access/DatabaseServerDataAccess.h"
#include "db/access/DetectionStatisticsDataAccess.h"
#include "db/access/DiagnosticTasksDataAccess.h"
#include "db/access/EventSearchDataAccess.h"
#include "db/access/ExclusionTemplatesDataAccess.h"
#include "db/access/FileDirCacheDataAccess.h"
#include "db/access/GroupsDataAccess.h"
#include "db/access/HashBlockingDataAccess.h"
#include "db/access/IncidentContextDataAccess.h"
#include "db/access/IncidentGraphDataAccess.h"
#include "db/access/IncidentsDataAccess.h"
#include "db/access/ModuleDetailsDataAccess.h"
#include "db/access/ModuleInformationDataAccess.h"
#include "db/access/NimbraBlockedHashesDataAccess.h"
#include "db/access/NimbraCloudBlockedHashesDataAccess.h"
#include "db/access/NimbraCloudRulesDataAccess.h"
#include "db/access/NotificationsDataAccess.h"
#include "db/access/ObjectAccessGroupsDataAccess.h"
#include "db/access/ObjectTagsDataAccess.h"
#include "db/access/ObjectTargetsDataAccess.h"
#include "db/access/PerformanceStatsDataAccess.h"
#include "db/access/ProcessTreesDataAccess.h"
#include "db/access/ProcessesDataAccess.h"
#include "db/access/PurgeDataAccess.h"
#include "db/access/RuleActionsDataAccess.h"
#include "db/access/RulesEditingDataAccess.h"
#include "db/access/RulesVersionsDataAccess.h"
#include "db/access/StoredRulesDataAccess.h"
#include "db/access/TelemetryDataAccess.h"
#include "db/access/UserDirectoryDataAccess.h"
#include "db/access/WebhooksDataAccess.h"

namespace da
{

namespace
{

// The class that implements an area on the console's own installations, and, where the cloud rule service
// owns the content, the one that implements it there.
template <class Area>
struct AreaImplementation;

// An entry with only a Console class answers on cloud-owned cores too. The primary template is
// declared but never defined, so an area missing from this table is a compile error instead of a
// silent default.
template <>
struct AreaImplementation<IActionHistoryData>
{
    using Console = ActionHistoryDataAccess;
};
template <>
struct AreaImplementation<IAlarmDashboardsData>
{
    using Console = AlarmDashboardsDataAccess;
};
template <>
struct AreaImplementation<IAlarmDetailsData>
{
    using Console = AlarmDetailsDataAccess;
};
template <>
struct AreaImplementation<IAlarmExclusionPropertiesData>
{
    using Console = AlarmExclusionPropertiesDataAccess;
};
template <>
struct AreaImplementation<IAlarmFloodData>
{
    using Console = AlarmFloodDataAccess;
};
template <>
struct AreaImplementation<IAlarmLookupsData>
{
    using Console = AlarmLookupsDataAccess;
};
template <>
struct AreaImplementation<IAlarmObjectsData>
{
    using Console = AlarmObjectsDataAccess;
};
template <>
struct AreaImplementation<IAlarmRecordsData>
{
    using Console = AlarmRecordsDataAccess;
};
template <>
struct AreaImplementation<IAutoExclusionsData>
{
    using Console = AutoExclusionsDataAccess;
};
template <>
struct AreaImplementation<IBackgroundTasksData>
{
    using Console = BackgroundTasksDataAccess;
};
// Two classes: the Cloud one answers when the core reports the cloud as content owner, the Console
// one otherwise. Both must implement the same interface, because callers see nothing but that.
template <>
struct AreaImplementation<IBlockedHashesData>
{
    using Console = BlockedHashesDataAccess;
    using Cloud = NimbraBlockedHashesDataAccess;
};
// Switches together with IBlockedHashesData, since both choices depend on the owner reported by
// the core; areas made on one core therefore agree on the side they work for.
template <>
struct AreaImplementation<ICloudBlockedHashesData>
{
    using Console = CloudBlockedHashesDataAccess;
    using Cloud = NimbraCloudBlockedHashesDataAccess;
};
// The word Cloud in the interface's name does not matter to the selection. What counts is the
// Cloud alias, which is absent here, so this one class serves both kinds of core.
template <>
struct AreaImplementation<ICloudConnectDetectionsData>
{
    using Console = CloudConnectDetectionsDataAccess;
};
// Another cloud-named area with a single implementation; the owner is not even asked for it.
template <>
struct AreaImplementation<ICloudExportData>
{
    using Console = CloudExportDataAccess;
};
// The third and last entry with a Cloud class. The entries below have only a Console one.
template <>
struct AreaImplementation<ICloudRulesData>
{
    using Console = CloudRulesDataAccess;
    using Cloud = NimbraCloudRulesDataAccess;
};
template <>
struct AreaImplementation<IComputersData>
{
    using Console = ComputersDataAccess;
};
// Telemetry constructs ConfigurationDataAccess directly on its shared core, without this table. A
// Cloud class added here would not reach that use.
template <>
struct AreaImplementation<IConfigurationData>
{
    using Console = ConfigurationDataAccess;
};
// The Console alias names the table's default side and is unrelated to the word Console in some
// class names.
template <>
struct AreaImplementation<IConsoleExclusionsData>
{
    using Console = ConsoleExclusionsDataAccess;
};
template <>
struct AreaImplementation<IConsoleRulesData>
{
    using Console = ConsoleRulesDataAccess;
};
template <>
struct AreaImplementation<IConsoleSyncData>
{
    using Console = ConsoleSyncDataAccess;
};
// The class is defined across several source files; its queries for all users' settings and
// presets are in DataAccessUsersSettings.cpp.
template <>
struct AreaImplementation<IConsoleUsersData>
{
    using Console = ConsoleUsersDataAccess;
};
template <>
struct AreaImplementation<IContentTranslationsData>
{
    using Console = ContentTranslationsDataAccess;
};
template <>
struct AreaImplementation<IDatabaseServerData>
{
    using Console = DatabaseServerDataAccess;
};
template <>
struct AreaImplementation<IDetectionStatisticsData>
{
    using Console = DetectionStatisticsDataAccess;
};
template <>
struct AreaImplementation<IDiagnosticTasksData>
{
    using Console = DiagnosticTasksDataAccess;
};
template <>
struct AreaImplementation<IEventSearchData>
{
    using Console = EventSearchDataAccess;
};
template <>
struct AreaImplementation<IExclusionTemplatesData>
{
    using Console = ExclusionTemplatesDataAccess;
};
template <>
struct AreaImplementation<IFileDirCacheData>
{
    using Console = FileDirCacheDataAccess;
};
template <>
struct AreaImplementation<IGroupsData>
{
    using Console = GroupsDataAccess;
};
// Unlike the blocked-hashes areas above, this one keeps the same class whoever owns the content.
template <>
struct AreaImplementation<IHashBlockingData>
{
    using Console = HashBlockingDataAccess;
};
template <>
struct AreaImplementation<IIncidentContextData>
{
    using Console = IncidentContextDataAccess;
};
template <>
struct AreaImplementation<IIncidentGraphData>
{
    using Console = IncidentGraphDataAccess;
};
template <>
struct AreaImplementation<IIncidentsData>
{
    using Console = IncidentsDataAccess;
};
template <>
struct AreaImplementation<IModuleDetailsData>
{
    using Console = ModuleDetailsDataAccess;
};
template <>
struct AreaImplementation<IModuleInformationData>
{
    using Console = ModuleInformationDataAccess;
};
template <>
struct AreaImplementation<INotificationsData>
{
    using Console = NotificationsDataAccess;
};
template <>
struct AreaImplementation<IObjectAccessGroupsData>
{
    using Console = ObjectAccessGroupsDataAccess;
};
template <>
struct AreaImplementation<IObjectTagsData>
{
    using Console = ObjectTagsDataAccess;
};
template <>
struct AreaImplementation<IObjectTargetsData>
{
    using Console = ObjectTargetsDataAccess;
};
template <>
struct AreaImplementation<IPerformanceStatsData>
{
    using Console = PerformanceStatsDataAccess;
};
template <>
struct AreaImplementation<IProcessTreesData>
{
    using Console = ProcessTreesDataAccess;
};
template <>
struct AreaImplementation<IProcessesData>
{
    using Console = ProcessesDataAccess;
};
// Also constructed directly by telemetry, to count the non-empty event partitions, so that use
// bypasses the table as well.
template <>
struct AreaImplementation<IPurgeData>
{
    using Console = PurgeDataAccess;
};
// Its incrementAllRulesRevision is defined in DataAccessVersions.cpp, next to the version reads of
// RulesVersionsDataAccess.
template <>
struct AreaImplementation<IRuleActionsData>
{
    using Console = RuleActionsDataAccess;
};
template <>
struct AreaImplementation<IRulesEditingData>
{
    using Console = RulesEditingDataAccess;
};
// Objects of this class are made anew for each request, yet the tags and objects revision they
// report comes from one counter per process, so a new object does not mean a new read from the
// database.
template <>
struct AreaImplementation<IRulesVersionsData>
{
    using Console = RulesVersionsDataAccess;
};
template <>
struct AreaImplementation<IStoredRulesData>
{
    using Console = StoredRulesDataAccess;
};
// Makes further data-access objects on its own core while collecting figures, which is why
// implementations receive the shared pointer and not a plain reference.
template <>
struct AreaImplementation<ITelemetryData>
{
    using Console = TelemetryDataAccess;
};
template <>
struct AreaImplementation<IUserDirectoryData>
{
    using Console = UserDirectoryDataAccess;
};
template <>
struct AreaImplementation<IWebhooksData>
{
    using Console = WebhooksDataAccess;
};

}  // namespace

// Defined here and not in the header, so that callers need neither the implementation classes nor
// the full DataAccessCore. The returned object is given the shared core. A default-constructed
// DataAreas has no core and must not be asked for an area.
template <class Area>
std::shared_ptr<Area> DataAreas::area() const
{
    using Implementation = AreaImplementation<Area>;
    // True only when the table entry has a Cloud alias. For the others the branch is discarded at
    // compile time, so they compile without naming a Cloud class and never query the owner.
    if constexpr (requires { typename Implementation::Cloud; })
    {
        // Decided on each call, not once per DataAreas: IBlockedHashesData on a cloud-owned core
        // gives NimbraBlockedHashesDataAccess, and another owner falls through to
        // BlockedHashesDataAccess.
        if (m_core->contentOwner() == DataAccessCore::ContentOwner::cloud)
            return std::make_shared<typename Implementation::Cloud>(m_core);
    }
    // The pointer to the implementation converts to one to the interface, so the class must derive
    // publicly from Area and be constructible from the shared core.
    return std::make_shared<typename Implementation::Console>(m_core);
}

// These lines emit the code of area for each interface. Without its line an interface still
// compiles at the caller, which sees the declaration in the header, and then fails at link time.
// They must stay below the table, whose specializations have to be declared before they are used.
template std::shared_ptr<IActionHistoryData> DataAreas::area<IActionHistoryData>() const;
template std::shared_ptr<IAlarmDashboardsData> DataAreas::area<IAlarmDashboardsData>() const;
template std::shared_ptr<IAlarmDetailsData> DataAreas::area<IAlarmDetailsData>() const;
template std::shared_ptr<IAlarmExclusionPropertiesData> DataAreas::area<IAlarmExclusionPropertiesData>() const;
template std::shared_ptr<IAlarmFloodData> DataAreas::area<IAlarmFloodData>() const;
template std::shared_ptr<IAlarmLookupsData> DataAreas::area<IAlarmLookupsData>() const;
template std::shared_ptr<IAlarmObjectsData> DataAreas::area<IAlarmObjectsData>() const;
template std::shared_ptr<IAlarmRecordsData> DataAreas::area<IAlarmRecordsData>() const;
template std::shared_ptr<IAutoExclusionsData> DataAreas::area<IAutoExclusionsData>() const;
template std::shared_ptr<IBackgroundTasksData> DataAreas::area<IBackgroundTasksData>() const;
// One of the instantiations that keep the run-time owner check; the others are those of
// ICloudBlockedHashesData and ICloudRulesData.
template std::shared_ptr<IBlockedHashesData> DataAreas::area<IBlockedHashesData>() const;
template std::shared_ptr<ICloudBlockedHashesData> DataAreas::area<ICloudBlockedHashesData>() const;
template std::shared_ptr<ICloudConnectDetectionsData> DataAreas::area<ICloudConnectDetectionsData>() const;
template std::shared_ptr<ICloudExportData> DataAreas::area<ICloudExportData>() const;
template std::shared_ptr<ICloudRulesData> DataAreas::area<ICloudRulesData>() const;
template std::shared_ptr<IComputersData> DataAreas::area<IComputersData>() const;
// DataAreas::areas and the suppliers are templates in headers that call area for each interface,
// so they depend on these instantiations as well.
template std::shared_ptr<IConfigurationData> DataAreas::area<IConfigurationData>() const;
template std::shared_ptr<IConsoleExclusionsData> DataAreas::area<IConsoleExclusionsData>() const;
template std::shared_ptr<IConsoleRulesData> DataAreas::area<IConsoleRulesData>() const;
template std::shared_ptr<IConsoleSyncData> DataAreas::area<IConsoleSyncData>() const;
template std::shared_ptr<IConsoleUsersData> DataAreas::area<IConsoleUsersData>() const;
template std::shared_ptr<IContentTranslationsData> DataAreas::area<IContentTranslationsData>() const;
template std::shared_ptr<IDatabaseServerData> DataAreas::area<IDatabaseServerData>() const;
template std::shared_ptr<IDetectionStatisticsData> DataAreas::area<IDetectionStatisticsData>() const;
template std::shared_ptr<IDiagnosticTasksData> DataAreas::area<IDiagnosticTasksData>() const;
template std::shared_ptr<IEventSearchData> DataAreas::area<IEventSearchData>() const;
template std::shared_ptr<IExclusionTemplatesData> DataAreas::area<IExclusionTemplatesData>() const;
template std::shared_ptr<IFileDirCacheData> DataAreas::area<IFileDirCacheData>() const;
template std::shared_ptr<IGroupsData> DataAreas::area<IGroupsData>() const;
template std::shared_ptr<IHashBlockingData> DataAreas::area<IHashBlockingData>() const;
template std::shared_ptr<IIncidentContextData> DataAreas::area<IIncidentContextData>() const;
template std::shared_ptr<IIncidentGraphData> DataAreas::area<IIncidentGraphData>() const;
template std::shared_ptr<IIncidentsData> DataAreas::area<IIncidentsData>() const;
template std::shared_ptr<IModuleDetailsData> DataAreas::area<IModuleDetailsData>() const;
template std::shared_ptr<IModuleInformationData> DataAreas::area<IModuleInformationData>() const;
template std::shared_ptr<INotificationsData> DataAreas::area<INotificationsData>() const;
template std::shared_ptr<IObjectAccessGroupsData> DataAreas::area<IObjectAccessGroupsData>() const;
template std::shared_ptr<IObjectTagsData> DataAreas::area<IObjectTagsData>() const;
template std::shared_ptr<IObjectTargetsData> DataAreas::area<IObjectTargetsData>() const;
template std::shared_ptr<IPerformanceStatsData> DataAreas::area<IPerformanceStatsData>() const;
template std::shared_ptr<IProcessTreesData> DataAreas::area<IProcessTreesData>() const;
template std::shared_ptr<IProcessesData> DataAreas::area<IProcessesData>() const;
template std::shared_ptr<IPurgeData> DataAreas::area<IPurgeData>() const;
template std::shared_ptr<IRuleActionsData> DataAreas::area<IRuleActionsData>() const;
template std::shared_ptr<IRulesEditingData> DataAreas::area<IRulesEditingData>() const;
template std::shared_ptr<IRulesVersionsData> DataAreas::area<IRulesVersionsData>() const;
template std::shared_ptr<IStoredRulesData> DataAreas::area<IStoredRulesData>() const;
template std::shared_ptr<ITelemetryData> DataAreas::area<ITelemetryData>() const;
template std::shared_ptr<IUserDirectoryData> DataAreas::area<IUserDirectoryData>() const;
// The order of this list has no effect; it follows the table so that a missing entry is easy to
// spot.
template std::shared_ptr<IWebhooksData> DataAreas::area<IWebhooksData>() const;

}  // namespace da

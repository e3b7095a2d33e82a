/*
 * Joins the area interfaces into a single abstract class and adds the calls that belong to no one
 * area: the language, the external incident switch and the thread's connections. Each area is a
 * virtual base, so an implementation can also inherit classes that derive virtually from one area
 * and implement it, and both paths meet in one shared base object. With plain inheritance the area
 * would exist twice and this side's pure virtual methods would stay unimplemented. An
 * IDataAccessPtr converts implicitly to a shared_ptr of an area and shares ownership; the way back
 * from a virtual base needs a dynamic cast, since static_cast does not compile.
 */
#pragma once

#include <memory>

#include "db/access/IActionHistoryData.h"
#include "db/access/IAlarmDashboardsData.h"
#include "db/access/IAlarmDetailsData.h"
#include "db/access/IAlarmExclusionPropertiesData.h"
#include "db/access/IAlarmFloodData.h"
#include "db/access/IAlarmLookupsData.h"
#include "db/access/IAlarmObjectsData.h"
#include "db/access/IAlarmRecordsData.h"
#include "db/access/IAutoExclusionsData.h"
#include "db/access/IBackgroundTasksData.h"
#include "db/access/IBlockedHashesData.h"
#include "db/access/ICloudBlockedHashesData.h"
#include "db/access/ICloudConnectDetectionsData.h"
#include "db/access/ICloudExportData.h"
#include "db/access/ICloudRulesData.h"
#include "db/access/IComputersData.h"
#include "db/access/IConfigurationData.h"
#include "db/access/IConsoleExclusionsData.h"
#include "db/access/IConsoleRulesData.h"
#include "db/access/IConsoleSyncData.h"
#include "db/access/IConsoleUsersData.h"
#include "db/access/IContentTranslationsData.h"
#include "db/access/IDatabaseServerData.h"
#include "db/access/IDetectionStatisticsData.h"
#include "db/access/IDiagnosticTasksData.h"
#include "db/access/IEventSearchData.h"
#include "db/access/IExclusionTemplatesData.h"
#include "db/access/IFileDirCacheData.h"
#include "db/access/IGroupsData.h"
#include "db/access/IHashBlockingData.h"
#include "db/access/IIncidentContextData.h"
#include "db/access/IIncidentGraphData.h"
#include "db/access/IIncidentsData.h"
#include "db/access/IModuleDetailsData.h"
#include "db/access/IModuleInformationData.h"
#include "db/access/INotificationsData.h"
#include "db/access/IObjectAccessGroupsData.h"
#include "db/access/IObjectTagsData.h"
#include "db/access/IObjectTargetsData.h"
#include "db/access/IPerformanceStatsData.h"
#include "db/access/IProcessTreesData.h"
#include "db/access/IProcessesData.h"
#include "db/access/IPurgeData.h"
#include "db/access/IRuleActionsData.h"
#include "db/access/IRulesEditingData.h"
#include "db/access/IRulesVersionsData.h"
#include "db/access/IStoredRulesData.h"
#include "db/access/ITelemetryData.h"
#include "db/access/IUserDirectoryData.h"
#include "db/access/IWebhooksData.h"

namespace dbc
{
// A declaration is enough here, because getConnection and getConnectionForRetry merely name the
// type inside a std::shared_ptr, which may hold an incomplete type. The pointer keeps the deleter
// it was given when it was created, so code that just passes a connection on or drops it needs no
// definition either; code that calls a member of the connection must include the class's own
// header. The declaration has to stay in namespace dbc: inside da it would introduce a different
// type, and the dbc::Connection named in the two return types would not be found through it.
class Connection;
}  // namespace dbc

namespace da
{

// The one door to the relational database for request handlers, tasks, periodic jobs and the
// start-up. An object is made for one use and dropped; every operation runs on the calling thread's
// connection. Operations return true when their work succeeded, false when their own check failed,
// and throw dbc::SQLException when the database stays unusable after the allowed attempts.
// It is the union of the areas' interfaces; a class that needs only a few of them takes those.
class IDataAccess : public virtual IDatabaseServerData,
                    public virtual IPurgeData,
                    public virtual IEventSearchData,
                    public virtual IConfigurationData,
                    public virtual IActionHistoryData,
                    public virtual IPerformanceStatsData,
                    public virtual IConsoleSyncData,
                    public virtual IWebhooksData,
                    public virtual IRulesVersionsData,
                    public virtual INotificationsData,
                    public virtual IIncidentsData,
                    public virtual IDiagnosticTasksData,
                    public virtual IStoredRulesData,
                    public virtual IRulesEditingData,
                    public virtual IObjectTargetsData,
                    public virtual IObjectAccessGroupsData,
                    public virtual IObjectTagsData,
                    public virtual IContentTranslationsData,
                    public virtual IGroupsData,
                    public virtual ITelemetryData,
                    public virtual IModuleInformationData,
                    public virtual IConsoleUsersData,
                    public virtual IFileDirCacheData,
                    public virtual IAlarmFloodData,
                    public virtual IAlarmRecordsData,
                    public virtual IAlarmLookupsData,
                    public virtual IAlarmExclusionPropertiesData,
                    public virtual IDetectionStatisticsData,
                    public virtual IExclusionTemplatesData,
                    public virtual IProcessesData,
                    public virtual IProcessTreesData,
                    public virtual IUserDirectoryData,
                    public virtual IComputersData,
                    public virtual IBlockedHashesData,
                    public virtual IModuleDetailsData,
                    public virtual IAlarmDashboardsData,
                    public virtual ICloudConnectDetectionsData,
                    public virtual IAlarmDetailsData,
                    public virtual IHashBlockingData,
                    public virtual IAlarmObjectsData,
                    public virtual IBackgroundTasksData,
                    public virtual ICloudBlockedHashesData,
                    public virtual ICloudRulesData,
                    public virtual IRuleActionsData,
                    public virtual IConsoleExclusionsData,
                    public virtual IConsoleRulesData,
                    public virtual IIncidentGraphData,
                    public virtual IIncidentContextData,
                    public virtual ICloudExportData,
                    public virtual IAutoExclusionsData
{
public:
    using time_point = utils::TimePoint;

    ~IDataAccess() override = default;

    virtual void setLanguageId(int languageId) = 0;
    virtual void setExternalIncidentManagement(bool enabled) = 0;

    virtual std::shared_ptr<dbc::Connection> getConnection() = 0;
    virtual std::shared_ptr<dbc::Connection> getConnectionForRetry() = 0;
};

using IDataAccessPtr = std::shared_ptr<IDataAccess>;

}  // namespace da

#pragma once

#include <cstdint>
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
#include "db/access/DataAccessArea.h"
#include "db/access/DataAccessCore.h"
#include "db/access/DatabaseServerDataAccess.h"
#include "db/access/DetectionStatisticsDataAccess.h"
#include "db/access/DiagnosticTasksDataAccess.h"
#include "db/access/EventSearchDataAccess.h"
#include "db/access/ExclusionTemplatesDataAccess.h"
#include "db/access/FileDirCacheDataAccess.h"
#include "db/access/GroupsDataAccess.h"
#include "db/access/HashBlockingDataAccess.h"
#include "db/access/IDataAccess.h"
#include "db/access/IncidentContextDataAccess.h"
#include "db/access/IncidentGraphDataAccess.h"
#include "db/access/IncidentsDataAccess.h"
#include "db/access/ModuleDetailsDataAccess.h"
#include "db/access/ModuleInformationDataAccess.h"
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
#include "db/statements/RetrySqlCall.h"

namespace utils
{
class ConfigurationManager;
}
class IReporting;
namespace dbc
{
class IConnectionManager;
class ISqlStatementsHandler;
}  // namespace dbc

namespace da
{
class ITranslationResources;

// The data-access façade over the calling thread's connection of the connection manager: every area's
// implementation on one shared core. Holds no connection and starts no thread; the objects it points to
// belong to the application and must outlive it.
class DataAccess : public IDataAccess,
                   public DatabaseServerDataAccess,
                   public PurgeDataAccess,
                   public EventSearchDataAccess,
                   public ConfigurationDataAccess,
                   public ActionHistoryDataAccess,
                   public PerformanceStatsDataAccess,
                   public ConsoleSyncDataAccess,
                   public WebhooksDataAccess,
                   public RulesVersionsDataAccess,
                   public NotificationsDataAccess,
                   public IncidentsDataAccess,
                   public DiagnosticTasksDataAccess,
                   public StoredRulesDataAccess,
                   public RulesEditingDataAccess,
                   public ObjectTagsDataAccess,
                   public ContentTranslationsDataAccess,
                   public ObjectTargetsDataAccess,
                   public ObjectAccessGroupsDataAccess,
                   public GroupsDataAccess,
                   public TelemetryDataAccess,
                   public ModuleInformationDataAccess,
                   public ConsoleUsersDataAccess,
                   public FileDirCacheDataAccess,
                   public AlarmFloodDataAccess,
                   public AlarmRecordsDataAccess,
                   public AlarmLookupsDataAccess,
                   public AlarmExclusionPropertiesDataAccess,
                   public DetectionStatisticsDataAccess,
                   public ExclusionTemplatesDataAccess,
                   public ProcessesDataAccess,
                   public ProcessTreesDataAccess,
                   public UserDirectoryDataAccess,
                   public ComputersDataAccess,
                   public BlockedHashesDataAccess,
                   public ModuleDetailsDataAccess,
                   public AlarmDashboardsDataAccess,
                   public CloudConnectDetectionsDataAccess,
                   public AlarmDetailsDataAccess,
                   public HashBlockingDataAccess,
                   public AlarmObjectsDataAccess,
                   public BackgroundTasksDataAccess,
                   public CloudBlockedHashesDataAccess,
                   public CloudRulesDataAccess,
                   public RuleActionsDataAccess,
                   public ConsoleExclusionsDataAccess,
                   public ConsoleRulesDataAccess,
                   public IncidentGraphDataAccess,
                   public IncidentContextDataAccess,
                   public CloudExportDataAccess,
                   public AutoExclusionsDataAccess
{
public:
    using time_point = utils::TimePoint;

    // configuration and translationResources may be null. retryOptions replaces the retry policy's wait
    // and random seed (tests).
    DataAccess(dbc::IConnectionManager* connectionManager, utils::ConfigurationManager* configuration,
               da::ITranslationResources* translationResources, int maxAttempts,
               const dbc::ISqlStatementsHandler* statementsHandler, IReporting& reporting,
               dbc::RetryOptions retryOptions = {});
    ~DataAccess() override = default;

    void setLanguageId(int languageId) override;
    void setExternalIncidentManagement(bool enabled) override;
    std::shared_ptr<dbc::Connection> getConnection() override;
    std::shared_ptr<dbc::Connection> getConnectionForRetry() override;

protected:
    // For the cloud-rules variant: a core with the object kinds and the banned-hashes counter of its own.
    explicit DataAccess(const std::shared_ptr<DataAccessCore>& core);
};

}  // namespace da

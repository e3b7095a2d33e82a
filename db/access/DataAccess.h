#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "db/access/IDataAccess.h"
#include "db/statements/RetrySqlCall.h"
#include "db/statements/SqlStatementId.h"

namespace utils
{
class ConfigurationManager;
}
class IReporting;
namespace dbc
{
class ISqlStatementsHandler;
}  // namespace dbc

namespace da
{
// Only the translation operations use it.
class ITranslationResources;
}  // namespace da

namespace dbc
{
class IConnectionManager;
class PreparedStatement;
}  // namespace dbc

namespace da
{

// The data-access façade over the calling thread's connection of the connection manager. Holds no
// connection and starts no thread; the objects it points to belong to the application and must
// outlive it.
class DataAccess : public da::IDataAccess
{
public:
    // configuration and translationResources may be null. retryOptions replaces the retry policy's wait
    // and random seed (tests).
    DataAccess(dbc::IConnectionManager* connectionManager, utils::ConfigurationManager* configuration,
               da::ITranslationResources* translationResources, int maxAttempts,
               const dbc::ISqlStatementsHandler* statementsHandler, IReporting& reporting,
               dbc::RetryOptions retryOptions = {});
    ~DataAccess() override = default;

    void setLanguageId(int languageId) override;
    void setExternalIncidentManagement(bool enabled) override;
    dbc::EDbmsType getDbmsType() override;

    std::string getDbmsVersion(bool full) override;
    bool doesDatabaseExist(std::string_view name) override;

    std::optional<StoredEventsStats> getEventsStoredStats(bool overNonEmptyPartitions) override;
    std::vector<sql_common::BasicEventInfo> getEventsMatchingQuery(const std::string& query) override;
    std::int64_t getDatabaseTotalSize() override;
    std::int64_t getDbDataSize() override;
    bool isLocalOrMsSqlServer() override;
    std::optional<std::int64_t> getDbTempDataSize() override;
    std::int64_t getRedoLogSize() override;
    std::int64_t getBinLogsSize() override;
    da::TransactionLogSettings getTransactionLogSettings() override;

    bool dumpTable(std::string_view tableName, std::filesystem::path directory) override;
    bool dumpRunningQueries(const std::filesystem::path& file) override;

    std::optional<da::DbDirectoryPaths> getLocalDbTempDirPath() override;
    std::optional<da::DbDirectoryPaths> getDbTempDirPath() override;

    void checkDbmsSettings(bool cloud) override;

    bool fixPartitions() override;
    std::vector<std::string> getOptimizeTablesQueue(const time_point& since) override;
    bool optimizeTable(const std::string& table) override;
    bool updateStorageDays(const std::int32_t days[2]) override;
    std::optional<std::pair<std::int32_t, std::int32_t>> getStorageDays() override;

    std::string getDbServerHost() override;
    bool isDbServerLocal() override;

    std::optional<std::string> getDbSetting(std::string_view name) override;

    da::PartitionRotation rotateEventPartitions(bool flag, std::int32_t purgeId) override;
    std::optional<std::int64_t> getPartitionInterval() override;
    std::optional<std::int32_t> insertNewPurge() override;
    void updatePurgeStats(const time_point& when, const std::string& text, std::uint32_t first,
                          std::uint32_t second) override;
    std::vector<da::PurgeStats> getPurgeStats() override;
    std::optional<da::PurgeStats> getPurgeStatsById(std::int32_t purgeId) override;

    bool testDbLock(std::u16string_view name) override;

    da::ProcessesPurged purgeProcesses(const time_point& before, std::int64_t limit) override;
    void cleanUpSequenceAndThresholdHits(time_point olderThan) override;
    void cleanupThresholdRuleEvalStates(const time_point& olderThan) override;
    void cleanupThresholdRuleEvalStatesForKelvo(const time_point& olderThan) override;
    std::uint64_t purgeSandvaultSubmissions() override;

    std::optional<std::pair<std::int64_t, std::int64_t>> getMinMax(std::string_view tableName,
                                                                   std::string_view columnName) override;

    std::unordered_map<int, std::string> getColumnsFilters(ColumnsFiltersCategory category) override;

    std::vector<std::string> getTopDebugStack(unsigned int count) override;
    std::vector<ah::ActionHistoryView> getActionHistoryBatchToExport(int batchSize,
                                                                     std::int64_t lastExportedId) override;
    void getDatabaseDebugInfoSince(const time_point& since,
                                   const std::function<void(const da::DebugTableEntry&)>& onEntry,
                                   const std::vector<da::DbLogCategory>& categories) override;

    std::optional<std::uint32_t> getGrowthStep(std::string_view table) override;
    void getPartitions(const std::function<void(const da::Partition&)>& onPartition) override;
    bool enumerateDbTempDirFiles(const std::function<void(const da::DbDataDirContent&)>& onFile) override;
    void getDbTables(const std::function<void(const da::DbTable&)>& onTable) override;
    std::vector<std::pair<std::string, std::uint32_t>> getPartitionedEventTables() override;

    std::optional<std::string> getLastCommittedServerVersion() override;
    void commitLastServerVersion(const std::string& version) override;

    void addDbLogMessage(const std::string& message, da::DbLogCategory category) override;
    void killConnection(const boost::uuids::uuid& requestId,
                        const std::function<boost::optional<unsigned long>()>& pidProvider) override;

    std::optional<std::string> getDatabaseId() override;
    void regenerateDatabaseId() override;

    std::vector<da::Measurement> getServerPerformanceStatistics(EMeasurmentType type, int periodMinutes) override;
    void addStat(std::uint64_t value, EMeasurmentType type) override;

    std::optional<StatisticsInfo> getServerPerformanceInfo() override;
    std::uint64_t storeServerPerformanceInfo(const StatisticsInfo& info) override;

    std::shared_ptr<dbc::Connection> getConnection() override;
    std::shared_ptr<dbc::Connection> getConnectionForRetry() override;
    bool storeObject(const ah::ActionHistoryRecord& record) override;
    bool tryStoreObject(const ah::ActionHistoryRecord& record) override;

    std::unordered_map<std::string, std::string> getPolicyConfig() override;
    void setConfigValue(const std::string& key, const std::string& value) override;
    void setPolicyConfigValue(const std::string& key, const std::string& value) override;
    bool removeConfigValue(const std::string& key) override;
    bool removePolicyConfigValue(const std::string& key) override;
    std::optional<std::string> getConfigValue(const std::string& key) override;

    // Console synchronisation.
    std::vector<da::ConsoleIncident> getFreshOpenIncidents() override;
    std::vector<boost::uuids::uuid> getIncidentMachines(std::int32_t incidentId) override;
    std::vector<std::string> getUsersWithStaleADInfo(utils::Ticks maxAge) override;
    void setUserInfo(const da::ExtendedUserInfo& info) override;
    void setUsersLastUpdated(const std::vector<std::string>& users) override;
    void addDyvaultInfo(const da::DyvaultRecord& info) override;
    da::AlarmReportBatch getAlarmsBatchForReporting(int limit, int lastId) override;
    da::AlarmReportBatch getExtendedAlarmsBatchForReporting(int limit, int lastId) override;
    da::DetectionResolutionBatch getAlarmsResolvedInfoBatchForMendrix(int limit, std::int64_t lastId) override;
    void updatePendingDetectionEvents(const std::vector<da::PendingDetectionState>& states) override;
    std::uint64_t mergePendingDetectionEvents() override;
    void updateMendrixUserNames(const std::vector<da::ConsoleUserName>& users) override;
    std::optional<std::string> getTalisoUsername(const boost::uuids::uuid& user) override;
    void setTalisoUserDetails(const boost::uuids::uuid& user, const std::string& name,
                              const std::optional<boost::uuids::uuid>& homeGroup = std::nullopt,
                              std::optional<bool> staff = std::nullopt) override;
    void updateMachineDisplayNameAndDescription(const boost::uuids::uuid& uuid, const std::u16string& name,
                                                const std::u16string& description) override;
    void updateMachinesIsolationStatus(const std::vector<boost::uuids::uuid>& computers) override;
    std::vector<std::int64_t> selectAlertsIds() override;
    void deleteAlertsIds(const std::vector<std::int64_t>& ids) override;
    void insertAlerts(const std::vector<da::ConsoleAlert>& alerts) override;
    void updateAccessGroupsOnGroupRemoval(const std::map<std::int32_t, std::vector<std::int32_t>>& moves) override;
    std::set<std::int64_t> getObjectsForTargets(const std::vector<std::int32_t>& targets,
                                                ah::DatabaseObjectType kind) override;
    std::set<std::int64_t> getActiveRuleIdsForFamilyIds(const std::set<std::int64_t>& families) override;
    void updateRevisions(const std::set<std::int64_t>& objects, ah::DatabaseObjectType kind) override;
    std::map<std::int32_t, std::vector<da::MachineTagState>> getMachinesTagStateSince(const std::tm& since) override;

    // Webhooks.
    std::uint64_t initNewWebhooksReceivers() override;
    std::uint64_t updateSingleWebhooksProgress(const da::WebhooksReceiverDbRecord& receiver) override;
    void updateWebhooksUnavailableTimestamp(std::int32_t receiverId, std::optional<time_point> since) override;
    void updateWebhooksFailsCounter(std::int32_t receiverId, std::uint32_t count) override;
    std::size_t syncActiveWebhooksReceivers(std::uint64_t maxReceivers, std::vector<std::string>& addresses) override;
    void disableExpiredReceivers(const time_point& expiredBefore) override;
    bool isWebhooksReceiverEnabled(const std::string& address) override;
    std::optional<da::WebhooksReceiverDbRecord> getSingleEnabledWebhooksReceiver(const std::string& address) override;
    void insertWebhookReceivers(const std::vector<da::WebhookAddressesData>& receivers) override;
    std::vector<da::WebhooksReceiverDbRecord> getAllWebhookReceivers() override;
    void setWebhookEnabled(std::int32_t receiverId, bool enabled) override;
    std::vector<da::IncidentId> getWebhooksIncidentsBatch(std::int32_t afterIncidentId,
                                                          std::uint32_t batchSize) override;
    std::vector<da::IncidentUpdated> getWebhooksIncidentChangesBatch(std::int64_t afterActionHistoryId,
                                                                     std::uint32_t batchSize) override;
    std::vector<da::AlarmId> getWebhooksAlarmsBatch(std::int32_t afterAlarmId, std::uint32_t batchSize) override;
    std::vector<da::AlarmModificationInfo> getWebhooksAlarmChangesBatch(std::int64_t afterActionHistoryId,
                                                                        std::uint32_t batchSize) override;
    std::optional<std::int32_t> getNextAlarmIdNewerThan(std::int32_t afterId, time_point since) override;
    std::optional<std::int64_t> getNextActionHistoryIdNewerThan(std::int64_t afterId, time_point since) override;
    std::optional<std::int32_t> getNextIncidentIdNewerThan(std::int32_t afterId, time_point since) override;

    // Rules-evaluation data versions.
    std::int32_t getModulesSafeFlagsVersion() override;
    std::int32_t getCurrentRulesRevision() override;
    ChangedRuleEngineData<ChangedRule> getRulesListChangedSinceVersion(int sinceVersion) override;
    std::int32_t getExclusionsVersion() override;
    std::int32_t getCurrentTagsObjectsRevision() override;
    ChangedRuleEngineData<ChangedExclusion> getExclusionsInfo(int sinceVersion) override;
    ChangedRuleEngineData<ChangedModuleSafeFlag> getModulesSafeFlagInfo(int sinceVersion) override;
    ChangedRuleEngineData<ChangedModuleTags> getModulesTagsChangedSinceVersion(int sinceVersion) override;

    // Notifications, incidents and diagnostic tasks.
    void newNotification(NotificationType type, std::int64_t objectId, std::int64_t secondaryObjectId,
                         std::int64_t tertiaryObjectId, const std::string& additionalInfo,
                         const std::optional<time_point>& expiration) override;
    void updateNotification(NotificationType type, std::string_view setFragment, std::string_view whereFragment,
                            const std::function<void(dbc::PreparedStatement*, int)>& binder) override;
    void insertUpdateFullDbNotification(bool confirmed) override;
    std::vector<da::NotificationInfo> getCurrentNotifications() override;
    bool resolveNotifications(const std::vector<int>& ids, NotificationState state,
                              const da::AuditActor* actor) override;
    bool resolveNotificationsForDeletedExclusions() override;
    std::int32_t getNotificationDescriptionId(NotificationType type, std::int64_t objectId,
                                              std::int64_t secondaryObjectId,
                                              const std::string& additionalInfo) override;
    std::vector<int> getExpiredActiveNotificationIds() override;
    std::int64_t getNumberOfAccessibleActiveNotifications(const std::vector<std::int32_t>& accessGroupIds) override;
    std::vector<boost::uuids::uuid>
    getClosedAnnouncements(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>& user) override;
    void markAnnouncementAsClosed(const da::Announcement& announcement) override;
    void purgeOldAnnouncements(const std::vector<boost::uuids::uuid>& currentIds) override;
    void updateNotificationsDescriptions() override;
    std::vector<int> getIncidentsToAutoClose() override;
    bool updateIncidentStatus(int incidentId, std::int32_t status, const std::optional<std::int32_t>& reason,
                              bool staffFlag, const da::AuditActor* actor) override;
    std::vector<int> getDiagnosticTasksToPurge(const time_point& since) override;
    void removeDiagnosticTaskFromRule(int taskId) override;
    void purgeDiagnosticTaskData(int taskId) override;
    int insertNewDiagnosticTask(const boost::uuids::uuid& analysisUuid) override;
    void updateRuleDiagnosticTaskId(int ruleId, int taskId) override;
    void disableDiagnosticTask(int taskId) override;
    std::optional<int> getRuleAssociatedToDiagnosticTask(int taskId) override;
    std::int32_t getDiagnosticTaskNumberOfStoredDetections(int taskId) override;
    std::optional<std::string> getDiagnosticReportContent(int taskId) override;
    std::optional<boost::uuids::uuid> getDiagnosticTaskAnalysisUuid(int taskId) override;
    bool markExclusionsWithEnabled(const std::vector<std::int64_t>& ids, bool enabled,
                                   const da::AuditActor* actor) override;
    bool updateExclusionsIdsForRules(const std::vector<int>& exclusionIds, const std::vector<int>& ruleFamilyIds,
                                     const da::AuditActor* actor) override;
    bool deleteExclusionFromRule(int exclusionId, int ruleFamilyId, const da::AuditActor* actor) override;

    // Rules, exclusions, tags and translations of the built-in content.
    std::vector<RuleStatusAndFlags> getInternalRulesStatus() override;
    std::vector<RuleStatusAndFlags> getActiveRulesStatus() override;
    std::optional<RuleStatusAndFlags> getRuleStatus(int ruleId) override;
    std::optional<sql_common::RuleIds> findRuleIdWhereGuid(IReporting& reporting,
                                                           const boost::uuids::uuid& guid) override;
    std::optional<std::string> getRuleBody(int ruleId) override;
    std::optional<RuleInfoForRulesEngine> getRuleInfoForRulesEngine(int ruleId) override;
    std::vector<int> getExclusionsIdsForRule(int ruleId) override;
    std::optional<RuleDiagnosticTask> getDiagnosticTaskByRule(int ruleId) override;
    std::vector<std::pair<Exclusion, std::string>> getExclusionsForRule(int ruleFamilyId, bool onlyEnabled) override;
    std::unordered_set<int> getAllRulesIdsFromFamilyIds(const std::vector<int>& ruleFamilyIds) override;
    sql_common::RuleIds updateRuleByGuid(const RuleToStore& rule, std::string_view xml, bool valid,
                                         const std::vector<int>& targets, RuleFlags flags, bool replaceTargets,
                                         audit_log::IAuditContext* audit,
                                         boost::optional<unsigned int> buildNumber) override;
    bool markRuleWithEnabled(int ruleId, bool enabled, audit_log::IAuditContext* audit) override;
    bool markRuleWithRemoved(int ruleId, int ignored, audit_log::IAuditContext* audit) override;
    void clearRuleFlagNew(int ruleId) override;
    void enableReferencedRules(int ruleId) override;
    std::int64_t getNewOrUpdatedRulesCount() override;
    std::int64_t getNewOrUpdatedExclusionsCount() override;
    std::vector<int> getTargetsForObject(ah::DatabaseObjectType type, std::int64_t objectId) override;
    std::optional<int> getObjectAccessGroup(std::int64_t objectId, ah::DatabaseObjectType type) override;
    bool updateObjectAccessGroup(std::int64_t objectId, int accessGroup, ah::DatabaseObjectType type,
                                 const AuditActor* actor) override;
    TargetsByRules getTargetsForAllRules() override;
    TargetsByExclusions getTargetsForAllExclusions() override;
    bool attachTagsToObject(const std::vector<std::string>& tags, std::int64_t objectId, ah::DatabaseObjectType type,
                            const AuditActor* actor) override;
    bool detachTagsFromObject(const std::vector<std::string>& tags, std::int64_t objectId, ah::DatabaseObjectType type,
                              const AuditActor* actor) override;
    bool setTagsForObject(const std::vector<std::string>& tags, std::int64_t objectId, ah::DatabaseObjectType type,
                          const AuditActor* actor) override;
    std::vector<std::string> getTagsForObject(std::int64_t objectId, ah::DatabaseObjectType type) override;
    TagDataById getTagDataForObject(std::int64_t objectId, ah::DatabaseObjectType type) override;
    std::vector<GenericObjectReference> getObjectsBoundToTag(std::int32_t tagId) override;
    std::optional<RemovedTag> removeTag(std::int32_t tagId, const AuditActor* actor) override;
    std::vector<TagObjectCount> getTagObjectCount(std::int32_t tagId) override;
    std::vector<ExclusionState> getInternalExclusionsStates() override;
    std::vector<int> getDuplicatedInternalExclusions() override;
    bool deleteExclusions(const std::vector<int>& ids, const AuditActor* actor) override;
    std::vector<int> getRuleFamilyIdsForExclusion(const std::vector<boost::uuids::uuid>& ruleGuids) override;
    std::optional<int> newExclusionForRule(const Exclusion& exclusion, const std::string& xml,
                                           const std::vector<int>& targets, const AuditActor* actor) override;
    std::optional<StoredExclusion> getExclusion(int exclusionId) override;
    bool updateExclusion(const Exclusion& exclusion, const std::string& xml, const std::vector<int>& targets,
                         bool updateTargets, const AuditActor* actor) override;
    void updateRuleLocalizationBatch(const std::vector<RuleLocalization>& localizations) override;
    void updateTagsLocalization(const std::vector<RuleTagSingleLocalization>& localizations) override;
    void updateMitreTechniques(const std::vector<MitreField>& techniques) override;
    std::vector<std::int64_t> getPresentTranslationResources() override;
    bool wasNewLanguageAdded() override;
    void updateTranslations(const std::vector<TranslationResource>& resources) override;
    void ensureTranslatorResource(std::int64_t resourceId) override;

    // Computer groups.
    std::vector<da::GroupInfoAndParentId> getAllGroups() override;
    std::optional<da::Groups> getRootGroupId() override;
    std::set<std::int32_t> getAllGroupIds() override;
    std::optional<da::GroupInfo> getGroupDataByUuidAndFqdn(const da::NodeUuid& uuid, std::string_view name) override;
    da::NewGroup newGroup(const da::GroupInfo& info, EClientConnectionInfo connection) override;
    void removeGroup(std::int32_t id) override;
    void updateGroupFqdnUuid(std::int32_t id, const NodeInfo& node) override;
    void updateGroupParent(std::int32_t id, std::int32_t parentId) override;
    std::optional<da::GroupMachineInfo> getGroupMachineDataFromDb(std::int32_t id) override;
    std::optional<da::MachineContactTimes> getMachineConnectionAndStatusCheckInfo(std::int32_t machineId) override;
    void markGroupsWithRemoved(const std::vector<std::int32_t>& ids, bool removed) override;
    std::optional<bool> isGroupRemoved(std::int32_t id) override;
    void updateLocationType(std::int32_t id, std::int32_t locationType) override;
    void updateTenantUuid(std::int32_t id, const da::NodeUuid& tenant) override;
    bool groupHasAlarms(std::int32_t groupId) override;

    // Telemetry.
    std::uint32_t getClientsCount() override;
    da::DbTelemetryInfo getDbTelemetryInfo() override;
    std::optional<da::DailyEventsSummary> getSummaryDailyEventsFromYesterday() override;

    // Module information.
    std::optional<da::StoredModuleMetadata> getModuleMetadata(const utils::UniqueModuleIdentifier& identifier) override;
    std::vector<da::ModuleCachedData>
    getModuleCachedData(const std::vector<utils::UniqueModuleIdentifier>& identifiers) override;
    std::unordered_set<utils::UniqueModuleIdentifier> getModulesWithStaleRepunetInfo() override;
    bool updateCloudInfo(const da::CloudInfo& info, bool create, std::int64_t version) override;
    bool updateModuleMetadata(const ::da::ModuleMetadata& metadata, std::int64_t version) override;
    std::optional<std::int64_t> getModuleIdByHash(const utils::UniqueModuleIdentifier& identifier) override;
    std::optional<utils::UniqueModuleIdentifier> getModuleHash(std::int64_t moduleId) override;
    std::vector<std::int32_t> getComputersWhereModuleSeen(std::int64_t moduleId) override;
    std::optional<std::vector<da::Target>>
    getTargetsDetailsForBlockedHash(const utils::UniqueModuleIdentifier& identifier) override;
    std::vector<da::Target> getTargetsDetailsForSafeFlag(std::int64_t moduleId) override;
    std::vector<std::int32_t> getTargetsForModuleSafeFlag(const utils::UniqueModuleIdentifier& identifier) override;
    da::ModuleTagSet getTagsForModuleByHash(const utils::UniqueModuleIdentifier& identifier) override;
    std::optional<std::int32_t> getModuleFileOrigin(const utils::UniqueModuleIdentifier& identifier,
                                                    std::int32_t computerId) override;
    std::vector<da::WebConsoleUserEx> getWebConsoleUsers() override;
    // Audit records of one operation on its own connection and in its transaction: on MySQL in INSERT
    // statements of at most 1000 rows, on Microsoft SQL Server through one bulk load and one copy. origin
    // is stored with every row (0 the console's and the server's own actions, 1 external ones). True when
    // stored; database and bulk-file failures are thrown.
    bool storeAuditRecords(const std::vector<ah::ActionHistoryRecord>& records, dbc::Connection* connection,
                           std::int32_t origin);
    // Records collected elsewhere (the event store writer's): stored in a transaction of their own with the
    // façade's retries, through the same path.
    bool storeCollectedAuditRecords(const std::vector<ah::ActionHistoryRecord>& records, std::int32_t origin) override;

    // File and directory id cache.
    da::PopularFilesAndDirectories getMostPopularFilesAndDirectories(std::uint64_t limit) override;

    // Alarm flood prevention.
    std::optional<std::int32_t> getRuleFamilyIdFromRuleId(std::int32_t ruleId) override;
    std::vector<std::int32_t> getSilentRuleIds() override;
    std::vector<sql_common::RuleIds>
    getRuleIdsFamilyIdsByUuids(const std::vector<boost::uuids::uuid>& ruleGuids) override;
    std::vector<std::pair<std::int32_t, std::string>> getEnabledExclusionsBody() override;
    std::vector<std::int32_t> getExclusionRuleFamilyIds(std::int32_t exclusionId) override;

    // Alarm flood prevention.
    std::optional<utils::TimePoint> getAlarmsMutingDate(const da::AlarmKindInfo& kind) override;
    std::pair<std::optional<utils::TimePoint>, std::optional<utils::TimePoint>>
    getAlarmsMutingDates(const da::AlarmKindInfo& kind, std::int32_t otherGroupId) override;
    bool insertAlarmsMutingDate(const da::AlarmKindInfo& kind, utils::TimePoint mutedUntil) override;
    std::uint64_t deleteAlarmsMutingWithPastDate(std::int32_t groupId, utils::TimePoint now) override;
    std::uint64_t getAlarmsCountForGivenPeriodAndKind(const da::AlarmKindInfo& kind, bool groupLevel,
                                                      utils::TimePoint since) override;
    std::uint64_t getAlarmsCountForGivenPeriodAndRule(std::int32_t ruleId, std::int32_t groupId,
                                                      std::int64_t periodSeconds) override;
    std::vector<std::uint64_t> getAlarmsFloodCounts(const std::vector<da::AlarmFloodCount>& counts) override;

    // Alarm records and resolution.
    std::optional<std::int32_t> getMachineByUuid(const boost::uuids::uuid& uuid) override;
    std::optional<std::int32_t> getGroupIdForAlarm(std::int32_t alarmId) override;
    std::optional<std::int32_t> getGroupIdForProcess(std::int64_t processId) override;

    // Alarm lookups, counts per rule and the console's changes of priority and global mark.
    std::optional<da::AlarmRemediation> getAlarmRemediationInfo(std::int32_t alarmId) override;
    std::optional<std::int32_t> getAlarmByUuid(const boost::uuids::uuid& uuid) override;
    std::vector<utils::TimePoint> getAlarmsTriggerTimeByUuids(const std::vector<boost::uuids::uuid>& uuids) override;
    std::vector<std::pair<std::int32_t, std::int64_t>>
    getAlarmsCountForGivenPeriod(utils::TimePoint from, utils::TimePoint to,
                                 const std::vector<std::int32_t>& groupIds) override;
    std::vector<boost::uuids::uuid> getAlarmUuidsByIds(const std::vector<std::int32_t>& alarmIds) override;
    bool updateAlarmWithPriority(const std::vector<std::int64_t>& alarmIds, std::int32_t priority,
                                 const da::AuditActor* actor) override;
    void markAlarmsAsGlobal(const std::vector<std::int64_t>& alarmIds) override;

    // Alarm marking from the console.
    std::optional<std::uint64_t> updateAlarmWithResolved(const std::vector<da::AlarmResolutionInfo>& alarms,
                                                         const da::AuditActor* actor) override;

    // Alarm exclusion properties.
    bool getAlarmExclusionPropertiesForGivenDurationAndGroups(
        std::uint8_t operationType, std::int32_t ruleId, std::chrono::seconds window, std::int32_t sampleLimit,
        const std::vector<std::int32_t>& groupIds, std::vector<da::AlarmExclusionProperties>* properties) override;
    bool getAlarmExclusionPropertiesForGivenPeriodAndGroups(
        std::uint8_t operationType, std::int32_t ruleId, utils::TimePoint from, utils::TimePoint to,
        std::int32_t sampleLimit, const std::vector<std::int32_t>& groupIds,
        std::vector<da::AlarmExclusionProperties>* properties) override;

    // Detection statistics for the management console's report.
    std::vector<da::DeviceDetectionCounts> getDetectionStatisticsForEachDevice(std::int32_t days) override;
    std::vector<da::DeviceDetectionTotals> getDetectionStatisticsTotal() override;

    // Exclusion templates from alarms and scripts.
    ExclusionTemplateForWizard getAlarmsExclusion(ExclusionTemplateForWizard proposal,
                                                  const std::vector<std::int64_t>& alarmIds) override;
    ExclusionTemplateForWizard getScriptsExclusion(ExclusionTemplateForWizard proposal,
                                                   const std::vector<std::int64_t>& scriptIds) override;

    // Processes.
    std::optional<da::Process> getProcess(std::int64_t processId) override;
    std::optional<da::Process> getProcessBasics(std::int64_t processId) override;
    std::optional<std::string> getProcessWorkingDirectory(std::int64_t processId) override;
    std::optional<std::int64_t> getProcessIdByUuid(const boost::uuids::uuid& uuid) override;
    std::vector<std::int64_t> getProcessChildProcesses(std::int64_t processId) override;
    bool updateScriptWithSafe(std::int64_t scriptId, bool safe, const da::AuditActor* actor) override;
    std::optional<da::KorvanConnectProcess> getProcessInfoForKorvanConnect(std::int64_t processId) override;
    std::optional<da::ProcessTreeParentInfo> getProcessTreeParentInfo(std::int64_t processId) override;
    da::ProcessTreeNodes getProcessTreeForKelvo(std::int64_t processId, int ancestorLevels, int descendantLevels,
                                                int maxDescendants) override;
    std::optional<da::ProcessTelemetryTree> getProcessTreeForTelemetry(std::int64_t processId) override;
    std::optional<std::int64_t> getProcessIdByKelvoUuid(const da::KelvoProcessIdentifier& id) override;
    std::optional<da::KelvoProcessIdentifier> getProcessKelvoUuidById(std::int64_t processId) override;
    std::vector<std::int64_t> getProcessIdsByKelvoUuids(
        const std::unordered_set<da::KelvoProcessIdentifier, da::KelvoProcessIdentifierHash>& ids) override;
    std::unordered_map<std::int64_t, da::KelvoProcessIdentifier>
    getProcessKelvoUuidsByIds(const std::vector<std::int64_t>& processIds) override;

    // Process trees of the console and the public API.
    std::optional<da::ProcessTreeNodeInfo> getProcessTreeNodeInfo(std::int64_t processId, bool allAlarms,
                                                                  int childLimit, int alarmLimit) override;
    da::ProcessTreeNodes getProcessTreeNodes(std::int64_t processId, int ancestorLevels, int descendantLevels,
                                             int alarmLimit, std::optional<int> childrenPerLevel) override;

    // Users' directory information.
    std::optional<da::ExtendedUserInfo> getUserInfo(std::int32_t userId) override;

    // Computers and stored events.
    std::optional<da::Machine> getMachine(std::int32_t machineId) override;
    std::vector<da::NetworkAdapter> getInterfacesFromID(std::int32_t machineId) override;
    std::vector<std::string> getGroupsNames(const std::vector<std::int32_t>& ids) override;
    void updateClientAgentVersion(std::uint32_t machineId, const da::AgentVersionNumbers& version) override;
    std::vector<da::ComputersByReceivedEvents>
    getComputersPercentageByReceivedEvents(const std::vector<std::shared_ptr<groups::INode>>& groups,
                                           std::uint32_t threshold) override;
    std::optional<std::vector<da::DailyEventsStats>> getDailyEventsStats() override;
    std::vector<da::EventsPerExecutableBin> getEventsPerExecutable(bool perInstance) override;
    std::optional<std::pair<std::int64_t, std::int64_t>> getEventIdRangeFromTimestampRange(const std::tm& from,
                                                                                           const std::tm& to) override;
    bool hasAmsiFragments(std::int64_t processId) override;
    std::vector<da::AmsiCollectedFragment> getAmsiCollectedFragments(std::int64_t processId) override;

    // Blocked hashes and module state.
    std::int32_t getBannedHashesVersion(std::optional<std::int32_t> seenVersion) override;
    // The next banned-hashes version, taken for one write: no other writer of the process gets it.
    std::int32_t reserveBannedHashesVersion();
    // Gives an unused reservation back when no later one was taken since.
    void releaseBannedHashesVersion(std::int32_t reserved);
    // Stamps the blocked rows of these modules with a new banned-hashes version, so that agents fetch them
    // (and their targets) again.
    void renewBannedVersions(const std::set<std::int64_t>& modules);
    std::int32_t getCurrentBannedVersion() override;
    bool blockHash(const utils::UniqueModuleIdentifier& identifier, bool shouldClean, const da::AuditActor* actor,
                   std::optional<std::int32_t> ruleId) override;
    bool cleanHash(const utils::UniqueModuleIdentifier& identifier, const da::AuditActor* actor) override;
    bool unblockHash(const utils::UniqueModuleIdentifier& identifier, const da::AuditActor* actor) override;
    std::vector<da::BanHashInfo> getBlockedModulesStatus(std::int32_t version1, std::int32_t version2) override;
    bool setModuleFlag(std::int64_t moduleId, std::int32_t flag, bool set, const da::AuditActor* actor) override;
    void clearModuleSandvaultKorvanState(std::int64_t moduleId) override;
    void setModuleSandvaultKorvanState(std::int64_t moduleId, std::int32_t state) override;
    void setModuleSandvaultKorvanSentOn(std::int64_t moduleId, utils::TimePoint sentOn) override;

    // Executables and module details, safety marking and module hashes.
    void updateTargetsForModuleSafeFlag(std::int64_t moduleId, const std::vector<std::int32_t>& groupIds) override;
    da::ModuleOrigins getModuleOrigins(std::int64_t moduleId, const std::vector<std::int32_t>& computerIds) override;
    std::optional<da::ModuleTypeFlags> getModuleTypeFlags(std::int64_t moduleId) override;
    std::optional<da::ModuleNameAndSize> getModuleNameAndSize(std::int64_t moduleId) override;
    std::optional<std::int32_t> getComputerIdForProcess(std::int64_t processId) override;
    std::optional<da::ModuleFilteringRule>
    getModuleFilteringRule(std::int64_t moduleId, std::int32_t groupId,
                           const std::vector<std::int32_t>& computerIds) override;

    // Alarm dashboards and details.
    std::vector<da::DailyObjects> getAlarmsTimeline(const std::map<std::string, std::string>& days,
                                                    da::AlarmTimelineType type) override;
    std::vector<da::ResolvedUnresolvedAlarms>
    getResolvedUnresolvedAlarms(const std::string& periodStart,
                                const std::vector<std::shared_ptr<groups::INode>>& groups) override;
    std::optional<da::AlarmGroupAndProcess> getGroupAndProcessForAlarm(std::int32_t alarmId) override;
    std::unordered_map<std::int32_t, da::AlarmMaliciousTarget>
    getAlarmsMaliciousTarget(const std::vector<std::int32_t>& alarmIds) override;
    std::optional<bool> isAlarmPrimary(std::int32_t alarmId) override;
    std::optional<std::string> getAlarmParentProcessCommandLine(std::int32_t alarmId) override;

    // Detections of the cloud connect API.
    std::optional<std::int32_t>
    getLatestDetectionIdForKorvanConnect(const std::vector<std::int32_t>& groupIds) override;
    std::optional<da::ConnectDetection> getDetectionForKorvanConnect(const boost::uuids::uuid& uuid) override;
    da::ConnectDetectionsPage getDetectionListForKorvanConnect(const std::vector<std::int32_t>& groupIds,
                                                               const da::ConnectDetectionsRequest& request,
                                                               bool excludeRemovedComputers) override;
    std::vector<da::ConnectDetectionV2>
    getDetectionDeltaV2ListForKorvanConnect(const std::vector<std::int32_t>& groupIds,
                                            const da::ConnectDetectionsDeltaRequest& request) override;
    std::vector<da::ConnectDetectionV2>
    getDetectionV2BatchForKorvanConnect(const std::vector<std::int32_t>& groupIds,
                                        const std::vector<boost::uuids::uuid>& uuids) override;

    // Alarm details for the console.
    std::optional<da::Alarm> getAlarm(std::int32_t alarmId) override;
    std::vector<da::MitreField> getMitreNames(std::int32_t ruleId) override;
    bool loadRuleDescriptionFromDatabase(da::Rule& rule) override;

    // Console users' settings, presets and external search pages, and the errors agents reported.
    std::optional<std::string> getUserSettings(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>& user,
                                               const std::string& section) override;
    void setUserSettings(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>& user, const std::string& section,
                         const std::string& value) override;
    std::vector<da::SearchPageInfo> getExternalSearchPages(da::ExternalSearchType type) override;
    void setExternalSearchPage(da::ExternalSearchType type, std::int8_t order, const std::string& label,
                               const std::string& link) override;
    bool deleteExternalSearchPage(std::int32_t searchPageId) override;
    std::vector<da::Preset> selectPresets(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>& user,
                                          const std::string& section) override;
    void updatePreset(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>& user, const std::string& section,
                      const da::Preset& preset) override;
    bool deletePreset(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>& user, const std::string& section,
                      const da::Preset& preset) override;
    void reportError(std::int32_t computerId, std::string_view message) override;
    da::ErrorPage getErrors(const std::vector<std::int32_t>& computerIds, std::uint64_t offset,
                            std::uint64_t count) override;

    // Hash checking, blocking, cleaning and unblocking.
    std::optional<ModuleBlockState> getModuleBlockState(const utils::UniqueModuleIdentifier& identifier) override;
    std::optional<ModuleBlockState> getModuleBlockStateById(std::int64_t moduleId) override;
    void insertTargets(ah::DatabaseObjectType type, std::int64_t objectId, const std::vector<int>& groupIds) override;
    void removeAllTargets(ah::DatabaseObjectType type, std::int64_t objectId) override;
    std::size_t removeTargetsForObject(std::int64_t objectId, ah::DatabaseObjectType type,
                                       const std::vector<int>& groupIds) override;
    bool renewBlockedHashVersion(std::int64_t moduleId) override;
    std::optional<std::int32_t> newBackgroundTask(const da::BackgroundTaskInfo& info, const da::AuditActor* actor,
                                                  std::int32_t accessGroupId) override;
    std::unique_ptr<da::BackgroundTaskInfo> getBackgroundTask(std::int32_t taskId, bool ruleFilter) override;
    void updateBackgroundTaskProgress(const da::BackgroundTaskInfo& info) override;
    bool setBackgroundTaskState(std::int32_t taskId, da::BackgroundTaskState state,
                                const da::AuditActor* actor) override;
    bool resumeBackgroundTask(std::int32_t taskId, const da::AuditActor* actor, bool clearResults,
                              bool renewAccess) override;
    bool deleteBackgroundTask(std::int32_t taskId, const da::AuditActor* actor) override;
    std::vector<std::unique_ptr<da::BackgroundTaskInfo>> getBackgroundTasks() override;
    bool renameBackgroundTask(std::int32_t taskId, const std::string& name, const da::AuditActor* actor) override;
    void cacheRuleDetectionsToReevaluate(std::int32_t taskId, bool ruleFlag, std::int32_t ruleId,
                                         const std::vector<std::shared_ptr<groups::INode>>& targetGroups) override;
    std::map<std::int32_t, da::ReevaluatedRuleInfo> fetchRuleDetectionsToReevaluate(std::int32_t taskId,
                                                                                    std::int32_t fromRuleId) override;
    void cleanRuleDetectionsCache(std::int32_t taskId) override;
    std::optional<std::int32_t> getResolveExclusionsTaskByExclusionId(std::int32_t exclusionId) override;
    void setResolveTaskIdForAlarms(std::int32_t taskId, const std::vector<std::int32_t>& alarmIds) override;
    void searchActionsDirect(ESqlStatement statement, const std::vector<std::int32_t>& repeats, std::int32_t taskId,
                             std::int64_t firstId, const std::string& text, std::int32_t step) override;
    std::optional<std::int64_t> getSearchRowsFound(std::int32_t taskId) override;
    std::uint64_t updateBackgroundTaskSearchResults(std::int32_t taskId, ESqlStatement statement) override;
    void copySearchBufferToSearchResults() override;
    std::optional<std::string> getNewAdvancedSearchQueryName(std::string_view prefix) override;
    bool addComment(std::int64_t objectId, ah::DatabaseObjectType type, const boost::uuids::uuid& author,
                    const std::string& text, const da::AuditActor* actor) override;
    std::vector<ModulesByPopularity> getModulesByPopularity(std::int32_t groupId) override;
    void searchActions(ESqlStatement statement, std::int32_t taskId, std::int32_t matchKind, std::int64_t from,
                       std::int64_t to, const std::string& pattern, std::int32_t patternCount,
                       std::int64_t limit) override;
    void searchActionsByJoinedDirectoryFile(std::int32_t taskId, std::int32_t matchKind, std::int64_t from,
                                            std::int64_t to, const std::string& directory, const std::string& file,
                                            std::int64_t limit) override;
    void searchActionsByJoinedMountPointDirectoryFile(std::int32_t taskId, std::int32_t matchKind, std::int64_t from,
                                                      std::int64_t to, std::uint32_t mountPoint,
                                                      const std::string& directory, const std::string& file,
                                                      std::int64_t limit) override;
    void searchActionsByJoinedMountPointDirectory(std::int32_t taskId, std::int32_t matchKind, std::int64_t from,
                                                  std::int64_t to, std::uint32_t mountPoint,
                                                  const std::string& directory, std::int64_t limit) override;
    void populateAdvancedSearchResults(const std::vector<da::SearchResultRow>& rows) override;

    // Objects related to alarms.
    std::vector<da::AlarmRelatedObjectsInfo> getAlarmObjectsInfo(const std::vector<std::int32_t>& alarmIds) override;
    bool getModulesIdsAndNamesByHash(const std::vector<utils::UniqueModuleIdentifier>& identifiers,
                                     utils::ModuleHashMap<da::GenericObjectInfo>* map) override;

    std::optional<std::uint32_t> getSqlProcessId() override;
    std::string getSqlProcessName() override;

    bool insertOrUpdateNimbraBlockedHash(const da::BanHashInfo& info) override;
    bool unblockNotPresentNimbraBlockedHashes(const std::vector<std::int64_t>& keptModuleIds) override;
    bool insertOrUpdateNimbraRule(const da::Rule& rule) override;
    bool insertOrUpdateNimbraExclusion(const da::Exclusion& exclusion) override;
    bool removeNotPresentNimbraRules(const std::vector<boost::uuids::uuid>& keptRuleUuids) override;
    bool removeNotPresentNimbraExclusions(const std::vector<boost::uuids::uuid>& keptExclusionUuids) override;
    std::int32_t getTagId(const std::string& name) override;
    bool incrementAllRulesRevision() override;

    // What the rule actions read.
    std::int64_t getProcessId(std::uint32_t pid, const utils::UniqueModuleIdentifier& image, utils::TimePoint start,
                              std::int32_t computerId) override;
    std::vector<utils::UniqueModuleIdentifier> getSuspiciousModulesForProcess(std::int64_t processId) override;
    bool hasLockingSandvaultSubmission(const std::array<std::uint8_t, 32>& key) override;
    std::optional<boost::uuids::uuid> getRuleUuid(std::int32_t ruleId) override;
    std::optional<Rule> getRule(std::int32_t ruleId) override;
    std::vector<std::string> getRulesNames() override;
    std::optional<std::int32_t> checkIfRuleExists(const std::string& name) override;
    std::optional<std::int32_t> getRecentRuleIdByFamilyId(std::int32_t ruleFamilyId) override;
    std::int64_t getRuleUnresolvedDetectionsCount(std::int32_t ruleId) override;
    void setRuleAuthor(std::int32_t ruleId, const std::string& author) override;
    bool updateRuleUsersActions(std::int32_t ruleId, std::optional<std::int64_t> usersActions) override;
    std::vector<RuleSummaryInfo> getRulesBasicInfo(const std::vector<std::int32_t>& ruleIds) override;
    std::vector<RuleIdAndName> getLatestEnabledReferencingRules(std::int32_t ruleId) override;

    std::optional<std::int32_t> insertNewIncidentFromRuleAction(const std::u16string& name,
                                                                const std::string& description,
                                                                const std::string& recommendedActions,
                                                                std::int32_t severity, utils::TimePoint creationTime,
                                                                const da::AuditActor* actor,
                                                                std::int32_t accessGroup) override;
    std::optional<da::IncidentSummary> getIncidentSummary(std::int32_t incidentId) override;
    std::optional<da::AlarmInfoForIncidentWriter> getAlarmInfoForIncident(std::int32_t alarmId) override;
    std::optional<std::string> getRuleExplanation(std::int32_t ruleId) override;
    std::optional<std::int32_t> getLastReportedIncidentIdForComputer(std::int32_t computerId) override;
    std::optional<std::int32_t> getLastReportedIncidentIdInLastXSeconds(std::int32_t groupId,
                                                                        utils::TimePoint reference,
                                                                        utils::Ticks window) override;
    std::optional<std::int32_t> getLastReportedIncidentIdInLastXSecondsForComputer(std::int32_t computerId,
                                                                                   utils::TimePoint reference,
                                                                                   utils::Ticks window) override;
    bool insertIncidentObjectWithNewUuid(std::int32_t incidentId, std::int64_t objectId, ah::DatabaseObjectType type,
                                         utils::TimePoint timestamp, bool isOrigin,
                                         const da::AuditActor* actor) override;
    std::vector<da::IncidentRelatedObjectInfo> getIncidentObjectsInfo(std::int32_t incidentId) override;
    std::vector<std::int32_t> getIncidentIds() override;
    std::vector<da::IncidentEdgeFamily> getIncidentPublicEdgesInfo(std::int32_t incidentId) override;
    void bulkInsertIncidentEdges(std::int32_t incidentId, const std::vector<da::IncidentEdgeRow>& edges) override;
    bool insertIncidentObject(std::int32_t incidentId, std::int64_t objectId, ah::DatabaseObjectType type,
                              utils::TimePoint timestamp, bool isOrigin, const boost::uuids::uuid& nodeUuid,
                              const da::AuditActor* actor) override;
    bool incidentHasObject(std::int32_t incidentId, std::int64_t objectId, ah::DatabaseObjectType type) override;
    std::int64_t insertIncidentExtraNode(const da::IncidentExtraNode& node) override;
    std::vector<da::IncidentGraphPublicNode> getIncidentGraphPublicNodes(std::int32_t incidentId) override;
    std::vector<da::IncidentGraphPublicEdge> getIncidentGraphPublicEdges(std::int32_t incidentId) override;
    std::optional<da::IncidentRelatedObjectInfo>
    getIncidentNodeIdAndTypeByUuid(std::int32_t incidentId, const boost::uuids::uuid& nodeUuid) override;
    bool checkIfIncidentEdgeExists(std::int32_t incidentId, const boost::uuids::uuid& edgeUuid) override;
    void removeIncidentGraphEdge(std::int32_t incidentId, const boost::uuids::uuid& edgeUuid) override;
    // Exclusions of the console and the targets of rules and exclusions.
    std::vector<std::string> getExclusionsNames() override;
    std::optional<int> getExclusionIdByUuid(const boost::uuids::uuid& guid) override;
    std::optional<std::vector<Target>> getTargetsDetailsForRule(int ruleId) override;
    std::vector<Target> getTargetsDetailsForExclusion(int exclusionId) override;
    std::optional<int> updateTargetsForRule(int ruleId, const std::vector<int>& targets,
                                            const AuditActor* actor) override;
    bool updateTargetsForExclusion(int exclusionId, const std::vector<int>& targets, const AuditActor* actor) override;

    std::optional<da::Incident> getIncident(std::int32_t incidentId) override;
    std::optional<std::int32_t> getIncidentStatus(std::int32_t incidentId) override;
    std::vector<da::IncidentRelatedObject> getIncidentObjects(std::int32_t incidentId,
                                                              std::optional<ah::DatabaseObjectType> type,
                                                              std::optional<std::int32_t> limit) override;
    da::IncidentGraph getIncidentGraph(std::int32_t incidentId) override;
    std::optional<std::string> getIncidentGraphBlob(std::int32_t incidentId,
                                                    const std::array<std::uint8_t, 20>& graphHash) override;
    void storeIncidentGraphBlob(std::int32_t incidentId, const std::array<std::uint8_t, 20>& graphHash,
                                const std::string& blob) override;
    std::optional<std::int32_t> getCurrentIncidentId(const boost::uuids::uuid& user) override;
    void markCurrentIncident(const boost::uuids::uuid& user, std::int32_t incidentId) override;
    std::optional<std::int32_t> createConsoleIncident(const da::NewConsoleIncident& incident,
                                                      const da::AuditActor* actor) override;
    bool updateIncident(std::int32_t incidentId, const std::string& name, const std::string& description,
                        bool staffFlag, const da::AuditActor* actor) override;
    bool updateIncidentSeverity(std::int32_t incidentId, std::int32_t severity, bool staffFlag,
                                const da::AuditActor* actor) override;
    bool updateIncidentAssignee(std::int32_t incidentId, const boost::uuids::uuid& assignee, bool staffFlag,
                                const da::AuditActor* actor) override;
    std::vector<da::Comment> getComments(std::int64_t objectId, ah::DatabaseObjectType type,
                                         const std::vector<std::int32_t>& groupIds) override;
    bool updateOwnComment(std::int32_t commentId, std::int64_t objectId, ah::DatabaseObjectType type,
                          const boost::uuids::uuid& user, const std::string& text,
                          const da::AuditActor* actor) override;
    bool deleteOwnComment(std::int32_t commentId, std::int64_t objectId, ah::DatabaseObjectType type,
                          const boost::uuids::uuid& user, const da::AuditActor* actor) override;
    std::vector<da::IncidentCountByAuthor>
    getTopIncidentCountByAuthor(const std::vector<std::int32_t>& groupIds, std::uint64_t limit,
                                const da::WebConsoleUserEx* representative,
                                const std::vector<boost::uuids::uuid>& systemUsers) override;
    std::vector<da::DailyObjects> getIncidentsTimeline(const std::vector<std::int32_t>& groupIds) override;
    bool removeIncidentObject(std::int32_t incidentId, std::int64_t objectId, ah::DatabaseObjectType type,
                              const da::AuditActor* actor) override;
    std::optional<kelvo_incidents::IncidentId> getIncidentKelvoUuidByDbId(std::int32_t incidentId) override;
    std::optional<std::int32_t> getIncidentDbIdByKelvoUuid(const boost::uuids::uuid& incidentUuid) override;
    bool mapIncidentIdWithKelvoUuid(std::int32_t incidentId, const boost::uuids::uuid& incidentUuid,
                                    const boost::uuids::uuid& nodeUuid) override;
    std::vector<kelvo_incidents::IndicatorContext>
    getIndicatorsForIncidentContext(const std::vector<boost::uuids::uuid>& alarmUuids) override;
    std::vector<kelvo_incidents::ProcessContext>
    getProcessesForIncidentContext(const std::vector<std::int64_t>& processIds) override;
    std::optional<std::vector<kelvo_incidents::ModuleContext>>
    getModulesForIncidentContext(const std::vector<da::ModuleAndDevices>& modules) override;
    std::vector<kelvo_incidents::ModuleContext> getLoadedLibrariesForIncidentContext(std::int64_t processId) override;
    std::vector<da::MitreTechniqueCount>
    getMitreTechniquesForDetections(const std::vector<boost::uuids::uuid>& alarmUuids) override;
    bool isModuleInGroup(std::int64_t moduleId, std::int32_t groupId) override;
    da::IncidentGraph getIncidentGraphWithoutStoring(const std::vector<da::IncidentRelatedObject>& objects,
                                                     const std::vector<da::IncidentEdgeRow>& edges) override;
    std::vector<da::UserSetting> getUsersSettings() override;
    std::vector<da::UserPreset> getUsersPresets() override;
    bool checkIfTalisoUsernameExists(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>& user) override;
    std::optional<utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>>
    getTalisoUserUuid(const std::string& name) override;
    std::uint64_t insertSlowRequest(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>& user,
                                    std::string_view request, std::string_view requestBody, std::string_view replyText,
                                    int status, utils::Ticks elapsed) override;
    std::optional<telemetry::VQMetrics> getVqTelemetryStatistics() override;
    std::vector<da::DetectionTelemetryInfo> getDetectionsTelemetrySample() override;
    void prepareAdditionalTablesForEdrDataExport() override;
    void insertAdditionalExclusionForEdrDataExport(const da::Exclusion& exclusion, std::string_view xml,
                                                   std::int32_t accessGroupId,
                                                   const std::vector<std::int32_t>& targets) override;
    void cleanUpAdditionalTablesForEdrDataExport() override;
    std::vector<da::RuleToConvertForExport> getRulesToConvertForExport() override;
    std::vector<da::BlockedEntityExportData> getBlockedEntitiesExportData(std::uint64_t batchSize,
                                                                          std::uint64_t offset) override;
    std::uint64_t getBlockedEntitiesExportDataCount() override;
    std::vector<da::RuleExportData> getRulesExportData(std::uint64_t batchSize, std::uint64_t offset) override;
    std::vector<da::ExclusionExportData> getExclusionsExportData(std::uint64_t batchSize,
                                                                 std::uint64_t offset) override;
    da::RulesExclusionsExportCount getRulesExclusionsExportDataCount() override;
    void setExportDataStatus(const da::ExportStatus& status) override;
    std::optional<std::int32_t> updateRule(const da::Rule& rule, std::string_view xml, bool valid,
                                           audit_log::IAuditContext* audit) override;
    std::vector<da::StoredRuleToConvert> getRulesToConvert() override;
    std::vector<da::StoredRuleToConvert> getExclusionsToConvert() override;
    std::optional<da::CreatedPublicIncident> insertNewIncident(const da::NewPublicIncident& incident,
                                                               const da::AuditActor* actor) override;

    // Exclusion templates: how a stored path (location kind and the UTF-8 path below it) is shown. The
    // location prefixes belong to the event model, which the application hands in; without one the
    // path is shown without its location.
    using PathRenderer = std::function<std::string(std::uint32_t kind, const std::string& utf8Path)>;
    void setPathRenderer(PathRenderer renderer);

    std::optional<RuleInfoForAutoexclusion> getRuleInfoForAutoexclusion(std::int32_t ruleId) override;
    std::optional<int> getExclusionNameCounter(const std::string& name) override;
    void storeLearningModeComputers(const std::vector<std::int64_t>& computerIds) override;
    void clearLearningModeComputers() override;
    std::vector<std::int32_t> getLearningModeComputers() override;
    NoisyClientsEventData getLastDayNoisyClientsProcessesData(const AutomaticEventFilterConfiguration& config) override;
    void markProcessAsAutoFiltered(std::int64_t processId) override;

    // Not part of the interface.
    std::optional<std::int32_t> getEventsAndProcessesStorageDays();
    std::optional<std::int32_t> getAlarmsAndModulesStorageDays();
    std::optional<std::int64_t> getNonEmptyEventPartitionsCount();

    // The wall clock and the process id the operations stamp their work with (tests replace them).
    void setClock(std::function<time_point()> now);
    void setProcessIdSource(std::function<std::uint32_t()> processId);

    int languageId() const noexcept { return m_languageId; }
    bool externalIncidentManagement() const noexcept { return m_externalIncidentManagement; }
    bool rulesMigrated() const noexcept { return m_rulesMigrated; }
    bool excludeRemovedMachinesObjects() const noexcept { return m_excludeRemovedMachinesObjects; }
    std::int32_t ruleObjectType() const noexcept { return m_ruleObjectType; }
    std::int32_t exclusionObjectType() const noexcept { return m_exclusionObjectType; }
    std::int32_t blockedHashObjectType() const noexcept { return m_blockedHashObjectType; }

    using Work = std::function<bool(dbc::Connection*)>;
    using AuditedWork = std::function<bool(dbc::Connection*, std::vector<ah::ActionHistoryRecord>*)>;
    using AuditStorer = std::function<bool(const std::vector<ah::ActionHistoryRecord>&, dbc::Connection*)>;

    // The plain wrapper: the work on the thread's connection under the retry policy; a false result
    // is final, a lost connection is retried on a connection obtained again.
    bool retrySqlCall(const Work& call, const std::function<void()>& onFailure = {});
    // As retrySqlCall, for work that answers a value: the value of the attempt that succeeded (a database
    // error that is not retried passes to the caller).
    template <typename Call>
    auto retrySqlValue(Call&& call)
    {
        using Result = std::invoke_result_t<Call&, dbc::Connection*>;
        std::optional<Result> result;
        retrySqlCall([&](dbc::Connection* connection) {
            result.emplace(call(connection));
            return true;
        });
        return std::move(*result);
    }
    // Every attempt in a transaction of its own, committed even when the work returns false.
    bool retrySqlTransaction(const Work& call, const std::function<void()>& onFailure = {});
    // The work and its audit records in one transaction; when the work fails its changes are undone
    // and the records are stored with the failure status. markWritten runs once the records are stored.
    bool retrySqlCallWithAudit(const AuditedWork& call, const AuditStorer& storer,
                               const std::function<void()>& markWritten);
    // The same with the records stored on the work's own connection, as most audited work stores them (no
    // records: nothing to store).
    bool retrySqlCallWithAudit(const AuditedWork& call, const std::function<void()>& markWritten);
    // As retrySqlCall; a missing tablespace of one of the tables is reported before the error passes.
    bool retrySqlCallRecreatingTables(const Work& call, const std::string* tables, std::size_t tableCount,
                                      const std::function<void()>& onFailure = {});
    // The first column of the last row of a statement without parameters; defaultValue without a row
    // or for NULL.
    std::int64_t getSingleValueUsingStatement(ESqlStatement statement, std::int64_t defaultValue);
    // Writes the records on the given connection, one row each; true when every row was written.
    bool storeAuditRecords(const std::vector<ah::ActionHistoryRecord>& records, dbc::Connection* connection);

protected:
    // The process-wide banned-hashes counter of this kind of data access, read from the database once.
    virtual std::atomic<std::int32_t>& bannedHashesCounter();

    // For the cloud-rules variant: the object kinds its rules, exclusions and blocked hashes are filed under.
    DataAccess(dbc::IConnectionManager* connectionManager, utils::ConfigurationManager* configuration,
               da::ITranslationResources* translationResources, int maxAttempts,
               const dbc::ISqlStatementsHandler* statementsHandler, IReporting& reporting,
               dbc::RetryOptions retryOptions, std::int32_t ruleObjectType, std::int32_t exclusionObjectType,
               std::int32_t blockedHashObjectType);

    const dbc::ISqlStatementsHandler& statements() const noexcept { return *m_statementsHandler; }
    IReporting& reporting() const noexcept { return m_reporting; }
    time_point now() const;
    std::uint32_t processId() const;

private:
    // Processes: Common.MaxProcessDepth, the longest parent chain a walk follows.
    int maxProcessDepth() const;
    // Processes: the process and its ancestors into the tree, ending at a process already visited.
    void collectProcessAncestors(dbc::Connection& connection, da::ProcessTreeNodes& tree, std::int64_t processId,
                                 int levels);
    // Processes: the descendants level by level, each level one statement over the previous level's ids.
    void collectProcessDescendants(dbc::Connection& connection, da::ProcessTreeNodes& tree, std::int64_t processId,
                                   int levels, std::optional<int> totalLimit, std::optional<int> perLevelLimit);

    std::uint64_t attempts() const;
    std::optional<std::int32_t> readStorageDays(int category);
    bool applyStorageDays(bool isEventsCategory, std::int32_t currentDays, std::int32_t newDays,
                          std::optional<std::int32_t> extraPartitions);
    std::optional<StoredEventsStats> queryStoredEventsStats(std::int32_t days);
    std::string renderPath(std::uint32_t kind, const std::string& utf8Path) const;  // exclusion templates
    void writeConfigValue(const std::string& key, const std::string& value, bool policy);
    bool deleteConfigValue(const std::string& key, bool policy);
    // Runs a catalogue statement with the bound parameters as an update; the affected rows, 0 when the
    // catalogue has no text for it.
    std::uint64_t runCleanup(ESqlStatement statement, const std::function<void(dbc::PreparedStatement&)>& bind);
    // Cleans (or unblocks) the module's blocked hash with its audit record.
    bool changeBlockedHash(const utils::UniqueModuleIdentifier& identifier, const da::AuditActor* actor, bool unblock);

    dbc::IConnectionManager* m_connectionManager;
    utils::ConfigurationManager* m_configuration;
    da::ITranslationResources* m_translationResources;
    int m_maxAttempts;
    int m_languageId = 0;
    bool m_externalIncidentManagement = false;
    bool m_rulesMigrated = false;
    const dbc::ISqlStatementsHandler* m_statementsHandler;
    std::int32_t m_ruleObjectType;
    std::int32_t m_exclusionObjectType;
    std::int32_t m_blockedHashObjectType;
    bool m_excludeRemovedMachinesObjects = false;
    IReporting& m_reporting;
    dbc::RetryOptions m_retryOptions;
    std::function<time_point()> m_now;
    std::function<std::uint32_t()> m_processId;
    PathRenderer m_pathRenderer;  // exclusion templates
};

}  // namespace da

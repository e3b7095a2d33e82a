#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include "common/utils/Ticks.h"
#include "common/utils/TypedUuid.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/EDbmsType.h"
#include "db/access/ActionHistoryView.h"
#include "db/access/AgentVersionNumbers.h"

#include "db/access/AlarmDashboardRecords.h"
#include "db/access/AlarmKindInfo.h"
#include "db/access/AlarmResolution.h"
#include "db/access/AuditActor.h"
#include "db/access/BanHashInfo.h"
#include "db/access/BasicEventInfo.h"
#include "db/access/ChangedRuleEngineData.h"
#include "db/access/ComputersByReceivedEvents.h"

#include "db/access/CloudConnectDetection.h"
#include "db/access/ConsoleSyncRecords.h"
#include "db/access/ConsoleUserRecords.h"
#include "db/access/DataAccessRecords.h"
#include "db/access/Exclusion.h"
#include "db/access/FileDirRecords.h"
#include "db/access/GroupRecords.h"
#include "db/access/KelvoProcessIdentifier.h"
#include "db/access/KorvanConnectProcess.h"

#include "db/access/Comment.h"
#include "db/access/Incident.h"
#include "db/access/IncidentCountByAuthor.h"
#include "db/access/IncidentGraph.h"
#include "db/access/IncidentRelatedObject.h"
#include "db/access/Machine.h"
#include "db/access/ModuleBlockState.h"
#include "db/access/ModuleInformationRecords.h"
#include "db/access/ModulesByPopularity.h"
#include "db/access/NetworkAdapter.h"
#include "db/access/NewConsoleIncident.h"
#include "db/access/NewPublicIncident.h"
#include "db/access/NotificationRecords.h"
#include "db/access/ReevaluatedRuleInfo.h"
#include "db/access/RuleFlags.h"
#include "db/access/RulesContentRecords.h"
#include "db/access/SearchResultRow.h"
#include "db/access/StoredEventsRecords.h"
#include "db/access/StoredRuleToConvert.h"
#include "db/access/TagRecords.h"
#include "db/access/Target.h"
#include "db/access/UserSettingRecords.h"
#include "db/access/VQMetrics.h"
#include "db/access/WebhookRecords.h"

enum class ESqlStatement : std::int32_t;

namespace ah
{
struct ActionHistoryRecord;
}

namespace groups
{
class INode;
}  // namespace groups

// The agents' metadata of an executable module (the event model's record).
namespace da
{
class ModuleMetadata;
// Records of the alarm lookups and exclusion proposals; their headers come with the callers.
struct AlarmExclusionProperties;
struct DeviceDetectionCounts;
struct DeviceDetectionTotals;
struct ExclusionTemplateForWizard;
struct RemediationInfo;
// Alarm details.
struct Alarm;
struct Rule;

struct Process;
struct ProcessTreeNodeInfo;
struct ProcessTreeParentInfo;
struct ProcessTreeNodes;
struct DetectionProcessTelemetryInfo;
struct DetectionTelemetryInfo;
// The one-time export to the cloud.
struct RuleToConvertForExport;
struct BlockedEntityExportData;
struct RuleExportData;
struct ExclusionExportData;
struct ExportStatus;
// Executables and module details.
struct ModuleOrigins;
struct ModuleFilteringRule;
struct RuleInfoForAutoexclusion;
struct AutomaticEventFilterConfiguration;
struct NoisyClientsEventData;
// Objects related to alarms.
struct AlarmRelatedObjectsInfo;
struct AlarmInfoForIncidentWriter;
struct IncidentRelatedObjectInfo;
struct IncidentEdgeRow;
struct IncidentEdgeFamily;
struct IncidentExtraNode;
struct IncidentGraphPublicEdge;
struct IncidentGraphPublicNode;
struct IncidentSummary;
struct GenericObjectInfo;
// Users' background tasks.
struct BackgroundTaskInfo;
enum class BackgroundTaskState : std::int32_t;
}  // namespace da

namespace utils
{
template <typename T>
class ModuleHashMap;
}

namespace audit_log
{
class IAuditContext;
}

namespace groups
{
class INode;
}

class IReporting;

namespace dbc
{
class Connection;
class PreparedStatement;
}  // namespace dbc

namespace da
{

// The one door to the relational database for request handlers, tasks, periodic jobs and the
// start-up. An object is made for one use and dropped; every operation runs on the calling thread's
// connection. Operations return true when their work succeeded, false when their own check failed,
// and throw dbc::SQLException when the database stays unusable after the allowed attempts.
class IDataAccess
{
public:
    using time_point = utils::TimePoint;

    virtual ~IDataAccess() = default;
    virtual void setLanguageId(int languageId) = 0;
    virtual void setExternalIncidentManagement(bool enabled) = 0;
    virtual dbc::EDbmsType getDbmsType() = 0;

    virtual std::string getDbmsVersion(bool full) = 0;
    virtual bool doesDatabaseExist(std::string_view name) = 0;

    virtual std::optional<StoredEventsStats> getEventsStoredStats(bool overNonEmptyPartitions) = 0;
    // Runs a rule matching selection on the thread's connection and appends its rows. A lost connection
    // is retried; any other database error reaches the caller, which then matches in memory.
    virtual bool getEventsMatchingQuery(const std::string& query, std::vector<sql_common::BasicEventInfo>& rows) = 0;
    virtual std::int64_t getDatabaseTotalSize() = 0;
    virtual std::int64_t getDbDataSize() = 0;
    virtual bool isLocalOrMsSqlServer() = 0;
    virtual std::optional<std::int64_t> getDbTempDataSize() = 0;
    virtual std::int64_t getRedoLogSize() = 0;
    virtual std::int64_t getBinLogsSize() = 0;
    // True when the server keeps a transaction or binary log; the days it keeps it, when known.
    virtual bool getTransactionLogSettings(std::optional<std::int32_t>* retentionDays) = 0;

    virtual bool dumpTable(std::string_view tableName, std::filesystem::path directory) = 0;
    virtual bool dumpRunningQueries(const std::filesystem::path& file) = 0;

    virtual bool getLocalDbTempDirPath(DbDirectoryPaths* paths) = 0;
    virtual bool getDbTempDirPath(std::filesystem::path* tmpdir, std::filesystem::path* datadir) = 0;

    // Logs the improper settings of the database server; always true. Nothing is checked in the cloud.
    virtual bool checkDbmsSettings(bool cloud) = 0;
    bool verifyDbmsConfiguration(bool cloud) { return checkDbmsSettings(cloud); }

    virtual bool fixPartitions() = 0;
    virtual bool getOptimizeTablesQueue(const time_point& since, std::vector<std::string>* tables) = 0;
    virtual bool optimizeTable(const std::string& table) = 0;
    // days[0]: events and processes, days[1]: alarms and modules.
    virtual bool updateStorageDays(const std::int32_t days[2]) = 0;
    virtual std::optional<std::pair<std::int32_t, std::int32_t>> getStorageDays() = 0;

    virtual std::string getDbServerHost() = 0;
    virtual bool isDbServerLocal() = 0;

    virtual bool getDbSetting(std::string_view name, std::string* value) = 0;

    virtual std::uint32_t rotateEventPartitions(bool flag, std::int64_t* singlePartitionDuration,
                                                std::uint32_t* purgeId) = 0;
    virtual bool getPartitionInterval(std::int64_t* interval) = 0;
    virtual bool insertNewPurge(const time_point& start, std::int32_t* purgeId) = 0;
    virtual bool updatePurgeStats(const time_point& when, const std::string& text, std::uint32_t first,
                                  std::uint32_t second) = 0;
    virtual bool getPurgeStats(std::vector<PurgeStats>* stats) = 0;
    virtual bool getPurgeStatsById(std::int32_t purgeId, PurgeStats* stats) = 0;

    virtual bool testDbLock(std::u16string_view name, bool* locked) = 0;

    // On entry count holds the batch limit; true when fewer than the limit were removed.
    virtual bool purgeProcesses(const time_point& before, std::int64_t* count) = 0;
    // Clean-ups of the purge: rule matches and threshold evaluation states older than the time (the latter
    // for incidents kept here or in the cloud incident service), and old sandbox submissions. A database
    // without those tables has no statements for them, and nothing to clean.
    virtual bool cleanUpSequenceAndThresholdHits(time_point olderThan) = 0;
    virtual bool cleanupThresholdRuleEvalStates(const time_point& olderThan) = 0;
    virtual bool cleanupThresholdRuleEvalStatesForKelvo(const time_point& olderThan) = 0;
    virtual boost::optional<std::uint64_t> purgeSandvaultSubmissions() = 0;

    virtual bool getMinMax(std::string_view tableName, std::string_view columnName,
                           std::pair<std::int64_t, std::int64_t>* range) = 0;

    virtual bool getColumnsFilters(ColumnsFiltersCategory category, std::unordered_map<int, std::string>* filters) = 0;

    virtual bool getTopDebugStack(unsigned int count, std::vector<std::string>* stack) = 0;
    // Appends at most batchSize action-history rows with ids above lastExportedId, in ascending id order.
    virtual bool getActionHistoryBatchToExport(int batchSize, std::int64_t lastExportedId,
                                               std::vector<ah::ActionHistoryView>* out) = 0;
    virtual bool getDatabaseDebugInfoSince(const time_point& since,
                                           const std::function<void(const DebugTableEntry&)>& onEntry,
                                           const std::vector<DbLogCategory>& categories) = 0;

    // The growth step of the table's storage in MiB, where the database grows its files in steps.
    virtual bool getGrowthStep(std::string_view table, std::uint32_t* step) = 0;
    virtual bool getPartitions(const std::function<void(const Partition&)>& onPartition) = 0;
    virtual bool enumerateDbTempDirFiles(const std::function<void(const DbDataDirContent&)>& onFile) = 0;
    virtual bool getDbTables(const std::function<void(const DbTable&)>& onTable) = 0;
    virtual bool getPartitionedEventTables(std::vector<std::pair<std::string, std::uint32_t>>* tables) = 0;

    virtual bool getLastCommittedServerVersion(std::string* version) = 0;
    virtual bool commitLastServerVersion(const std::string& version) = 0;

    virtual bool addDbLogMessage(const std::string& message, DbLogCategory category) = 0;
    virtual bool killConnection(const boost::uuids::uuid& requestId,
                                const std::function<boost::optional<unsigned long>()>& pidProvider) = 0;

    virtual bool getDatabaseId(std::string* id) = 0;
    virtual bool regenerateDatabaseId() = 0;

    virtual bool getServerPerformanceStatistics(std::vector<Measurement>* out, EMeasurmentType type,
                                                int periodMinutes) = 0;
    virtual bool addStat(std::uint64_t value, EMeasurmentType type) = 0;

    virtual bool getServerPerformanceInfo(StatisticsInfo* info) = 0;
    virtual bool storeServerPerformanceInfo(const StatisticsInfo& info) = 0;

    virtual std::shared_ptr<dbc::Connection> getConnection() = 0;
    virtual std::shared_ptr<dbc::Connection> getConnectionForRetry() = 0;
    virtual bool storeObject(const ah::ActionHistoryRecord& record) = 0;
    virtual bool tryStoreObject(const ah::ActionHistoryRecord& record) = 0;

    virtual bool getPolicyConfig(std::unordered_map<std::string, std::string>* values) = 0;
    virtual bool setConfigValue(const std::string& key, const std::string& value) = 0;
    virtual bool setPolicyConfigValue(const std::string& key, const std::string& value) = 0;
    virtual bool removeConfigValue(const std::string& key) = 0;
    virtual bool removePolicyConfigValue(const std::string& key) = 0;
    virtual bool getConfigValue(const std::string& key, std::string* value) = 0;

    // Console synchronisation.
    // The open incidents not yet exported to the console, ascending by id; replaces the list.
    virtual bool getFreshOpenIncidents(std::vector<ConsoleIncident>* incidents) = 0;
    // The computers of one incident; replaces the list.
    virtual bool getIncidentMachines(std::int32_t incidentId, std::vector<boost::uuids::uuid>* computers) = 0;
    // The users whose directory details are older than maxAge (passed on in whole minutes); appends.
    virtual bool getUsersWithStaleADInfo(utils::Ticks maxAge, std::vector<std::string>* users) = 0;
    virtual bool setUserInfo(const ExtendedUserInfo& info) = 0;
    // Marks the users' directory details as fresh without changing them.
    virtual bool setUsersLastUpdated(const std::vector<std::string>& users) = 0;
    virtual bool addDyvaultInfo(const DyvaultRecord& info) = 0;
    // At most limit alarms after lastId, ascending; next receives the id of the last row read (0 without rows).
    virtual bool getAlarmsBatchForReporting(int limit, int lastId, std::vector<AlarmReportRow>* alarms, int* next) = 0;
    virtual bool getExtendedAlarmsBatchForReporting(int limit, int lastId, std::vector<AlarmReportRow>* alarms,
                                                    int* next) = 0;
    virtual bool getAlarmsResolvedInfoBatchForMendrix(int limit, std::int64_t lastId,
                                                      std::vector<DetectionResolutionState>* states,
                                                      std::int64_t* next) = 0;
    // Keeps the console's detection states until mergePendingDetectionEvents applies them.
    virtual bool updatePendingDetectionEvents(const std::vector<PendingDetectionState>& states) = 0;
    virtual bool mergePendingDetectionEvents(std::uint64_t* count) = 0;
    virtual bool updateMendrixUserNames(const std::vector<ConsoleUserName>& users) = 0;
    // The name of a console user as last stored; false, and the output untouched, when none is stored.
    virtual bool getTalisoUsername(const boost::uuids::uuid& user, std::string* name) = 0;
    // Stores (or replaces) the name of a console user.
    // The home group and the staff flag are kept as stored when not given.
    virtual bool setTalisoUserDetails(const boost::uuids::uuid& user, const std::string& name,
                                      const std::optional<boost::uuids::uuid>& homeGroup = std::nullopt,
                                      std::optional<bool> staff = std::nullopt) = 0;
    // The name (and, for a computer, the description) of the group or computer with the UUID.
    virtual bool updateMachineDisplayNameAndDescription(const boost::uuids::uuid& uuid, const std::u16string& name,
                                                        const std::u16string& description) = 0;
    // Exactly these computers are isolated afterwards; an empty list clears every computer.
    virtual bool updateMachinesIsolationStatus(const std::vector<boost::uuids::uuid>& computers) = 0;
    // The change sequence numbers of the stored console alerts, ascending; appends.
    virtual bool selectAlertsIds(std::vector<std::int64_t>* ids) = 0;
    virtual bool deleteAlertsIds(const std::vector<std::int64_t>& ids) = 0;
    virtual bool insertAlerts(const std::vector<ConsoleAlert>& alerts) = 0;
    // Moves what had one of the removed groups as its access group to the group of the key.
    virtual bool updateAccessGroupsOnGroupRemoval(const std::map<std::int32_t, std::vector<std::int32_t>>& moves) = 0;
    // The objects of the kind that target any of the groups or computers; inserts.
    virtual bool getObjectsForTargets(const std::vector<std::int32_t>& targets, std::set<std::int64_t>* objects,
                                      DatabaseObjectType kind) = 0;
    virtual bool getActiveRuleIdsForFamilyIds(const std::set<std::int64_t>& families,
                                              std::set<std::int64_t>* rules) = 0;
    // New revisions for the objects, so that the agents fetch them again; kinds without revisions do nothing.
    virtual bool updateRevisions(const std::set<std::int64_t>& objects, DatabaseObjectType kind) = 0;
    // Per computer id, its tags ordered by text: attached and unchanged since the time, attached since, or
    // detached since.
    virtual bool getMachinesTagStateSince(const std::tm& since,
                                          std::map<std::int32_t, std::vector<MachineTagState>>* states) = 0;

    // Webhooks.
    // Receivers never initialised start at the newest event of every stream; every enabled receiver's
    // failure count returns to 0. True when the initialising update changed rows.
    virtual bool initNewWebhooksReceivers() = 0;
    // Stores the four progress indexes of the receiver.
    virtual bool updateSingleWebhooksProgress(const WebhooksReceiverDbRecord& receiver) = 0;
    virtual void updateWebhooksUnavailableTimestamp(std::int32_t receiverId, std::optional<time_point> since) = 0;
    virtual void updateWebhooksFailsCounter(std::int32_t receiverId, std::uint32_t count) = 0;
    // Appends the addresses of enabled receivers not yet in the list while it holds fewer than
    // maxReceivers; added counts the appended ones (the caller sets it first). True when added > 0.
    virtual bool syncActiveWebhooksReceivers(std::uint64_t maxReceivers, std::vector<std::string>& addresses,
                                             std::int32_t& added) = 0;
    // Disables the receivers that have been unavailable since before the time.
    virtual bool disableExpiredReceivers(const time_point& expiredBefore) = 0;
    virtual bool isWebhooksReceiverEnabled(const std::string& address) = 0;
    virtual bool getSingleEnabledWebhooksReceiver(const std::string& address, WebhooksReceiverDbRecord* out) = 0;
    // Creates the receivers, or enables again the ones that exist.
    virtual bool insertWebhookReceivers(const std::vector<WebhookAddressesData>& receivers) = 0;
    virtual bool getAllWebhookReceivers(std::vector<WebhooksReceiverDbRecord>* out) = 0;
    virtual bool setWebhookEnabled(std::int32_t receiverId, bool enabled) = 0;
    // At most batchSize events of a stream after the id, in id order; true when any came.
    virtual bool getWebhooksEventsBatch(std::int32_t afterIncidentId, std::vector<IncidentId>* out,
                                        std::uint32_t batchSize) = 0;
    virtual bool getWebhooksEventsBatch(std::int64_t afterActionHistoryId, std::vector<IncidentUpdated>* out,
                                        std::uint32_t batchSize) = 0;
    virtual bool getWebhooksEventsBatch(std::int32_t afterAlarmId, std::vector<AlarmId>* out,
                                        std::uint32_t batchSize) = 0;
    virtual bool getWebhooksEventsBatch(std::int64_t afterActionHistoryId, std::vector<AlarmModificationInfo>* out,
                                        std::uint32_t batchSize) = 0;
    // The first id of a stream after *id whose event is not older than since; *id is left alone when
    // there is none.
    virtual bool getNextAlarmIdNewerThan(std::int32_t* id, time_point since) = 0;
    virtual bool getNextActionHistoryIdNewerThan(std::int64_t* id, time_point since) = 0;
    virtual bool getNextIncidentIdNewerThan(std::int32_t* id, time_point since) = 0;

    // Rules-evaluation data versions.
    virtual std::int32_t getModulesSafeFlagsVersion() = 0;
    virtual std::int32_t getCurrentRulesRevision() = 0;
    // The rule versions changed after the revision; lastVersion reaches the newest revision read (it stays at
    // the given revision without a row).
    virtual bool getRulesListChangedSinceVersion(int sinceVersion, ChangedRuleEngineData<ChangedRule>* out) = 0;
    virtual std::int32_t getExclusionsVersion() = 0;
    // The process-wide tags-objects revision, read from the database on first use.
    virtual std::int32_t getCurrentTagsObjectsRevision() = 0;
    // The exclusions changed after the version, with the rule families each applies to; lastVersion reaches the
    // newest version read (it stays at the given version without a row).
    virtual bool getExclusionsInfo(int sinceVersion, ChangedRuleEngineData<ChangedExclusion>* out) = 0;
    // The module safe flags changed after the version with their targets; lastVersion is the newest version read,
    // 0 without a row.
    virtual bool getModulesSafeFlagInfo(int sinceVersion, ChangedRuleEngineData<ChangedModuleSafeFlag>* out) = 0;
    // The module tags attached or removed after the revision, grouped by module; lastVersion is the current
    // tags-objects revision, or the newest revision read when that is later.
    virtual bool getModulesTagsChangedSinceVersion(int sinceVersion, ChangedRuleEngineData<ChangedModuleTags>* out) = 0;

    // Notifications, incidents and diagnostic tasks.
    // A new active notification; additionalInfo (UTF-8) is stored cut to 256 UTF-16 units.
    virtual bool newNotification(NotificationType type, std::int64_t objectId, std::int64_t secondaryObjectId,
                                 std::int64_t tertiaryObjectId, const std::string& additionalInfo,
                                 const std::optional<time_point>& expiration) = 0;
    // Refreshes the stored notifications of the type: setFragment and whereFragment (", ..." and "AND ...")
    // extend the statement; binder binds their parameters from the index it is given.
    virtual bool updateNotification(NotificationType type, std::string_view setFragment, std::string_view whereFragment,
                                    const std::function<void(dbc::PreparedStatement*, int)>& binder) = 0;
    virtual bool insertUpdateFullDbNotification(bool confirmed) = 0;
    // The active, accepted, rejected and "dontShow" notifications in ascending id order; appends.
    virtual bool getCurrentNotifications(std::vector<NotificationInfo>* out) = 0;
    // Stores the state on the notifications, with one audit record each when an actor is given.
    virtual bool resolveNotifications(const std::vector<int>& ids, NotificationState state,
                                      const AuditActor* actor) = 0;
    virtual bool resolveNotificationsForDeletedExclusions() = 0;
    // The id of the stored description of that content, created with its translations when missing.
    virtual bool getNotificationDescriptionId(NotificationType type, std::int64_t objectId,
                                              std::int64_t secondaryObjectId, const std::string& additionalInfo,
                                              int* descriptionId) = 0;
    virtual bool getExpiredActiveNotificationIds(std::vector<int>* ids) = 0;
    // The active notifications visible through the access groups (server-wide ones and detection mutes
    // of computers in those groups); true without touching count when the list is empty.
    virtual bool getNumberOfAccessibleActiveNotifications(const std::vector<std::int32_t>& accessGroupIds,
                                                          std::int64_t* count) = 0;
    // The public ids of the announcements the user closed; appends.
    virtual bool getClosedAnnouncements(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>& user,
                                        std::vector<boost::uuids::uuid>* closed) = 0;
    virtual bool markAnnouncementAsClosed(const Announcement& announcement) = 0;
    // Forgets the closed records of announcements no longer in the list (all of them for an empty list).
    virtual bool purgeOldAnnouncements(const std::vector<boost::uuids::uuid>& currentIds) = 0;
    // Gives every notification its description in every language, after the translations were rewritten.
    virtual bool updateNotificationsDescriptions() = 0;
    virtual bool getIncidentsToAutoClose(std::vector<int>* ids) = 0;
    // status and reason are the numbers of the incident status and status reason vocabularies.
    virtual bool updateIncidentStatus(int incidentId, std::int32_t status, const std::optional<std::int32_t>& reason,
                                      bool staffFlag, const AuditActor* actor) = 0;
    // Appends the ids of the diagnostic tasks last updated before the time.
    virtual bool getDiagnosticTasksToPurge(const time_point& since, std::vector<int>* ids) = 0;
    virtual bool removeDiagnosticTaskFromRule(int taskId) = 0;
    virtual bool purgeDiagnosticTaskData(int taskId) = 0;
    // A new active task with the analysis UUID (the nil UUID is stored as none); taskId receives its id.
    virtual bool insertNewDiagnosticTask(const boost::uuids::uuid& analysisUuid, int* taskId) = 0;
    // Links the task to the rule, which gets a new rules revision.
    virtual bool updateRuleDiagnosticTaskId(int ruleId, int taskId) = 0;
    // The task stops collecting; its rule gets a new rules revision.
    virtual bool disableDiagnosticTask(int taskId) = 0;
    // The rule the task is linked to; false, ruleId untouched, when it has none.
    virtual bool getRuleAssociatedToDiagnosticTask(int taskId, int* ruleId) = 0;
    // The detections stored for the task; count untouched when there are none.
    virtual bool getDiagnosticTaskNumberOfStoredDetections(int taskId, std::int32_t* count) = 0;
    // The stored report text; false, text untouched, when there is none.
    virtual bool getDiagnosticReportContent(int taskId, std::string* report) = 0;
    // The task's analysis UUID (nil when none was stored); false, uuid untouched, for an unknown task.
    virtual bool getDiagnosticTaskAnalysisUuid(int taskId, boost::uuids::uuid* uuid) = 0;
    // Exclusion changes that resolving a notification makes, recorded for the actor when one is given.
    virtual bool markExclusionsWithEnabled(const std::vector<std::int64_t>& ids, bool enabled,
                                           const AuditActor* actor) = 0;
    // Binds every listed exclusion to every listed rule family.
    virtual bool updateExclusionsIdsForRules(const std::vector<int>& exclusionIds,
                                             const std::vector<int>& ruleFamilyIds, const AuditActor* actor) = 0;
    virtual bool deleteExclusionFromRule(int exclusionId, int ruleFamilyId, const AuditActor* actor) = 0;

    // Rules, exclusions, tags and translations of the built-in content.
    using ExclusionState = da::ExclusionState;
    virtual bool getInternalRulesStatus(std::vector<RuleStatusAndFlags>* statuses) = 0;
    virtual bool getActiveRulesStatus(std::vector<RuleStatusAndFlags>* statuses) = 0;
    virtual bool getRuleStatus(int ruleId, RuleStatusAndFlags* status) = 0;
    // The ids of the newest row with the guid; reports "Error getting IDs for rule (guid: {})" when none.
    virtual boost::optional<sql_common::RuleIds> findRuleIdWhereGuid(IReporting& reporting,
                                                                     const boost::uuids::uuid& guid) = 0;
    virtual bool getRuleBody(std::string* body, int ruleId) = 0;
    // The rule engine's loading: a rule version's family, body and actions override; the ids of the exclusions
    // (deleted ones left out) bound to the rule's family; the rule's active diagnostic task, empty when none.
    virtual bool getRuleInfoForRulesEngine(int ruleId, RuleInfoForRulesEngine* info) = 0;
    virtual bool getExclusionsIdsForRule(int ruleId, std::vector<int>* exclusionIds) = 0;
    // The newest task linked to the rule, active or stopped; empty when the rule has none.
    virtual bool getDiagnosticTaskByRule(int ruleId, std::optional<RuleDiagnosticTask>* task) = 0;
    // Appends the exclusions bound to the rule family, by id, each with its XML body; only the enabled ones
    // when asked.
    virtual bool getExclusionsForRule(int ruleFamilyId, std::vector<std::pair<Exclusion, std::string>>* exclusions,
                                      bool onlyEnabled) = 0;
    // Replaces ruleIds with the ids of every version of the given rule families.
    virtual bool getAllRulesIdsFromFamilyIds(const std::vector<int>& ruleFamilyIds,
                                             std::unordered_set<int>& ruleIds) = 0;
    // Stores the rule as the newest version of the rule with its guid: a new rule, a new version when the
    // body changed, or the stored version (reactivated, with the given flags). error receives the failure.
    virtual bool updateRuleByGuid(const RuleToStore& rule, std::string_view xml, bool valid,
                                  const std::vector<int>& targets, RuleFlags flags, bool replaceTargets, int* ruleId,
                                  int* ruleFamilyId, std::string* error, audit_log::IAuditContext* audit,
                                  boost::optional<unsigned int> buildNumber) = 0;
    virtual bool markRuleWithEnabled(int ruleId, bool enabled, audit_log::IAuditContext* audit) = 0;
    virtual bool markRuleWithRemoved(int ruleId, int ignored, audit_log::IAuditContext* audit) = 0;
    virtual bool clearRuleFlagNew(int ruleId) = 0;
    virtual bool enableReferencedRules(int ruleId) = 0;
    // Rules, respectively exclusions, tagged "New" or "Updated"; -1 on failure.
    virtual std::int64_t getNewOrUpdatedRulesCount() = 0;
    virtual std::int64_t getNewOrUpdatedExclusionsCount() = 0;
    virtual bool getTargetsForObject(DatabaseObjectType type, std::int64_t objectId, std::vector<int>* groupIds) = 0;
    // The access group of an object whose type has one; -1 for an object that does not exist. False for a type
    // without an access group in this database.
    virtual bool getObjectAccessGroup(std::int64_t objectId, DatabaseObjectType type, int& accessGroup) = 0;
    // Moves the object to the access group and records the change (operation 122) for the context's user.
    // False for a type whose access group cannot be changed.
    virtual bool updateObjectAccessGroup(std::int64_t objectId, int accessGroup, DatabaseObjectType type,
                                         const AuditActor* actor) = 0;
    // The targets of every rule family and of every exclusion (objects of this data access's own kinds).
    virtual bool getTargetsForAllRules(TargetsByRules* targets) = 0;
    virtual bool getTargetsForAllExclusions(TargetsByExclusions* targets) = 0;
    // Binds the tags to the object, creating tags that do not exist yet; with an actor, one TAGATTACHED
    // record per binding that is new. A tag that cannot be created undoes the whole call (false).
    virtual bool attachTagsToObject(const std::vector<std::string>& tags, std::int64_t objectId,
                                    DatabaseObjectType type, const AuditActor* actor) = 0;
    // Ends the bindings of the tags named (by name or localized name); with an actor, one TAGDETACHED
    // record per binding ended. Names the object does not carry are skipped.
    virtual bool detachTagsFromObject(const std::vector<std::string>& tags, std::int64_t objectId,
                                      DatabaseObjectType type, const AuditActor* actor) = 0;
    // Makes the object's tags exactly the given ones.
    virtual bool setTagsForObject(const std::vector<std::string>& tags, std::int64_t objectId, DatabaseObjectType type,
                                  const AuditActor* actor) = 0;
    virtual bool getTagsForObject(std::int64_t objectId, DatabaseObjectType type, std::vector<std::string>* tags) = 0;
    // The object's tags with their names in this data access's language; a tag already in the map keeps
    // its value.
    virtual bool getTagsForObject(std::int64_t objectId, DatabaseObjectType type, TagDataById* tags) = 0;
    virtual bool getObjectsBoundToTag(std::int32_t tagId, std::vector<GenericObjectReference>* objects) = 0;
    // Ends every binding of the tag (one TAGDETACHED record each with an actor); executablesBound tells
    // whether executables carried it.
    virtual bool removeTag(std::int32_t tagId, bool* executablesBound, const AuditActor* actor) = 0;
    virtual bool getTagObjectCount(std::int32_t tagId, std::vector<TagObjectCount>* counts) = 0;
    virtual bool getInternalExclusionsStates(std::vector<ExclusionState>* states) = 0;
    virtual bool getDuplicatedInternalExclusions(std::vector<int>* ids) = 0;
    // Marks the exclusions deleted (state 1), one DELETED record each for the actor; false when none was.
    virtual bool deleteExclusions(const std::vector<int>& ids, const AuditActor* actor) = 0;
    virtual bool getRuleFamilyIdsForExclusion(const std::vector<boost::uuids::uuid>& ruleGuids,
                                              std::vector<int>* familyIds) = 0;
    // Stores the exclusion with its targets and its rule families in one transaction: CREATED and one
    // ADDEDTORULE per family for the actor.
    virtual bool newExclusionForRule(const Exclusion& exclusion, const std::string& xml,
                                     const std::vector<int>& targets, int* exclusionId, const AuditActor* actor) = 0;
    virtual bool getExclusion(int exclusionId, Exclusion* exclusion, std::string* xml) = 0;
    // Stores the record and body (MODIFIED when the row changed), brings the rule families to the record's
    // (REMOVEDFROMRULE, ADDEDTORULE) and, with updateTargets, the targets to the given ones (TARGETSMODIFIED),
    // all in one transaction. False for an exclusion that does not exist.
    virtual bool updateExclusion(const Exclusion& exclusion, const std::string& xml, const std::vector<int>& targets,
                                 bool updateTargets, const AuditActor* actor) = 0;
    virtual bool updateRuleLocalizationBatch(const std::vector<RuleLocalization>& localizations) = 0;
    virtual bool updateTagsLocalization(const std::vector<RuleTagSingleLocalization>& localizations) = 0;
    virtual bool updateMitreTechniques(const std::vector<MitreField>& techniques) = 0;
    virtual bool getPresentTranslationResources(std::vector<std::int64_t>* ids) = 0;
    virtual bool wasNewLanguageAdded() = 0;
    // Replaces every stored translation resource by the given texts.
    virtual bool updateTranslations(const std::vector<TranslationResource>& resources) = 0;
    // Stores the texts of a resource a new row is about to refer to, once per process.
    virtual void ensureTranslatorResource(std::int64_t resourceId) = 0;

    // Computer groups.
    // Every stored group and computer, in id order; appends. The root never has a parent id.
    virtual bool getAllGroups(std::vector<GroupInfoAndParentId>* groups) = 0;
    // All groups, and the id of the root group; false when they cannot be read or there is no root.
    virtual bool getRootGroupId(Groups* groups) = 0;
    virtual bool getAllGroupIds(std::set<std::int32_t>* ids) = 0;
    // By UUID when it is set, else by name among the rows without UUID; false when there is none.
    virtual bool getGroupDataByUuidAndFqdn(const NodeUuid& uuid, std::string_view name, GroupInfo* info) = 0;
    // Stores a new node unless one with its key exists; info's id is set either way. created tells
    // whether a computer's row was made.
    virtual bool newGroup(GroupInfo* info, EClientConnectionInfo connection, bool* created) = 0;
    virtual bool removeGroup(std::int32_t id) = 0;
    virtual bool updateGroupFqdnUuid(std::int32_t id, const NodeInfo& node) = 0;
    virtual bool updateGroupParent(std::int32_t id, std::int32_t parentId) = 0;
    // False when the computer has no data row.
    virtual bool getGroupMachineDataFromDb(std::int32_t id, GroupMachineInfo* info) = 0;
    // A time that is not stored comes back with fields out of their calendar ranges.
    virtual bool getMachineConnectionAndStatusCheckInfo(std::int32_t machineId, std::tm* lastConnected,
                                                        std::tm* lastStatusCheck) = 0;
    virtual bool markGroupsWithRemoved(const std::vector<std::int32_t>& ids, bool removed) = 0;
    virtual bool isGroupRemoved(std::int32_t id, bool& removed) = 0;
    virtual bool updateLocationType(std::int32_t id, std::int32_t locationType) = 0;
    virtual bool updateTenantUuid(std::int32_t id, const NodeUuid& tenant) = 0;
    virtual bool groupHasAlarms(std::int32_t groupId) = 0;

    // Telemetry.
    // The number of computers the server knows (not removed); false when the query fails.
    virtual bool getClientsCount(std::uint32_t* count) = 0;
    // The database server's version text and, per table of the database, its row count.
    virtual bool getDbTelemetryInfo(std::string* version,
                                    std::vector<std::pair<std::string, std::int64_t>>* tables) = 0;
    // Yesterday's events received by the server, events stored and events per client; false (outputs
    // untouched) without a complete row.
    virtual bool getSummaryDailyEventsFromYesterday(std::int64_t* received, std::int64_t* stored,
                                                    std::int64_t* perClient) = 0;

    // Module information.
    // The stored module with one of the identifier's hashes; false when none is stored.
    virtual bool getModuleMetadata(const utils::UniqueModuleIdentifier& identifier, StoredModuleMetadata* out) = 0;
    // Appends the stored modules among the identifiers, in the order asked; false when the read fails.
    virtual bool getModuleCachedData(std::vector<ModuleCachedData>* out,
                                     const std::vector<utils::UniqueModuleIdentifier>& identifiers) = 0;
    // Replaces the set's contents with the modules whose reputation is due for a refresh.
    virtual bool getModulesWithStaleRepunetInfo(std::unordered_set<utils::UniqueModuleIdentifier>* modules) = 0;
    // Stores the module's reputation with its version; create makes the module row when it is missing.
    // False when nothing was stored.
    virtual bool updateCloudInfo(const CloudInfo& info, bool create, std::int64_t version) = 0;
    // Writes the metadata and its version into the module's row; found tells whether the row exists.
    virtual bool updateModuleMetadata(const ::da::ModuleMetadata& metadata, bool* found, std::int64_t version) = 0;
    // The groups and computers the module's safe flag applies to; appends.
    virtual bool getTargetsForModuleSafeFlag(const utils::UniqueModuleIdentifier& identifier,
                                             std::vector<std::int32_t>* targets) = 0;
    // The stored module with one of the identifier's hashes; false, moduleId 0, when none is stored.
    virtual bool getModuleIdByHash(const utils::UniqueModuleIdentifier& identifier, std::int64_t* moduleId) = 0;
    // Both stored hashes of the module (each absent when not stored); false for an unknown module.
    virtual bool getModuleHash(std::int64_t moduleId, utils::UniqueModuleIdentifier* identifier) = 0;
    // The computers that reported the module at a path or ran it, by id; replaces the list. True also when
    // there are none.
    virtual bool getComputersWhereModuleSeen(std::int64_t moduleId, std::vector<std::int32_t>* computers) = 0;
    // The groups and computers, with their details, that the blocked module's block applies to; appends.
    // False when the module is not stored.
    virtual bool getTargetsDetailsForBlockedHash(const utils::UniqueModuleIdentifier& identifier,
                                                 std::vector<Target>* targets) = 0;
    // The same for the module's safe flag, by module id.
    virtual bool getTargetsDetailsForSafeFlag(std::int64_t moduleId, std::vector<Target>* targets) = 0;
    // The names of the tags attached to the module, lower-cased; inserts.
    virtual bool getTagsForModuleByHash(const utils::UniqueModuleIdentifier& identifier, ModuleTagSet* tags) = 0;
    // How the module came onto the computer, when that is known.
    virtual std::optional<std::int32_t> getModuleFileOrigin(const utils::UniqueModuleIdentifier& identifier,
                                                            std::int32_t computerId) = 0;
    // Every web-console user, in the catalogue statement's order (by name); replaces the list.
    virtual bool getWebConsoleUsers(std::vector<WebConsoleUserEx>* users) = 0;

    // File and directory id cache.
    // At most limit file names and limit directory names of recent event rows, most used first, with
    // their ids; their last-use dates move to today (MySQL). Both vectors are cleared first.
    virtual bool getMostPopularFilesAndDirectories(std::uint64_t limit, std::vector<FileInfo>* files,
                                                   std::vector<DirectoryInfo>* directories) = 0;

    // Alarm flood prevention.
    // The family of a rule version: sets *ruleFamilyId and answers true when the rule has one; leaves it
    // unchanged and answers false otherwise.
    virtual bool getRuleFamilyIdFromRuleId(std::int32_t ruleId, std::int32_t* ruleFamilyId) = 0;
    // Appends the ids of the rules flagged silent.
    virtual bool getSilentRuleIds(std::vector<std::int32_t>* ruleIds) = 0;
    // Appends {rule id, family id} of the rule versions with those UUIDs; true when the list is not
    // empty afterwards.
    virtual bool getRuleIdsFamilyIdsByUuids(const std::vector<boost::uuids::uuid>& ruleGuids,
                                            std::vector<sql_common::RuleIds>* ruleIds) = 0;
    // Appends {exclusion id, XML body} of every enabled exclusion.
    virtual bool getEnabledExclusionsBody(std::vector<std::pair<std::int32_t, std::string>>* bodies) = 0;
    // Appends the rule families the exclusion is bound to.
    virtual bool getExclusionRuleFamilyIds(std::int32_t exclusionId, std::vector<std::int32_t>* ruleFamilyIds) = 0;

    // Alarm flood prevention.
    // The stored end of a mute of this kind; false, and the output untouched, when none is stored.
    virtual bool getAlarmsMutingDate(const da::AlarmKindInfo& kind, utils::TimePoint* mutedUntil) = 0;
    // True when a row was written; a mute of this kind that is already stored answers false.
    virtual bool insertAlarmsMutingDate(const da::AlarmKindInfo& kind, utils::TimePoint mutedUntil) = 0;
    // Removes the scope's mutes that ended before `now`; true when at least one was removed.
    virtual bool deleteAlarmsMutingWithPastDate(std::int32_t groupId, utils::TimePoint now) = 0;
    // The alarms of this kind raised since `since`: on the key's scope when `groupLevel`, else on all.
    virtual bool getAlarmsCountForGivenPeriodAndKind(const da::AlarmKindInfo& kind, bool groupLevel,
                                                     utils::TimePoint since, std::uint64_t* count) = 0;
    // The rule's alarms on the computer within the last `periodSeconds`.
    virtual bool getAlarmsCountForGivenPeriodAndRule(std::int32_t ruleId, std::int32_t groupId,
                                                     std::int64_t periodSeconds, std::uint64_t* count) = 0;

    // Alarm records and resolution.
    // The computer with that UUID (the nil UUID looks for a NULL one); false, and *machineId untouched,
    // when there is none.
    virtual bool getMachineByUuid(const boost::uuids::uuid& uuid, std::int32_t* machineId) = 0;
    // The group the alarm's computer is filed under; false, and *groupId untouched, without one.
    virtual bool getGroupIdForAlarm(std::int32_t alarmId, std::int32_t* groupId) = 0;
    // The group the process's computer is filed under; false, and *groupId untouched, without one.
    virtual bool getGroupIdForProcess(std::int64_t processId, std::int32_t* groupId) = 0;

    // Alarm lookups, counts per rule and the console's changes of priority and global mark.
    // What the console's remediation offers for an alarm: its computer, its process and the parent, the
    // event's id, and the rule's definition text; false when there is no such alarm.
    virtual bool getAlarmRemediationInfo(std::int32_t alarmId, da::RemediationInfo* info,
                                         std::string* ruleDefinition) = 0;
    // The alarm with that UUID (the nil UUID is looked up as NULL); false when there is none.
    virtual bool getAlarmByUuid(std::int32_t* alarmId, const boost::uuids::uuid& uuid) = 0;
    // The trigger times of the alarms with those UUIDs, in no particular order; rows without a time are
    // left out. An empty list asks nothing of the database.
    virtual std::vector<utils::TimePoint> getAlarmsTriggerTimeByUuids(const std::vector<boost::uuids::uuid>& uuids) = 0;
    // Appends (rule id, count) of the rule alarms triggered between from and to, on the computers of
    // groupIds (all when empty); true when the list is not empty afterwards.
    virtual bool getAlarmsCountForGivenPeriod(utils::TimePoint from, utils::TimePoint to,
                                              const std::vector<std::int32_t>& groupIds,
                                              std::vector<std::pair<std::int32_t, std::int64_t>>* counts) = 0;
    // Replaces the list with the UUIDs of those alarms (nil where an alarm has none).
    virtual bool getAlarmUuidsByIds(const std::vector<std::int32_t>& alarmIds,
                                    std::vector<boost::uuids::uuid>* uuids) = 0;
    // Sets the priority of the alarms; one audit record per alarm when an actor is given.
    virtual bool updateAlarmWithPriority(const std::vector<std::int64_t>& alarmIds, std::int32_t priority,
                                         const da::AuditActor* actor) = 0;
    // Marks the alarms as concerning every computer; true once the marking has run.
    virtual bool markAlarmsAsGlobal(const std::vector<std::int64_t>& alarmIds) = 0;

    // Alarm exclusion properties: per alarm of the rule (at most sampleLimit, newest first) the values
    // an automatic exclusion may use; the operation type picks which. Appends; true when the list is
    // not empty afterwards. Over the window back from now:
    virtual bool getAlarmExclusionPropertiesForGivenDurationAndGroups(
        std::uint8_t operationType, std::int32_t ruleId, std::chrono::seconds window, std::int32_t sampleLimit,
        const std::vector<std::int32_t>& groupIds, std::vector<da::AlarmExclusionProperties>* properties) = 0;
    // Over a fixed period:
    virtual bool getAlarmExclusionPropertiesForGivenPeriodAndGroups(
        std::uint8_t operationType, std::int32_t ruleId, utils::TimePoint from, utils::TimePoint to,
        std::int32_t sampleLimit, const std::vector<std::int32_t>& groupIds,
        std::vector<da::AlarmExclusionProperties>* properties) = 0;

    // Detection statistics for the management console's report.
    // Appends per computer its counts per day of the last days (rows of one computer adjacent).
    virtual bool getDetectionStatisticsForEachDevice(std::int32_t days,
                                                     std::vector<da::DeviceDetectionCounts>* out) = 0;
    // Appends per computer its counts of all time.
    virtual bool getDetectionStatisticsTotal(std::vector<da::DeviceDetectionTotals>* out) = 0;

    // Exclusion templates from alarms and scripts.
    // Fills the wizard's template with the values seen on the alarms (the related process's in the
    // parent scope), their rules and their computers; the template's lists are appended to.
    virtual bool getAlarmsExclusion(da::ExclusionTemplateForWizard* exclusion,
                                    const std::vector<std::int64_t>& alarmIds) = 0;
    // The same for script-host processes, with the rules that detect scripts.
    virtual bool getScriptsExclusion(da::ExclusionTemplateForWizard* exclusion,
                                     const std::vector<std::int64_t>& scriptIds) = 0;

    // Processes.
    // The stored process with its counters, loaded modules and its parent's module; false when the
    // process or its parent has no row.
    virtual bool getProcess(da::Process* process, std::int64_t processId) = 0;
    // The process's own row alone; false, and the record untouched, when there is none.
    virtual bool getProcessBasics(da::Process* process, std::int64_t processId) = 0;
    // Six counters of the process; all zero when it has none stored.
    virtual bool getProcessStatistics(da::Process* process, std::int64_t processId) = 0;
    // Appends directory and file name of every module the process loaded.
    virtual bool getProcessLoadedModules(da::Process* process, std::int64_t processId) = 0;
    // False when the process or its working directory is unknown.
    virtual bool getProcessWorkingDirectory(std::int64_t processId, std::string* directory) = 0;
    // The id carried by a process UUID of the cloud connect API when that process is stored; -1 otherwise.
    virtual std::int64_t getProcessIdByUuid(const boost::uuids::uuid& uuid) = 0;
    // The ids of the process's children in start order; empty only when the read failed.
    virtual std::optional<std::vector<std::int64_t>> getProcessChildProcesses(std::int64_t processId) = 0;
    // Marks a script safe or unsafe; more than one changed row undoes the change and fails the audit record.
    virtual bool updateScriptWithSafe(std::int64_t scriptId, bool safe, const da::AuditActor* actor) = 0;
    // The process as the cloud connect API describes it; empty when it is unknown or cannot be read.
    virtual std::optional<da::KorvanConnectProcess> getProcessInfoForKorvanConnect(std::int64_t processId) = 0;
    // The process as a tree entry with its parent's id; no row leaves the record as it was.
    virtual bool getProcessTreeParentInfo(da::ProcessTreeParentInfo* info, std::int64_t processId) = 0;
    // The process, up to `ancestorLevels` ancestors and `descendantLevels` levels below it holding at most
    // `maxDescendants` processes, without detections.
    virtual bool getProcessTreeForKelvo(da::ProcessTreeNodes* tree, std::int64_t processId, int ancestorLevels,
                                        int descendantLevels, int maxDescendants) = 0;
    // The process and its ancestors, nearest first, and its children; true when the process was found.
    virtual bool getProcessTreeForTelemetry(std::vector<da::DetectionProcessTelemetryInfo>* ancestors,
                                            std::vector<da::DetectionProcessTelemetryInfo>* children,
                                            std::int64_t processId) = 0;
    // The stored process a cloud incident identifier names; -1 when none.
    virtual std::int64_t getProcessIdByKelvoUuid(const da::KelvoProcessIdentifier& id) = 0;
    // The cloud incident identifier of a stored process; empty when there is none.
    virtual std::optional<da::KelvoProcessIdentifier> getProcessKelvoUuidById(std::int64_t processId) = 0;
    // The stored processes of the identifiers: those with stored UUIDs first, then the derived ones'.
    virtual std::vector<std::int64_t> getProcessIdsByKelvoUuids(
        const std::unordered_set<da::KelvoProcessIdentifier, da::KelvoProcessIdentifierHash>& ids) = 0;
    // Adds the identifier of every id not yet in the map; true when each id was found once and was new.
    virtual bool
    getProcessKelvoUuidsByIds(const std::vector<std::int64_t>& processIds,
                              std::unordered_map<std::int64_t, da::KelvoProcessIdentifier>* identifiers) = 0;

    // Process trees of the console and the public API.
    // The process as a tree node with its parent's id and depth, at most childLimit of its direct children
    // (in id order) and at most alarmLimit of its detections (in event order), with the count of all its
    // detections. Silent detections never count; without allAlarms only the global ones do. A process
    // without a row leaves the record as it was and is no failure.
    virtual bool getProcessTreeNodeInfo(da::ProcessTreeNodeInfo* info, std::int64_t processId, bool allAlarms,
                                        int childLimit, int alarmLimit) = 0;
    // The process, up to ancestorLevels ancestors and descendantLevels levels below it (at most
    // childrenPerLevel processes a level when given), each with the count of its global detections and,
    // when alarmLimit is above 0, at most that many of them; childrenIndex lists for every parent in the
    // map its children in the map.
    virtual bool getProcessTreeNodes(da::ProcessTreeNodes* tree, std::int64_t processId, int ancestorLevels,
                                     int descendantLevels, int alarmLimit, std::optional<int> childrenPerLevel) = 0;

    // Users' directory information.
    // Fills the user named by `userId`; a user without a row leaves the record as it was.
    virtual bool getUserInfo(da::ExtendedUserInfo* info) = 0;

    // Computers and stored events: a computer's detail and interfaces, the lookups of its node, and the
    // stored events' statistics.
    // The computer's detail with its alarm state and its tags in the façade's language; false for a node
    // that is not a computer (the fields read so far may be filled).
    virtual bool getMachine(Machine* machine, std::int32_t machineId) = 0;
    // Appends the computer's network adapters with their addresses, in stored order.
    virtual bool getInterfacesFromID(std::vector<NetworkAdapter>* adapters, std::int32_t machineId) = 0;
    // Appends the names of the nodes in the order of the ids; false when an id has no node (the names
    // found are appended all the same). An empty list answers true without a statement.
    virtual bool getGroupsNames(const std::vector<std::int32_t>& ids, std::vector<std::string>* names) = 0;
    // Records the version the computer's agent reported and the version text made of it; runs on the
    // thread's connection without retries, and a database error is logged and gives false.
    virtual bool updateClientAgentVersion(std::uint32_t machineId, const AgentVersionNumbers& version) = 0;
    // The dashboard's buckets of the computers of the groups (and their subgroups) by the events each
    // received yesterday: below the threshold and from it up; appends.
    virtual bool getComputersPercentageByReceivedEvents(std::vector<ComputersByReceivedEvents>* buckets,
                                                        const std::vector<std::shared_ptr<groups::INode>>& groups,
                                                        std::uint32_t threshold) = 0;
    // Per day of the purge timeline, the events received and stored; appends. False without a timeline.
    virtual bool getDailyEventsStats(std::vector<DailyEventsStats>* stats) = 0;
    // The histogram of stored events per executable, or per process when perInstance; appends bins of
    // powers of ten in rising order.
    virtual bool getEventsPerExecutable(std::vector<EventsPerExecutableBin>* bins, bool perInstance) = 0;
    // The first and last stored event ids of the UTC range; with a bound outside the calendar, of all
    // events. False, outputs untouched, when the range holds no event.
    virtual bool getEventIdRangeFromTimestampRange(const std::tm& from, const std::tm& to, std::int64_t* first,
                                                   std::int64_t* last) = 0;
    // The scripts a process ran through the script scanning interface, one per event, fragments joined.
    virtual bool hasAmsiFragments(std::int64_t processId) = 0;
    virtual std::vector<AmsiCollectedFragment> getAmsiCollectedFragments(std::int64_t processId) = 0;

    // Blocked hashes and module state.
    // The process-wide banned-hashes version: read from the database at first use, then only raised.
    // With a seen version v it becomes at least v + 1; the answer is the counter afterwards.
    virtual std::int32_t getBannedHashesVersion(std::optional<std::int32_t> seenVersion) = 0;
    virtual std::int32_t getCurrentBannedVersion() = 0;
    // Blocks the module's hash everywhere (and has agents remove the file when shouldClean), stamped with
    // the next banned-hashes version; false, and nothing kept, for a hash of no stored module. ruleId
    // names the blocking rule in the audit records.
    virtual bool blockHash(const utils::UniqueModuleIdentifier& identifier, bool shouldClean, const AuditActor* actor,
                           std::optional<std::int32_t> ruleId) = 0;
    virtual bool cleanHash(const utils::UniqueModuleIdentifier& identifier, const AuditActor* actor) = 0;
    virtual bool unblockHash(const utils::UniqueModuleIdentifier& identifier, const AuditActor* actor) = 0;
    // Appends the blocked hashes changed after version1 up to version2; a null list asks nothing.
    virtual bool getBlockedModulesStatus(std::int32_t version1, std::int32_t version2,
                                         std::vector<BanHashInfo>* out) = 0;
    // Sets or clears the module's safe flag (2, the only flag accepted) and records it.
    virtual bool setModuleFlag(std::int64_t moduleId, std::int32_t flag, bool set, const AuditActor* actor) = 0;
    // The module's state in the cloud sandbox: 0 queued, 1 sent, 2 failed.
    virtual bool clearModuleSandvaultKorvanState(std::int64_t moduleId) = 0;
    virtual bool setModuleSandvaultKorvanState(std::int64_t moduleId, std::int32_t state) = 0;
    virtual bool setModuleSandvaultKorvanSentOn(std::int64_t moduleId, utils::TimePoint sentOn) = 0;

    // Executables and module details, safety marking and module hashes.
    // Replaces the groups and computers the module's safe flag applies to with these, in one transaction.
    virtual bool updateTargetsForModuleSafeFlag(std::int64_t moduleId, const std::vector<std::int32_t>& groupIds) = 0;
    // Where the module came from as seen on these computers: the web addresses, e-mails and executables
    // that brought it, and the executables it wrote. Nothing is read for an empty list.
    virtual bool getModuleOrigins(std::int64_t moduleId, const std::vector<std::int32_t>& computerIds,
                                  ModuleOrigins* origins) = 0;
    // The module's type flags (none when not stored for it); false for a module that is not stored.
    virtual bool getModuleTypeFlags(std::int64_t moduleId, std::optional<std::uint32_t>* flags) = 0;
    // The module's file name and file size, each none when not stored; false for a module that is not stored.
    virtual bool getModuleNameAndSize(std::int64_t moduleId, std::optional<std::string>* name,
                                      std::optional<std::uint64_t>* size) = 0;
    // The computer the process ran on; false for a process that is not stored.
    virtual bool getComputerIdForProcess(std::int64_t processId, std::int32_t* computerId) = 0;
    // The rule wizard's data of rule->moduleId in rule->groupId, its event shares counted on these computers;
    // false for a module that is not stored.
    virtual bool getModuleFilteringRule(ModuleFilteringRule* rule, const std::vector<std::int32_t>& computerIds) = 0;

    // Alarm dashboards and details.
    // One entry per day after the first of `days` (local key -> UTC text, in key order), the count of the
    // day's row chosen by `type`, zero for days without a row.
    virtual bool getAlarmsTimeline(std::vector<da::DailyObjects>* timeline,
                                   const std::map<std::string, std::string>& days, da::AlarmTimelineType type) = 0;
    // The resolved and unresolved alarms since `periodStart` of the computers in the groups; nothing to do
    // without a group.
    virtual bool getResolvedUnresolvedAlarms(std::vector<da::ResolvedUnresolvedAlarms>* result,
                                             const std::string& periodStart,
                                             const std::vector<std::shared_ptr<groups::INode>>& groups) = 0;
    virtual bool getGroupAndProcessForAlarm(std::int32_t alarmId, std::int32_t* groupId, std::int64_t* processId) = 0;
    // Per alarm of the list the malicious target its rule names; alarms whose rule names none are left out.
    virtual bool getAlarmsMaliciousTarget(const std::vector<std::int32_t>& alarmIds,
                                          std::unordered_map<std::int32_t, da::AlarmMaliciousTarget>* targets) = 0;
    virtual bool isAlarmPrimary(std::int32_t alarmId, bool* primary) = 0;
    virtual bool getAlarmParentProcessCommandLine(std::int32_t alarmId, std::string* commandLine) = 0;

    // Detections of the cloud connect API.
    // The newest detection id on the computers of the groups; true and the output untouched without a
    // group (the caller may see nothing) or without a detection.
    virtual bool getLatestDetectionIdForKorvanConnect(const std::vector<std::int32_t>& groupIds, std::int32_t* id) = 0;
    // The detection with this UUID; false, and the record untouched, when none is stored.
    virtual bool getDetectionForKorvanConnect(const boost::uuids::uuid& uuid, da::ConnectDetection* detection) = 0;
    // One page of detections after request.lastId in id order, and how many the filter matches without
    // paging; without a group true, with the outputs untouched.
    virtual bool getDetectionListForKorvanConnect(const std::vector<std::int32_t>& groupIds,
                                                  const da::ConnectDetectionsRequest& request,
                                                  std::vector<da::ConnectDetection>* detections,
                                                  std::uint64_t* totalCount, bool excludeRemovedComputers) = 0;
    // The next slice of second-generation detections after the cursor, in id order; without a group true,
    // with the output untouched.
    virtual bool getDetectionDeltaV2ListForKorvanConnect(const std::vector<std::int32_t>& groupIds,
                                                         const da::ConnectDetectionsDeltaRequest& request,
                                                         std::vector<da::ConnectDetectionV2>* detections) = 0;
    // The second-generation detections of these UUIDs that the groups may see.
    virtual bool getDetectionV2BatchForKorvanConnect(const std::vector<std::int32_t>& groupIds,
                                                     const std::vector<boost::uuids::uuid>& uuids,
                                                     std::vector<da::ConnectDetectionV2>* detections) = 0;

    // Alarm details for the console.
    // The alarm with its rule, module, processes, computer, network data, tags and the user its process ran
    // as, in the caller's language; the event carries its id only. False, and the record as it was, when
    // there is no such alarm; false, partly filled, when the user lookup fails.
    virtual bool getAlarm(da::Alarm* alarm, std::int32_t alarmId) = 0;
    // Appends the MITRE ATT&CK techniques (id, name) the rule version names, in id order; a technique
    // missing from the catalogue has an empty name.
    virtual bool getMitreNames(std::int32_t ruleId, std::vector<da::MitreField>* techniques) = 0;
    // The rule's stored texts in the caller's language, by kind: 0 description, 1 malicious causes,
    // 2 benign causes, 3 recommended actions, 4 name, 5 category (later rows win, other kinds are
    // ignored). False, and the rule untouched, when none is stored.
    virtual bool loadRuleDescriptionFromDatabase(da::Rule* rule) = 0;

    // Console users' settings, presets and external search pages, and the errors agents reported.
    // A nil user is stored as no user. The settings and preset operations create their section on first
    // use and give false when it cannot be found afterwards.
    // The user's text of the section; true and the text untouched when there is none.
    virtual bool getUserSettings(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>& user,
                                 const std::string& section, std::string* value) = 0;
    // Stores or replaces the user's text of the section.
    virtual bool setUserSettings(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>& user,
                                 const std::string& section, const std::string& value) = 0;
    // Appends the pages of the type in display order.
    virtual bool getExternalSearchPages(ExternalSearchType type, std::vector<SearchPageInfo>* pages) = 0;
    // Stores the page; a page of the same type and label is replaced.
    virtual bool setExternalSearchPage(ExternalSearchType type, std::int8_t order, const std::string& label,
                                       const std::string& link) = 0;
    // False when no page has the id.
    virtual bool deleteExternalSearchPage(std::int32_t searchPageId) = 0;
    // Appends the user's presets of the section in name order.
    virtual bool selectPresets(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>& user,
                               const std::string& section, std::vector<Preset>* presets) = 0;
    // Stores the preset, or replaces the data of the user's preset of that name in the section.
    virtual bool updatePreset(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>& user,
                              const std::string& section, const Preset& preset) = 0;
    // Deletes the user's preset of that name in the section; false when there is none.
    virtual bool deletePreset(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>& user,
                              const std::string& section, const Preset& preset) = 0;
    // Records an error the computer's agent reported, cut to 1024 UTF-16 units.
    virtual bool reportError(std::int32_t computerId, std::string_view message) = 0;
    // One page of the errors of the computers, newest first, and how many they have in all. No computer:
    // true, nothing appended and a total of 0, without a statement.
    virtual bool getErrors(const std::vector<std::int32_t>& computerIds, std::uint64_t offset, std::uint64_t count,
                           std::vector<ErrorInfo>* errors, std::uint64_t* total) = 0;

    // Hash checking, blocking, cleaning and unblocking.
    // The stored module with one of the identifier's hashes (preferring the one whose SHA-1 matches too), with
    // its block; false, the record untouched, when none is stored.
    virtual bool getModuleBlockState(const utils::UniqueModuleIdentifier& identifier, ModuleBlockState* module) = 0;
    // The same by module id.
    virtual bool getModuleBlockStateById(std::int64_t moduleId, ModuleBlockState* module) = 0;
    // Adds the groups to the object's targets; targets already stored stay.
    virtual bool insertTargets(DatabaseObjectType type, std::int64_t objectId, const std::vector<int>& groupIds) = 0;
    virtual bool removeAllTargets(DatabaseObjectType type, std::int64_t objectId) = 0;
    // Removes those of the groups that are targets of the object; removed receives how many were.
    virtual bool removeTargetsForObject(std::int64_t objectId, DatabaseObjectType type,
                                        const std::vector<int>& groupIds, std::size_t* removed) = 0;
    // Stamps the module's block with the next banned-hashes version, so that agents fetch it again after
    // its targets changed; false when the module has no block in force.
    virtual bool renewBlockedHashVersion(std::int64_t moduleId) = 0;
    // Stores a comment on the object, recorded (COMMENTADDED) for the actor.
    virtual bool addComment(std::int64_t objectId, DatabaseObjectType type, const boost::uuids::uuid& author,
                            const std::string& text, const AuditActor* actor) = 0;
    // Dashboard statistics: the cells of the grid of modules the computers below the group ran, by
    // network popularity (computers of the group, a power of 2 up to 2048) and cloud popularity (the
    // decade of the cloud's volume, 0 to 10), in that order; appends.
    virtual bool getModulesByPopularity(std::int32_t groupId, std::vector<ModulesByPopularity>* cells) = 0;

    // Alarm marking from the console.
    // Marks the alarms resolved or unresolved in one batch; changed receives how many alarms the batch
    // changed. With an actor, one audit record per entry that named a changed alarm, stored with the change.
    virtual bool updateAlarmWithResolved(const std::vector<da::AlarmResolutionInfo>& alarms, std::uint64_t* changed,
                                         const da::AuditActor* actor) = 0;

    // Objects related to alarms.
    // One row per stored alarm of the list, in id order; true without a statement for an empty list.
    virtual bool getAlarmObjectsInfo(const std::vector<std::int32_t>& alarmIds,
                                     std::vector<AlarmRelatedObjectsInfo>* infos) = 0;
    // Adds to the map an entry {module id, 0, module name} for every stored module that one of the
    // identifiers names; identifiers of unknown modules get no entry. True at once for an empty list.
    virtual bool getModulesIdsAndNamesByHash(const std::vector<utils::UniqueModuleIdentifier>& identifiers,
                                             utils::ModuleHashMap<GenericObjectInfo>* map) = 0;
    // Users' background tasks. A task's row keeps its kind, state and progress; a removed task's row
    // stays, marked Removed.
    // Stores a new task in the access group (CREATED for the actor); newId receives its id. The comment, when
    // there is one, is added to the task afterwards.
    virtual bool newBackgroundTask(const BackgroundTaskInfo& info, std::int32_t* newId, const AuditActor* actor,
                                   std::int32_t accessGroupId) = 0;
    // The task with the fields of its kind; empty for an unknown id. ruleFilter leaves out the rules that
    // were deleted since the task was made.
    virtual std::unique_ptr<BackgroundTaskInfo> getBackgroundTask(std::int32_t taskId, bool ruleFilter) = 0;
    // Writes the progress fields of the task's kind.
    virtual bool updateBackgroundTaskProgress(const BackgroundTaskInfo& info) = 0;
    // STATECHANGED for the actor, the new state as second id.
    virtual bool setBackgroundTaskState(std::int32_t taskId, BackgroundTaskState state, const AuditActor* actor) = 0;
    // Prepares a task to run again: clearResults drops a search task's results, renewAccess also rebuilds its
    // computer access. False for an unknown id.
    virtual bool resumeBackgroundTask(std::int32_t taskId, const AuditActor* actor, bool clearResults,
                                      bool renewAccess) = 0;
    // Drops what the task produced and marks its row Removed (DELETED for the actor); false for an unknown id.
    virtual bool deleteBackgroundTask(std::int32_t taskId, const AuditActor* actor) = 0;
    // Every stored task with its common fields only, appended in id order.
    virtual bool getBackgroundTasks(std::vector<std::unique_ptr<BackgroundTaskInfo>>* tasks) = 0;
    virtual bool renameBackgroundTask(std::int32_t taskId, const std::string& name, const AuditActor* actor) = 0;
    // The resolve-exclusions task's cache of detections to re-evaluate. Caches the open detections of the
    // rule raised on the targets or anywhere below them, each with the rule's AND flag; a detection already
    // cached for the task stays once.
    virtual bool cacheRuleDetectionsToReevaluate(std::int32_t taskId, bool ruleFlag, std::int32_t ruleId,
                                                 const std::vector<std::shared_ptr<groups::INode>>& targetGroups) = 0;
    // Adds the cached detections of the rules from fromRuleId on to the map (not cleared first).
    virtual bool fetchRuleDetectionsToReevaluate(std::int32_t taskId, std::int32_t fromRuleId,
                                                 std::map<std::int32_t, ReevaluatedRuleInfo>* cache) = 0;
    virtual bool cleanRuleDetectionsCache(std::int32_t taskId) = 0;
    // The newest task that resolves the exclusion and was not removed; *taskId stays as it was when none.
    virtual bool getResolveExclusionsTaskByExclusionId(std::int32_t exclusionId, std::int32_t* taskId) = 0;
    // Notes on the alarms which task resolved them.
    virtual bool setResolveTaskIdForAlarms(std::int32_t taskId, const std::vector<std::int32_t>& alarmIds) = 0;
    // Search tasks. The search statements insert what they find into the connection's temporary table
    // "background_task_search_buffer", which the task then moves into its stored results.
    // One basic search step of the statement over [firstId, firstId + step): the text as exact, leading and
    // anywhere LIKE patterns, each bound repeats[i] times per part i. Runs on this thread's connection without
    // retry: a database error reaches the caller.
    virtual void searchActionsDirect(ESqlStatement statement, const std::vector<std::int32_t>& repeats,
                                     std::int32_t taskId, std::int64_t firstId, const std::string& text,
                                     std::int32_t step) = 0;
    // How many results the task has stored; count is left as it is when no row comes.
    virtual bool getSearchRowsFound(std::int32_t taskId, std::int64_t* count) = 0;
    // Runs the task's results statement; true when it changed rows.
    virtual bool updateBackgroundTaskSearchResults(std::int32_t taskId, ESqlStatement statement) = 0;
    // Moves the search buffer of this thread's connection into the stored results.
    virtual bool copySearchBufferToSearchResults() = 0;
    // A name for a new advanced search: the prefix and the next free number; false when none comes back.
    virtual bool getNewAdvancedSearchQueryName(std::string_view prefix, std::string* name) = 0;

    virtual bool getSqlProcessId(std::uint32_t* pid) = 0;
    virtual bool getSqlProcessName(std::string* name) = 0;

    // Blocked hashes owned by the cloud rule service; where blocked hashes are not cloud-owned both
    // answer false and do nothing.
    // Stores one blocked hash the cloud sent (info.id is the module), stamped with the next banned-hashes
    // version, its groups (by UUID) becoming the block's targets; an unchanged hash is stamped again.
    virtual bool insertOrUpdateNimbraBlockedHash(const BanHashInfo& info) = 0;
    // Unblocks every cloud-owned blocked hash whose module is not among the kept ones (all of them for an
    // empty list) and drops the targets of those it unblocked.
    virtual bool unblockNotPresentNimbraBlockedHashes(const std::vector<std::int64_t>& keptModuleIds) = 0;

    // What the rule actions read.
    // The stored id of the computer's process with that pid, image and start time; -1 when it is not stored.
    virtual std::int64_t getProcessId(std::uint32_t pid, const utils::UniqueModuleIdentifier& image,
                                      utils::TimePoint start, std::int32_t computerId) = 0;
    // The modules stored as marked suspicious in the process.
    virtual std::vector<utils::UniqueModuleIdentifier> getSuspiciousModulesForProcess(std::int64_t processId) = 0;
    // True while a submission of the content with that key holds back another one.
    virtual bool hasLockingSandvaultSubmission(const std::array<std::uint8_t, 32>& key) = 0;
    // The rule's UUID (nil when it has none); nothing for an unknown rule.
    virtual std::optional<boost::uuids::uuid> getRuleUuid(std::int32_t ruleId) = 0;
    // The id of the tag of that name, -1 when there is none; never creates one.
    virtual std::int32_t getTagId(const std::string& name) = 0;
    // Gives every rule the next rules revision, so that the agents fetch the whole rule set again.
    virtual bool incrementAllRulesRevision() = 0;
    // Searches of stored events. Each runs one search statement over the ids [from, to) of the table it
    // walks and inserts at most limit of the events it finds into the connection's search buffer (see
    // searchActionsDirect); a limit of 0 or less runs nothing. matchKind: 0 exact, 1 leading, 2 middle,
    // 3 joined path or argument. The patterns are LIKE patterns escaped with '@'.
    // The statement binds the pattern patternCount times.
    virtual bool searchActions(ESqlStatement statement, std::int32_t taskId, std::int32_t matchKind, std::int64_t from,
                               std::int64_t to, const std::string& pattern, std::int32_t patternCount,
                               std::int64_t limit) = 0;
    virtual bool searchActionsByJoinedDirectoryFile(std::int32_t taskId, std::int32_t matchKind, std::int64_t from,
                                                    std::int64_t to, const std::string& directory,
                                                    const std::string& file, std::int64_t limit) = 0;
    // mountPoint is the location kind the events keep beside their directory.
    virtual bool searchActionsByJoinedMountPointDirectoryFile(std::int32_t taskId, std::int32_t matchKind,
                                                              std::int64_t from, std::int64_t to,
                                                              std::uint32_t mountPoint, const std::string& directory,
                                                              const std::string& file, std::int64_t limit) = 0;
    virtual bool searchActionsByJoinedMountPointDirectory(std::int32_t taskId, std::int32_t matchKind,
                                                          std::int64_t from, std::int64_t to, std::uint32_t mountPoint,
                                                          const std::string& directory, std::int64_t limit) = 0;
    // Inserts the results of an advanced search into the connection's search buffer; true for none.
    virtual bool populateAdvancedSearchResults(const std::vector<SearchResultRow>& rows) = 0;
    // Exclusions of the console and the targets of rules and exclusions.
    // The names of the exclusions not deleted, by name; appends.
    virtual bool getExclusionsNames(std::vector<std::string>* names) = 0;
    // The newest exclusion with the guid that is not deleted; false, id untouched, when there is none.
    virtual bool getExclusionIdByUuid(const boost::uuids::uuid& guid, int* id) = 0;
    // The details of the targets of the rule's family; false when the rule has no family. Replaces.
    virtual bool getTargetsDetailsForRule(int ruleId, std::vector<Target>* targets) = 0;
    virtual bool getTargetsDetailsForExclusion(int exclusionId, std::vector<Target>* targets) = 0;
    // Replaces the targets of the rule's family, gives its versions a new revision and records
    // TARGETSMODIFIED for the actor, in one transaction; ruleFamilyId receives the family. False when the
    // rule has no family.
    virtual bool updateTargetsForRule(int ruleId, const std::vector<int>& targets, int* ruleFamilyId,
                                      const AuditActor* actor) = 0;
    // Replaces the exclusion's targets with a new version and TARGETSMODIFIED, in one transaction.
    virtual bool updateTargetsForExclusion(int exclusionId, const std::vector<int>& targets,
                                           const AuditActor* actor) = 0;

    // The console's rules.
    // The rule version with its access group's name and its family's author; false when there is no
    // such rule or the read fails. The description texts, MITRE names and tags are read separately.
    virtual bool getRule(std::int32_t ruleId, Rule* rule) = 0;
    // The distinct names of the current rules, in name order; replaces the list.
    virtual bool getRulesNames(std::vector<std::string>* names) = 0;
    // The newest current rule with that name; 0 when there is none. False when the read fails.
    virtual bool checkIfRuleExists(const std::string& name, std::int32_t* ruleId) = 0;
    // The newest version of the family; false when the family has none or the read fails.
    virtual bool getRecentRuleIdByFamilyId(std::int32_t ruleFamilyId, std::int32_t* ruleId) = 0;
    virtual bool getRuleUnresolvedDetectionsCount(std::int32_t ruleId, std::int64_t* count) = 0;
    // The display name of the console user who created the rule, on its family's first version.
    virtual bool setRuleAuthor(std::int32_t ruleId, const std::string& author) = 0;
    // The users' actions mask of the rule version (none clears it), with the next rules revision; false
    // for an unknown rule.
    virtual bool updateRuleUsersActions(std::int32_t ruleId, std::optional<std::int64_t> usersActions) = 0;
    // The rules of those ids, in id order; replaces the list.
    virtual bool getRulesBasicInfo(const std::vector<std::int32_t>& ruleIds, std::vector<RuleSummaryInfo>* rules) = 0;
    // The current enabled rules that refer to the rule's GUID; replaces the list.
    virtual bool getLatestEnabledReferencingRules(std::int32_t ruleId, std::vector<RuleIdAndName>* rules) = 0;
    // Incidents raised by rule actions, and the objects and edges of local incidents' graphs. An actor
    // with no user records the server's own change; no actor records nothing.
    // A new incident of a rule in the access group; its id in incidentId. False when no id comes back.
    virtual bool insertNewIncidentFromRuleAction(const std::u16string& name, const std::string& description,
                                                 const std::string& recommendedActions, std::int32_t severity,
                                                 std::int32_t* incidentId, utils::TimePoint creationTime,
                                                 const AuditActor* actor, std::int32_t accessGroup) = 0;
    // Severity and detections count of an incident; false when there is no such incident.
    virtual bool getIncidentSummary(std::int32_t incidentId, IncidentSummary* incident) = 0;
    // Time, computer, severity score and UUID of a stored detection; false when there is none.
    virtual bool getAlarmInfoForIncident(std::int32_t alarmId, AlarmInfoForIncidentWriter* info) = 0;
    // The message of a rule, which explains what its detections mean; false when there is no such rule.
    virtual bool getRuleExplanation(std::int32_t ruleId, std::string* explanation) = 0;
    // The newest open incident that a rule raised on the computer (or in the group within the window
    // before the reference time); false, incidentId untouched, when there is none.
    virtual bool getLastReportedIncidentIdForComputer(std::int32_t computerId, std::int32_t* incidentId) = 0;
    virtual bool getLastReportedIncidentIdInLastXSeconds(std::int32_t groupId, utils::TimePoint reference,
                                                         utils::Ticks window, std::int32_t* incidentId) = 0;
    virtual bool getLastReportedIncidentIdInLastXSecondsForComputer(std::int32_t computerId, utils::TimePoint reference,
                                                                    utils::Ticks window, std::int32_t* incidentId) = 0;
    // Links an object to an incident under a fresh node UUID; an object linked already keeps its row.
    virtual bool insertIncidentObjectWithNewUuid(std::int32_t incidentId, std::int64_t objectId,
                                                 DatabaseObjectType type, utils::TimePoint timestamp, bool isOrigin,
                                                 const AuditActor* actor) = 0;
    // Calls back once per object of the incident.
    virtual bool getIncidentObjectsInfo(std::int32_t incidentId,
                                        const std::function<void(IncidentRelatedObjectInfo&&)>& callback) = 0;
    virtual bool getIncidentIds(std::vector<std::int32_t>* ids) = 0;
    // The public edges the incident's graph has, one per pair of endpoints.
    virtual bool getIncidentPublicEdgesInfo(std::int32_t incidentId, std::vector<IncidentEdgeFamily>* families) = 0;
    // Stores the edges in one transaction (an edge stored already is kept); false when it did not commit.
    virtual bool bulkInsertIncidentEdges(std::int32_t incidentId, const std::vector<IncidentEdgeRow>& edges) = 0;
    // The graph as the public API names it: nodes and edges by their UUIDs. An object is linked under the
    // node UUID given; an object linked already keeps its row and its node UUID.
    virtual bool insertIncidentObject(std::int32_t incidentId, std::int64_t objectId, DatabaseObjectType type,
                                      utils::TimePoint timestamp, bool isOrigin, const boost::uuids::uuid& nodeUuid,
                                      const AuditActor* actor) = 0;
    // False also when the read fails.
    virtual bool incidentHasObject(std::int32_t incidentId, std::int64_t objectId, DatabaseObjectType type) = 0;
    // Stores a node that exists only in graphs; nodeId receives its id, the object id that links it.
    virtual bool insertIncidentExtraNode(const IncidentExtraNode& node, std::int64_t* nodeId) = 0;
    // The incident's nodes, in the order they were linked; replaces the list.
    virtual bool getIncidentGraphPublicNodes(std::int32_t incidentId, std::vector<IncidentGraphPublicNode>* nodes) = 0;
    // The incident's edges that have a UUID, each with its detections; replaces the list.
    virtual bool getIncidentGraphPublicEdges(std::int32_t incidentId, std::vector<IncidentGraphPublicEdge>* edges) = 0;
    // The object that the incident links under that node UUID; false, outputs untouched, when there is none.
    virtual bool getIncidentNodeIdAndTypeByUuid(std::int32_t incidentId, const boost::uuids::uuid& nodeUuid,
                                                std::int64_t* objectId, DatabaseObjectType* type) = 0;
    virtual bool checkIfIncidentEdgeExists(std::int32_t incidentId, const boost::uuids::uuid& edgeUuid) = 0;
    // Removes every row of the edge, whatever its detections.
    virtual bool removeIncidentGraphEdge(std::int32_t incidentId, const boost::uuids::uuid& edgeUuid) = 0;
    // Incidents kept in this database, as the console reads and changes them.
    // The incident; false when there is none.
    virtual bool getIncident(std::int32_t incidentId, Incident* incident) = 0;
    virtual bool getIncidentStatus(std::int32_t incidentId, std::int32_t* status) = 0;
    // The incident's objects, of one type when one is given, at most limit of them when one is given; appends.
    virtual bool getIncidentObjects(std::int32_t incidentId, std::optional<DatabaseObjectType> type,
                                    std::optional<std::int32_t> limit, std::vector<IncidentRelatedObject>* objects) = 0;
    // The incident's nodes and edges as stored; appends to the graph.
    virtual bool getIncidentGraph(std::int32_t incidentId, IncidentGraph* graph) = 0;
    // The layout stored for the incident under that graph hash; *found false when there is none.
    virtual bool getIncidentGraphBlob(std::int32_t incidentId, const std::array<std::uint8_t, 20>& graphHash,
                                      std::string* blob, bool* found) = 0;
    // Replaces the incident's stored layout, whatever hash it was stored under, in one statement.
    virtual bool storeIncidentGraphBlob(std::int32_t incidentId, const std::array<std::uint8_t, 20>& graphHash,
                                        const std::string& blob) = 0;
    // The incident the user works on; false when the user has none (or it no longer exists).
    virtual bool getCurrentIncidentId(const boost::uuids::uuid& user, std::int32_t* incidentId) = 0;
    virtual bool markCurrentIncident(const boost::uuids::uuid& user, std::int32_t incidentId) = 0;
    // Creates the incident with its tags and its objects in one transaction (CREATED for the actor): when
    // any step fails nothing of it stays. incidentId receives the new id.
    virtual bool createConsoleIncident(const NewConsoleIncident& incident, std::int32_t* incidentId,
                                       const AuditActor* actor) = 0;
    // MODIFIED for the actor; false when the incident does not exist.
    virtual bool updateIncident(std::int32_t incidentId, const std::string& name, const std::string& description,
                                bool staffFlag, const AuditActor* actor) = 0;
    // SEVERITYCHANGED for the actor.
    virtual bool updateIncidentSeverity(std::int32_t incidentId, std::int32_t severity, bool staffFlag,
                                        const AuditActor* actor) = 0;
    // ASSIGNEECHANGED for the actor; the nil UUID removes the assignee.
    virtual bool updateIncidentAssignee(std::int32_t incidentId, const boost::uuids::uuid& assignee, bool staffFlag,
                                        const AuditActor* actor) = 0;
    // Comments on an object, oldest first. Comments on computers are read only for computers of the groups
    // given (the groups the reader may see).
    virtual bool getComments(std::int64_t objectId, DatabaseObjectType type, const std::vector<std::int32_t>& groupIds,
                             std::vector<Comment>* comments) = 0;
    // Changes or deletes a comment of that object when the user wrote it, checked in the same transaction as
    // the change (COMMENTUPDATED or COMMENTDELETED for the actor). False, with nothing changed, for a
    // comment of another author or of another object, or one that does not exist.
    virtual bool updateOwnComment(std::int32_t commentId, std::int64_t objectId, DatabaseObjectType type,
                                  const boost::uuids::uuid& user, const std::string& text, const AuditActor* actor) = 0;
    virtual bool deleteOwnComment(std::int32_t commentId, std::int64_t objectId, DatabaseObjectType type,
                                  const boost::uuids::uuid& user, const AuditActor* actor) = 0;
    // The authors of the incidents of those groups, most incidents first, at most limit of them. The
    // incidents of the system users are counted as the representative's when one is given.
    virtual bool getTopIncidentCountByAuthor(const std::vector<std::int32_t>& groupIds, std::uint64_t limit,
                                             const WebConsoleUserEx* representative,
                                             const std::vector<boost::uuids::uuid>& systemUsers,
                                             std::vector<IncidentCountByAuthor>* authors) = 0;
    // The incidents of those groups created on each of the last 30 days (UTC), today last; appends 30 days.
    virtual bool getIncidentsTimeline(const std::vector<std::int32_t>& groupIds, std::vector<DailyObjects>* days) = 0;
    // Unlinks an object from an incident together with the graph edges it takes part in (for a detection,
    // the edges it carries), in one transaction; OBJECTREMOVED for the actor when an object was unlinked.
    // True also when the object was not linked.
    virtual bool removeIncidentObject(std::int32_t incidentId, std::int64_t objectId, DatabaseObjectType type,
                                      const AuditActor* actor) = 0;
    // The cloud incident service's UUID of a local incident; empty without one, or when the call fails. A
    // stored NULL reads as the nil UUID.
    virtual std::optional<boost::uuids::uuid> getIncidentKelvoUuidByDbId(std::int32_t incidentId) = 0;
    // The local incident of a cloud incident UUID; empty without one, or when the call fails.
    virtual std::optional<std::int32_t> getIncidentDbIdByKelvoUuid(const boost::uuids::uuid& incidentUuid) = 0;

    // Every user's settings and presets with their section names, for the database update to convert;
    // appends. A user stored as no user comes back as the nil UUID.
    virtual bool getUsersSettings(std::vector<UserSetting>* settings) = 0;
    virtual bool getUsersPresets(std::vector<UserPreset>* presets) = 0;
    // Whether a name is stored for the console user (a nil user is looked up as no user).
    virtual bool checkIfTalisoUsernameExists(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>& user) = 0;
    // The console user stored under that name; false, and the output untouched, when there is none.
    virtual bool getTalisoUserUuid(const std::string& name,
                                   utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>* user) = 0;

    // Keeps a console request that took longer than the slow-request threshold, its user (none when nil),
    // the texts of the request and its reply, the reply status and the time in milliseconds. False when
    // no row was stored.
    virtual bool insertSlowRequest(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>& user,
                                   std::string_view request, std::string_view requestBody, std::string_view replyText,
                                   int status, utils::Ticks elapsed) = 0;

    // The product telemetry's figures of the database into a zeroed record. False when a count query gives
    // no row or a grouped count names a type, severity or status the record has no place for; what was
    // read before stays filled.
    virtual bool getVqTelemetryStatistics(telemetry::VQMetrics* metrics) = 0;
    // The detections telemetry's sample from the database, appended: for the rules that raised the most
    // detections since the last run, a few detections of each rule's busiest modules with their counts.
    // The event texts, hashes and process chains are left for the caller. The place of the next run is
    // stored before the sample is read, so a run that fails later does not report its range again. False
    // when the range or a count cannot be read.
    virtual bool getDetectionsTelemetrySample(std::vector<DetectionTelemetryInfo>* sample) = 0;

    // The one-time export of rules, exclusions and blocked executables to the cloud.
    // Empties the tables of the exclusions the preparation generates, before it and after the export.
    virtual bool prepareAdditionalTablesForEdrDataExport() = 0;
    virtual bool cleanUpAdditionalTablesForEdrDataExport() = 0;
    // The current rules with module safe-flag conditions; the vector is emptied first.
    virtual bool getRulesToConvertForExport(std::vector<RuleToConvertForExport>* rules) = 0;
    // A batch of at most batchSize items past offset, in an order that is the same on every call; each
    // replaces the vector's contents. Malformed JSON or XML in a row leaves that field empty.
    virtual bool getBlockedEntitiesExportData(std::uint64_t batchSize, std::uint64_t offset,
                                              std::vector<BlockedEntityExportData>* rows) = 0;
    virtual bool getBlockedEntitiesExportDataCount(std::uint64_t* count) = 0;
    virtual bool getRulesExportData(std::uint64_t batchSize, std::uint64_t offset,
                                    std::vector<RuleExportData>* rows) = 0;
    virtual bool getExclusionsExportData(std::uint64_t batchSize, std::uint64_t offset,
                                         std::vector<ExclusionExportData>* rows) = 0;
    // False, neither set, without a row.
    virtual bool getRulesExclusionsExportDataCount(std::uint64_t* rules, std::uint64_t* exclusions) = 0;
    // Keeps the cloud's last answer for the item; false when nothing was stored.
    virtual bool setExportDataStatus(const ExportStatus& status) = 0;
    // Stores a new version of the rule rule.id with that definition and retires the old one, in one
    // transaction. The family keeps its targets and exclusions, the tags move to the new version and the
    // flag bits other than 16 stay as stored. newRuleId receives the new version's id. False when the
    // old version does not exist.
    virtual bool updateRule(const Rule& rule, std::string_view xml, bool valid, int* newRuleId,
                            audit_log::IAuditContext* audit) = 0;
    // The current rules and every exclusion, in id order, as a database upgrade converts them; replace
    // the lists.
    virtual bool getRulesToConvert(std::vector<StoredRuleToConvert>* rules) = 0;
    virtual bool getExclusionsToConvert(std::vector<StoredRuleToConvert>* exclusions) = 0;

    // Automatic exclusions and learning mode.
    // The rule's name, family and body; false when there is no such rule.
    virtual bool getRuleInfoForAutoexclusion(std::int32_t ruleId, RuleInfoForAutoexclusion* info) = 0;
    // How many exclusions not deleted already carry the name, alone or followed by " (n)"; false, counter
    // untouched, when none does.
    virtual bool getExclusionNameCounter(const std::string& name, int* counter) = 0;
    // Replaces the groups (and computers) that learning mode watches; an empty list watches all.
    virtual bool storeLearningModeComputers(const std::vector<std::int64_t>& computerIds) = 0;
    virtual bool clearLearningModeComputers() = 0;
    // Appends the watched ids.
    virtual bool getLearningModeComputers(std::vector<std::int32_t>* computerIds) = 0;
    // The processes of the last day's noisy clients that cause at least the configured share of their
    // client's events, leaving out processes already filtered; true when there are some.
    virtual bool getLastDayNoisyClientsProcessesData(const AutomaticEventFilterConfiguration& config,
                                                     NoisyClientsEventData* data) = 0;
    virtual bool markProcessAsAutoFiltered(std::int64_t processId) = 0;

    // Incidents of the public API.
    // Creates the incident with its type (recorded when new) in one transaction (CREATED for the actor);
    // incidentId receives the new id. False, with nothing stored, when a step fails.
    virtual bool insertNewIncident(const NewPublicIncident& incident, std::int32_t* incidentId,
                                   const AuditActor* actor) = 0;
};

using IDataAccessPtr = std::shared_ptr<IDataAccess>;

}  // namespace da

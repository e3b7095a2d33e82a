#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/utils/Ticks.h"
#include "db/bulk/SqlDailyEventsWriter.h"
#include "db/eventwriter/AlarmRows.h"
#include "db/eventwriter/ETWCacheStats.h"
#include "db/eventwriter/EventFilter.h"
#include "db/eventwriter/FileDirStatistics.h"
#include "db/eventwriter/MachineDataWriter.h"
#include "db/eventwriter/SqlEventRecord.h"
#include "db/eventwriter/SqlSyncWriter.h"
#include "db/eventwriter/SqlWriterRetry.h"
#include "db/eventwriter/WorkerReferences.h"
#include "db/eventwriter/WriterCollections.h"
#include "events/model/IEventsConsumer.h"
#include "events/model/Visitor.h"

class ModuleReference;
class ProcessCache;
class ProcessReference;
namespace events
{
class PrefixedPath;
struct ProcessInfo;
}  // namespace events

// The writing behind the writer front. Each event is dispatched to the visit of its class, which turns
// it into rows kept in memory; flush writes the batch in a fixed order of save steps, each under the
// retry policy, so that every row finds the ids it refers to already stored (modules and paths before
// events, processes before their ends and flags, alarms before what points at them). One worker serves
// every batch of its writer. Not thread-safe: the front serialises all calls.
class SqlWriterWorker : public WorkerMemory, public events::Visitor, public events::IEventsConsumer
{
public:
    using Mode = SqlSyncWriter::Mode;
    using StepObserver = std::function<void(std::string_view step)>;

    // The age check of events or alarms of a batch: the newest time seen and the threshold it is
    // compared with.
    struct AgeFilter
    {
        bool enabled = false;
        std::int64_t threshold = 0;
        std::int64_t newest = 0;
    };

    // Reads the settings, builds the event filters, obtains the thread's connection and initialises the
    // process-wide id allocators; fails with the policy's error when the database stays unreachable and
    // with std::runtime_error when the event filter mask is invalid.
    SqlWriterWorker(IReporting& reporting, dbc::IConnectionManager* connectionManager,
                    groups::IGroupsManager* groupsManager, const std::shared_ptr<groups::INode>& node,
                    cloudutils::IModuleInfoCache* moduleInfoCache, utils::ConfigurationManager* configuration,
                    Mode mode, const ISqlStatementsHandler* statements, events::IAlarmReporter* alarmReporter,
                    NotificationHandler* notificationHandler, da::IFileDirCache* fileDirCache,
                    da::IDataAccess* dataAccess, ProcessCache* processCache, da::ETWCacheStats* cacheStats,
                    AlarmsFloodPrevention* floodPrevention, IIncidentsWriter* incidentsWriter,
                    da::SqlDelayedWriters* delayedWriters, std::optional<SqlSyncWriter::TimestampThresholds> thresholds,
                    std::function<void()> onUsersAdded,
                    std::function<void(const std::unordered_set<int>&)> onDiagnosticTasksCompleted,
                    utils::Ticks vqrExpirationInterval, dbc::RetryOptions retryOptions = {});
    ~SqlWriterWorker() override;

    SqlWriterWorker(const SqlWriterWorker&) = delete;
    SqlWriterWorker& operator=(const SqlWriterWorker&) = delete;

    // The visit's answer: true when the worker handled the event.
    bool consume(events::BaseEvent& event) override;
    bool visitMachineDataEvent(events::MachineDataEvent* event) override;
    // The write batch for the current mode.
    void flush() override;

    void setMode(Mode newMode) noexcept { mode = newMode; }
    Mode getMode() const noexcept { return mode; }

    // Every database step of the worker runs through one of these (see SqlWriterRetry).
    void retrySqlCall(const SqlWriterRetry::Call& call, const SqlWriterRetry::OnFailure& onFailure = {});
    void retrySqlTransaction(const SqlWriterRetry::Call& call, const SqlWriterRetry::OnFailure& onFailure = {});

    // The common row path of the visits: appends a record for the event's clone and accepts it.
    da::SqlEventRecord& addEventRecord(events::EventPtr eventClone, std::uint8_t operationCode);
    // Raises the newest event time and marks the record not stored when it is older than the events
    // threshold or its operation code is filtered.
    void acceptEventRecord(da::SqlEventRecord& record);
    // Sets the record's filtered flag; a record that is stored (or every record, without the process
    // filter) marks its processes as used.
    void setEventFilteredOut(da::SqlEventRecord& record, bool filtered);
    // Counts every record not counted yet under its UTC day (all events, and stored events for those not
    // filtered) and stores the computer's per-day counts; on a failure the counts wait for the next call.
    void uploadDailyEvents();
    const SqlDailyEventsWriter::Days& getDailyEvents() const noexcept { return dailyEvents.days(); }

    // ---- The row path shared by the visits (SqlWriterWorker.cpp) ----
    bool eventPass() const noexcept { return (mode & SqlSyncWriter::EventPass) != 0; }
    bool modulePass() const noexcept { return (mode & SqlSyncWriter::ModulePass) != 0; }
    // Steps 2 to 6 of the common row path: clones the event, takes its operation code (or the given one),
    // appends the record with the two process references (the no-process reference for an absent second)
    // and accepts it. The row index is the record's position: eventRecords.size() - 1 afterwards.
    da::SqlEventRecord& appendEventRow(const events::BaseEvent& event, da::SqlEventRecord::Detail detail,
                                       std::shared_ptr<ProcessReference> first,
                                       std::shared_ptr<ProcessReference> second = {},
                                       std::optional<std::uint8_t> operationCode = std::nullopt);
    WorkerReferences& references() noexcept { return workerReferences; }

    // ---- Process lookups of the visits (SqlWriterWorkerProcesses.cpp) ----
    // The reference of a process description at the event time; operation 0 for an ordinary lookup, else
    // the process event type that introduces it. Never null: the no-process reference without an info.
    std::shared_ptr<ProcessReference> getProcessReference(events::ProcessInfo* info, std::int64_t time,
                                                          std::int32_t operation);
    // getProcessReference with operation 0; marks the reference used and, when asked, as carrying an alarm.
    std::shared_ptr<ProcessReference> getMarkedProcessReference(events::ProcessInfo* info, std::int64_t time,
                                                                bool alarm);
    void recordProcessEnd(std::size_t rowIndex, const std::shared_ptr<ProcessReference>& process, std::int32_t endKind);
    // Script tracking: a script host's first started child and first non-empty URL.
    void trackScriptChild(const std::shared_ptr<ProcessReference>& parent,
                          const std::shared_ptr<ProcessReference>& child);
    void trackScriptUrl(const std::shared_ptr<ProcessReference>& process, std::u16string_view url);
    void feedProcessStatistics(const events::BaseEvent& event, const std::shared_ptr<ProcessReference>& process);
    void countSubprocess(const std::shared_ptr<ProcessReference>& process);

    // ---- Module lookups of the visits (SqlWriterWorkerModules.cpp) ----
    // Get-or-create the module, record its first-seen time and register the path with its tokens.
    std::shared_ptr<ModuleReference> lookupModule(std::int64_t time, const utils::UniqueModuleIdentifier& identifier,
                                                  bool firstFlag, bool secondFlag, const events::PrefixedPath& path,
                                                  std::int32_t pathSource);
    // The module-event report: the row's additional module and the module's last-seen time.
    void reportModuleEvent(std::int64_t rowIndex, const std::shared_ptr<ModuleReference>& module, std::int64_t time);
    void feedModuleStatistics(const events::BaseEvent& event, const std::shared_ptr<ModuleReference>& module);
    // The statistics feed: the module's and the process's event statistics consume the event.
    void feedStatistics(const events::BaseEvent& event, const std::shared_ptr<ModuleReference>& module,
                        const std::shared_ptr<ProcessReference>& process)
    {
        feedModuleStatistics(event, module);
        feedProcessStatistics(event, process);
    }

    // ---- Visits: processes (SqlWriterWorkerProcesses.cpp) ----
    // ---- end of process visits ----

    // ---- Visits: modules (SqlWriterWorkerModules.cpp) ----
    // ---- end of module visits ----

    // ---- Visits: files, registry, network, DNS, users, WMI queries, system activity (SqlWriterWorkerEventData.cpp) ----
    // ---- end of event data visits ----

    // ---- Visits: AMSI, WMI persistence and execution, services, tasks, shadow copies, USB (SqlWriterWorkerActivityData.cpp) ----
    // ---- end of activity data visits ----

    // ---- Visits: alarms, rule actions and detections (SqlWriterWorkerAlarms.cpp) ----
    bool visitRuleActivatedAlarmEvent(events::RuleActivatedAlarmEvent* event) override;
    bool visitMalwareAlarmEvent(events::MalwareAlarmEvent* event) override;
    bool visitExploitDetectedAlarmEvent(events::ExploitDetectedAlarmEvent* event) override;
    bool visitFirewallDetectionAlarmEvent(events::FirewallDetectionAlarmEvent* event) override;
    bool visitBlockedAddressAlarmEvent(events::BlockedAddressAlarmEvent* event) override;
    bool visitCryptoBlockerDetectionAlarmEvent(events::CryptoBlockerDetectionAlarmEvent* event) override;
    bool visitRuleHitCount(events::RuleHitCount* event) override;
    bool visitDropEvent(events::DropEvent* event) override;
    bool visitStoreEvent(events::StoreEvent* event) override;
    bool visitBlockProcessExecutableEvent(events::BlockProcessExecutableEvent* event) override;
    bool visitBlockModuleEvent(events::BlockModuleEvent* event) override;
    bool visitBlockProcessSuspiciousModulesEvent(events::BlockProcessSuspiciousModulesEvent* event) override;
    bool visitKillProcessEvent(events::KillProcessEvent* event) override;
    bool visitShutdownEvent(events::ShutdownEvent* event) override;
    bool visitLogOutEvent(events::LogOutEvent* event) override;
    bool visitRebootEvent(events::RebootEvent* event) override;
    bool visitSubmitToSandvaultEvent(events::SubmitToSandvaultEvent* event) override;
    bool visitRiskScoreIncreasedEvent(events::RiskScoreIncreasedEvent* event) override;
    bool visitIsolationByRuleEvent(events::IsolationByRuleEvent* event) override;
    bool visitReportIncidentEvent(events::ReportIncidentEvent* event) override;
    bool visitAttachAlarmsToIncidentEvent(events::AttachAlarmsToIncidentEvent* event) override;
    bool visitRuleMarkedSuspiciousModuleEvent(events::RuleMarkedSuspiciousModuleEvent* event) override;
    bool visitMarkAsResolvedEvent(events::MarkAsResolvedEvent* event) override;
    bool visitMarkAsCompromisedEvent(events::MarkAsCompromisedEvent* event) override;
    bool visitDiagnosticEvent(events::DiagnosticEvent* event) override;
    bool visitRuleMatchedSequenceStepEvent(events::RuleMatchedSequenceStepEvent* event) override;
    bool visitRuleMatchedThresholdHitEvent(events::RuleMatchedThresholdHitEvent* event) override;
    bool visitActionTakenEvent(events::ActionTakenEvent* event) override;
    bool visitExclusionFalseNegativeEvent(events::ExclusionFalseNegativeEvent* event) override;

    // The stored event an alarm or a compromise mark refers to: the record at the batch index when it is
    // one of the batch, else the newest stored event of the process (or its parent) in the partition of
    // the trigger time; 0 when none.
    std::int64_t findTriggeringEventId(dbc::Connection& connection, std::int64_t batchIndex, std::int64_t triggerTime,
                                       const std::shared_ptr<ProcessReference>& process);
    // The newest record of the process in the batch (first process, or second when asked or for an exec
    // row): its index, -1 when none.
    std::int64_t findLastRecord(const std::shared_ptr<ProcessReference>& process, bool matchSecond) const;
    // The clock of the rule-match age check and of the sandbox submission lifetime (the system's by default).
    void setMatchTimeSource(const utils::ITimeSource& timeSource);
    // ---- end of alarm visits ----

    // Tells the observer the name of each save step as the batch reaches it.
    void setStepObserver(StepObserver observer) { stepObserver = std::move(observer); }

    // Read-only views for the front and for tests.
    std::uint32_t getEventFilterMask() const noexcept { return eventFilterMask; }
    const EventFilter& getEventFilter() const noexcept { return eventFilter; }
    std::int32_t getStoreRegistryValues() const noexcept { return storeRegistryValues; }
    std::int32_t getDisabledExclusionHitCountNotificationBarrier() const noexcept
    {
        return disabledExclusionHitCountNotificationBarrier;
    }
    bool getFilterProcessesWithoutEvents() const noexcept { return filterProcessesWithoutEvents; }
    bool getFilterRedundantEvents() const noexcept { return filterRedundantEvents; }
    bool getHandleStoreEvents() const noexcept { return handleStoreEvents; }
    bool getCollectRuleHitCounts() const noexcept { return collectRuleHitCounts; }
    std::uint32_t getRepunetWhitelistedReputation() const noexcept { return repunetWhitelistedReputation; }
    const AgeFilter& getEventsAgeFilter() const noexcept { return eventsAgeFilter; }
    const AgeFilter& getAlarmsAgeFilter() const noexcept { return alarmsAgeFilter; }
    const da::SqlEventRecords& getEventRecords() const noexcept { return eventRecords; }
    utils::Ticks getVqrExpirationInterval() const noexcept { return vqrExpirationInterval; }

private:
    void initEventFilters();
    void step(std::string_view name);

    // Step 1 of the module pass.
    void prefetchModuleInformation();
    // Kept records: copies of the records of processes not stored yet wait in the computer's process
    // cache for the next writer, which restores them.
    void keepPendingRecords();
    void restoreKeptRecords();

    // ---- Processes, their lifetime and per-process records (SqlWriterWorkerProcesses.cpp) ----
    void filterNewProcesses();
    void saveProcessEnds();
    void saveScripts();
    void saveProcessesFlags();
    void saveCompromisedProcesses();
    void saveProcessStatistics();
    void saveProcessAccess();
    void saveProcessSuspiciousModules();
    // ---- end of processes ----

    // ---- Modules, their paths, origins, drops and statistics (SqlWriterWorkerModules.cpp) ----
    void initModuleCache();
    void saveModules();
    void saveModuleOrigins();
    void saveModuleStatistics();
    void saveModuleFileOrigins();
    void saveModulesMetadata();
    void saveModuleReputations();
    void saveModulePaths();
    void saveSeenModules();
    void saveLoadedModules();
    void saveModuleDrops();
    // ---- end of modules ----

    // ---- Set-based per-kind event data (SqlWriterWorkerEventData.cpp) ----
    // ---- end of set-based event data ----

    // ---- Record-by-record per-kind event data (SqlWriterWorkerActivityData.cpp) ----
    // The record-by-record steps; insertEventsAdditionalData runs them among the set-based ones.
    void saveAmsiTriggerEventsData();
    void saveVolumeShadowCopyDeleteEventsData();
    void saveWmiPersistenceEvents();
    void saveWmiExecutionEvents();
    void saveWinServicesActivityEvents();
    void saveWinScheduledTaskEvents();
    void saveUSBMountEventsData();
    // ---- end of record-by-record event data ----

    // ---- Alarms, detections and their follow-up (SqlWriterWorkerAlarms.cpp) ----
    void saveAlarms();
    void resolveAlarms();
    void notifyDisabledExclusionHits();
    void saveReportIncidents();
    void saveDiagnosticData();
    void saveRuleMatchedSequenceStep();
    void saveThresholdHitEvents();
    void completeFloodPrevention();
    void saveSandvaultSubmissions();
    // Raises the newest alarm time; true when the alarm is older than the alarms threshold.
    bool alarmTooOld(std::int64_t time);
    bool floodSuppresses(const events::BaseEvent& event);
    // The rule family of a rule alarm (-1 when the rule is not known); may complete the alarm's cloud data.
    std::int32_t ruleFamilyOf(events::RuleActivatedAlarmEvent& alarm);
    bool filterOutMultipleAlarmsPerProcess(const events::RuleActivatedAlarmEvent& alarm,
                                           const std::shared_ptr<ProcessReference>& process);
    // ORs the bit into the action flags of the rule action's alarm; false when the action has none.
    bool setAlarmActionBit(const std::optional<boost::uuids::uuid>& alarmUuid, std::uint32_t bit);
    void rememberAlarm(const boost::uuids::uuid& alarmUuid, std::int32_t type,
                       const std::shared_ptr<ProcessReference>& process);
    void writeRiskScores(dbc::Connection& connection, const boost::uuids::uuid& alarmUuid, std::int32_t alarmId);
    void assignIncidentRulesToDetections(dbc::Connection& connection);
    // The stored id of an alarm UUID of the batch; 0 when the batch stored none.
    std::int32_t storedAlarmIdOf(const boost::uuids::uuid& alarmUuid) const;
    void saveRuleMatches(WriterQueue<da::AlarmRuleMatch>& rows, std::int32_t matchKind);
    da::AlarmRuleMatchParameters ruleMatchParametersOf(dbc::Connection& connection, std::int32_t ruleId);
    // ---- end of alarms ----

    bool batchIgnored() const noexcept;

    // Event rows: ids, the bulk file, the temporary table, name resolution and the move into the events
    // table; then the per-day counts.
    void saveEvents();
    // Per-kind event data of the rows that got their ids, before the rows are loaded
    // (SqlWriterWorkerEventData.cpp).
    void insertEventsAdditionalData();

    Mode mode;
    IReporting& reporting;
    dbc::IConnectionManager* connectionManager;
    utils::ConfigurationManager* configuration;
    groups::IGroupsManager* groupsManager;
    std::shared_ptr<groups::INode> node;
    da::SqlDelayedWriters* delayedWriters;
    // Module identities of ReferencedModule events (module pass); heap, not arena.
    std::unordered_set<utils::UniqueModuleIdentifier> referencedModules;
    IIncidentsWriter* incidentsWriter;
    std::int32_t disabledExclusionHitCountNotificationBarrier = 10;
    AgeFilter eventsAgeFilter;
    AgeFilter alarmsAgeFilter;
    bool filterProcessesWithoutEvents = true;
    bool filterRedundantEvents = true;
    bool handleStoreEvents = true;
    bool collectRuleHitCounts = true;
    std::uint32_t repunetWhitelistedReputation = 7;
    da::IDataAccess* dataAccess;
    ProcessCache* processCache;
    da::ETWCacheStats* cacheStats;
    da::SqlEventRecords eventRecords;
    SqlDailyEventsWriter dailyEvents;
    cloudutils::IModuleInfoCache* moduleInfoCache;
    const ISqlStatementsHandler* statements;
    bool usersAdded = false;
    EventFilter eventFilter;
    std::uint32_t eventFilterMask = 0;
    std::int32_t storeRegistryValues = 1;
    events::IAlarmReporter* alarmReporter;
    NotificationHandler* notificationHandler;
    da::IFileDirCache* fileDirCache;
    AlarmsFloodPrevention* floodPrevention;
    std::function<void()> onUsersAdded;
    std::function<void(const std::unordered_set<int>&)> onDiagnosticTasksCompleted;
    // Heap, not arena.
    std::unordered_set<int> completedDiagnosticTasks;
    utils::Ticks vqrExpirationInterval;

    SqlWriterRetry retry;
    WorkerReferences workerReferences;

    // ---- Members: processes ----
    // ---- end of process members ----

    // ---- Members: modules ----
    // ---- end of module members ----

    // ---- Members: set-based event data ----
    // ---- end of set-based event data members ----

    // ---- Members: record-by-record event data ----
    // ---- end of record-by-record event data members ----

    // ---- Members: alarms ----
    WriterQueue<da::AlarmRuleRow> ruleAlarmRows{getMemoryResource()};
    WriterQueue<da::AlarmDetectionRow> malwareAlarmRows{getMemoryResource()};
    WriterQueue<da::AlarmDetectionRow> exploitAlarmRows{getMemoryResource()};
    WriterQueue<da::AlarmDetectionRow> firewallAlarmRows{getMemoryResource()};
    WriterQueue<da::AlarmDetectionRow> blockedAddressAlarmRows{getMemoryResource()};
    WriterQueue<da::AlarmDetectionRow> cryptoBlockerAlarmRows{getMemoryResource()};
    WriterQueue<da::AlarmRuleMatch> sequenceStepRows{getMemoryResource()};
    WriterQueue<da::AlarmRuleMatch> thresholdHitRows{getMemoryResource()};
    WriterQueue<da::AlarmActionTaken> actionTakenRows{getMemoryResource()};
    std::unordered_map<boost::uuids::uuid, da::AlarmEntry, da::AlarmUuidHash> alarmsByUuid;
    std::unordered_map<boost::uuids::uuid, std::uint32_t, da::AlarmUuidHash> alarmActionFlags;
    std::unordered_multimap<boost::uuids::uuid, da::AlarmRiskScore, da::AlarmUuidHash> riskScores;
    std::unordered_map<boost::uuids::uuid, std::vector<std::int32_t>, da::AlarmUuidHash> reportedIncidents;
    // Alarm UUIDs to resolve; the alarm writer sets an entry's flag when it stores that alarm resolved.
    rules::PendingAlarmUuids resolvedAlarms;
    // Kept across the batches of the worker, like the other reference maps.
    std::unordered_map<da::AlarmedProcessKey, da::AlarmedProcess, da::AlarmedProcessKeyHash> alarmedProcesses;
    std::unordered_map<std::int32_t, da::AlarmExclusionHits> disabledExclusionHits;
    std::unordered_multimap<std::int32_t, da::AlarmDiagnosticReport> diagnostics;
    const utils::ITimeSource* matchTimeSource = &da::alarmSystemTimeSource();
    // The repetitions and span of the extended incident rules met so far, by rule id.
    std::unordered_map<std::int32_t, da::AlarmRuleMatchParameters> ruleMatchParameters;
    // ---- end of alarm members ----

    StepObserver stepObserver;
    // Written while the events arrive, not in the batch: the groups tree must know the machine at once.
    MachineDataWriter machineData;
};

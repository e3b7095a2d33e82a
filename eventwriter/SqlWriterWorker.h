#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/trace/TraceTask.h"
#include "common/utils/Ticks.h"
#include "db/bulk/SqlDailyEventsWriter.h"
#include "db/statements/SqlStatementId.h"
#include "events/model/IEventsConsumer.h"
#include "events/model/Visitor.h"
#include "eventwriter/ActivityDataRows.h"
#include "eventwriter/AlarmRows.h"
#include "eventwriter/ComputerSqlModulesStatisticsWriter.h"
#include "eventwriter/ETWCacheStats.h"
#include "eventwriter/EventDataRows.h"
#include "eventwriter/EventFilter.h"
#include "eventwriter/FileDirStatistics.h"
#include "eventwriter/MachineDataWriter.h"
#include "eventwriter/ModuleHashIndex.h"
#include "eventwriter/ModuleRows.h"
#include "eventwriter/ProcessRows.h"
#include "eventwriter/SqlEventRecord.h"
#include "eventwriter/SqlSyncWriter.h"
#include "eventwriter/SqlWriterRetry.h"
#include "eventwriter/WorkerReferences.h"
#include "eventwriter/WriterCollections.h"

namespace eventwriter
{
class ModuleReference;
class ProcessCache;
}  // namespace eventwriter

class ProcessReference;
namespace events
{
class AlarmEvent;
class PrefixedPath;
struct ProcessInfo;
}  // namespace events

namespace eventwriter
{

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

    // What the worker works with, owned by its front and outliving the worker. The references cannot be
    // missing; a null pointer or an empty function leaves its part out (no groups tree, no cloud module
    // information, no notifications, the worker's own process cache, ...).
    struct Collaborators
    {
        IReporting& reporting;
        dbc::IConnectionManager& connectionManager;
        utils::ConfigurationManager& configuration;
        const dbc::ISqlStatementsHandler& statements;
        // The stored ids the allocators start after, the translated texts an alarm refers to, the audit records
        // of the alarms the worker resolves.
        struct DataAreas
        {
            da::IDatabaseServerData& databaseServer;
            da::IContentTranslationsData& translations;
            da::IActionHistoryData& actionHistory;
        };
        DataAreas data;
        // The lookup statistics of the front, counted by the worker.
        eventwriter::ETWCacheStats& cacheStats;
        // The clock the worker dates and ages what it stores by.
        utils::ITimeSource& time;
        groups::IGroupsManager* groupsManager = nullptr;
        std::shared_ptr<groups::INode> node = {};
        cloudutils::IModuleInfoCache* moduleInfoCache = nullptr;
        events::IAlarmReporter* alarmReporter = nullptr;
        da::NotificationHandler* notificationHandler = nullptr;
        eventwriter::IFileDirCache* fileDirCache = nullptr;
        ProcessCache* processCache = nullptr;
        AlarmsFloodPrevention* floodPrevention = nullptr;
        IIncidentsWriter* incidentsWriter = nullptr;
        eventwriter::SqlDelayedWriters* delayedWriters = nullptr;
        std::function<void()> onUsersAdded = {};
        std::function<void(const std::unordered_set<int>&)> onDiagnosticTasksCompleted = {};
    };

    // The worker's settings that do not come from the configuration.
    struct Options
    {
        Mode mode = SqlSyncWriter::BothPasses;
        // The age checks of events and alarms; none without.
        std::optional<SqlSyncWriter::TimestampThresholds> thresholds = std::nullopt;
        // Server.VqrExpirationInterval, read by the front.
        utils::Ticks vqrExpirationInterval = utils::Ticks(864'000'000'000);
        dbc::RetryOptions retryOptions = {};
    };

    // Reads the settings, builds the event filters, obtains the thread's connection and initialises the
    // process-wide id allocators; fails with the policy's error when the database stays unreachable and
    // with std::runtime_error when the event filter mask is invalid.
    SqlWriterWorker(Collaborators collaborators, Options options);
    ~SqlWriterWorker() override;

    SqlWriterWorker(const SqlWriterWorker&) = delete;
    SqlWriterWorker& operator=(const SqlWriterWorker&) = delete;

    // The visit's answer: true when the worker handled the event.
    bool consume(events::BaseEvent& event) override;
    // One visit per concrete event class, each defined with the rows it makes: processes in
    // SqlWriterWorkerProcesses.cpp, modules in SqlWriterWorkerModules.cpp, files, registry, network, DNS,
    // users, WMI queries and system activity in SqlWriterWorkerEventData.cpp, AMSI, WMI persistence and
    // execution, services, tasks, shadow copies and USB in SqlWriterWorkerActivityData.cpp, alarms, rule
    // actions and detections in SqlWriterWorkerAlarms.cpp, machine data in SqlWriterWorker.cpp. A class the
    // writer stores nothing for keeps the visitor's default (the list in SqlWriterWorker.cpp).
#define VQ_DECLARE_SQL_WRITER_VISIT(slot, Class) bool visit##Class(events::Class* event) override;
    VQ_CONCRETE_EVENT_CLASSES(VQ_DECLARE_SQL_WRITER_VISIT)
#undef VQ_DECLARE_SQL_WRITER_VISIT
    // The write batch for the current mode.
    void flush() override;

    void setMode(Mode newMode) noexcept
    {
        mode = newMode;
    }
    Mode getMode() const noexcept
    {
        return mode;
    }

    // Every database step of the worker runs through one of these (see SqlWriterRetry).
    void retrySqlCall(const SqlWriterRetry::Call& call, const SqlWriterRetry::OnFailure& onFailure = {});
    void retrySqlTransaction(const SqlWriterRetry::Call& call, const SqlWriterRetry::OnFailure& onFailure = {});

    // The common row path of the visits: appends a record for the event's clone and accepts it.
    eventwriter::SqlEventRecord& addEventRecord(events::EventPtr eventClone, std::uint8_t operationCode);
    // Raises the newest event time and marks the record not stored when it is older than the events
    // threshold or its operation code is filtered.
    void acceptEventRecord(eventwriter::SqlEventRecord& record);
    // Sets the record's filtered flag; a record that is stored (or every record, without the process
    // filter) marks its processes as used.
    void setEventFilteredOut(eventwriter::SqlEventRecord& record, bool filtered);
    // Counts every record not counted yet under its UTC day (all events, and stored events for those not
    // filtered) and stores the computer's per-day counts; on a failure the counts wait for the next call.
    void uploadDailyEvents();
    const dbc::SqlDailyEventsWriter::Days& getDailyEvents() const noexcept
    {
        return dailyEvents.days();
    }

    // ---- The row path shared by the visits (SqlWriterWorker.cpp) ----
    bool eventPass() const noexcept
    {
        return (mode & SqlSyncWriter::EventPass) != 0;
    }
    bool modulePass() const noexcept
    {
        return (mode & SqlSyncWriter::ModulePass) != 0;
    }
    // Steps 2 to 6 of the common row path: clones the event, takes its operation code (or the given one),
    // appends the record with the two process references (the no-process reference for an absent second)
    // and accepts it. The row index is the record's position: eventRecords.size() - 1 afterwards.
    eventwriter::SqlEventRecord& appendEventRow(const events::BaseEvent& event,
                                                eventwriter::SqlEventRecord::Detail detail,
                                                std::shared_ptr<::ProcessReference> first,
                                                std::shared_ptr<::ProcessReference> second = {},
                                                std::optional<std::uint8_t> operationCode = std::nullopt);
    WorkerReferences& references() noexcept
    {
        return workerReferences;
    }

    // ---- Process lookups of the visits (SqlWriterWorkerProcesses.cpp) ----
    // The reference of a process description at the event time; operation 0 for an ordinary lookup, else
    // the process event type that introduces it. Never null: the no-process reference without an info.
    std::shared_ptr<::ProcessReference> getProcessReference(events::ProcessInfo* info, std::int64_t time,
                                                            std::int32_t operation);
    // getProcessReference with operation 0; marks the reference used and, when asked, as carrying an alarm.
    std::shared_ptr<::ProcessReference> getMarkedProcessReference(events::ProcessInfo* info, std::int64_t time,
                                                                  bool alarm);
    void recordProcessEnd(std::size_t rowIndex, const std::shared_ptr<::ProcessReference>& process,
                          std::int32_t endKind);
    // Script tracking: a script host's first started child and first non-empty URL.
    void trackScriptChild(const std::shared_ptr<::ProcessReference>& parent,
                          const std::shared_ptr<::ProcessReference>& child);
    void trackScriptUrl(const std::shared_ptr<::ProcessReference>& process, std::u16string_view url);
    void feedProcessStatistics(const events::BaseEvent& event, const std::shared_ptr<::ProcessReference>& process);
    void countSubprocess(const std::shared_ptr<::ProcessReference>& process);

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
                        const std::shared_ptr<::ProcessReference>& process)
    {
        feedModuleStatistics(event, module);
        feedProcessStatistics(event, process);
    }

    // ---- Visits: processes (SqlWriterWorkerProcesses.cpp) ----
    // For the rule-action visits: a process not compromised yet gets the compromised flag, its flags are
    // saved and the mark is stored with its triggering record (rowIndex, -1 for none). False, and
    // nothing collected, for a process compromised already.
    bool markProcessCompromised(const std::shared_ptr<::ProcessReference>& process, std::int64_t rowIndex,
                                events::EventPtr mark);
    // For the rule-action visits: the modules a rule flagged in the process, from the latest description.
    void setProcessSuspiciousModules(const std::shared_ptr<::ProcessReference>& process,
                                     std::shared_ptr<events::ProcessInfo> info);
    // The process's flags are written by the batch.
    void markProcessFlagsChanged(const std::shared_ptr<::ProcessReference>& process);
    // ---- end of process visits ----

    // ---- Visits: modules (SqlWriterWorkerModules.cpp) ----
    // Whether a newly reported signature may replace the stored one (current: the cached metadata).
    bool shouldTakeSignature(std::int64_t moduleId, const std::optional<da::ModuleMetadata>& current,
                             const da::ModuleMetadata& received);
    // True when the stored sign types of the module agree on type (or there are none).
    bool signatureVoting(std::int64_t moduleId, std::int32_t type);
    // Merges the received metadata into the cached metadata of the module; true when the cache changed.
    bool setModuleMetadata(const std::shared_ptr<ModuleReference>& module, da::ModuleMetadata& received);
    // Read-only views for tests.
    const eventwriter::ComputerSqlModulesStatisticsWriter& getModuleStatistics() const noexcept
    {
        return moduleStatistics;
    }
    std::size_t getModuleReputationCount() const noexcept
    {
        return moduleReputations.size();
    }
    // ---- end of module visits ----

    // ---- Visits: files, registry, network, DNS, users, WMI queries, system activity (SqlWriterWorkerEventData.cpp) ----
    // The module an event row concerns besides its process's image (the module-event report keeps it
    // here); stored with the row's per-kind data.
    void appendAdditionalModuleRow(std::int64_t rowIndex, std::shared_ptr<ModuleReference> module, std::int64_t time);
    // The id of a protocol name: from the worker's map, else inserted or looked up once per worker.
    std::int32_t getProtocolId(dbc::Connection& connection, std::u16string_view name);
    // Inserts the name unless it is stored and answers its id; SqlWriterError when neither works.
    static std::int32_t insertProtocol(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                                       const std::string& name);
    // Whether a system API call of the process counts as trusted (its row is then not stored): its image
    // is whitelisted by the cloud or a certificate, or its reputation is good enough, and the process is
    // neither a script host nor compromised.
    bool isTrustedApiCaller(const events::ProcessInfo* info, const ::ProcessReference& process);
    // ---- end of event data visits ----

    // ---- Visits: alarms, rule actions and detections (SqlWriterWorkerAlarms.cpp) ----
    // The stored event an alarm or a compromise mark refers to: the record at the batch index when it is
    // one of the batch, else the newest stored event of the process (or its parent) in the partition of
    // the trigger time; 0 when none.
    std::int64_t findTriggeringEventId(dbc::Connection& connection, std::int64_t batchIndex, std::int64_t triggerTime,
                                       const std::shared_ptr<::ProcessReference>& process);
    // The newest record of the process in the batch (first process, or second when asked or for an exec
    // row): its index, -1 when none.
    std::int64_t findLastRecord(const std::shared_ptr<::ProcessReference>& process, bool matchSecond) const;
    // The clock of the rule-match age check and of the sandbox submission lifetime (the system's by default).
    void setMatchTimeSource(const utils::ITimeSource& timeSource);
    // ---- end of alarm visits ----

    // Tells the observer the name of each save step as the batch reaches it.
    void setStepObserver(StepObserver observer)
    {
        stepObserver = std::move(observer);
    }

    // Read-only views for the front and for tests.
    std::uint32_t getEventFilterMask() const noexcept
    {
        return eventFilterMask;
    }
    const ::EventFilter& getEventFilter() const noexcept
    {
        return eventFilter;
    }
    std::int32_t getStoreRegistryValues() const noexcept
    {
        return storeRegistryValues;
    }
    std::int32_t getDisabledExclusionHitCountNotificationBarrier() const noexcept
    {
        return disabledExclusionHitCountNotificationBarrier;
    }
    bool getFilterProcessesWithoutEvents() const noexcept
    {
        return filterProcessesWithoutEvents;
    }
    bool getFilterRedundantEvents() const noexcept
    {
        return filterRedundantEvents;
    }
    bool getHandleStoreEvents() const noexcept
    {
        return handleStoreEvents;
    }
    bool getCollectRuleHitCounts() const noexcept
    {
        return collectRuleHitCounts;
    }
    std::uint32_t getRepunetWhitelistedReputation() const noexcept
    {
        return repunetWhitelistedReputation;
    }
    const AgeFilter& getEventsAgeFilter() const noexcept
    {
        return eventsAgeFilter;
    }
    const AgeFilter& getAlarmsAgeFilter() const noexcept
    {
        return alarmsAgeFilter;
    }
    const eventwriter::SqlEventRecords& getEventRecords() const noexcept
    {
        return eventRecords;
    }
    utils::Ticks getVqrExpirationInterval() const noexcept
    {
        return vqrExpirationInterval;
    }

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
    void bulkUploadNewProcesses(const std::vector<std::shared_ptr<eventwriter::NewProcessReference>>& processes);
    void saveLastUsedProcesses();
    // The computer's process cache, or the worker's own when it was given none.
    ProcessCache& processCacheOrOwn();
    std::shared_ptr<::ProcessReference> runningProcess(events::ProcessInfo& info, bool allowEnded);
    void noteLastUsed(const std::shared_ptr<::ProcessReference>& process, std::int64_t time);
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
    // The server-wide per-group writer of the module statistics, when the delayed writers have one.
    static eventwriter::GlobalSqlModulesStatisticsWriter*
    globalModulesStatisticsWriter(eventwriter::SqlDelayedWriters* writers);
    // ---- end of modules ----

    // ---- Set-based per-kind event data (SqlWriterWorkerEventData.cpp) ----
    void saveFileRenameEventsData();
    void saveAdditionalModuleEventsData();
    void bulkUploadDnsEventsData();
    void saveEventsUserData();
    // The accounts and the group of one user activity, in one transaction.
    void saveUserAndGroupsData(const eventwriter::UserActivityData& data);
    void bulkSaveWmiQueryEvents();
    void saveTcpIpProtocolIdentifiedEvents();
    void saveBitsJobAddFileEvents();
    // Keeps the registry values that Server.StoreRegistryValues asks for.
    void selectRegistryRows();
    void saveRegistryValues();
    // The batch's per-kind rows are written once; they go with their event records.
    void clearEventDataRows();
    // The one visit of the file events without data of their own: a row with the file path.
    bool collectFileRow(const events::BaseEvent& event, const events::PrefixedPath& path);
    // The row of a connection: its host name and remote address; false, and no row, for an address that does not
    // convert to text.
    bool collectNetworkRow(const events::NetworkEvent& event, std::u16string_view hostName);
    // The first process of an event row: the event's process at the event time.
    std::shared_ptr<::ProcessReference> eventProcess(const events::BaseEvent& event);
    // Appends the row of a user activity and its user data.
    void appendUserActivity(const events::BaseEvent& event, eventwriter::SqlEventRecord::Detail detail,
                            eventwriter::UserActivityData data);
    eventwriter::UserActivityData userActivityData(const events::BaseUserActivityEvent& event);
    std::int64_t lastRowIndex() const noexcept
    {
        return static_cast<std::int64_t>(eventRecords.size()) - 1;
    }
    WriterU16String arenaText(std::u16string_view text, std::size_t width);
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
    // Runs action(entry, record, connection) for each record whose event row is stored, in order, each
    // in its own retried call; answers how many records it handled.
    template <typename Rows, typename Action>
    std::uint32_t saveEventsOneByOne(const Rows& rows, Action&& action);
    // The id of a text in one of the AMSI string tables (insert-or-fetch), the text cut to maxLength
    // UTF-16 units; empty when the lookup answers none.
    std::optional<std::int32_t> tryGetStringId(ESqlStatement statement, std::size_t maxLength,
                                               std::u16string_view text);
    // The id of a WMI text: kind 0 a short string (cut to 768 units), kind 1 a long text (uncut).
    static std::int32_t getWmiStringId(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                                       std::u16string_view text, std::int32_t kind);
    // Empties the record-by-record queues; their row indexes mean nothing once the batch's event records
    // are gone.
    void clearActivityDataRows();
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
    // The detections of the local security product: the age and flood checks, the process and, for the
    // classes that have one, the second party, the statistics and the alarm's entry.
    bool collectDetection(events::AlarmEvent& event, events::ProcessInfo* secondParty, bool hasSecondParty,
                          WriterQueue<eventwriter::AlarmDetectionRow>& rows);
    // The rule family of a rule alarm (-1 when the rule is not known); may complete the alarm's cloud data.
    std::int32_t ruleFamilyOf(events::RuleActivatedAlarmEvent& alarm);
    bool filterOutMultipleAlarmsPerProcess(const events::RuleActivatedAlarmEvent& alarm,
                                           const std::shared_ptr<::ProcessReference>& process);
    // ORs the bit into the action flags of the rule action's alarm; false when the action has none.
    bool setAlarmActionBit(const std::optional<boost::uuids::uuid>& alarmUuid, std::uint32_t bit);
    void rememberAlarm(const boost::uuids::uuid& alarmUuid, std::int32_t type,
                       const std::shared_ptr<::ProcessReference>& process);
    void writeRiskScores(dbc::Connection& connection, const boost::uuids::uuid& alarmUuid, std::int32_t alarmId);
    void assignIncidentRulesToDetections(dbc::Connection& connection);
    // The stored id of an alarm UUID of the batch; 0 when the batch stored none.
    std::int32_t storedAlarmIdOf(const boost::uuids::uuid& alarmUuid) const;
    void saveRuleMatches(WriterQueue<eventwriter::AlarmRuleMatch>& rows, std::int32_t matchKind);
    eventwriter::AlarmRuleMatchParameters ruleMatchParametersOf(dbc::Connection& connection, std::int32_t ruleId);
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
    dbc::IConnectionManager& connectionManager;
    utils::ConfigurationManager& configuration;
    groups::IGroupsManager* groupsManager;
    std::shared_ptr<groups::INode> node;
    eventwriter::SqlDelayedWriters* delayedWriters;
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
    Collaborators::DataAreas dataAreas;
    ProcessCache* processCache;
    eventwriter::ETWCacheStats& cacheStats;
    utils::ITimeSource& timeSource;
    eventwriter::SqlEventRecords eventRecords;
    dbc::SqlDailyEventsWriter dailyEvents;
    cloudutils::IModuleInfoCache* moduleInfoCache;
    const dbc::ISqlStatementsHandler& statements;
    bool usersAdded = false;
    ::EventFilter eventFilter;
    std::uint32_t eventFilterMask = 0;
    std::int32_t storeRegistryValues = 1;
    events::IAlarmReporter* alarmReporter;
    da::NotificationHandler* notificationHandler;
    eventwriter::IFileDirCache* fileDirCache;
    AlarmsFloodPrevention* floodPrevention;
    std::function<void()> onUsersAdded;
    std::function<void(const std::unordered_set<int>&)> onDiagnosticTasksCompleted;
    // Heap, not arena.
    std::unordered_set<int> completedDiagnosticTasks;
    utils::Ticks vqrExpirationInterval;

    SqlWriterRetry retry;
    WorkerReferences workerReferences;

    // ---- Members: processes ----
    std::unique_ptr<ProcessCache> ownProcessCache;
    // The ends the batch saw, by the identity the end event carries.
    ProcessEnds processEnds = ProcessEnds(getMemoryResource());
    // Stored processes seen running again: their stored ends are cleared. Heap: the running-process
    // lookup fills it.
    std::vector<std::shared_ptr<::ProcessReference>> clearedProcessEnds;
    // Stored processes seen again, with the time they were first seen in the batch.
    WriterHashMap<std::shared_ptr<::ProcessReference>, std::int64_t> lastUsedProcesses =
        makeWriterHashCollection<WriterHashMap<std::shared_ptr<::ProcessReference>, std::int64_t>>(getMemoryResource());
    WriterQueue<eventwriter::ProcessAccessRow> processAccessRows =
        WriterQueue<eventwriter::ProcessAccessRow>(getMemoryResource());
    WriterHashMap<std::shared_ptr<::ProcessReference>, eventwriter::ScriptRecord> scripts =
        makeWriterHashCollection<WriterHashMap<std::shared_ptr<::ProcessReference>, eventwriter::ScriptRecord>>(
            getMemoryResource());
    WriterHashSet<std::shared_ptr<::ProcessReference>> processFlags =
        makeWriterHashCollection<WriterHashSet<std::shared_ptr<::ProcessReference>>>(getMemoryResource());
    WriterQueue<eventwriter::CompromisedProcessRow> compromisedProcessRows =
        WriterQueue<eventwriter::CompromisedProcessRow>(getMemoryResource());
    WriterHashMap<std::shared_ptr<::ProcessReference>, std::shared_ptr<events::ProcessInfo>> processSuspiciousModules =
        makeWriterHashCollection<
            WriterHashMap<std::shared_ptr<::ProcessReference>, std::shared_ptr<events::ProcessInfo>>>(
            getMemoryResource());
    WriterHashMap<std::shared_ptr<::ProcessReference>, events::EventsStatistic> processStatistics =
        makeWriterHashCollection<WriterHashMap<std::shared_ptr<::ProcessReference>, events::EventsStatistic>>(
            getMemoryResource());
    // ---- end of process members ----

    // ---- Members: modules ----
    // The rows of the module steps, on the arena; each step empties what it wrote.
    WriterQueue<eventwriter::ModuleOriginUrlRow> originUrlRows{getMemoryResource()};
    WriterQueue<eventwriter::ModuleOriginEmailRow> originEmailRows{getMemoryResource()};
    // The first file origin a metadata event of the batch gave for the module.
    WriterHashMap<std::shared_ptr<ModuleReference>, std::int32_t> moduleFileOrigins{
        makeWriterHashCollection<WriterHashMap<std::shared_ptr<ModuleReference>, std::int32_t>>(getMemoryResource())};
    WriterQueue<eventwriter::ModuleOriginParentRow> originParentRows{getMemoryResource()};
    WriterQueue<eventwriter::ModuleDropRow> moduleDropRows{getMemoryResource()};
    WriterQueue<eventwriter::ModuleMetadataRow> moduleMetadataRows{getMemoryResource()};
    eventwriter::ModuleHashIndex<eventwriter::ModuleReputationEntry> moduleReputations{getMemoryResource()};
    WriterQueue<eventwriter::ModuleLoadedRow> loadedModuleRows{getMemoryResource()};
    eventwriter::ComputerSqlModulesStatisticsWriter moduleStatistics{reporting,
                                                                     statements,
                                                                     &configuration,
                                                                     getMemoryResource(),
                                                                     node,
                                                                     groupsManager,
                                                                     globalModulesStatisticsWriter(delayedWriters)};
    // ---- end of module members ----

    // ---- Members: set-based event data ----
    WriterQueue<eventwriter::FileRenameRow> fileRenameRows{getMemoryResource()};
    WriterQueue<eventwriter::AdditionalModuleRow> additionalModuleRows{getMemoryResource()};
    WriterQueue<eventwriter::UserDataRow> userDataRows{getMemoryResource()};
    WriterQueue<eventwriter::DnsReplyRow> dnsRows{getMemoryResource()};
    WriterQueue<eventwriter::WmiQueryRow> wmiQueryRows{getMemoryResource()};
    WriterQueue<eventwriter::ProtocolRow> protocolRows{getMemoryResource()};
    WriterQueue<eventwriter::BitsJobRow> bitsJobRows{getMemoryResource()};
    WriterQueue<eventwriter::RegistryValueRow> registryRows{getMemoryResource()};
    // Kept for the worker's life: a name costs one query per worker.
    eventwriter::ProtocolIds protocolIds{makeWriterHashCollection<eventwriter::ProtocolIds>(getMemoryResource())};
    // ---- end of set-based event data members ----

    // ---- Members: record-by-record event data ----
    WriterQueue<eventwriter::AmsiScriptRecord> amsiRows{getMemoryResource()};
    WriterQueue<eventwriter::VolumeShadowCopyDeleteRecord> shadowCopyDeleteRows{getMemoryResource()};
    WriterQueue<eventwriter::WmiPersistenceRecord> wmiPersistenceRows{getMemoryResource()};
    WriterQueue<eventwriter::WmiExecutionRecord> wmiExecutionRows{getMemoryResource()};
    WriterQueue<eventwriter::WinServicesActivityRecord> serviceActivityRows{getMemoryResource()};
    WriterQueue<eventwriter::WinScheduledTaskRecord> scheduledTaskRows{getMemoryResource()};
    WriterQueue<eventwriter::USBMountRecord> usbMountRows{getMemoryResource()};
    // ---- end of record-by-record event data members ----

    // ---- Members: alarms ----
    WriterQueue<eventwriter::AlarmRuleRow> ruleAlarmRows{getMemoryResource()};
    WriterQueue<eventwriter::AlarmDetectionRow> malwareAlarmRows{getMemoryResource()};
    WriterQueue<eventwriter::AlarmDetectionRow> exploitAlarmRows{getMemoryResource()};
    WriterQueue<eventwriter::AlarmDetectionRow> firewallAlarmRows{getMemoryResource()};
    WriterQueue<eventwriter::AlarmDetectionRow> blockedAddressAlarmRows{getMemoryResource()};
    WriterQueue<eventwriter::AlarmDetectionRow> cryptoBlockerAlarmRows{getMemoryResource()};
    WriterQueue<eventwriter::AlarmRuleMatch> sequenceStepRows{getMemoryResource()};
    WriterQueue<eventwriter::AlarmRuleMatch> thresholdHitRows{getMemoryResource()};
    WriterQueue<eventwriter::AlarmActionTaken> actionTakenRows{getMemoryResource()};
    std::unordered_map<boost::uuids::uuid, eventwriter::AlarmEntry, eventwriter::AlarmUuidHash> alarmsByUuid;
    std::unordered_map<boost::uuids::uuid, std::uint32_t, eventwriter::AlarmUuidHash> alarmActionFlags;
    std::unordered_multimap<boost::uuids::uuid, eventwriter::AlarmRiskScore, eventwriter::AlarmUuidHash> riskScores;
    std::unordered_map<boost::uuids::uuid, std::vector<std::int32_t>, eventwriter::AlarmUuidHash> reportedIncidents;
    // Alarm UUIDs to resolve; the alarm writer sets an entry's flag when it stores that alarm resolved.
    rules::PendingAlarmUuids resolvedAlarms;
    // Kept across the batches of the worker, like the other reference maps.
    std::unordered_map<eventwriter::AlarmedProcessKey, eventwriter::AlarmedProcess, eventwriter::AlarmedProcessKeyHash>
        alarmedProcesses;
    std::unordered_map<std::int32_t, eventwriter::AlarmExclusionHits> disabledExclusionHits;
    std::unordered_multimap<std::int32_t, eventwriter::AlarmDiagnosticReport> diagnostics;
    const utils::ITimeSource* matchTimeSource = &eventwriter::alarmSystemTimeSource();
    // The repetitions and span of the extended incident rules met so far, by rule id.
    std::unordered_map<std::int32_t, eventwriter::AlarmRuleMatchParameters> ruleMatchParameters;
    // ---- end of alarm members ----

    StepObserver stepObserver;
    // The trace task of the save step under way, written as stopped when the next step begins.
    std::optional<trace::Task> currentTraceTask;
    // Written while the events arrive, not in the batch: the groups tree must know the machine at once.
    MachineDataWriter machineData;
};

}  // namespace eventwriter

/*
 * Collects events as rows in memory and writes them to the database batch by batch. Events enter
 * through consume, whose visits append records; accepting a record decides whether it is stored
 * and marks its processes as used. flush then runs the save steps in a fixed order, with
 * saveEvents giving out ids, writing a bulk file and moving its rows through a temporary table.
 * Later steps rely on the ids and statistics that earlier ones leave behind. Records that are
 * still pending go to the process cache, from which the constructor of a later worker restores
 * them.
 */
#include "db/eventwriter/SqlWriterWorker.h"

#include <utility>

#include <fmt/format.h>

#include "cloud/modinfo/IModuleInfoCache.h"
#include "common/config/ConfigurationManager.h"
#include "common/config/SettingsAccessors.h"
#include "common/reporting/IReporting.h"
#include "db/Connection.h"
#include "db/Statement.h"
#include "db/bulk/BulkLoadFile.h"
#include "db/eventwriter/ExistingProcessReference.h"
#include "db/eventwriter/IFileDirCache.h"
#include "db/eventwriter/IdAllocator.h"
#include "db/eventwriter/ProcessCache.h"
#include "db/eventwriter/ProcessReference.h"
#include "db/eventwriter/RelatedProcessFilter.h"
#include "db/eventwriter/SqlWriterError.h"
#include "db/eventwriter/delayed/SqlDelayedWriters.h"
#include "db/groups/INode.h"
#include "db/manager/IConnectionManager.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/RetrySqlCall.h"
#include "db/statements/SqlIdentifier.h"
#include "events/model/BaseEvent.h"
#include "events/opcodes/GetOperationCodeVisitor.h"
#include "events/sql/TempTableHandler.h"

using events::BaseEvent;
using events::EventPtr;
using events::IAlarmReporter;
using events::MachineDataEvent;
using events::Visitor;

namespace
{

constexpr std::uint32_t kSqlWriterWorkerConnectionAttempts = 10;

// Widths of the name columns of the events' temporary table.
constexpr int kSqlWriterWorkerDirectoryWidth = 330;
constexpr int kSqlWriterWorkerFileWidth = 260;
// The columns of "events_temp" in file order.
constexpr const char* kSqlWriterWorkerEventColumns =
    "eventId, eventTime, opcode, locationKind, dirName, dirId, dirCached, fileName, fileId, fileCached, detailKind, "
    "detailValue, processId, secondProcessId";

// One name group of an event row: the name to resolve, its id and the marker of a cached id.
void sqlWriterWorkerWriteName(dbc::SqlBulkSerializer& serializer, std::u16string_view name,
                              const std::optional<std::int64_t>& cachedId, da::FileDirStatistics& statistics)
{
    // Every branch writes exactly three fields, text, id and marker, so that the columns after
    // them stay aligned. A cached id travels without its text and with marker 0.
    if (cachedId)
    {
        ++statistics.fromCache;
        serializer.writeNull(dbc::BulkColumnType_WString);
        serializer.writeInt(*cachedId, 8, true);
        serializer.writeInt(0, 1, true);
        return;
    }
    // A row without this part of a detail names nothing.
    if (name.empty())
    {
        serializer.writeNull(dbc::BulkColumnType_WString);
        serializer.writeNull(dbc::BulkColumnType_Int64);
        serializer.writeNull(dbc::BulkColumnType_Int8);
        return;
    }
    // An unknown name carries only its text; sqlWriterWorkerResolveNames looks up the id once the
    // row is in the temporary table.
    serializer.writeWString(name, false);
    serializer.writeNull(dbc::BulkColumnType_Int64);
    serializer.writeNull(dbc::BulkColumnType_Int8);
}

// A missing reference and one whose id is -1 both end up as a null column, so -1 never reaches the
// table.
void sqlWriterWorkerWriteProcessId(dbc::SqlBulkSerializer& serializer, const std::shared_ptr<ProcessReference>& process)
{
    const std::int64_t id = process ? process->getId() : -1;
    if (id == -1)
        serializer.writeNull(dbc::BulkColumnType_Int64);
    else
        serializer.writeInt(id, 8, true);
}

// Fills the ids of the table's names from the database, inserts the missing names and fills again.
void sqlWriterWorkerResolveNames(dbc::Statement& statement, const ISqlStatementsHandler& statements,
                                 const dbc::SqlIdentifier& table, ESqlStatement fill, ESqlStatement insert,
                                 ESqlStatement dateUpdate, da::FileDirStatistics& statistics)
{
    // The first fill finds the names the database already has, the insert adds the rest, and the
    // second fill picks up the ids of those just added. The counts are assigned rather than added,
    // so a retried attempt replaces the figures of the failed one.
    statistics.fromDb = statement.executeUpdate(statements.formatStatement(fill, table));
    statistics.inserted = statement.executeUpdate(statements.formatStatement(insert, table));
    statement.executeUpdate(statements.formatStatement(fill, table));
    if (statements.getDbmsType() == dbc::EDbmsType_MySQL)
        statement.execute(statements.formatStatement(dateUpdate, table));
}

std::int32_t sqlWriterWorkerComputerId(const std::shared_ptr<groups::INode>& node)
{
    return node ? node->getId() : 0;
}

SqlWriterWorker::AgeFilter sqlWriterWorkerAgeFilter(const std::optional<SqlSyncWriter::TimestampThresholds>& thresholds,
                                                    bool alarms)
{
    // Without thresholds the filter stays disabled, and then batchIgnored can't be true either.
    SqlWriterWorker::AgeFilter filter;
    if (thresholds)
    {
        filter.enabled = true;
        filter.threshold = alarms ? thresholds->alarms : thresholds->events;
    }
    return filter;
}

}  // namespace

// configuration, connectionManager, statements and dataAccess are dereferenced during construction
// and must not be null. Members are initialised in the order the class declares them, so retry has
// to stay declared before workerReferences and machineData, which are both built from it.
SqlWriterWorker::SqlWriterWorker(
    IReporting& reporting, dbc::IConnectionManager* connectionManager, groups::IGroupsManager* groupsManager,
    const std::shared_ptr<groups::INode>& node, cloudutils::IModuleInfoCache* moduleInfoCache,
    utils::ConfigurationManager* configuration, Mode mode, const ISqlStatementsHandler* statements,
    IAlarmReporter* alarmReporter, NotificationHandler* notificationHandler, da::IFileDirCache* fileDirCache,
    da::IDataAccess* dataAccess, ProcessCache* processCache, da::ETWCacheStats* cacheStats,
    AlarmsFloodPrevention* floodPrevention, IIncidentsWriter* incidentsWriter, da::SqlDelayedWriters* delayedWriters,
    std::optional<SqlSyncWriter::TimestampThresholds> thresholds, std::function<void()> onUsersAdded,
    std::function<void(const std::unordered_set<int>&)> onDiagnosticTasksCompleted, utils::Ticks vqrExpirationInterval,
    dbc::RetryOptions retryOptions)
    // The arena comes first, so that every collection below allocates from it.
    : WorkerMemory(&makeWorkerArena),
      mode(mode),
      reporting(reporting),
      connectionManager(connectionManager),
      configuration(configuration),
      groupsManager(groupsManager),
      node(node),
      delayedWriters(delayedWriters),
      incidentsWriter(incidentsWriter),
      eventsAgeFilter(sqlWriterWorkerAgeFilter(thresholds, false)),
      alarmsAgeFilter(sqlWriterWorkerAgeFilter(thresholds, true)),
      dataAccess(dataAccess),
      processCache(processCache),
      cacheStats(cacheStats),
      eventRecords(getMemoryResource()),
      dailyEvents(sqlWriterWorkerComputerId(node)),
      moduleInfoCache(moduleInfoCache),
      statements(statements),
      alarmReporter(alarmReporter),
      notificationHandler(notificationHandler),
      fileDirCache(fileDirCache),
      floodPrevention(floodPrevention),
      onUsersAdded(std::move(onUsersAdded)),
      onDiagnosticTasksCompleted(std::move(onDiagnosticTasksCompleted)),
      vqrExpirationInterval(vqrExpirationInterval),
      retry(reporting, *connectionManager, *statements, retryOptions),
      workerReferences(getMemoryResource(), retry, cacheStats, sqlWriterWorkerComputerId(node)),
      machineData(retry, groupsManager, node ? static_cast<std::int32_t>(node->getId()) : 0)
{
    disabledExclusionHitCountNotificationBarrier =
        configuration->getIntAtPath("Server.DisabledExclusionHitCountNotificationBarrier", 10);
    filterProcessesWithoutEvents = configuration->getBoolAtPath("Server.FilterProcessesWithoutEvents", true);
    filterRedundantEvents = configuration->getBoolAtPath("Server.FilterRedundantEvents", true);
    handleStoreEvents = configuration->getBoolAtPath("Server.HandleStoreEvents", true);
    // Where the event data has moved to the cloud, the hit counts are kept there.
    collectRuleHitCounts =
        configuration->getBoolAtPath("Server.CollectRuleHitCounts",
                                     !(utils::isCloudServer(configuration) && utils::isEdrDataMigrated(configuration)));
    repunetWhitelistedReputation = configuration->getUIntAtPath("Server.RepunetWhitelistedReputation", 7);

    checkEventFilterMask(eventFilterMask, 0);
    initEventFilters();
    initModuleCache();

    // The worker does not keep this connection. Asking for it here makes an unreachable database
    // fail the construction instead of the first flush.
    std::shared_ptr<dbc::Connection> connection;
    dbc::retrySqlCall(
        reporting, [&] { connection = connectionManager->getConnection(kSqlWriterWorkerConnectionAttempts); }, [] {},
        [] {}, kSqlWriterWorkerConnectionAttempts, retryOptions);

    // Numbering without the largest stored id could hand out ids that exist, and their rows would be lost.
    for (IdAllocator* allocator : {&IdAllocator::events(), &IdAllocator::processes()})
    {
        // The allocators are shared by the whole process. A failed read of the largest id may show
        // only in initialized(), so it is checked separately and turned into an error.
        allocator->initialize(*dataAccess);
        if (!allocator->initialized())
            da::throwSqlWriterError(
                fmt::format("Failed to read the largest id of {}.{}", allocator->table(), allocator->column()));
    }

    // Comes last, when the filters and the id allocators are ready. The restored records sit in
    // front of those of the first batch and are written with them.
    restoreKeptRecords();
}

SqlWriterWorker::~SqlWriterWorker() = default;

// Needs filterProcessesWithoutEvents and filterRedundantEvents to have been read already, as both
// go into the filter built here; called earlier, it would use their default of true.
void SqlWriterWorker::initEventFilters()
{
    checkEventFilterMask(eventFilterMask, utils::getFilterOutDatabaseEvents(configuration));
    storeRegistryValues = readStoreRegistryValues(*configuration);
    eventFilter = EventFilter(eventFilterMask, filterProcessesWithoutEvents, filterRedundantEvents);
}

bool SqlWriterWorker::visitMachineDataEvent(MachineDataEvent* event)
{
    return machineData.visitMachineDataEvent(*event, mode);
}

bool SqlWriterWorker::consume(BaseEvent& event)
{
    try
    {
        return event.accept(static_cast<Visitor&>(*this));
    }
    catch (...)
    {
        // The records gathered so far are handed to the process cache before the error goes on to
        // the caller.
        keepPendingRecords();
        throw;
    }
}

// The record is accepted before the caller can complete it, so processes set on the returned
// record afterwards are not marked as used by this call. appendEventRow sets them first.
da::SqlEventRecord& SqlWriterWorker::addEventRecord(EventPtr eventClone, std::uint8_t operationCode)
{
    da::SqlEventRecord& record = eventRecords.emplace_back(std::move(eventClone), operationCode);
    acceptEventRecord(record);
    return record;
}

da::SqlEventRecord& SqlWriterWorker::appendEventRow(const BaseEvent& event, da::SqlEventRecord::Detail detail,
                                                    std::shared_ptr<ProcessReference> first,
                                                    std::shared_ptr<ProcessReference> second,
                                                    std::optional<std::uint8_t> operationCode)
{
    std::uint8_t code = 0;
    if (operationCode)
    {
        code = *operationCode;
    }
    else
    {
        events::GetOperationCodeVisitor codeVisitor(&code);
        event.accept(static_cast<events::ConstVisitor&>(codeVisitor));
    }
    da::SqlEventRecord& record = eventRecords.emplace_back(event.clone(), code);
    // Detail and processes must be in place before acceptEventRecord, which marks the processes as
    // used. An absent process is replaced by the shared no-process reference, so both pointers are
    // set and later code compares against that reference instead of null.
    record.detail = std::move(detail);
    record.firstProcess = first ? std::move(first) : da::noProcessReference();
    record.secondProcess = second ? std::move(second) : da::noProcessReference();
    acceptEventRecord(record);
    return record;
}

void SqlWriterWorker::acceptEventRecord(da::SqlEventRecord& record)
{
    // The newest time rises for filtered events too, because batchIgnored and the last event time
    // in saveEvents look at everything that arrived.
    const std::int64_t time = record.eventTime();
    if (time > eventsAgeFilter.newest)
        eventsAgeFilter.newest = time;
    // The threshold itself still counts as recent: with a threshold of 100, an event at 99 is
    // filtered and one at 100 is not, unless its operation code is excluded.
    const bool filtered =
        (eventsAgeFilter.enabled && time < eventsAgeFilter.threshold) || eventFilter.excludes(record.operationCode);
    setEventFilteredOut(record, filtered);
}

// May be called again to change the decision. Marks are only ever added here: a record that goes
// from stored to filtered leaves its processes marked as used.
void SqlWriterWorker::setEventFilteredOut(da::SqlEventRecord& record, bool filtered)
{
    const std::uint8_t flag = filtered ? 1 : 0;
    if (record.filtered != flag)
        record.filtered = flag;
    // A process whose only events are filtered need not be stored.
    if (filterProcessesWithoutEvents && filtered)
        return;
    if (record.firstProcess)
        record.firstProcess->markUsedWithAncestors();
    if (record.secondProcess)
        record.secondProcess->markUsedWithAncestors();
    // The client process of a WMI execution or query is stored with the row.
    if (!record.event)
        return;
    // The filter is itself a visitor: after accept, related() gives the process description found
    // in the event, or null when its kind has none.
    da::RelatedProcessFilter related;
    record.event->accept(static_cast<Visitor&>(related));
    if (related.related() == nullptr)
        return;
    const std::shared_ptr<ProcessReference> client = getProcessReference(related.related(), record.eventTime(), 0);
    if (client)
        client->markUsedWithAncestors();
}

// Ids and the bulk file are made once, outside the retried call, so each attempt loads the same
// rows with the same ids. Filtered records get no row but still count for the last event time and
// the daily totals.
void SqlWriterWorker::saveEvents()
{
    // This return also skips uploadDailyEvents, so daily counts left over from a failed upload
    // wait for a batch that has records.
    if (eventRecords.empty())
    {
        clearEventDataRows();
        clearActivityDataRows();
        return;
    }
    // These pointers lead into eventRecords, which must not change until the rows are written.
    std::vector<da::SqlEventRecord*> rows;
    for (da::SqlEventRecord& record : eventRecords)
    {
        // A record that got its id in an earlier batch is stored already.
        if (record.filtered == 0 && record.id == -1)
            rows.push_back(&record);
    }
    if (!rows.empty())
    {
        // Reserves one consecutive block for the batch: if it starts at 500 and there are three
        // rows, they get 500, 501 and 502.
        std::int64_t nextId = IdAllocator::events().reserve(static_cast<std::int64_t>(rows.size()));
        da::FileDirStatistics directoryStatistics;
        da::FileDirStatistics fileStatistics;
        // A stored row's process and its process's image count the event; the parent of a started
        // process counts a child.
        const auto feedRowStatistics = [this](const da::SqlEventRecord& record) {
            // The no-process reference is turned into null here, so that statistics are not
            // collected for a process that does not exist.
            const std::shared_ptr<ProcessReference>& noProcess = da::noProcessReference();
            const std::shared_ptr<ProcessReference> process =
                record.firstProcess != noProcess ? record.firstProcess : nullptr;
            feedStatistics(*record.event, process ? process->getModule() : nullptr, process);
            // The process that gains a child is the first one for code 6 but the second one for
            // codes 201 and 203.
            if (record.operationCode == 6 && process)
                countSubprocess(process);
            else if ((record.operationCode == 201 || record.operationCode == 203) && record.secondProcess &&
                     record.secondProcess != noProcess)
                countSubprocess(record.secondProcess);
        };
        BulkLoadFile file(*statements, configuration);
        file.write([&](dbc::SqlBulkSerializer* serializer) {
            for (da::SqlEventRecord* record : rows)
            {
                // Setting the id on the record lets insertEventsAdditionalData refer to the row,
                // and it keeps a later flush from selecting the record again.
                record->id = nextId++;
                // The fields from here to endRow must follow kSqlWriterWorkerEventColumns in
                // number and order, 14 in all with three for each name. A change on one side needs
                // the same change on the other.
                serializer->writeInt(record->id, 8, false);
                serializer->setDateTime(utils::TimePoint(utils::Ticks(record->eventTime())), 0);
                serializer->writeDateTime(false);
                serializer->writeInt(record->operationCode, 1, false);
                serializer->writeInt(record->detail.locationKind, 2, true);
                const std::u16string_view directory = record->detail.firstText;
                const std::u16string_view fileName = record->detail.secondText;
                // Without a cache no id is known in advance, and each non-empty name is left to
                // the database.
                sqlWriterWorkerWriteName(*serializer, directory,
                                         fileDirCache ? fileDirCache->findDirectoryId(directory) : std::nullopt,
                                         directoryStatistics);
                sqlWriterWorkerWriteName(*serializer, fileName,
                                         fileDirCache ? fileDirCache->findFileId(fileName) : std::nullopt,
                                         fileStatistics);
                serializer->writeInt(record->detail.kind, 1, true);
                serializer->writeInt(record->detail.value, 4, true);
                sqlWriterWorkerWriteProcessId(*serializer, record->firstProcess);
                sqlWriterWorkerWriteProcessId(*serializer, record->secondProcess);
                serializer->endRow();
                // Fed while the file is written and not in the retried call below, so repeated
                // load attempts do not count an event twice.
                feedRowStatistics(*record);
            }
            // Totals count rows, not names: a row with an empty name that has no cached id raises
            // the total but not fromCache.
            directoryStatistics.total = rows.size();
            fileStatistics.total = rows.size();
            return true;
        });

        insertEventsAdditionalData();
        // Stored: a later flush of this worker must not write them again, even when loading the event rows
        // below fails for good.
        clearEventDataRows();
        clearActivityDataRows();

        const std::int32_t computerId = sqlWriterWorkerComputerId(node);
        // The whole load is one retried call because the temporary table belongs to the connection
        // of the attempt; a new attempt creates its own table and loads the file again.
        retrySqlCall([&](dbc::Connection* connection) {
            auto table = sql_common::createTempTable(reporting,
                                                     statements
                                                         ->formatStatement(ESqlStatement::EVENTS_TEMPTABLE_COLUMNS,
                                                                           kSqlWriterWorkerDirectoryWidth,
                                                                           kSqlWriterWorkerFileWidth)
                                                         .text,
                                                     *statements, "events_temp", *connection, true);
            file.loadIntoTable(connection, table->tableName(), kSqlWriterWorkerEventColumns);
            auto statement = connection->createStatement();
            const dbc::SqlIdentifier tableName(table->tableName());
            sqlWriterWorkerResolveNames(*statement, *statements, tableName, ESqlStatement::UPDATE_TEMP_DIRECTORIES,
                                        ESqlStatement::INSERT_DIRECTORIES, ESqlStatement::UPDATE_DIRECTORIES_DATE,
                                        directoryStatistics);
            sqlWriterWorkerResolveNames(*statement, *statements, tableName, ESqlStatement::UPDATE_TEMP_FILES,
                                        ESqlStatement::INSERT_FILES, ESqlStatement::UPDATE_FILES_DATE, fileStatistics);
            // Has to come after both name resolutions, since the rows take their directory and
            // file ids from the temporary table.
            statement->execute(statements->formatStatement(ESqlStatement::INSERT_EVENTS, computerId, tableName));
            if (reporting.passes(Debug))
            {
                reporting.debug("FileDir statistics: fromCache/fromDb/inserted/total; Events - files: {}; Events - "
                                "dirs: {}",
                                fileStatistics.toString(), directoryStatistics.toString());
            }
        });
    }
    // Outside the block above, so a batch whose events were all filtered still moves the
    // computer's last event time. A newest time of 0 means that no event time was seen.
    da::ISqlClientsStatusWriter* clientsStatus = delayedWriters ? delayedWriters->clientsStatus() : nullptr;
    if (eventsAgeFilter.newest != 0 && clientsStatus)
        clientsStatus->updateLastEventTime(sqlWriterWorkerComputerId(node),
                                           utils::TimePoint(utils::Ticks(eventsAgeFilter.newest)));
    uploadDailyEvents();
    // The per-kind rows went with their event rows; the next batch collects its own.
    clearEventDataRows();
    clearActivityDataRows();
}

void SqlWriterWorker::uploadDailyEvents()
{
    for (da::SqlEventRecord& record : eventRecords)
    {
        // Records can stay in memory after a failed flush; the flag keeps the next call from
        // counting them again.
        if (record.counted != 0)
            continue;
        // The second argument counts stored events and the third all events. Three records of one
        // day, one of them filtered, give 2 stored out of 3.
        dailyEvents.add(utils::TimePoint(utils::Ticks(record.eventTime())), record.filtered == 0 ? 1 : 0, 1);
        record.counted = 1;
    }
    if (dailyEvents.days().empty())
        return;
    // Filled inside the retried call but used only after it succeeds, so failed attempts add
    // nothing to the server-wide totals below.
    SqlDailyEventsWriter::Days written;
    retrySqlCall([&](dbc::Connection* connection) { written = dailyEvents.writeAndTake(*connection, *statements); });
    // The server-wide totals.
    da::ISqlClientsStatusWriter* clientsStatus = delayedWriters ? delayedWriters->clientsStatus() : nullptr;
    if (!clientsStatus)
        return;
    for (const auto& [day, counters] : written)
        clientsStatus->addDailyEvents(day, counters);
}

void SqlWriterWorker::retrySqlCall(const SqlWriterRetry::Call& call, const SqlWriterRetry::OnFailure& onFailure)
{
    retry.retrySqlCall(call, onFailure);
}

void SqlWriterWorker::retrySqlTransaction(const SqlWriterRetry::Call& call, const SqlWriterRetry::OnFailure& onFailure)
{
    retry.retrySqlTransaction(call, onFailure);
}

void SqlWriterWorker::step(std::string_view name)
{
    if (stepObserver)
        stepObserver(name);
}

// Both kinds have to be too old: one recent alarm is enough to have the whole batch written. A
// kind that never arrived keeps its newest time of 0 and so counts as old under any positive
// threshold. With thresholds of 100 and 50, newest times of 90 and 0 mean the batch is ignored, 90
// and 60 that it is written.
bool SqlWriterWorker::batchIgnored() const noexcept
{
    return eventsAgeFilter.enabled && eventsAgeFilter.newest < eventsAgeFilter.threshold && alarmsAgeFilter.enabled &&
           alarmsAgeFilter.newest < alarmsAgeFilter.threshold;
}

void SqlWriterWorker::prefetchModuleInformation()
{
    // The module information cache loads at once what the batch's modules need, instead of one query per
    // module later: the referenced modules and those with a reputation answer waiting.
    std::unordered_set<utils::UniqueModuleIdentifier> identifiers(referencedModules.begin(), referencedModules.end());
    // The set merges both sources, so a module that is both referenced and waiting for a
    // reputation is requested once.
    moduleReputations.forEach([&](const auto& entry) { identifiers.insert(entry.key); });
    if (moduleInfoCache)
        moduleInfoCache->preloadModules(identifiers);
}

// Runs after a failed visit, for an ignored batch, at the end of a full event pass and after a
// failed flush. Without a process cache nothing is kept.
void SqlWriterWorker::keepPendingRecords()
{
    // Copies of the records of processes not stored yet wait in the computer's cache for its next writer.
    if (processCache)
        processCache->keepPendingRecords(eventRecords);
}

void SqlWriterWorker::restoreKeptRecords()
{
    if (!processCache)
        return;
    processCache->restoreKeptRecords(eventRecords);
    if (!eventRecords.empty())
        reporting.debug("SqlWriter: Restore {} events from previous batches", eventRecords.size());
}

// A pure module pass stops after the module steps; any mode that includes the event pass goes on
// to the event steps, unless the batch is ignored. An error skips the remaining steps and reaches
// the caller.
void SqlWriterWorker::flush()
{
    try
    {
        // True only for the module pass alone. When both passes are combined, module statistics
        // wait until after saveEvents, which still adds to them.
        const bool modulePassOnly = mode == SqlSyncWriter::ModulePass;
        if (modulePassOnly)
        {
            step("prefetchModuleInformation");
            prefetchModuleInformation();
        }
        step("saveModules");
        saveModules();
        step("saveModuleOrigins");
        saveModuleOrigins();
        if (modulePassOnly)
        {
            step("saveModuleStatistics");
            saveModuleStatistics();
            step("saveModuleFileOrigins");
            saveModuleFileOrigins();
        }
        step("saveModulesMetadata");
        saveModulesMetadata();
        step("saveModuleReputations");
        saveModuleReputations();
        if ((mode & SqlSyncWriter::EventPass) == 0)
        {
            referencedModules.clear();
            return;
        }

        // Checked after the module steps, so even an ignored batch has its modules, metadata and
        // reputations saved. Only its event rows and what depends on them are left out.
        if (batchIgnored())
        {
            step("saveModuleStatistics");
            saveModuleStatistics();
            reporting.debug("SqlWriter: Batch of {} events ignored", eventRecords.size());
            keepPendingRecords();
            return;
        }

        step("saveModulePaths");
        saveModulePaths();
        step("filterNewProcesses");
        filterNewProcesses();
        // The flag is cleared after the callback, so if the callback throws, the next flush that
        // gets this far reports the users again.
        if (usersAdded && onUsersAdded)
        {
            onUsersAdded();
            usersAdded = false;
        }
        step("saveSeenModules");
        // One transaction, inside the step, once it has rows to write.
        saveSeenModules();
        step("saveLoadedModules");
        saveLoadedModules();
        // Event rows take the process ids as they stand now, so the processes must have theirs by
        // this point; one still at -1 would be stored as null.
        step("saveEvents");
        saveEvents();
        step("saveProcessEnds");
        saveProcessEnds();
        step("saveScripts");
        saveScripts();
        step("saveProcessesFlags");
        saveProcessesFlags();
        step("saveCompromisedProcesses");
        saveCompromisedProcesses();
        // Must run before resolveAlarms, because it flags the entries of resolvedAlarms that it
        // stores as resolved already. Later steps that point at alarms also need the ids given
        // here.
        step("saveAlarms");
        saveAlarms();
        step("resolveAlarms");
        resolveAlarms();
        // Both kinds of statistics are saved after saveEvents, which feeds them row by row; saved
        // earlier, they would lack the counts of this batch.
        step("saveProcessStatistics");
        // One transaction, inside the step, once it has rows to write.
        saveProcessStatistics();
        step("saveModuleStatistics");
        saveModuleStatistics();
        step("saveModuleDrops");
        saveModuleDrops();
        step("saveProcessAccess");
        saveProcessAccess();
        if (collectRuleHitCounts)
        {
            step("notifyDisabledExclusionHits");
            notifyDisabledExclusionHits();
        }
        if (incidentsWriter)
        {
            step("saveReportIncidents");
            saveReportIncidents();
        }
        step("saveProcessSuspiciousModules");
        saveProcessSuspiciousModules();
        step("saveDiagnosticData");
        saveDiagnosticData();
        step("saveRuleMatchedSequenceStep");
        saveRuleMatchedSequenceStep();
        step("saveThresholdHitEvents");
        saveThresholdHitEvents();
        if (floodPrevention)
        {
            step("completeFloodPrevention");
            completeFloodPrevention();
        }
        step("saveSandvaultSubmissions");
        saveSandvaultSubmissions();
        // As with the added users, the set is emptied only after the callback returns, so a
        // throwing callback leaves the tasks to be reported again.
        if (!completedDiagnosticTasks.empty() && onDiagnosticTasksCompleted)
        {
            onDiagnosticTasksCompleted(completedDiagnosticTasks);
            completedDiagnosticTasks.clear();
        }
        // The copies have to be taken before the loop below empties eventRecords, or records of
        // processes not yet stored would be lost.
        step("keepPendingRecords");
        keepPendingRecords();
        while (!eventRecords.empty())
            eventRecords.pop_back();
        referencedModules.clear();
    }
    catch (...)
    {
        // eventRecords is left as it is: if this worker flushes again, saveEvents skips the
        // records that already have an id and takes up the others.
        keepPendingRecords();
        throw;
    }
}

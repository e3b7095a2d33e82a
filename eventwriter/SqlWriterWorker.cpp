#include "eventwriter/SqlWriterWorker.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "cloud/modinfo/IModuleInfoCache.h"
#include "common/config/ConfigurationManager.h"
#include "common/config/SettingsAccessors.h"
#include "common/memory/SharedBlockCache.h"
#include "common/reporting/IReporting.h"
#include "common/system/UsableProcessors.h"
#include "common/trace/TraceEvents.h"
#include "common/utils/TextConversion.h"
#include "db/Connection.h"
#include "db/ResultSet.h"
#include "db/Statement.h"
#include "db/access/IDatabaseServerData.h"
#include "db/bulk/BulkLoadFile.h"
#include "db/groups/INode.h"
#include "db/manager/IConnectionManager.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/RetrySqlCall.h"
#include "db/statements/SqlIdentifier.h"
#include "events/model/BaseEvent.h"
#include "events/opcodes/GetOperationCodeVisitor.h"
#include "events/sql/TempTableHandler.h"
#include "eventwriter/EventRowLoads.h"
#include "eventwriter/ExistingProcessReference.h"
#include "eventwriter/IFileDirCache.h"
#include "eventwriter/IdAllocator.h"
#include "eventwriter/ProcessCache.h"
#include "eventwriter/ProcessReference.h"
#include "eventwriter/RelatedProcessFilter.h"
#include "eventwriter/SqlValueRenderer.h"
#include "eventwriter/SqlWriterError.h"
#include "eventwriter/delayed/SqlDelayedWriters.h"

using events::BaseEvent;
using events::EventPtr;
using events::IAlarmReporter;
using events::MachineDataEvent;
using events::Visitor;

namespace eventwriter
{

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
                              const std::optional<std::int64_t>& id)
{
    if (id)
    {
        serializer.writeNull(dbc::BulkColumnType_WString);
        serializer.writeInt(*id, 8, true);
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
    serializer.writeWString(name, false);
    serializer.writeNull(dbc::BulkColumnType_Int64);
    serializer.writeNull(dbc::BulkColumnType_Int8);
}

// A name's id in the events' own row: null for a row without that part of a detail.
void sqlWriterWorkerWriteNameId(dbc::SqlBulkSerializer& serializer, const std::optional<std::int64_t>& id)
{
    if (id)
        serializer.writeInt(*id, 4, true);
    else
        serializer.writeNull(dbc::BulkColumnType_Int32);
}

void sqlWriterWorkerWriteProcessId(dbc::SqlBulkSerializer& serializer,
                                   const std::shared_ptr<::ProcessReference>& process)
{
    const std::int64_t id = process ? process->getId() : -1;
    if (id == -1)
        serializer.writeNull(dbc::BulkColumnType_Int64);
    else
        serializer.writeInt(id, 8, true);
}

// Fills the ids of the table's names from the database, inserts the missing names and fills again.
void sqlWriterWorkerResolveNames(dbc::Statement& statement, const dbc::ISqlStatementsHandler& statements,
                                 const dbc::SqlIdentifier& table, ESqlStatement fill, ESqlStatement insert,
                                 ESqlStatement dateUpdate, bool unresolved, eventwriter::FileDirStatistics& statistics)
{
    if (unresolved)
    {
        statistics.fromDb += statement.executeUpdate(statements.formatStatement(fill, table));
        statistics.inserted += statement.executeUpdate(statements.formatStatement(insert, table));
        statement.executeUpdate(statements.formatStatement(fill, table));
    }
    if (statements.getDbmsType() == dbc::EDbmsType_MySQL)
        statement.execute(statements.formatStatement(dateUpdate, table));
}

// Sorts the ids and keeps each once.
void sqlWriterWorkerSortedUnique(std::vector<std::int64_t>& ids)
{
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

// Dates the names of the ids as used today, a thousand ids a statement.
void sqlWriterWorkerUpdateDates(dbc::Statement& statement, const dbc::ISqlStatementsHandler& statements,
                                ESqlStatement update, const std::vector<std::int64_t>& ids)
{
    auto id = ids.begin();
    while (id != ids.end())
    {
        std::string list;
        for (std::size_t count = 0; id != ids.end() && count < sql_values::kRowsPerInsert; ++id, ++count)
        {
            if (!list.empty())
                list += ',';
            list += std::to_string(*id);
        }
        statement.execute(statements.formatStatement(update, dbc::SqlFragment(list)));
    }
}

// A name that the cache does not know, as the lookup found it: its id, and whether it was stored before.
struct SqlWriterWorkerNameId
{
    std::int64_t id = 0;
    bool stored = false;
};
// Names of one kind (files or directories), keyed by the name as stored, and found by a view of the name.
struct SqlWriterWorkerNameHash
{
    using is_transparent = void;
    std::size_t operator()(std::u16string_view name) const noexcept { return std::hash<std::u16string_view>{}(name); }
};
using SqlWriterWorkerNameIds =
    std::unordered_map<std::u16string, SqlWriterWorkerNameId, SqlWriterWorkerNameHash, std::equal_to<>>;

// The quoted names from begin to end, separated by commas; with the date when dated (the rows of an insert).
std::string sqlWriterWorkerNameList(dbc::Connection& connection, const std::vector<std::u16string_view>& names,
                                    std::size_t width, bool dated)
{
    std::string list;
    for (std::u16string_view name : names)
    {
        if (!list.empty())
            list += ',';
        const std::string quoted = sql_values::quotedText(connection, name, width);
        list += dated ? '(' + quoted + ", UTC_DATE())" : quoted;
    }
    return list;
}

void sqlWriterWorkerReadNameIds(dbc::Statement& statement, const dbc::SqlRequest& request, bool stored,
                                SqlWriterWorkerNameIds& ids)
{
    auto rows = statement.executeQuery(request);
    while (rows && rows->next())
        ids[utils::toWide(rows->getString(0))] = SqlWriterWorkerNameId{rows->getInt64(1), stored};
}

// Reads the ids of the names, adds the names that are missing and reads theirs, a thousand names a statement:
// a batch names few distinct files and directories, while joins over the batch's rows cost as much as the
// batch. Answers the number of names added.
std::uint64_t sqlWriterWorkerLookUpNames(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                                         const std::vector<std::u16string_view>& names, std::size_t width,
                                         ESqlStatement insert, ESqlStatement select, SqlWriterWorkerNameIds& ids)
{
    std::uint64_t added = 0;
    auto statement = connection.createStatement();
    for (std::size_t begin = 0; begin < names.size(); begin += sql_values::kRowsPerInsert)
    {
        const std::vector<std::u16string_view> chunk(
            names.begin() + static_cast<std::ptrdiff_t>(begin),
            names.begin() + static_cast<std::ptrdiff_t>(std::min(names.size(), begin + sql_values::kRowsPerInsert)));
        sqlWriterWorkerReadNameIds(*statement,
                                   statements.formatStatement(select, dbc::SqlFragment(sqlWriterWorkerNameList(
                                                                          connection, chunk, width, false))),
                                   true, ids);
        std::vector<std::u16string_view> missing;
        for (std::u16string_view name : chunk)
            if (!ids.contains(name))
                missing.push_back(name);
        if (missing.empty())
            continue;
        added += statement->executeUpdate(statements.formatStatement(
            insert, dbc::SqlFragment(sqlWriterWorkerNameList(connection, missing, width, true))));
        sqlWriterWorkerReadNameIds(*statement,
                                   statements.formatStatement(select, dbc::SqlFragment(sqlWriterWorkerNameList(
                                                                          connection, missing, width, false))),
                                   false, ids);
    }
    return added;
}

// The name as the row stores it (cut to the column's width) as the lookup found it; none when it did not, and
// the row's name then goes the way of the joins.
const SqlWriterWorkerNameId* sqlWriterWorkerLookedUp(const SqlWriterWorkerNameIds& ids, std::u16string_view name,
                                                     std::size_t width)
{
    if (name.empty() || ids.empty())
        return nullptr;
    const auto found = ids.find(sql_values::truncatedKeepingPairs(name, width));
    return found != ids.end() ? &found->second : nullptr;
}

// The names of one kind that the cache does not answer, each once, with what the lookup found for it (null
// until the lookup, and when it found nothing). Its order is that of a set of the same views, the order the
// lookup statements list them in.
using SqlWriterWorkerBatchNames = std::unordered_map<std::u16string_view, const SqlWriterWorkerNameId*>;

// What a row's name part found: the cache's id, else the batch's entry of the name (null for an empty name).
struct SqlWriterWorkerRowName
{
    std::optional<std::int64_t> cached;
    const SqlWriterWorkerBatchNames::value_type* batch = nullptr;
};

// The answers for the name of a row: those of the previous row when it names the same (consecutive rows mostly
// do), else the cache's and, without one, the batch's entry of the name cut to the column's width.
SqlWriterWorkerRowName sqlWriterWorkerRowName(const eventwriter::IFileDirCache::Names* cache, bool directory,
                                              std::u16string_view name, std::size_t width,
                                              std::u16string_view& previousName,
                                              const SqlWriterWorkerRowName*& previous, SqlWriterWorkerBatchNames& batch)
{
    if (previous && name == previousName)
        return *previous;
    SqlWriterWorkerRowName answer;
    if (cache)
        answer.cached = directory ? cache->findDirectoryId(name) : cache->findFileId(name);
    if (!name.empty() && !answer.cached)
        answer.batch = &*batch.try_emplace(sql_values::truncatedKeepingPairs(name, width), nullptr).first;
    previousName = name;
    return answer;
}

// The names of the batch in the order the lookup lists them.
std::vector<std::u16string_view> sqlWriterWorkerBatchNameList(const SqlWriterWorkerBatchNames& names)
{
    std::vector<std::u16string_view> list;
    list.reserve(names.size());
    for (const auto& [name, found] : names)
        list.push_back(name);
    return list;
}

// The id the row carries for a name part: the cache's, else the lookup's (counted as the joins would have).
std::optional<std::int64_t> sqlWriterWorkerRowNameId(const SqlWriterWorkerRowName& name,
                                                     eventwriter::FileDirStatistics& statistics,
                                                     std::size_t& unresolved)
{
    if (name.cached)
        return name.cached;
    if (!name.batch)
        return std::nullopt;
    if (const SqlWriterWorkerNameId* found = name.batch->second)
    {
        if (found->stored)
            ++statistics.fromDb;
        return found->id;
    }
    ++unresolved;
    return std::nullopt;
}

std::int32_t sqlWriterWorkerComputerId(const std::shared_ptr<groups::INode>& node)
{
    return node ? node->getId() : 0;
}

SqlWriterWorker::AgeFilter sqlWriterWorkerAgeFilter(const std::optional<SqlSyncWriter::TimestampThresholds>& thresholds,
                                                    bool alarms)
{
    SqlWriterWorker::AgeFilter filter;
    if (thresholds)
    {
        filter.enabled = true;
        filter.threshold = alarms ? thresholds->alarms : thresholds->events;
    }
    return filter;
}

// The trace task of a save step, where the provider has one.
std::optional<trace::Task> sqlWriterWorkerTraceTask(std::string_view step)
{
    static constexpr std::pair<std::string_view, trace::Task> kTasks[] = {
        {"saveModules", trace::Task::MySql_saveModules},
        {"saveModuleOrigins", trace::Task::MySql_saveModuleOrigins},
        {"saveModuleStatistics", trace::Task::MySql_saveModuleStatistics},
        {"saveModulesMetadata", trace::Task::MySql_saveModuleMetadata},
        {"saveModuleReputations", trace::Task::MySql_saveRepunetToModulesInfo},
        {"saveModulePaths", trace::Task::MySql_saveModulePaths},
        {"filterNewProcesses", trace::Task::MySql_bulkUploadNewProcesses},
        {"saveSeenModules", trace::Task::MySql_saveSeenModules},
        {"saveLoadedModules", trace::Task::MySql_saveLoadedModules},
        {"saveEvents", trace::Task::MySql_saveEvents},
        {"saveProcessEnds", trace::Task::MySql_saveProcessEnds},
        {"saveScripts", trace::Task::MySql_saveScripts},
        {"saveProcessesFlags", trace::Task::MySql_saveProcessesFlags},
        {"saveCompromisedProcesses", trace::Task::MySql_saveCompromisedProcesses},
        {"saveAlarms", trace::Task::MySql_saveAlarms},
        {"saveProcessStatistics", trace::Task::MySql_saveProcessStatistics},
        {"saveModuleDrops", trace::Task::MySql_saveModuleDrops},
    };
    for (const auto& [name, task] : kTasks)
        if (name == step)
            return task;
    return std::nullopt;
}

}  // namespace

SqlWriterWorker::SqlWriterWorker(Collaborators collaborators, Options options)
    // The arena comes first, so that every collection below allocates from it; its buffers come from those
    // the workers before it gave back.
    : WorkerMemory(&makeWorkerArena, &eventwriter::keptArenaBuffers()),
      mode(options.mode),
      reporting(collaborators.reporting),
      connectionManager(collaborators.connectionManager),
      configuration(collaborators.configuration),
      groupsManager(collaborators.groupsManager),
      node(std::move(collaborators.node)),
      delayedWriters(collaborators.delayedWriters),
      incidentsWriter(collaborators.incidentsWriter),
      eventsAgeFilter(sqlWriterWorkerAgeFilter(options.thresholds, false)),
      alarmsAgeFilter(sqlWriterWorkerAgeFilter(options.thresholds, true)),
      dataAreas(collaborators.data),
      processCache(collaborators.processCache),
      cacheStats(collaborators.cacheStats),
      timeSource(collaborators.time),
      eventRecords(getMemoryResource()),
      dailyEvents(sqlWriterWorkerComputerId(node)),
      moduleInfoCache(collaborators.moduleInfoCache),
      statements(collaborators.statements),
      alarmReporter(collaborators.alarmReporter),
      notificationHandler(collaborators.notificationHandler),
      fileDirCache(collaborators.fileDirCache),
      floodPrevention(collaborators.floodPrevention),
      onUsersAdded(std::move(collaborators.onUsersAdded)),
      onDiagnosticTasksCompleted(std::move(collaborators.onDiagnosticTasksCompleted)),
      vqrExpirationInterval(options.vqrExpirationInterval),
      retry(reporting, connectionManager, statements, options.retryOptions),
      workerReferences(getMemoryResource(), retry, &cacheStats, sqlWriterWorkerComputerId(node),
                       delayedWriters ? delayedWriters->storedModules().get() : nullptr,
                       delayedWriters ? delayedWriters->storedPathTokens().get() : nullptr),
      machineData(retry, groupsManager, node ? static_cast<std::int32_t>(node->getId()) : 0)
{
    disabledExclusionHitCountNotificationBarrier =
        configuration.getIntAtPath("Server.DisabledExclusionHitCountNotificationBarrier", 10);
    filterProcessesWithoutEvents = configuration.getBoolAtPath("Server.FilterProcessesWithoutEvents", true);
    filterRedundantEvents = configuration.getBoolAtPath("Server.FilterRedundantEvents", true);
    handleStoreEvents = configuration.getBoolAtPath("Server.HandleStoreEvents", true);
    // Where the event data has moved to the cloud, the hit counts are kept there.
    collectRuleHitCounts =
        configuration.getBoolAtPath("Server.CollectRuleHitCounts", !(utils::isCloudServer(&configuration) &&
                                                                     utils::isEdrDataMigrated(&configuration)));
    repunetWhitelistedReputation = configuration.getUIntAtPath("Server.RepunetWhitelistedReputation", 7);
    // A changed setting takes effect with the next batch's writer; zero leaves the loads unbounded.
    const int loaders = configuration.getIntAtPath(
        "Server.EventRowLoaders", static_cast<int>(EventRowLoads::defaultLimit(machine_data::usableProcessorCount())));
    EventRowLoads::shared().setLimit(static_cast<unsigned>(std::max(loaders, 0)));

    checkEventFilterMask(eventFilterMask, 0);
    initEventFilters();
    initModuleCache();

    std::shared_ptr<dbc::Connection> connection;
    dbc::retrySqlCall(
        reporting, [&] { connection = connectionManager.getConnection(kSqlWriterWorkerConnectionAttempts); }, [] {},
        [] {}, kSqlWriterWorkerConnectionAttempts, options.retryOptions);

    // Numbering without the largest stored id could hand out ids that exist, and their rows would be lost.
    for (IdAllocator* allocator : {&IdAllocator::events(), &IdAllocator::processes()})
    {
        allocator->initialize(dataAreas.databaseServer);
        if (!allocator->initialized())
            eventwriter::throwSqlWriterError(
                fmt::format("Failed to read the largest id of {}.{}", allocator->table(), allocator->column()));
    }

    restoreKeptRecords();
}

SqlWriterWorker::~SqlWriterWorker() = default;

void SqlWriterWorker::initEventFilters()
{
    checkEventFilterMask(eventFilterMask, utils::getFilterOutDatabaseEvents(&configuration));
    storeRegistryValues = readStoreRegistryValues(configuration);
    eventFilter = ::EventFilter(eventFilterMask, filterProcessesWithoutEvents, filterRedundantEvents);
}

bool SqlWriterWorker::visitMachineDataEvent(MachineDataEvent* event)
{
    return machineData.visitMachineDataEvent(*event, mode);
}

// The classes the writer stores nothing for: their visits give the visitor's default answer (not handled).
// A class is here or has a visit of its own; the declarations come from the class list, so a class with
// neither does not link.
#define VQ_SQL_WRITER_DEFAULT_VISIT_CLASSES(X) X(DropProcessEvent)
#define VQ_DEFINE_SQL_WRITER_DEFAULT_VISIT(Class)                                                                      \
    bool SqlWriterWorker::visit##Class(events::Class* event)                                                           \
    {                                                                                                                  \
        return Visitor::visit##Class(event);                                                                           \
    }
VQ_SQL_WRITER_DEFAULT_VISIT_CLASSES(VQ_DEFINE_SQL_WRITER_DEFAULT_VISIT)
#undef VQ_DEFINE_SQL_WRITER_DEFAULT_VISIT
#undef VQ_SQL_WRITER_DEFAULT_VISIT_CLASSES

bool SqlWriterWorker::consume(BaseEvent& event)
{
    try
    {
        return event.accept(static_cast<Visitor&>(*this));
    }
    catch (...)
    {
        keepPendingRecords();
        throw;
    }
}

eventwriter::SqlEventRecord& SqlWriterWorker::addEventRecord(EventPtr eventClone, std::uint8_t operationCode)
{
    eventwriter::SqlEventRecord& record = eventRecords.emplace_back(std::move(eventClone), operationCode);
    acceptEventRecord(record);
    return record;
}

eventwriter::SqlEventRecord& SqlWriterWorker::appendEventRow(const BaseEvent& event,
                                                             eventwriter::SqlEventRecord::Detail detail,
                                                             std::shared_ptr<::ProcessReference> first,
                                                             std::shared_ptr<::ProcessReference> second,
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
    // The row's texts and its copy of the event live on the arena with the row: a batch frees them in one step,
    // not one by one. A record kept for a later worker copies its event back onto the heap.
    eventwriter::SqlEventRecord& record =
        eventRecords.emplace_back(event.cloneInto(*getMemoryResource()), code, getMemoryResource());
    record.detail = std::move(detail);
    record.firstProcess = first ? std::move(first) : eventwriter::noProcessReference();
    record.secondProcess = second ? std::move(second) : eventwriter::noProcessReference();
    acceptEventRecord(record);
    return record;
}

void SqlWriterWorker::acceptEventRecord(eventwriter::SqlEventRecord& record)
{
    const std::int64_t time = record.eventTime();
    if (time > eventsAgeFilter.newest)
        eventsAgeFilter.newest = time;
    const bool filtered =
        (eventsAgeFilter.enabled && time < eventsAgeFilter.threshold) || eventFilter.excludes(record.operationCode);
    setEventFilteredOut(record, filtered);
}

void SqlWriterWorker::setEventFilteredOut(eventwriter::SqlEventRecord& record, bool filtered)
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
    eventwriter::RelatedProcessFilter related;
    record.event->accept(static_cast<Visitor&>(related));
    if (related.related() == nullptr)
        return;
    const std::shared_ptr<::ProcessReference> client = getProcessReference(related.related(), record.eventTime(), 0);
    if (client)
        client->markUsedWithAncestors();
}

void SqlWriterWorker::saveEvents()
{
    if (eventRecords.empty())
    {
        clearEventDataRows();
        clearActivityDataRows();
        return;
    }
    std::vector<eventwriter::SqlEventRecord*> rows;
    for (eventwriter::SqlEventRecord& record : eventRecords)
    {
        // A record that got its id in an earlier batch is stored already.
        if (record.filtered == 0 && record.id == -1)
            rows.push_back(&record);
    }
    if (!rows.empty())
    {
        std::int64_t nextId = IdAllocator::events().reserve(static_cast<std::int64_t>(rows.size()));
        eventwriter::FileDirStatistics directoryStatistics;
        eventwriter::FileDirStatistics fileStatistics;
        // A stored row's process and its process's image count the event; the parent of a started
        // process counts a child.
        const auto feedRowStatistics = [this](const eventwriter::SqlEventRecord& record) {
            const std::shared_ptr<::ProcessReference>& noProcess = eventwriter::noProcessReference();
            static const std::shared_ptr<::ProcessReference> none;
            const std::shared_ptr<::ProcessReference>& process =
                record.firstProcess != noProcess ? record.firstProcess : none;
            feedStatistics(*record.event, process ? process->getModule() : nullptr, process);
            if (record.operationCode == 6 && process)
                countSubprocess(process);
            else if ((record.operationCode == 201 || record.operationCode == 203) && record.secondProcess &&
                     record.secondProcess != noProcess)
                countSubprocess(record.secondProcess);
        };
        // The names the cache does not know, each once: looked up before the rows are written, so that the
        // rows carry their ids.
        SqlWriterWorkerNameIds directoryIds;
        SqlWriterWorkerNameIds fileIds;
        // What the cache answered for each row's names, asked once: the rows are written with the same answers.
        // Each distinct name is hashed once for the batch, not once per row.
        struct CachedNames
        {
            SqlWriterWorkerRowName directory;
            SqlWriterWorkerRowName file;
        };
        std::vector<CachedNames> cachedNames(rows.size());
        SqlWriterWorkerBatchNames directories;
        SqlWriterWorkerBatchNames files;
        {
            std::u16string_view previousDirectory;
            std::u16string_view previousFile;
            const SqlWriterWorkerRowName* previousDirectoryAnswer = nullptr;
            const SqlWriterWorkerRowName* previousFileAnswer = nullptr;
            // The cache's content once for the batch's rows.
            const std::shared_ptr<const eventwriter::IFileDirCache::Names> cache =
                fileDirCache ? fileDirCache->names() : nullptr;
            for (std::size_t row = 0; row < rows.size(); ++row)
            {
                CachedNames& cached = cachedNames[row];
                cached.directory = sqlWriterWorkerRowName(cache.get(), true, rows[row]->detail.firstText,
                                                          kSqlWriterWorkerDirectoryWidth, previousDirectory,
                                                          previousDirectoryAnswer, directories);
                previousDirectoryAnswer = &cached.directory;
                cached.file =
                    sqlWriterWorkerRowName(cache.get(), false, rows[row]->detail.secondText, kSqlWriterWorkerFileWidth,
                                           previousFile, previousFileAnswer, files);
                previousFileAnswer = &cached.file;
            }
            const std::vector<std::u16string_view> directoryNames = sqlWriterWorkerBatchNameList(directories);
            const std::vector<std::u16string_view> fileNames = sqlWriterWorkerBatchNameList(files);
            if (!directoryNames.empty() || !fileNames.empty())
                retrySqlCall(
                    [&](dbc::Connection* connection) {
                        directoryStatistics.inserted = sqlWriterWorkerLookUpNames(
                            *connection, statements, directoryNames, kSqlWriterWorkerDirectoryWidth,
                            dbc::sqlStatement<"WRITER_INSERT_DIRECTORY_NAMES">(),
                            dbc::sqlStatement<"WRITER_SELECT_DIRECTORY_IDS">(), directoryIds);
                        fileStatistics.inserted =
                            sqlWriterWorkerLookUpNames(*connection, statements, fileNames, kSqlWriterWorkerFileWidth,
                                                       dbc::sqlStatement<"WRITER_INSERT_FILE_NAMES">(),
                                                       dbc::sqlStatement<"WRITER_SELECT_FILE_IDS">(), fileIds);
                    },
                    [&] {
                        directoryIds.clear();
                        fileIds.clear();
                        directoryStatistics.inserted = 0;
                        fileStatistics.inserted = 0;
                    });
            for (auto& [name, found] : directories)
                found = sqlWriterWorkerLookedUp(directoryIds, name, kSqlWriterWorkerDirectoryWidth);
            for (auto& [name, found] : files)
                found = sqlWriterWorkerLookedUp(fileIds, name, kSqlWriterWorkerFileWidth);
        }
        // Each row's name ids, resolved before any row is written: with every name's id known the rows go
        // straight to the events in the table's own columns, which the database reads with less work per row
        // than the temporary table's form (no names, no variables, no expression).
        struct RowIds
        {
            std::optional<std::int64_t> directory;
            std::optional<std::int64_t> file;
        };
        std::vector<RowIds> rowIds(rows.size());
        std::size_t unresolvedDirectories = 0;
        std::size_t unresolvedFiles = 0;
        // The names' ids the rows carry, for the last-use dates when the rows go straight to the events.
        std::vector<std::int64_t> rowDirectoryIds;
        std::vector<std::int64_t> rowFileIds;
        for (std::size_t row = 0; row < rows.size(); ++row)
        {
            const CachedNames& cached = cachedNames[row];
            RowIds& ids = rowIds[row];
            ids.directory = sqlWriterWorkerRowNameId(cached.directory, directoryStatistics, unresolvedDirectories);
            ids.file = sqlWriterWorkerRowNameId(cached.file, fileStatistics, unresolvedFiles);
            if (ids.directory && cached.directory.cached)
                ++directoryStatistics.fromCache;
            if (ids.file && cached.file.cached)
                ++fileStatistics.fromCache;
            // Consecutive rows mostly name the same directory and file.
            if (ids.directory && (rowDirectoryIds.empty() || rowDirectoryIds.back() != *ids.directory))
                rowDirectoryIds.push_back(*ids.directory);
            if (ids.file && (rowFileIds.empty() || rowFileIds.back() != *ids.file))
                rowFileIds.push_back(*ids.file);
        }
        directoryStatistics.total = rows.size();
        fileStatistics.total = rows.size();
        sqlWriterWorkerSortedUnique(rowDirectoryIds);
        sqlWriterWorkerSortedUnique(rowFileIds);
        const std::int32_t computerId = sqlWriterWorkerComputerId(node);
        const bool direct =
            statements.getDbmsType() == dbc::EDbmsType_MySQL && unresolvedDirectories == 0 && unresolvedFiles == 0;
        dbc::BulkLoadFile file(statements, &configuration);
        file.write([&](dbc::SqlBulkSerializer* serializer) {
            for (std::size_t row = 0; row < rows.size(); ++row)
            {
                eventwriter::SqlEventRecord* record = rows[row];
                const RowIds& ids = rowIds[row];
                record->id = nextId++;
                serializer->writeInt(record->id, 8, false);
                if (direct)
                    serializer->writeInt(computerId, 4, false);
                serializer->setDateTime(utils::TimePoint(utils::Ticks(record->eventTime())), 0);
                serializer->writeDateTime(false);
                serializer->writeInt(record->operationCode, 1, false);
                serializer->writeInt(record->detail.locationKind, 2, true);
                if (direct)
                {
                    sqlWriterWorkerWriteNameId(*serializer, ids.directory);
                    sqlWriterWorkerWriteNameId(*serializer, ids.file);
                }
                else
                {
                    sqlWriterWorkerWriteName(*serializer, record->detail.firstText, ids.directory);
                    sqlWriterWorkerWriteName(*serializer, record->detail.secondText, ids.file);
                }
                serializer->writeInt(record->detail.kind, 1, true);
                serializer->writeInt(record->detail.value, 4, true);
                sqlWriterWorkerWriteProcessId(*serializer, record->firstProcess);
                sqlWriterWorkerWriteProcessId(*serializer, record->secondProcess);
                serializer->endRow();
                feedRowStatistics(*record);
            }
            return true;
        });

        insertEventsAdditionalData();
        // Stored: a later flush of this worker must not write them again, even when loading the event rows
        // below fails for good.
        clearEventDataRows();
        clearActivityDataRows();

        // With every name's id known, the temporary table would only copy the rows: they are loaded into the
        // events at once, after the same last-use dates.
        if (direct)
        {
            retrySqlCall([&](dbc::Connection* connection) {
                auto statement = connection->createStatement();
                sqlWriterWorkerUpdateDates(*statement, statements,
                                           dbc::sqlStatement<"WRITER_UPDATE_DIRECTORIES_DATE_BY_ID">(),
                                           rowDirectoryIds);
                sqlWriterWorkerUpdateDates(*statement, statements,
                                           dbc::sqlStatement<"WRITER_UPDATE_FILES_DATE_BY_ID">(), rowFileIds);
                {
                    const EventRowLoads::Turn turn(EventRowLoads::shared());
                    file.loadWith(connection, dbc::sqlStatement<"WRITER_LOAD_EVENTS">());
                }
                if (reporting.passes(Debug))
                    reporting.debug("FileDir statistics: fromCache/fromDb/inserted/total; Events - files: {}; Events - "
                                    "dirs: {}",
                                    fileStatistics.toString(), directoryStatistics.toString());
            });
        }
        else
        {
            retrySqlCall([&](dbc::Connection* connection) {
                auto table = sql_common::createTempTable(
                    reporting,
                    statements
                        .formatStatement(dbc::sqlStatement<"EVENTS_TEMPTABLE_COLUMNS">(),
                                         kSqlWriterWorkerDirectoryWidth, kSqlWriterWorkerFileWidth)
                        .text,
                    statements, "events_temp", *connection, true);
                file.loadIntoTable(connection, table->tableName(), kSqlWriterWorkerEventColumns);
                auto statement = connection->createStatement();
                const dbc::SqlIdentifier tableName(table->tableName());
                // Only names that the lookup missed still go through the joins over the rows.
                sqlWriterWorkerResolveNames(
                    *statement, statements, tableName, dbc::sqlStatement<"UPDATE_TEMP_DIRECTORIES">(),
                    dbc::sqlStatement<"INSERT_DIRECTORIES">(), dbc::sqlStatement<"UPDATE_DIRECTORIES_DATE">(),
                    unresolvedDirectories != 0, directoryStatistics);
                sqlWriterWorkerResolveNames(*statement, statements, tableName, dbc::sqlStatement<"UPDATE_TEMP_FILES">(),
                                            dbc::sqlStatement<"INSERT_FILES">(),
                                            dbc::sqlStatement<"UPDATE_FILES_DATE">(), unresolvedFiles != 0,
                                            fileStatistics);
                {
                    const EventRowLoads::Turn turn(EventRowLoads::shared());
                    statement->execute(
                        statements.formatStatement(dbc::sqlStatement<"INSERT_EVENTS">(), computerId, tableName));
                }
                if (reporting.passes(Debug))
                {
                    reporting.debug("FileDir statistics: fromCache/fromDb/inserted/total; Events - files: {}; Events - "
                                    "dirs: {}",
                                    fileStatistics.toString(), directoryStatistics.toString());
                }
            });
        }
    }
    eventwriter::ISqlClientsStatusWriter* clientsStatus = delayedWriters ? delayedWriters->clientsStatus() : nullptr;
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
    // Consecutive records mostly fall on one day: each run of them is added to its day at once.
    std::optional<std::int64_t> runDay;
    std::int64_t runStored = 0;
    std::int64_t runAll = 0;
    const auto addRun = [&] {
        if (runDay)
            dailyEvents.add(utils::TimePoint(utils::Ticks(*runDay)), runStored, runAll);
    };
    for (eventwriter::SqlEventRecord& record : eventRecords)
    {
        if (record.counted != 0)
            continue;
        const std::int64_t day =
            dbc::SqlDailyEventsWriter::dayStart(utils::TimePoint(utils::Ticks(record.eventTime())));
        if (runDay != day)
        {
            addRun();
            runDay = day;
            runStored = 0;
            runAll = 0;
        }
        runStored += record.filtered == 0 ? 1 : 0;
        ++runAll;
        record.counted = 1;
    }
    addRun();
    if (dailyEvents.days().empty())
        return;
    dbc::SqlDailyEventsWriter::Days written;
    retrySqlCall([&](dbc::Connection* connection) { written = dailyEvents.writeAndTake(*connection, statements); });
    // The server-wide totals.
    eventwriter::ISqlClientsStatusWriter* clientsStatus = delayedWriters ? delayedWriters->clientsStatus() : nullptr;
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
    // A trace session sees each save step that has a task of its own begin and end.
    if (currentTraceTask)
    {
        trace::writeStop(*currentTraceTask);
        currentTraceTask.reset();
    }
    if (name.empty())
        return;
    if ((currentTraceTask = sqlWriterWorkerTraceTask(name)))
        trace::writeStart(*currentTraceTask);
    if (stepObserver)
        stepObserver(name);
}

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
    moduleReputations.forEach([&](const auto& entry) { identifiers.insert(entry.key); });
    if (moduleInfoCache)
        moduleInfoCache->preloadModules(identifiers);
}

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

void SqlWriterWorker::flush()
{
    try
    {
        const bool modulePassOnly = mode == SqlSyncWriter::ModulePass;
        // Before any step writes a module or name id the batch took from the server's stored ones.
        workerReferences.checkStoredModules();
        workerReferences.checkStoredPathTokens();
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
            workerReferences.shareStoredPathTokens();
            step({});
            return;
        }

        if (batchIgnored())
        {
            step("saveModuleStatistics");
            saveModuleStatistics();
            reporting.debug("SqlWriter: Batch of {} events ignored", eventRecords.size());
            keepPendingRecords();
            workerReferences.shareStoredPathTokens();
            step({});
            return;
        }

        step("saveModulePaths");
        saveModulePaths();
        step("filterNewProcesses");
        filterNewProcesses();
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
        step("saveAlarms");
        saveAlarms();
        step("resolveAlarms");
        resolveAlarms();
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
        if (!completedDiagnosticTasks.empty() && onDiagnosticTasksCompleted)
        {
            onDiagnosticTasksCompleted(completedDiagnosticTasks);
            completedDiagnosticTasks.clear();
        }
        step("keepPendingRecords");
        keepPendingRecords();
        while (!eventRecords.empty())
            eventRecords.pop_back();
        referencedModules.clear();
        workerReferences.shareStoredPathTokens();
        step({});
        // The next batch takes the thread's connection afresh, with any purge or setting applied (and probed
        // when it has been idle).
        retry.releaseConnection();
    }
    catch (...)
    {
        step({});
        retry.releaseConnection();
        keepPendingRecords();
        throw;
    }
}

}  // namespace eventwriter

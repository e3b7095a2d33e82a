/*
 * Turns module-related events into rows and writes what a batch learned about modules to the SQL
 * database. The visit methods run in a module pass or an event pass; they register modules with
 * workerReferences and append to the worker's row queues without writing those rows themselves.
 * The save methods drain the queues later, skipping rows whose module has no database id. Their
 * order matters: saveModules assigns ids and may queue further metadata and reputations,
 * saveModulePaths gives path tokens their ids, and saveSeenModules reads the collected paths and
 * then clears them. Database work goes through retry helpers that may run a callback again, so
 * callbacks must tolerate repetition.
 */
#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "cloud/modinfo/IModuleInfoCache.h"
#include "common/reporting/IReporting.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/TextConversion.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/Statement.h"
#include "db/bulk/BulkLoadFile.h"
#include "db/bulk/SqlBulkSerializer.h"
#include "db/groups/INode.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlIdentifier.h"
#include "events/model/DllLoadEvent.h"
#include "events/model/DriverEvent.h"
#include "events/model/MetadataEvent.h"
#include "events/model/ModuleDropEvent.h"
#include "events/model/OriginUrlEvent.h"
#include "events/model/OutboundTrafficEvent.h"
#include "events/model/PrefixedPath.h"
#include "events/model/ReferencedModuleEvent.h"
#include "events/model/RepunetEvent.h"
#include "events/sql/TempTableHandler.h"
#include "eventwriter/ModuleMetadataMerge.h"
#include "eventwriter/ModuleReference.h"
#include "eventwriter/NewModuleReference.h"
#include "eventwriter/PathTokenReference.h"
#include "eventwriter/PathTokens.h"
#include "eventwriter/ProcessCache.h"
#include "eventwriter/ProcessReference.h"
#include "eventwriter/SqlValueRenderer.h"
#include "eventwriter/SqlWriterWorker.h"
#include "eventwriter/StatementRowGroups.h"
#include "eventwriter/StoredModulePaths.h"
#include "eventwriter/StoredModules.h"
#include "eventwriter/delayed/GlobalSqlModulesStatisticsWriter.h"
#include "eventwriter/delayed/SqlDelayedWriters.h"

namespace eventwriter::writer_modules_detail
{

// The one signature type that can count without a signer name, provided the metadata also carries
// module flags; see visitMetadataEvent and shouldTakeSignature.
constexpr std::int32_t kSignTypeAdhoc = 75;
// Means there is no signature. It also stands in for a missing type in shouldTakeSignature, so
// metadata without a type is judged as if it reported an unsigned module.
constexpr std::int32_t kSignTypeNone = 70;
// The path source of paths the agent reported as paths.
constexpr std::int32_t kPathSourcePath = 1;
// Handed to appendEventRow with module drop rows, whose detail kind is 0 just like that of DLL
// load rows.
constexpr std::uint8_t kModuleDropCode = 50;
// Widths, in UTF-16 units, of the origin columns.
constexpr std::size_t kOriginUrlWidth = 2048;
// Applied to the sender and to the receiver separately.
constexpr std::size_t kOriginEmailAddressWidth = 512;
constexpr std::size_t kOriginEmailSubjectWidth = 1024;
// Column definitions of the temporary table that saveLoadedModules fills. The names and their
// order have to agree with kLoadedModulesColumnNames, and the integer widths with the serializer
// calls there: 8 bytes for BIGINT, 4 for INT.
constexpr const char* kLoadedModulesColumns =
    "moduleId BIGINT NOT NULL, fileId INT NOT NULL, dirId INT NOT NULL, mountPoint INT NOT NULL, processId BIGINT "
    "NOT NULL";
// The order in which saveLoadedModules writes its fields; a change here without the same change in
// the serializer calls would load values into the wrong columns.
constexpr const char* kLoadedModulesColumnNames = "moduleId, fileId, dirId, mountPoint, processId";
// The most paths one seen-modules statement names.
constexpr std::size_t kSeenModulesPerStatement = 64;
// The most modules one main-file statement names.
constexpr std::size_t kMainFilesPerStatement = 64;
// The most paths one module path insert names.
constexpr std::size_t kModulePathsPerStatement = 64;

// The main file a batch leaves a module with, as its paths' updates one after the other would: a path of
// interest sets its file whatever the module had, any other path only a module without one. So the last path
// of interest decides; without one, the first path decides for a module that has no main file yet.
struct MainFileUpdate
{
    // Database id of the module; mainFileUpdates keeps one entry per id.
    std::int64_t moduleId = 0;
    // Id of the path's file name token, so that token has to be saved before an update is built.
    std::int32_t fileId = 0;
    // Decides whether this path may replace an earlier choice for the same module; it is also
    // bound into the statement, as 1 or 0.
    bool ofInterest = false;
};

// Folds the batch's paths into one update per module. For example (7, file 10, no), (7, file 11,
// yes), (7, file 12, no), (3, file 5, no) becomes (3, file 5, no), (7, file 11, yes): file 11
// replaces file 10 because it is of interest, and file 12 is ignored because it is not. An empty
// input gives an empty result.
std::vector<MainFileUpdate> mainFileUpdates(const std::vector<MainFileUpdate>& inPathOrder)
{
    std::vector<MainFileUpdate> updates;
    // Position of each module's entry in updates. The positions hold only until the sort below,
    // after which the map is no longer used.
    std::unordered_map<std::int64_t, std::size_t> byModule;
    for (const MainFileUpdate& update : inPathOrder)
    {
        // The size passed in is the index a new entry is about to get. For a module already
        // present try_emplace leaves the stored index alone, so entry->second points at the update
        // to replace.
        const auto [entry, added] = byModule.try_emplace(update.moduleId, updates.size());
        if (added)
            updates.push_back(update);
        else if (update.ofInterest)
            updates[entry->second] = update;
    }
    // In the order of the modules' keys, so that two writers lock shared module rows in the same order.
    std::sort(updates.begin(), updates.end(),
              [](const MainFileUpdate& left, const MainFileUpdate& right) { return left.moduleId < right.moduleId; });
    return updates;
}

// The raw tick count in the clock's own unit. Row times and statistics use this form, and
// lookupModule turns it back into a TimePoint.
std::int64_t ticksOf(utils::TimePoint time) noexcept
{
    return time.time_since_epoch().count();
}

// Either hash is enough to identify a module. The visits test this before a lookup by hash, since
// an identifier without hashes cannot tell one module from another.
bool hasHash(const utils::UniqueModuleIdentifier& identifier) noexcept
{
    return identifier.sha1.has_value() || identifier.sha256.has_value();
}

// True once the module has a database id; -1 marks one without a row. A null pointer counts as not
// stored, so callers can pass optional references straight in.
bool stored(const std::shared_ptr<ModuleReference>& module) noexcept
{
    return module && module->getId() != -1;
}

// Builds the detail of an event row from a path: the location kind, then the directory and the
// file name as two texts. The characters are copied into strings of the detail, which is created
// on the given memory resource, so that resource has to outlive the record.
SqlEventRecord::Detail pathDetail(std::pmr::memory_resource* memory, std::int32_t kind,
                                  const events::PrefixedPath& path)
{
    SqlEventRecord::Detail detail(memory);
    detail.kind = kind;
    detail.locationKind = static_cast<std::uint16_t>(path.kind);
    const std::u16string_view directory = PathTokens::directoryPart(path);
    const std::u16string_view fileName = PathTokens::fileNamePart(path);
    detail.firstText.assign(directory.begin(), directory.end());
    detail.secondText.assign(fileName.begin(), fileName.end());
    return detail;
}

// Used for log text: a signer that is absent shows as EMPTY, while a present but empty name shows
// as an empty text, so the two can be told apart.
std::string signerText(const std::optional<std::u16string>& signer)
{
    return signer ? utils::toUtf8(*signer) : std::string("EMPTY");
}

// SHA-1 is preferred when both hashes are present; SHA-256 is the fallback, and EMPTY marks an
// identifier with neither.
std::string moduleHashText(const utils::UniqueModuleIdentifier& identifier)
{
    if (identifier.sha1)
        return sql_values::hexText(identifier.sha1->data(), identifier.sha1->size());
    if (identifier.sha256)
        return sql_values::hexText(identifier.sha256->data(), identifier.sha256->size());
    return "EMPTY";
}

// The vote on the connection: the two most common sign types stored for the module.
bool signatureVote(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements, std::int64_t moduleId,
                   std::int32_t type)
{
    auto query = connection.prepareCachedStatement(
        statements.getStatement(dbc::sqlStatement<"GET_TWO_MOST_COMMON_SIGN_TYPES_FOR_MODULE">()));
    query->setInt64(0, moduleId);
    auto rows = query->executeQuery();
    // With no stored votes there is nothing to contradict the received type, so it is accepted.
    if (!rows || !rows->next())
        return true;
    // The first row carries the leading sign type and its count. Counts of 75 with 6 and 70 with 5
    // accept type 75 and refuse 70; counts of 5 and 5 are a tie and refuse both.
    const std::int64_t mostCommon = rows->getInt64(0);
    const std::int64_t firstCount = rows->getInt64(1);
    bool tied = false;
    if (rows->next())
        tied = rows->getInt64(1) == firstCount;
    // Reads the result to its end, so that no unread rows stay behind on the cached statement.
    while (rows->next())
    {
    }
    return !tied && mostCommon == type;
}

// Answers from the first row alone, then reads the remaining rows to finish the result. A missing
// result set counts as not found.
bool recordExists(dbc::PreparedStatement& check)
{
    auto rows = check.executeQuery();
    const bool found = rows && rows->next();
    while (rows && rows->next())
    {
    }
    return found;
}

}  // namespace eventwriter::writer_modules_detail

namespace writerModules = eventwriter::writer_modules_detail;

namespace eventwriter
{

// Null when there are no delayed writers, or when the writer registered for module statistics is
// not of the expected class; callers have to test the result.
eventwriter::GlobalSqlModulesStatisticsWriter*
SqlWriterWorker::globalModulesStatisticsWriter(eventwriter::SqlDelayedWriters* writers)
{
    if (!writers)
        return nullptr;
    return dynamic_cast<eventwriter::GlobalSqlModulesStatisticsWriter*>(
        writers->get(eventwriter::SqlDelayedWriters::ModulesStatistics));
}

// ---- Module lookups of the visits ----

std::shared_ptr<ModuleReference>
SqlWriterWorker::lookupModule(std::int64_t time, const utils::UniqueModuleIdentifier& identifier, bool firstFlag,
                              bool secondFlag, const events::PrefixedPath& path, std::int32_t pathSource)
{
    // Without a hash the module could be told apart from no other: every insert would make a new row.
    if (!writerModules::hasHash(identifier))
        return nullptr;
    // Registers the module together with the path and the time it was seen. saveModulePaths and
    // saveSeenModules later read the collected paths, and saveModuleStatistics the first-seen
    // times.
    return workerReferences.registerModuleAtPath(utils::TimePoint(utils::Ticks(time)), identifier, firstFlag,
                                                 secondFlag, path, pathSource);
}

// Ties a module to an event row that has already been appended. The callers pass the index of the
// last element of eventRecords, so this has to follow their appendEventRow call before another
// record is added.
void SqlWriterWorker::reportModuleEvent(std::int64_t rowIndex, const std::shared_ptr<ModuleReference>& module,
                                        std::int64_t time)
{
    appendAdditionalModuleRow(rowIndex, module, time);
    moduleStatistics.raiseLatestEvent(module, time);
}

// Lets the module's statistics consume the event through the visitor. A null module is accepted
// and does nothing.
void SqlWriterWorker::feedModuleStatistics(const events::BaseEvent& event,
                                           const std::shared_ptr<ModuleReference>& module)
{
    if (!module)
        return;
    // The statistics only read the event (through the const visitor); consume merely lacks the const.
    moduleStatistics.eventStatistic(module).consume(const_cast<events::BaseEvent&>(event));
}

// ---- Visits ----

bool SqlWriterWorker::visitMetadataEvent(events::MetadataEvent* event)
{
    if (!modulePass() || !event->metadata)
        return true;
    const da::ModuleMetadata& metadata = *event->metadata;
    const std::int64_t time = writerModules::ticksOf(event->timestamp);
    const auto module =
        lookupModule(time, metadata.identifier, false, false, event->filePath.path, event->pathSourceField);
    if (!module)
        return true;

    if (metadata.signatureType)
    {
        // A type that fails the test below leaves the statistics untouched. For instance 75
        // without a signer and without flags is ignored, while 75 with flags is recorded, and 70
        // is recorded in either case.
        const std::int32_t type = *metadata.signatureType;
        // A sign type counts as stated when a signer backs it, or it says there is no signature, or an ad
        // hoc signature comes with the module's type flags.
        if ((metadata.signerName && metadata.signerName->size() > 0) || type == writerModules::kSignTypeNone ||
            (metadata.moduleFlags && type == writerModules::kSignTypeAdhoc))
            moduleStatistics.entry(module, time).signType = type;
    }
    // A reference that accepts the metadata carries it itself, and saveModules reads it from
    // there. Otherwise the metadata is queued, and saveModulesMetadata merges it into the module's
    // existing record.
    if (!module->setMetadata(metadata))
        moduleMetadataRows.push_back(eventwriter::ModuleMetadataRow{module, metadata});
    // The sender decides whether there is an email origin at all; a receiver or subject without a
    // sender is not queued.
    if (!metadata.originEmailSender.empty())
        originEmailRows.push_back(
            eventwriter::ModuleOriginEmailRow{module, metadata.originEmailSender, metadata.originEmailReceiver,
                                              metadata.originEmailSubject, metadata.originEmailReceivedAt});
    // The first origin seen for a module in the batch wins, because try_emplace does not overwrite
    // an existing entry.
    if (metadata.fileOrigin)
        moduleFileOrigins.try_emplace(module, *metadata.fileOrigin);
    if (writerModules::hasHash(metadata.originParent))
    {
        // The parent may be unknown so far, so a reference is created on demand, without a path.
        // The row holds references rather than ids, since either module may get its id only when
        // saveModules runs.
        const auto parent = workerReferences.getOrCreateModule(metadata.originParent, false, false, nullptr);
        originParentRows.push_back(eventwriter::ModuleOriginParentRow{module, parent});
    }
    feedModuleStatistics(*event, module);
    return true;
}

// Attaches a reputation answer to the module if its reference accepts it. Otherwise the answer
// waits in moduleReputations under the module's hashes, where saveModules can pick it up for a new
// module and saveModuleReputations hands over what remains.
bool SqlWriterWorker::visitRepunetEvent(events::RepunetEvent* event)
{
    if (!modulePass() || !event->cloudData || !writerModules::hasHash(event->moduleIdentifier))
        return true;
    // Looks the module up without a path to register it at, so the result may be null; the answer
    // is then kept by hash alone and no statistics are fed.
    const auto module = workerReferences.getModuleByHash(event->moduleIdentifier);
    if (!module || !module->setReputation(event->timestamp, *event->cloudData, timeSource.steadyNow()))
        moduleReputations.upsert(event->moduleIdentifier,
                                 eventwriter::ModuleReputationEntry{module, event->timestamp, *event->cloudData});
    if (module)
        feedModuleStatistics(*event, module);
    return true;
}

bool SqlWriterWorker::visitDllLoadEvent(events::DllLoadEvent* event)
{
    const std::int64_t time = writerModules::ticksOf(event->timestamp);
    const events::PrefixedPath& path = event->dllPath.path;
    // Resolved once and used twice, for registering the module and for the loaded-module row, so
    // both refer to the same token objects and see the ids those get when the paths are saved.
    const PathTokens tokens = workerReferences.getPathTokens(path);
    std::shared_ptr<ModuleReference> module;
    if (writerModules::hasHash(event->dllHash))
        module = workerReferences.registerModuleAtPath(event->timestamp, event->dllHash, event->fakeHash, false, path,
                                                       tokens, writerModules::kPathSourcePath);
    // Registration above happens whichever pass is running; the event row and the links to the
    // process belong to the event pass.
    if (!eventPass())
        return true;

    // Both process and module are optional here. A load without a usable hash, or without a
    // process, still gets its event row; only the parts that need the missing side are left out.
    auto process = event->process ? getProcessReference(event->process.get(), time, 0) : nullptr;
    appendEventRow(*event, writerModules::pathDetail(getMemoryResource(), 0, path), process);
    const auto rowIndex = static_cast<std::int64_t>(eventRecords.size()) - 1;
    if (module)
        reportModuleEvent(rowIndex, module, time);
    if (process && module)
    {
        // Holds references instead of ids, as module, process and tokens may not have been saved
        // yet; saveLoadedModules reads the ids when it writes.
        loadedModuleRows.push_back(
            eventwriter::ModuleLoadedRow{tokens.locationKind, tokens.directory, tokens.fileName, module, process});
        moduleStatistics.add(module, time, process, true);
    }
    if (module)
        moduleStatistics.raiseLatestEvent(module, time);
    return true;
}

bool SqlWriterWorker::visitDriverEvent(events::DriverEvent* event)
{
    if (!eventPass())
        return true;
    const std::int64_t time = writerModules::ticksOf(event->timestamp);
    // The lookup comes before the process check, so a driver's module and path are registered even
    // when the event has no process and gets no row.
    const auto module = lookupModule(time, event->moduleHash, event->fakeHash, false, event->driverPath.path,
                                     writerModules::kPathSourcePath);
    if (!module || !event->process)
        return true;
    auto process = getProcessReference(event->process.get(), time, 0);
    appendEventRow(*event, writerModules::pathDetail(getMemoryResource(), 4, event->driverPath.path), process);
    reportModuleEvent(static_cast<std::int64_t>(eventRecords.size()) - 1, module, time);
    // The process's own module is recorded as the origin of the driver. Without a process
    // reference the origin is null, and saveModuleDrops then skips the row.
    moduleDropRows.push_back(eventwriter::ModuleDropRow{process, process ? process->getModule() : nullptr, module});
    moduleStatistics.add(module, time, process, true);
    return true;
}

// Follows the same steps as visitDriverEvent, with the dropped file as the module and the
// process's image as its origin. It differs in passing its own event code and in not adding the
// module and process to the statistics.
bool SqlWriterWorker::visitModuleDropEvent(events::ModuleDropEvent* event)
{
    if (!eventPass())
        return true;
    const std::int64_t time = writerModules::ticksOf(event->timestamp);
    // As with drivers, the dropped module is registered before the process is checked, so a drop
    // without a process still leaves the module and its path known.
    const auto module =
        lookupModule(time, event->targetHash, false, false, event->targetPath.path, writerModules::kPathSourcePath);
    if (!module || !event->process)
        return true;
    auto process = getProcessReference(event->process.get(), time, 0);
    appendEventRow(*event, writerModules::pathDetail(getMemoryResource(), 0, event->targetPath.path), process, nullptr,
                   writerModules::kModuleDropCode);
    reportModuleEvent(static_cast<std::int64_t>(eventRecords.size()) - 1, module, time);
    moduleDropRows.push_back(eventwriter::ModuleDropRow{process, process ? process->getModule() : nullptr, module});
    return true;
}

bool SqlWriterWorker::visitOriginUrlEvent(events::OriginUrlEvent* event)
{
    if (!eventPass() || !writerModules::hasHash(event->executableHash))
        return true;
    // A URL alone does not register a module: if no reference is known for the hash, the event is
    // dropped.
    const auto module = workerReferences.getModuleByHash(event->executableHash);
    if (!module)
        return true;
    originUrlRows.push_back(eventwriter::ModuleOriginUrlRow{module, event->url});
    feedModuleStatistics(*event, module);
    return true;
}

bool SqlWriterWorker::visitReferencedModuleEvent(events::ReferencedModuleEvent* event)
{
    // Collects identifiers during the module pass; events without a hash are ignored, as they name
    // no particular module.
    if (mode == SqlSyncWriter::ModulePass && writerModules::hasHash(event->moduleIdentifier))
        referencedModules.insert(event->moduleIdentifier);
    return true;
}

bool SqlWriterWorker::visitOutboundTrafficEvent(events::OutboundTrafficEvent* event)
{
    if (!eventPass() || !event->process)
        return true;
    // The traffic is credited to the process and to the module it runs from. If no process
    // reference comes back, the statistics are fed with null for both.
    const auto process = getProcessReference(event->process.get(), writerModules::ticksOf(event->timestamp), 0);
    feedStatistics(*event, process ? process->getModule() : nullptr, process);
    return true;
}

// ---- Module persistence ----

void SqlWriterWorker::initModuleCache()
{
    // The image modules of the processes that keep running across bundles are known without a query.
    if (!processCache)
        return;
    // Puts the modules of cached processes among the worker's known modules, so it is useful only
    // before the lookups of a batch begin.
    processCache->forEachReference([&](const std::shared_ptr<::ProcessReference>& process) {
        if (process)
            workerReferences.addKnownModule(process->getModule());
    });
}

// Empties the queue of module references and inserts those that are new. Each new module gets its
// own transaction and is popped after its follow-up work, so an exception leaves it at the front
// of the queue. Metadata and reputations of modules that another writer inserted first are moved
// to the queues that saveModulesMetadata and saveModuleReputations drain, which is why those
// belong after this method.
void SqlWriterWorker::saveModules()
{
    eventwriter::StoredModules* storedModules = delayedWriters ? delayedWriters->storedModules().get() : nullptr;
    auto& queue = workerReferences.moduleReferences();
    while (!queue.empty())
    {
        // A copy of the shared pointer, because created is a raw pointer into the same object and
        // the queue may hold another reference that is about to be popped.
        const std::shared_ptr<ModuleReference> module = queue.front();
        // The queue mixes kinds of references. One that is not a NewModuleReference has nothing to
        // insert and is just removed.
        auto* created = dynamic_cast<eventwriter::NewModuleReference*>(module.get());
        if (!created)
        {
            queue.pop_front();
            continue;
        }
        bool insertedNow = false;
        // Read before the transaction starts, so that the row is later added under the generation
        // that held before the insert rather than one that began while it was running.
        const std::uint64_t generation = storedModules ? storedModules->generation() : 0;
        retrySqlTransaction(
            [&](dbc::Connection* connection) {
                // Takes over an answer that arrived before the module had a reference, so it goes
                // in with the insert. The entry is erased because the reference now carries it. On
                // a retry the reputation is already set and this block is skipped, so the answer
                // is not lost when the first attempt rolls back.
                if (!created->reputation())
                {
                    if (auto* waiting = moduleReputations.findReconciled(created->getIdentifier()))
                    {
                        created->setReputation(waiting->data.time, waiting->data.answer, timeSource.steadyNow());
                        moduleReputations.erase(waiting);
                    }
                }
                insertedNow = created->insert(*connection, statements);
            },
            [&] {
                // The rolled back insert gave ids that do not exist: the next attempt inserts again.
                created->forgetId();
                // The file name token can receive its id in the same transaction, and that id is
                // just as invalid after a rollback.
                if (created->fileNameToken())
                    created->fileNameToken()->forgetId();
            });
        // The cache writes to the module row through its own connection: only once the row is committed.
        if (insertedNow)
        {
            // The row holds exactly the hashes inserted: the server's other writers find it without a query.
            if (storedModules)
                storedModules->add(eventwriter::StoredModules::Row{created->getId(), created->insertedIdentifier()},
                                   generation);
            if (created->metadata() && moduleInfoCache)
            {
                const da::ModuleMetadata& metadata = *created->metadata();
                // With no current record to compare against, a fresh module takes its signature
                // without a vote. The exception is a type other than 70 without a signer, which
                // has to pass the ad hoc rule in shouldTakeSignature.
                const bool take = shouldTakeSignature(created->getId(), std::nullopt, metadata);
                moduleInfoCache->updateModuleMetadataUnderLock(
                    created->getIdentifier(), [&](cloudutils::SynchronizedModuleMetadataEditor& editor) {
                        // The cache may have no metadata for this module, in which case there is
                        // nothing to merge into. The changed flag is combined with or, so an
                        // earlier change noted in the editor is kept.
                        if (editor.metadata)
                            editor.changed |= eventwriter::mergeModuleMetadata(*editor.metadata, metadata, take);
                    });
            }
            if (created->reputation() && moduleInfoCache)
            {
                const auto& reputation = *created->reputation();
                moduleInfoCache->updateModuleRepunet(created->getIdentifier(), reputation.answer, reputation.time,
                                                     reputation.storedAt, true);
            }
        }
        else
        {
            // Another writer writerModules::stored the module first: what this batch learned is merged into its record.
            if (created->metadata())
                moduleMetadataRows.push_back(eventwriter::ModuleMetadataRow{module, *created->metadata()});
            // An answer already waiting for these hashes stays as it is; the one held by the
            // reference is queued only when there is none.
            if (created->reputation() && !moduleReputations.findReconciled(created->getIdentifier()))
                moduleReputations.insert(created->getIdentifier(),
                                         eventwriter::ModuleReputationEntry{module, created->reputation()->time,
                                                                            created->reputation()->answer});
        }
        queue.pop_front();
    }
}

// Writes the file origin of each stored module for this computer and empties the map. An entry
// whose module has no id is erased without a write, and the erase comes after the update, so an
// exception keeps the entry.
void SqlWriterWorker::saveModuleFileOrigins()
{
    // Without a node the computer id is 0; the other save methods that need the id use the same
    // fallback.
    const std::int32_t computerId = node ? node->getId() : 0;
    for (auto entry = moduleFileOrigins.begin(); entry != moduleFileOrigins.end();)
    {
        if (writerModules::stored(entry->first))
        {
            retrySqlCall([&](dbc::Connection* connection) {
                auto update = connection->prepareCachedStatement(
                    statements.getStatement(dbc::sqlStatement<"UPDATE_FILE_ORIGIN">()));
                update->setInt32(0, entry->second);
                update->setInt64(1, entry->first->getId());
                update->setInt32(2, computerId);
                update->executeUpdate();
            });
        }
        entry = moduleFileOrigins.erase(entry);
    }
}

void SqlWriterWorker::saveModulesMetadata()
{
    std::size_t changed = 0;
    while (!moduleMetadataRows.empty())
    {
        // A reference into the queue, valid until pop_front below. The row is removed after the
        // merge has returned, so an exception leaves it queued.
        eventwriter::ModuleMetadataRow& row = moduleMetadataRows.front();
        if (row.module && setModuleMetadata(row.module, row.metadata))
            ++changed;
        moduleMetadataRows.pop_front();
    }
    if (changed != 0 && reporting.passes(Debug))
        reporting.debug("SqlWriter: {} module metadata records merged", changed);
}

// Merges received metadata into the cached record and tells whether anything changed. It needs the
// module information cache and an existing record there; without either it returns false and the
// metadata is not merged.
bool SqlWriterWorker::setModuleMetadata(const std::shared_ptr<ModuleReference>& module, da::ModuleMetadata& received)
{
    if (!moduleInfoCache)
        return false;
    const da::ModuleMetadataPtr current = moduleInfoCache->getModuleMetadata(module->getIdentifier());
    if (!current)
        return false;
    // Decided before the update under lock, because the decision may run a database query through
    // signatureVoting. The current record is therefore a snapshot taken earlier, and the callback
    // has to check again that the record is still there.
    const bool take = shouldTakeSignature(module->getId(), std::optional<da::ModuleMetadata>(*current), received);
    bool result = false;
    moduleInfoCache->updateModuleMetadataUnderLock(
        module->getIdentifier(), [&](cloudutils::SynchronizedModuleMetadataEditor& editor) {
            if (!editor.metadata)
                return;
            result = eventwriter::mergeModuleMetadata(*editor.metadata, received, take);
            editor.changed |= result;
        });
    return result;
}

// Decides whether received signature data may replace the current data. Signed types need a
// signer, apart from ad hoc with flags; an unchanged type is refused as there is nothing to
// replace; a different signer is refused outright; what is left goes to the vote among the stored
// sign types. For example, current 75 and received 70 succeeds only if 70 is the sole leader in
// the database or no votes are stored.
bool SqlWriterWorker::shouldTakeSignature(std::int64_t moduleId, const std::optional<da::ModuleMetadata>& current,
                                          const da::ModuleMetadata& received)
{
    const std::int32_t type = received.signatureType.value_or(writerModules::kSignTypeNone);
    // A signed type without a signer name is settled here: ad hoc with module flags goes to the
    // vote and anything else is refused. Past this point a type other than 70 is known to come
    // with a signer name, which the comparison further down relies on.
    if (received.signatureType && type != writerModules::kSignTypeNone && !received.signerName)
        return received.moduleFlags && type == writerModules::kSignTypeAdhoc &&
               signatureVoting(moduleId, writerModules::kSignTypeAdhoc);
    // No current signature to defend, so the received one is taken without a vote.
    if (!current || !current->signatureType)
        return true;
    if (type == *current->signatureType)
        return false;
    if (type == writerModules::kSignTypeNone)
        return signatureVoting(moduleId, writerModules::kSignTypeNone);
    // A current record without a signer may gain one, and the same signer may change its type,
    // both subject to the vote. Two different signer names fall through to the refusal below.
    if (!current->signerName || current->signerName == received.signerName)
        return signatureVoting(moduleId, type);
    reporting.debug("Received signature with different signer name than already exist, will not update: current = "
                    "{}, received = {}, module = {}",
                    writerModules::signerText(current->signerName), writerModules::signerText(received.signerName),
                    writerModules::moduleHashText(received.identifier));
    return false;
}

// Runs the vote under the retry helper and carries its answer out through a captured variable,
// which a repeated attempt simply overwrites.
bool SqlWriterWorker::signatureVoting(std::int64_t moduleId, std::int32_t type)
{
    bool agreed = true;
    retrySqlCall([&](dbc::Connection* connection) {
        agreed = writerModules::signatureVote(*connection, statements, moduleId, type);
    });
    return agreed;
}

void SqlWriterWorker::saveModuleReputations()
{
    // Reputation answers live in the module information cache, which persists them itself; an answer for a
    // module that is neither cached nor writerModules::stored is dropped.
    if (moduleInfoCache)
    {
        // One storage time for the whole batch, read once before the loop.
        const auto now = timeSource.steadyNow();
        std::size_t handedOver = 0;
        moduleReputations.forEach([&](const auto& entry) {
            if (moduleInfoCache->updateModuleRepunet(entry.key, entry.data.answer, entry.data.time, now, false))
                ++handedOver;
        });
        if (handedOver != 0 && reporting.passes(Debug))
            reporting.debug("SqlWriter: {} module reputations handed over", handedOver);
    }
    // Clears the answers even when there is no cache, so none are carried into the next batch.
    // saveModules has to run earlier, since it looks for waiting answers here.
    moduleReputations.clear();
}

// ---- Module paths, origins, drops, seen and loaded modules ----

void SqlWriterWorker::saveModulePaths()
{
    using Key = eventwriter::StoredModulePaths::Key;
    eventwriter::StoredModulePaths* known = delayedWriters ? delayedWriters->storedModulePaths().get() : nullptr;
    // Meaningful only when the module and both tokens have ids. Callers check or save the tokens
    // first, since a key holding -1 would name no stored path.
    const auto keyOf = [](const WorkerReferences::ModulePath& path) {
        return Key{path.module->getId(), path.directory->getId(), path.fileName->getId(), path.locationKind};
    };
    // The paths with something to write: every path the server does not know to be stored, and the stored
    // ones of interest, whose file may have to become the module's main file again. A stored path not of
    // interest needs nothing: its module got a main file when the path was stored, and none is ever taken
    // away.
    std::vector<WorkerReferences::ModulePath*> pending;
    for (auto& [key, path] : workerReferences.modulePaths())
    {
        if (!writerModules::stored(path.module) || !path.directory || !path.fileName)
            continue;
        // A token without an id belongs to a path that cannot have been stored through it yet, so
        // the registry is not asked and the path stays pending.
        const bool tokensStored = path.directory->getId() != -1 && path.fileName->getId() != -1;
        if (known && tokensStored && !path.pathOfInterest && known->contains(keyOf(path)))
            continue;
        pending.push_back(&path);
    }
    if (pending.empty())
        return;

    // One transaction for the batch's new paths: a commit per path cost the database more than the writes.
    const std::uint64_t generation = known ? known->generation() : 0;
    // Tokens that got their id in the current attempt, so a rollback can take back exactly those
    // ids and leave tokens saved earlier alone.
    std::vector<PathTokenReference*> savedTokens;
    std::vector<Key> found;
    retrySqlTransaction(
        [&](dbc::Connection* connection) {
            // Starts afresh on every attempt: keys from a rolled-back attempt may contain token
            // ids that no longer exist.
            found.clear();
            const auto saveToken = [&](PathTokenReference& token) {
                // Paths can share tokens, for example two files in one directory. The id check
                // saves such a token once and lets the later path reuse its id.
                if (token.getId() != -1)
                    return;
                token.save(*connection, statements);
                savedTokens.push_back(&token);
            };
            std::vector<Key> unknown;
            for (WorkerReferences::ModulePath* path : pending)
            {
                saveToken(*path->directory);
                saveToken(*path->fileName);
                const Key key = keyOf(*path);
                // Asked again now that the tokens have ids. This catches known paths that are
                // pending because they are of interest, or whose ids were missing during the first
                // check; they still take part in the main file update below.
                if (known && known->contains(key))
                    continue;
                unknown.push_back(key);
                found.push_back(key);
            }
            // In key order, each once: writers inserting overlapping paths then take the unique key's locks in
            // the same order and wait for one another instead of deadlocking.
            const auto keyOrder = [](const Key& a, const Key& b) {
                return std::tie(a.moduleId, a.directoryId, a.fileNameId, a.locationKind) <
                       std::tie(b.moduleId, b.directoryId, b.fileNameId, b.locationKind);
            };
            std::sort(unknown.begin(), unknown.end(), keyOrder);
            // Removes repeated keys, which works because sorting has made equal keys neighbours.
            // The sort therefore has to cover the same fields that decide equality.
            unknown.erase(std::unique(unknown.begin(), unknown.end()), unknown.end());
            // The paths the server does not know, a group a statement: the insert leaves a stored path as it
            // is (the key is unique), so asking first would cost a round trip a path and change nothing.
            for (std::size_t begin = 0; begin < unknown.size(); begin += writerModules::kModulePathsPerStatement)
            {
                // The last statement may cover fewer paths: 70 keys give one statement for 64 and
                // one for 6.
                const std::size_t count = std::min(writerModules::kModulePathsPerStatement, unknown.size() - begin);
                // The insert leaves a repeated path as the first row made it.
                const std::size_t group = statementRowGroup(count);
                const std::string rows = statementRowsText(group, "(?, ?, ?, ?)", ", (?, ?, ?, ?)");
                auto insert = connection->prepareCachedStatement(statements.formatStatement(
                    dbc::sqlStatement<"WRITER_INSERT_MODULE_PATHS">(), dbc::SqlFragment(rows)));
                for (std::size_t i = 0; i < group; ++i)
                {
                    // Past the last real key the index stays at count - 1. With 6 keys and a group
                    // of 8, for instance, rows 6 and 7 repeat key 5, so every placeholder is
                    // bound.
                    const Key& key = unknown[begin + std::min(i, count - 1)];
                    // Parameters are numbered from 0, four to a row: row 2 binds 8 to 11.
                    const auto first = static_cast<std::uint32_t>(i * 4);
                    insert->setInt64(first, key.moduleId);
                    insert->setInt32(first + 1, key.directoryId);
                    insert->setInt32(first + 2, key.fileNameId);
                    insert->setInt32(first + 3, key.locationKind);
                }
                insert->executeUpdate();
            }
        },
        [&] {
            // The tokens inserted by the rolled-back attempt have no row: the next attempt inserts them again.
            for (PathTokenReference* token : savedTokens)
                token->forgetId();
            savedTokens.clear();
        });

    // The main files, a group of modules a statement, each statement a transaction of its own: the modules are
    // shared by every computer, and a batch holding their rows until its end made the writers wait on one
    // another and deadlock. A statement's rows are locked in key order, and repeating it changes nothing, so a
    // retry may repeat the batch's.
    std::vector<writerModules::MainFileUpdate> inPathOrder;
    // Uses the order of pending, not the sorted keys, because mainFileUpdates lets the position of
    // a path decide between candidates. The file name ids are valid here since the transaction
    // above has saved the tokens.
    inPathOrder.reserve(pending.size());
    for (const WorkerReferences::ModulePath* path : pending)
        inPathOrder.push_back({path->module->getId(), path->fileName->getId(), path->pathOfInterest});
    const std::vector<writerModules::MainFileUpdate> updates = writerModules::mainFileUpdates(inPathOrder);
    retrySqlCall([&](dbc::Connection* connection) {
        // The whole loop sits inside one retried call, so a failure in a later group starts again
        // from the first.
        for (std::size_t begin = 0; begin < updates.size(); begin += writerModules::kMainFilesPerStatement)
        {
            const std::size_t count = std::min(writerModules::kMainFilesPerStatement, updates.size() - begin);
            // A repeated row names the same module with the same file and changes nothing.
            const std::size_t group = statementRowGroup(count);
            const std::string rows = statementRowsText(group, "SELECT ? AS moduleId, ? AS fileId, ? AS ofInterest",
                                                       " UNION ALL SELECT ?, ?, ?");
            auto update = connection->prepareCachedStatement(statements.formatStatement(
                dbc::sqlStatement<"WRITER_UPDATE_MODULE_MAIN_FILES">(), dbc::SqlFragment(rows)));
            for (std::size_t i = 0; i < group; ++i)
            {
                // The same padding as for the path insert: indices beyond the last update of this
                // group repeat it.
                const writerModules::MainFileUpdate& row = updates[begin + std::min(i, count - 1)];
                // Three parameters to a row, so row 2 binds 6 to 8.
                const auto first = static_cast<std::uint32_t>(i * 3);
                update->setInt64(first, row.moduleId);
                update->setInt32(first + 1, row.fileId);
                update->setInt32(first + 2, row.ofInterest ? 1 : 0);
            }
            update->executeUpdate();
        }
    });
    // Comes after the main file update on purpose. A known path that is not of interest is skipped
    // in later batches on the grounds that its module already has a main file; recording it before
    // the update had succeeded could leave that module without one.
    if (known)
        for (const Key& key : found)
            known->add(key, generation);
}

// Records for this computer the module paths met in the batch, then empties the path collection.
// Paths without a module id or token ids are left out, so saveModulePaths has to run first, and it
// also has to run before the clear at the end.
void SqlWriterWorker::saveSeenModules()
{
    const std::int32_t computerId = node ? node->getId() : 0;
    auto& paths = workerReferences.modulePaths();
    std::vector<const WorkerReferences::ModulePath*> seen;
    seen.reserve(paths.size());
    for (const auto& [key, path] : paths)
    {
        if (!writerModules::stored(path.module) || !path.directory || !path.fileName || path.directory->getId() == -1 ||
            path.fileName->getId() == -1)
            continue;
        seen.push_back(&path);
    }
    if (!seen.empty())
    {
        // A statement per group of paths instead of one per path; the last group repeats its last path,
        // which names the same row twice and changes nothing.
        const std::size_t group = std::min(statementRowGroup(seen.size()), writerModules::kSeenModulesPerStatement);
        const std::string conditions =
            statementRowsText(group, "(moduleId = ? AND mdId = ? AND mfId = ? AND mountPoint = ?)",
                              " OR (moduleId = ? AND mdId = ? AND mfId = ? AND mountPoint = ?)");
        const dbc::SqlRequest request =
            statements.formatStatement(dbc::sqlStatement<"INSERT_SEEN_MODULES">(), dbc::SqlFragment(conditions));
        retrySqlTransaction([&](dbc::Connection* connection) {
            auto insert = connection->prepareCachedStatement(request);
            for (std::size_t begin = 0; begin < seen.size(); begin += group)
            {
                insert->setInt32(0, computerId);
                for (std::size_t i = 0; i < group; ++i)
                {
                    // Clamped to the last path of the batch. With 70 paths and a group of 64, the
                    // second execution binds paths 64 to 69 and then repeats path 69 for the other
                    // 58 rows.
                    const WorkerReferences::ModulePath& path = *seen[std::min(begin + i, seen.size() - 1)];
                    // Parameter 0 is the computer id, so the rows start at 1: row 0 binds 1 to 4
                    // and row 1 binds 5 to 8.
                    const std::uint32_t first = 1 + static_cast<std::uint32_t>(i) * 4;
                    insert->setInt64(first, path.module->getId());
                    insert->setInt32(first + 1, path.directory->getId());
                    insert->setInt32(first + 2, path.fileName->getId());
                    insert->setInt32(first + 3, path.locationKind);
                }
                insert->executeUpdate();
            }
        });
    }
    // Empties the worker's own collection, including paths that were skipped above; a later
    // saveModulePaths would find none of them.
    paths.clear();
}

// Bulk loads the links between processes and loaded modules through a temporary table, then moves
// them to their final place with one statement. The queue is cleared after the load has succeeded,
// so an exception keeps the rows.
void SqlWriterWorker::saveLoadedModules()
{
    // Counted beforehand to avoid writing a file and creating a table for nothing. The test must
    // stay the same as the one in the write callback, or the count no longer tells whether the
    // file has rows.
    std::size_t rows = 0;
    for (const eventwriter::ModuleLoadedRow& row : loadedModuleRows)
    {
        // A process that was never writerModules::stored has nothing to link to.
        if (row.process && row.process->getId() != -1 && writerModules::stored(row.module))
            ++rows;
    }
    if (rows == 0)
    {
        loadedModuleRows.clear();
        return;
    }
    // A missing token becomes -1, the same value an unsaved token reports, so the NOT NULL columns
    // still receive a number.
    const auto tokenId = [](const std::shared_ptr<PathTokenReference>& token) {
        return token ? static_cast<std::int64_t>(token->getId()) : -1;
    };
    // Written once: every attempt loads the same file.
    dbc::BulkLoadFile file(statements, &configuration);
    file.write([&](dbc::SqlBulkSerializer* serializer) {
        for (const eventwriter::ModuleLoadedRow& row : loadedModuleRows)
        {
            if (!row.process || row.process->getId() == -1 || !writerModules::stored(row.module))
                continue;
            // The fields follow kLoadedModulesColumnNames one by one: module, file, directory,
            // mount point, process. Note that the file comes before the directory.
            serializer->writeInt(row.module->getId(), 8, false);
            serializer->writeInt(tokenId(row.fileName), 4, false);
            serializer->writeInt(tokenId(row.directory), 4, false);
            serializer->writeInt(row.locationKind, 4, false);
            serializer->writeInt(row.process->getId(), 8, false);
            serializer->endRow();
        }
        return true;
    });
    // Each attempt creates its own temporary table on the connection it is given, as a retry
    // cannot count on the table of an earlier attempt.
    retrySqlCall([&](dbc::Connection* connection) {
        auto table = sql_common::createTempTable(reporting, writerModules::kLoadedModulesColumns, statements,
                                                 "loaded_modules_tmp", *connection, true);
        file.loadIntoTable(connection, table->tableName(), writerModules::kLoadedModulesColumnNames);
        connection->createStatement()->executeUpdate(statements.formatStatement(
            dbc::sqlStatement<"INSERT_LOADED_MODULE">(), dbc::SqlIdentifier(table->tableName())));
    });
    loadedModuleRows.clear();
}

// Drains three queues in turn: URLs, emails and parent modules. Rows with an unstored module are
// dropped without a write. URLs and parents are looked up before inserting, so a repeated event or
// a retried call finds the existing row and adds no second one.
void SqlWriterWorker::saveModuleOrigins()
{
    const std::int32_t computerId = node ? node->getId() : 0;
    while (!originUrlRows.empty())
    {
        // A reference into the queue; the row and the url view taken from it stay valid until
        // pop_front, which therefore comes last.
        const eventwriter::ModuleOriginUrlRow& row = originUrlRows.front();
        if (writerModules::stored(row.module))
        {
            // Shortened before both the lookup and the insert. Searching with the full text of an
            // overlong URL would miss the shortened row stored earlier. The cut keeps surrogate
            // pairs whole.
            const std::u16string_view url = sql_values::truncatedKeepingPairs(row.url, writerModules::kOriginUrlWidth);
            retrySqlCall([&](dbc::Connection* connection) {
                // Shared by the check and the insert, so both are given identical values; it
                // requires the two statements to take their parameters in the same order.
                const auto bind = [&](dbc::PreparedStatement& statement) {
                    statement.setInt64(0, row.module->getId());
                    statement.setInt32(1, computerId);
                    statement.setWString(2, url);
                };
                auto check = connection->prepareCachedStatement(
                    statements.getStatement(dbc::sqlStatement<"CHECK_RECORD_EXISTS_IN_MODULE_ORIGIN_URLS">()));
                bind(*check);
                if (writerModules::recordExists(*check))
                    return;
                auto insert = connection->prepareCachedStatement(
                    statements.getStatement(dbc::sqlStatement<"INSERT_MODULE_ORIGIN_URL">()));
                bind(*insert);
                insert->executeUpdate();
            });
        }
        originUrlRows.pop_front();
    }
    while (!originEmailRows.empty())
    {
        const eventwriter::ModuleOriginEmailRow& row = originEmailRows.front();
        if (writerModules::stored(row.module))
        {
            retrySqlCall([&](dbc::Connection* connection) {
                auto insert = connection->prepareCachedStatement(
                    statements.getStatement(dbc::sqlStatement<"INSERT_MODULE_ORIGIN_EMAIL">()));
                insert->setInt64(0, row.module->getId());
                insert->setInt32(1, computerId);
                insert->setWString(
                    2, sql_values::truncatedKeepingPairs(row.sender, writerModules::kOriginEmailAddressWidth));
                insert->setWString(
                    3, sql_values::truncatedKeepingPairs(row.receiver, writerModules::kOriginEmailAddressWidth));
                insert->setWString(
                    4, sql_values::truncatedKeepingPairs(row.subject, writerModules::kOriginEmailSubjectWidth));
                sql_values::bindOptionalDateTime(*insert, 5, row.receivedAt);
                insert->executeUpdate();
            });
        }
        originEmailRows.pop_front();
    }
    while (!originParentRows.empty())
    {
        const eventwriter::ModuleOriginParentRow& row = originParentRows.front();
        // Both ends need an id. The parent was created by visitMetadataEvent as a reference of its
        // own, and the link is dropped if that module was not stored.
        if (writerModules::stored(row.module) && writerModules::stored(row.parent))
        {
            retrySqlCall([&](dbc::Connection* connection) {
                const auto bind = [&](dbc::PreparedStatement& statement) {
                    statement.setInt64(0, row.module->getId());
                    statement.setInt32(1, computerId);
                    statement.setInt64(2, row.parent->getId());
                };
                auto check = connection->prepareCachedStatement(
                    statements.getStatement(dbc::sqlStatement<"CHECK_RECORD_EXISTS_IN_MODULE_ORIGIN_EXECUTABLES">()));
                bind(*check);
                if (writerModules::recordExists(*check))
                    return;
                auto insert = connection->prepareCachedStatement(
                    statements.getStatement(dbc::sqlStatement<"INSERT_MODULE_ORIGIN_EXECUTABLE">()));
                bind(*insert);
                insert->executeUpdate();
            });
        }
        originParentRows.pop_front();
    }
}

// Links dropped modules and drivers to the module that brought them, and where possible to the
// process. The origin goes into the same table as the parent modules in saveModuleOrigins, through
// the same statement, with an additional row naming the process.
void SqlWriterWorker::saveModuleDrops()
{
    const std::int32_t computerId = node ? node->getId() : 0;
    while (!moduleDropRows.empty())
    {
        const eventwriter::ModuleDropRow& row = moduleDropRows.front();
        // originModule is null when the event had no process reference or the process had no
        // module; stored rejects that case along with missing ids.
        if (writerModules::stored(row.module) && writerModules::stored(row.originModule))
        {
            retrySqlCall([&](dbc::Connection* connection) {
                auto insert = connection->prepareCachedStatement(
                    statements.getStatement(dbc::sqlStatement<"INSERT_MODULE_ORIGIN_EXECUTABLE">()));
                insert->setInt64(0, row.module->getId());
                insert->setInt32(1, computerId);
                insert->setInt64(2, row.originModule->getId());
                insert->executeUpdate();

                // The process link needs the id of the origin row, so the row is looked up by the
                // three values just inserted.
                auto check = connection->prepareCachedStatement(
                    statements.getStatement(dbc::sqlStatement<"CHECK_RECORD_EXISTS_IN_MODULE_ORIGIN_EXECUTABLES">()));
                check->setUInt64(0, static_cast<std::uint64_t>(row.module->getId()));
                check->setUInt32(1, static_cast<std::uint32_t>(computerId));
                check->setUInt64(2, static_cast<std::uint64_t>(row.originModule->getId()));
                auto rows = check->executeQuery();
                if (!rows || !rows->next())
                    return;
                // Copied out before the result is read to its end and released, as the value is
                // needed for the process link.
                const std::uint64_t originId = rows->getUInt64(0);
                while (rows->next())
                {
                }
                // Releases the finished result before another statement is prepared on the same
                // connection.
                rows.reset();
                // An unstored process leaves the origin row without a process link. The return
                // ends the callback only; the queue entry is still removed below.
                if (!row.process || row.process->getId() == -1)
                    return;
                auto link = connection->prepareCachedStatement(
                    statements.getStatement(dbc::sqlStatement<"INSERT_MODULE_ORIGIN_EXECUTABLE_PROCESS">()));
                link->setUInt64(0, originId);
                link->setUInt64(1, static_cast<std::uint64_t>(row.process->getId()));
                link->executeUpdate();
            });
        }
        moduleDropRows.pop_front();
    }
}

// ---- Module statistics ----

void SqlWriterWorker::saveModuleStatistics()
{
    // A module registered at a path earlier than its first statistics event counts from that time.
    for (const auto& [module, firstSeen] : workerReferences.moduleFirstSeen())
        moduleStatistics.lowerFirstRegistered(module, writerModules::ticksOf(firstSeen));
    // Nothing was collected, so no transaction is opened.
    if (moduleStatistics.statisticsCount() == 0)
        return;
    // One transaction: an attempt that fails after the upsert rolls it back, so that the retry does not
    // count the batch twice.
    retrySqlTransaction([&](dbc::Connection* connection) { moduleStatistics.save(*connection); });
}

}  // namespace eventwriter

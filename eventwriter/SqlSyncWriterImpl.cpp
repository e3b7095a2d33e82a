/*
 * Stands between the event pipeline and the worker that does the database work. The first event
 * builds the worker around the process cache, and flush has it write what it collected. Errors are
 * sorted on the way: a lost connection or a lock timeout is rethrown, another SQL error is
 * remembered as a refusal that flush reports with StoreRefusedError, and a writer error is only
 * logged. Mode and process cache may be set before the worker exists; it receives both when it is
 * built.
 */
#include "eventwriter/SqlSyncWriterImpl.h"

#include <utility>

#include "common/reporting/IReporting.h"
#include "db/SQLException.h"
#include "events/ingestion/StoreRefusedError.h"
#include "events/opcodes/GetOperationCodeVisitor.h"
#include "eventwriter/ProcessCache.h"
#include "eventwriter/SqlWriterError.h"
#include "eventwriter/SqlWriterWorker.h"
#include "eventwriter/delayed/SqlDelayedWriters.h"

using events::BaseEvent;
using events::getOperationCode;
using events::IState;

namespace eventwriter
{

namespace
{

// Any value unique to the process cache's kind of state serves; this object's address is one.
const char kSqlSyncWriterImplProcessCacheKind = 0;

// Tells the errors the pipeline must see as they are from those that count as a refusal of the
// data. Both consume and flush decide by this one test, so a change here alters both.
bool sqlSyncWriterImplMustPropagate(const dbc::SQLException& e)
{
    return e.isConnectionLost(false) || e.isLockTimeout();
}

}  // namespace

SqlSyncWriterImpl::SqlSyncWriterImpl(SqlSyncWriterServices services, std::optional<TimestampThresholds> thresholds,
                                     utils::Ticks vqrExpirationInterval)
    : services(std::move(services)), thresholds(thresholds), vqrExpirationInterval(vqrExpirationInterval)
{
}

SqlSyncWriterImpl::~SqlSyncWriterImpl()
{
    // The counters are put together only when debug messages pass. Each pair reads misses out of
    // lookups, so 3 misses and 97 hits print as 3/100.
    if (services.reporting.passes(Debug))
    {
        const ETWCacheStats& s = cacheStats;
        services.reporting.debug(
            "Cache statistics: running processes misses: {}/{}, retrieved from db: {}, cache size: {}, "
            "sha1 misses: {}/{}, path token misses {}/{}, user misses: {}/{}",
            s.processMisses, s.processMisses + s.processHits, s.processesFromDatabase, s.cacheSize, s.sha1Misses,
            s.sha1Hits + s.sha1Misses, s.pathTokenMisses, s.pathTokenHits + s.pathTokenMisses, s.userMisses,
            s.userHits + s.userMisses);
    }
    // A batch collected and not flushed is dropped with the worker.
    worker.reset();
}

// Hands the worker plain pointers and references into this object's services and process cache, so
// both must outlive it. The three data areas are dereferenced here and must not be null, while the
// other pointers are passed on even when empty.
void SqlSyncWriterImpl::buildWorker()
{
    worker = std::make_unique<SqlWriterWorker>(
        SqlWriterWorker::Collaborators{
            .reporting = services.reporting,
            .connectionManager = services.connectionManager,
            .configuration = services.configuration,
            .statements = services.statements,
            .data = {*services.data.databaseServer, *services.data.translations, *services.data.actionHistory},
            .cacheStats = cacheStats,
            .time = services.time,
            .groupsManager = services.groupsManager,
            .node = services.node,
            .moduleInfoCache = services.moduleInfoCache,
            .alarmReporter = services.alarmReporter,
            .notificationHandler = services.notificationHandler,
            .fileDirCache = services.fileDirCache,
            .processCache = processCache.get(),
            .floodPrevention = services.floodPrevention.get(),
            .incidentsWriter = services.incidentsWriter.get(),
            .delayedWriters = services.delayedWriters.get(),
            .onUsersAdded = services.onUsersAdded,
            .onDiagnosticTasksCompleted = services.onDiagnosticTasksCompleted},
        SqlWriterWorker::Options{.mode = mode,
                                 .thresholds = thresholds,
                                 .vqrExpirationInterval = vqrExpirationInterval,
                                 .retryOptions = retryOptions});
}

// Returns the worker's answer, or false when the event could not be handled. Only errors that must
// propagate leave as SQLException; the others are settled here so that the run can go on with the
// next event.
bool SqlSyncWriterImpl::consume(BaseEvent& event)
{
    std::lock_guard lock(mutex);
    try
    {
        if (!worker && !failed)
        {
            // A cache adopted through setState is kept, and a new one is made only for a writer
            // that was given none.
            if (!processCache)
                processCache =
                    std::make_shared<ProcessCache>(services.configuration, ProcessCache::clockOf(services.time));
            buildWorker();
        }
        return worker ? worker->consume(event) : false;
    }
    catch (const dbc::SQLException& e)
    {
        dbc::errorLocalized(services.reporting, e);
        if (sqlSyncWriterImplMustPropagate(e))
        {
            // The database is gone for this run: the pipeline abandons it, and no worker is tried again.
            failed = true;
            throw;
        }
        // Not retried, and not forgotten either: the run's flush tells the pipeline that its rows are not
        // all stored.
        if (!refusal)
            refusal = e.describe(false);
        return false;
    }
    catch (const SqlWriterError& e)
    {
        // No refusal is recorded here, so an error of this kind costs the one event and does not
        // make flush throw.
        services.reporting.error("SqlWriter error: {} while processing {}", e.what(), getOperationCode(event));
        return false;
    }
}

// Writes the batch and then settles the result of the whole pass. It can throw even when the write
// succeeds, because an event refused earlier by consume still means that not all rows are stored.
void SqlSyncWriterImpl::flush()
{
    std::lock_guard lock(mutex);
    if (!worker)
        return;
    try
    {
        worker->flush();
        // Runs only after the worker's flush has returned; an exception from the flush skips it.
        if (services.delayedWriters)
            services.delayedWriters->completeWithoutPeriodicTask();
    }
    catch (const dbc::SQLException& e)
    {
        dbc::errorLocalized(services.reporting, e);
        if (sqlSyncWriterImplMustPropagate(e))
            throw;
        // Retrying does not change the answer, and the save steps after the failed one did not run: the
        // run's bundles are not stored.
        throw events::StoreRefusedError(refusal ? *std::exchange(refusal, std::nullopt) : e.describe(false));
    }
    catch (const SqlWriterError& e)
    {
        services.reporting.error("SqlWriter error: {} while completing", e.what());
    }
    // Reached after a successful write and also after a logged writer error, so neither hides a
    // refusal left by consume.
    if (refusal)
        throw events::StoreRefusedError(*std::exchange(refusal, std::nullopt));
}

void SqlSyncWriterImpl::setMode(Mode newMode)
{
    // Kept here as well as passed on, because a worker built later takes its first mode from this
    // member.
    mode = newMode;
    if (worker)
        worker->setMode(newMode);
}

std::uint64_t SqlSyncWriterImpl::stateKind() const
{
    // An address is unique only within the running process, so this value must not be stored or
    // compared across processes.
    return reinterpret_cast<std::uint64_t>(&kSqlSyncWriterImplProcessCacheKind);
}

// Empty until a cache was adopted or the first event made one. The caller shares ownership, so the
// cache can outlive this writer and be given to the next one.
std::shared_ptr<IState> SqlSyncWriterImpl::getState()
{
    if (!processCache)
        return {};
    // Refreshed at the hand-over so that the statistics carry the cache's current process count.
    cacheStats.cacheSize = static_cast<std::int32_t>(processCache->processCount());
    return processCache;
}

// Belongs before the first event: the worker takes its cache pointer when it is built and is not
// told of a later change.
void SqlSyncWriterImpl::setState(std::shared_ptr<IState> state)
{
    // Only a process cache is adopted; any other state, or none, leaves the writer as it is.
    if (auto cache = std::dynamic_pointer_cast<ProcessCache>(std::move(state)))
        processCache = std::move(cache);
}

}  // namespace eventwriter

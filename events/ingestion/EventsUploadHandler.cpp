/*
 * Decides whether the server can accept an uploaded bundle, stores it and has pool threads process
 * it. upload() wraps admitAndStore(), which runs its checks under a per-computer lock and ends in
 * storeBundle(); that puts the bundle in m_received and queues a task when the pool asks for one.
 * The task drains m_received and m_firstPassDone through m_passes, and a failure leads to a retry
 * or to setting a bundle aside. restoreStoredBundles() feeds bundles of an earlier run into the
 * same path. Tasks hold the handler weakly, so a shared_ptr must own it.
 */
#include "events/ingestion/EventsUploadHandler.h"
#include "events/ingestion/IAutomaticEventFilters.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <ios>
#include <iterator>
#include <new>
#include <regex>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include <boost/uuid/uuid_io.hpp>
#include <fmt/format.h>

#include "common/config/ConfigurationManager.h"
#include "common/errors/LogCaught.h"
#include "common/reporting/IReporting.h"
#include "common/system/ThreadName.h"
#include "common/utils/ITimeSource.h"
#include "db/SQLException.h"
#include "db/access/GroupRecords.h"
#include "db/access/IDatabaseServerData.h"
#include "db/access/IGroupsData.h"
#include "db/access/IPurgeData.h"
#include "db/groups/IGroupsManager.h"
#include "db/groups/INode.h"
#include "events/ingestion/AdmissionBacklog.h"
#include "events/ingestion/AzureBlobStorageException.h"
#include "events/ingestion/BundleStorageLimits.h"
#include "events/ingestion/ClientStateManager.h"
#include "events/ingestion/EventsUploadBundle.h"
#include "events/ingestion/IBundleStorageManager.h"
#include "events/ingestion/ICycleLedger.h"
#include "events/ingestion/IUploadClientsStatus.h"
#include "events/ingestion/IngestionMetrics.h"
#include "events/ingestion/IngestionTrace.h"
#include "events/ingestion/MachineBundlesPool.h"
#include "events/ingestion/PBEPassParser.h"
#include "events/ingestion/ProcessingRun.h"
#include "events/reporters/LogLineText.h"
#include "events/schema/AmsiContentDecoder.h"
#include "events/schema/FileIoDeliveries.h"
#include "events/statistics/EventsStatisticMultithreaded.h"

namespace events
{

namespace
{

constexpr std::chrono::seconds kMeasurementInterval{60};
// Failures of one computer's task in a row, not counting recoverable database errors; a run that
// succeeds starts the count again.
constexpr int kFailuresBeforeSettingAside = 3;

std::string computerNameText(const utils::MachineKey& computer)
{
    // Rebuilds the key without its UUID so that only the name is printed. The name comes from the
    // client, so line breaks are escaped to keep it from starting a log line of its own.
    return reporters::escapeLineBreaks(utils::MachineKey(computer.name, {}).toUtf8String());
}

std::string computerKeyText(const utils::MachineKey& computer)
{
    return reporters::escapeLineBreaks(computer.toUtf8String());
}

bool isSynchronous(UploadRoute route)
{
    return route == UploadRoute::Synchronous || route == UploadRoute::WithUuidSynchronous;
}

// The size reserved for a bundle in the storage manager, given back unless the stored bundle took it.
class Reservation
{
public:
    explicit Reservation(IBundleStorageManager& manager) : m_manager(manager) {}
    ~Reservation()
    {
        // Covers the early returns and the exceptions between reserving and handOver(), so a
        // refused or failed upload does not keep its bytes reserved.
        if (m_size)
            m_manager.release(*m_size);
    }
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;

    bool tryReserve(std::uint64_t size, IFullDiskNotifier* notifier)
    {
        if (!m_manager.tryReserve(size, notifier))
            return false;
        // Set only after the manager agreed; a refused reservation therefore has nothing to give
        // back in the destructor.
        m_size = size;
        return true;
    }
    void release()
    {
        if (m_size)
            m_manager.release(*m_size);
        // Emptied so that the destructor does not release the same bytes a second time.
        m_size.reset();
    }
    // The stored bundle carries it from now on: archiving or setting it aside gives it back.
    void handOver() noexcept { m_size.reset(); }

private:
    IBundleStorageManager& m_manager;
    std::optional<std::uint64_t> m_size;
};

}  // namespace

// Returns null both for a missing and for an unusable key. The server still starts in these cases,
// only without decoding such content.
std::shared_ptr<const bundle::AmsiContentDecoder> EventsUploadHandler::readScriptContentDecoder()
{
    const std::string path =
        std::string(bundle::AmsiContentDecoder::kSettingSection) + "." + bundle::AmsiContentDecoder::kSettingName;
    const std::string key = m_c.configuration.getStringAtPath(path, "");
    if (key.empty())
    {
        m_c.reporting.info("{} is not set: encoded script content that agents send is refused", path);
        return nullptr;
    }
    try
    {
        return std::make_shared<const bundle::AmsiContentDecoder>(key);
    }
    catch (const std::invalid_argument&)
    {
        // The key itself stays out of the log: it is shared with every agent.
        m_c.reporting.error("{} must be {} printable ASCII characters: encoded script content that agents send is "
                            "refused",
                            path, bundle::AmsiContentDecoder::kKeyLength);
        return nullptr;
    }
}

// The order of construction matters: the passes take references to the two pools, the archive and
// the client states, and the metrics callback reads the pool and the archive, so these are created
// first. No task can be queued from here, because weak_from_this() yields nothing until a
// shared_ptr owns the handler.
EventsUploadHandler::EventsUploadHandler(Collaborators collaborators, Options options)
    : m_c(collaborators),
      m_o(std::move(options)),
      m_settings(UploadSettings::read(m_c.configuration)),
      m_lastUploadTime(m_c.time.now().time_since_epoch().count())
{
    m_clientStates = std::make_unique<ClientStateManager>(m_c.reporting, m_c.configuration, m_c.time);
    m_archive = std::make_unique<EventsArchivePaths>(m_c.reporting, m_c.configuration, m_c.scheduler, m_c.storageTime,
                                                     m_o.localDatabaseDirectories, m_o.storageOptions);
    m_received = std::make_unique<MachineBundlesPool>();
    m_firstPassDone = std::make_unique<MachineBundlesPool>();
    // What waits counts until its cycle has stored it: the bundles queued, and those a cycle has taken and
    // whose rows the writer has not stored yet. With many cycles at once the latter are most of it.
    m_backlog = std::make_unique<AdmissionBacklog>(
        m_c.time, [waiting = m_waitingBytes] { return waiting->load(); },
        AdmissionBacklog::Options{m_settings.backlogSeconds, m_settings.backlogFloor});
    // A factory passed in the options wins, and the parsing settings are then not read from the
    // configuration here.
    if (!m_o.parsers)
    {
        PBEPassParser::Settings parsing;
        parsing.scriptDecoder = readScriptContentDecoder();
        const std::string limitPath =
            std::string(bundle::FileIoDeliveries::kSettingSection) + "." + bundle::FileIoDeliveries::kSettingName;
        const int limit = m_c.configuration.getIntAtPath(limitPath, bundle::FileIoDeliveries::kDefaultLimit);
        // Checked before the cast to unsigned: -1 would otherwise become 4294967295, in effect no
        // limit at all.
        if (limit < 0)
            m_c.reporting.error("{} cannot be negative ({}): the default, {}, applies", limitPath, limit,
                                bundle::FileIoDeliveries::kDefaultLimit);
        else
            parsing.fileIoDeliveryLimit = static_cast<std::uint32_t>(limit);
        // The body and decoded-memory bounds of a bundle hold for every upload, not only the fuzzed decoder.
        parsing.decodeLimits = readBundleDecodeLimits(m_c.configuration);
        m_o.parsers = PBEPassParser::factory(m_c.reporting, m_c.time, std::move(parsing));
    }
    // Both reads log a database error instead of throwing it, so a failed query does not stop the
    // construction.
    readDatabaseId();
    loadPurgeState();

    BundlePasses::Dependencies passes{m_c.reporting,
                                      m_c.configuration,
                                      m_c.data.rules,
                                      m_c.scheduler,
                                      m_c.time,
                                      *m_received,
                                      *m_firstPassDone,
                                      *m_archive,
                                      *m_clientStates,
                                      m_c.writers,
                                      m_o.parsers,
                                      m_c.alarmReporter,
                                      m_o.clientsStatus,
                                      m_o.ruleEvaluation,
                                      m_o.rawEventsWriter,
                                      m_o.storageDays,
                                      [this] { return m_databaseId; },
                                      [this] {
                                          // The exchange hands a change to one caller only, which
                                          // reloads the purge time before it reports the change. A
                                          // purge event that arrives during the reload sets the
                                          // flag again and is picked up by the next call.
                                          const bool changed = m_purgeChanged.exchange(false);
                                          if (changed)
                                              loadPurgeState();
                                          return changed;
                                      },
                                      m_o.cloud,
                                      m_o.edrDataMigrated,
                                      [this](std::int32_t computerId) {
                                          // Looked up on each call, so the answer follows the
                                          // groups manager rather than a copy made at start-up.
                                          const std::optional<da::GroupMachineInfo> machine =
                                              m_c.groups.getMachineData(computerId);
                                          return machine ? machine->osFamily : 3;
                                      },
                                      m_o.cycleLedger.get(),
                                      m_o.ruleActions,
                                      m_o.incidentReactor};
    m_passes = std::make_unique<BundlePasses>(std::move(passes), m_settings);

    m_metrics = std::make_unique<IngestionMetrics>(
        m_c.reporting, m_c.data.performance, m_c.time,
        [this] {
            // Runs when the metrics ask for it, and gathers the figures one after the other
            // without a common lock, so they may differ by what happened in between.
            IngestionMetrics::QueueFigures figures;
            figures.queueLength = m_c.pool.pendingTaskCount();
            m_received->getTotalBundlesStorageSizeAndCount(&figures.totalBundlesStorageSize,
                                                           &figures.totalBundlesCount);
            figures.maxBundlesStorageSize = m_archive->storageManager().getMaxSize();
            const UploadServerPool::WaitSample waited = m_c.pool.queueWaitSample();
            figures.queueDelay.count = static_cast<std::uint64_t>(waited.count);
            // Without samples there is no meaningful minimum or maximum, so only the zero count is
            // passed on.
            if (waited.count > 0)
            {
                figures.queueDelay.sum = waited.sum.count();
                figures.queueDelay.min = waited.min.count();
                figures.queueDelay.max = waited.max.count();
            }
            return figures;
        },
        m_settings.reportPerfStats, m_o.telemetry.get());
}

EventsUploadHandler::~EventsUploadHandler()
{
    {
        // The flag changes under the mutex the thread holds while it tests it. Otherwise the
        // notification could fall between the test and the wait, and the join would last until the
        // next measurement is due.
        std::lock_guard lock(m_measurementMutex);
        m_measurementStop = true;
    }
    m_measurementWake.notify_all();
    // The thread exists only once something has been scheduled. It uses m_metrics, so it has to
    // end before the members are destroyed.
    if (m_measurementThread.joinable())
        m_measurementThread.join();
}

void EventsUploadHandler::readDatabaseId()
{
    try
    {
        if (std::optional<std::string> id = m_c.data.server()->getDatabaseId())
            m_databaseId = std::move(*id);
        else
            m_c.reporting.error("Error getting current database ID");
    }
    catch (const dbc::SQLException& e)
    {
        // The error is logged and m_databaseId keeps the value it had.
        m_c.reporting.error("Error getting current database ID. {}", exceptionTextForLog(e.describe(false)));
    }
}

void EventsUploadHandler::loadPurgeState()
{
    try
    {
        // onPurgeStart() sets the id to -1 and onPurgeComplete() sets the real one, so this asks
        // for whichever purge was announced last.
        const std::optional<da::PurgeStats> stats = m_c.data.purges()->getPurgeStatsById(m_purgeId.load());
        // Leaving early keeps the previous purge time instead of clearing it.
        if (!stats || stats->status == 2)
            return;
        // The statistics keep local calendar time.
        std::tm local = stats->statusTime;
        // A negative value makes mktime work out itself whether daylight saving time applied at
        // that moment. A wrong fixed value could shift the result by an hour.
        local.tm_isdst = -1;
        const std::time_t seconds = std::mktime(&local);
        if (seconds == static_cast<std::time_t>(-1))
            return;
        // Taken only for the assignment, after the query and the conversion, so lastPurgeTime()
        // does not wait for the database.
        std::lock_guard lock(m_purgeTimeMutex);
        m_lastPurgeTime = std::chrono::time_point_cast<utils::Ticks>(std::chrono::system_clock::from_time_t(seconds));
    }
    catch (const dbc::SQLException& e)
    {
        m_c.reporting.error("{}", exceptionTextForLog(e.describe(false)));
    }
}

std::optional<utils::TimePoint> EventsUploadHandler::lastPurgeTime() const
{
    std::lock_guard lock(m_purgeTimeMutex);
    return m_lastPurgeTime;
}

void EventsUploadHandler::touchLastUploadTime()
{
    // Called at the start of upload(), before any check, so refused uploads count as activity too.
    m_lastUploadTime.exchange(m_c.time.now().time_since_epoch().count());
}

utils::TimePoint EventsUploadHandler::getLastUploadTime() const
{
    return utils::TimePoint(utils::Ticks(m_lastUploadTime.load()));
}

// Clears the exit request and returns whether one was pending. Until this is called after
// requestExit(), scheduleEventsUpload() turns new tasks away.
bool EventsUploadHandler::allowScheduling()
{
    return m_exitRequested.exchange(false);
}

// Returns the earlier state: the first request gives false and a repeated one true. Tasks already
// in the queue are not removed by it.
bool EventsUploadHandler::requestExit()
{
    return m_exitRequested.exchange(true);
}

void EventsUploadHandler::onPurgeStart()
{
    // The id is stored before the flag in both purge callbacks. Whoever sees the flag set then
    // loads the id that belongs to it, not the one before.
    m_purgeId.store(-1);
    m_purgeChanged.store(true);
}

void EventsUploadHandler::onPurgeComplete(std::int32_t purgeId)
{
    m_purgeId.store(purgeId);
    m_purgeChanged.store(true);
    std::shared_ptr<IAutomaticEventFilters> filters;
    {
        std::lock_guard lock(m_automaticFiltersMutex);
        // Copied under the lock and run outside it. The copy keeps the filters alive if they are
        // replaced meanwhile, and a long run does not block setAutomaticEventFilters().
        filters = m_automaticFilters;
    }
    if (!filters)
        return;
    // The purge task goes on with its other listeners whatever the filters do.
    try
    {
        filters->runAfterPurge();
    }
    catch (const std::exception& e)
    {
        m_c.reporting.logWithException(Error, e, "Automatic event filter generation failed");
    }
}

void EventsUploadHandler::setAutomaticEventFilters(std::shared_ptr<IAutomaticEventFilters> filters)
{
    std::lock_guard lock(m_automaticFiltersMutex);
    m_automaticFilters = std::move(filters);
}

// Turns whatever admission throws into NotScheduled, so the caller gets an outcome rather than an
// exception. The log level depends on the cause: a busy blob storage is logged as debug only, the
// others as errors.
UploadOutcome EventsUploadHandler::upload(UploadRoute route, const utils::MachineKey& computer,
                                          const boost::uuids::uuid& bundleUuid, std::string_view body)
{
    touchLastUploadTime();
    const std::size_t magicLength = std::strlen(kOldFormatMagic);
    // The length is tested first because memcmp would read past the end of a body shorter than the
    // marker.
    if (body.size() >= magicLength && std::memcmp(body.data(), kOldFormatMagic, magicLength) == 0)
    {
        m_c.reporting.error("Machine {} uses a deprecated data format. Please upgrade Korvan Sentivar Connector on "
                            "this machine to the newest version",
                            computerNameText(computer));
        return UploadOutcome::OldFormat;
    }
    try
    {
        // The handlers below go from special to general: std::bad_alloc is a std::exception, so
        // the general one would catch it if it stood first.
        return admitAndStore(route, computer, bundleUuid, body);
    }
    catch (const std::bad_alloc& e)
    {
        m_c.reporting.errorWithException(e, "Failed alloc when scheduling bundle for processing.");
    }
    catch (const AzureBlobStorageServerBusyException& e)
    {
        m_c.reporting.debug("Failed scheduling bundle for processing. {}", exceptionTextForLog(e.what()));
    }
    catch (const dbc::SQLException& e)
    {
        m_c.reporting.error("Failed scheduling bundle for processing. {}", exceptionTextForLog(e.describe(false)));
    }
    catch (const std::exception& e)
    {
        m_c.reporting.errorWithException(e, "Failed scheduling bundle for processing.");
    }
    catch (...)
    {
        m_c.reporting.error("Failed scheduling bundle for processing.");
    }
    return UploadOutcome::NotScheduled;
}

// Gives each computer one mutex, created on first use. The map's own mutex is held only for the
// lookup, so computers do not wait for each other's admission.
std::shared_ptr<std::timed_mutex> EventsUploadHandler::admissionLock(const utils::MachineKey& computer)
{
    std::lock_guard lock(m_admissionLocksMutex);
    std::shared_ptr<std::timed_mutex>& entry = m_admissionLocks[computer];
    if (!entry)
        entry = std::make_shared<std::timed_mutex>();
    return entry;
}

UploadOutcome EventsUploadHandler::admitAndStore(UploadRoute route, const utils::MachineKey& computer,
                                                 const boost::uuids::uuid& bundleUuid, std::string_view body)
{
    // Every route admits one upload of a computer at a time; a caller that waits too long is asked to
    // come back rather than holding a listener thread.
    const std::shared_ptr<std::timed_mutex> computerLock = admissionLock(computer);
    // Declared after the shared_ptr, so it unlocks before the mutex can be destroyed. It stays
    // locked until this method returns, which for a synchronous upload includes the wait for the
    // result.
    std::unique_lock<std::timed_mutex> held(*computerLock, std::defer_lock);
    if (!held.try_lock_for(m_settings.admissionWait))
    {
        m_c.reporting.error("An earlier upload of machine {} is still being admitted. Can't accept more data now.",
                            computerNameText(computer));
        return UploadOutcome::AdmissionBusy;
    }

    const bool synchronous = isSynchronous(route);
    // The plain route skips this test, and bundleUuid plays no part in its admission. Holding the
    // computer's lock means two copies sent at once are tested one after the other, so the second
    // can see the first.
    if (route != UploadRoute::Plain && m_received->isDuplicate(computer, bundleUuid))
    {
        m_c.reporting.info("The machine {} sent duplicated bundle with UUID {}.", computerNameText(computer),
                           boost::uuids::to_string(bundleUuid));
        return UploadOutcome::Duplicate;
    }
    if (m_settings.excludeRemovedMachines && !isManagedComputer(computer))
        return UploadOutcome::UnmanagedComputer;
    // This and the per-computer and backlog limits below leave out the synchronous and plain
    // routes; the queue and storage checks apply to every route.
    if (!synchronous && route != UploadRoute::Plain && isFlushed(computer))
        return UploadOutcome::Flushed;
    // Storing queues a task; a full queue must answer here instead of holding the listener thread.
    if (isQueueFullFor(computer))
    {
        m_c.reporting.error("The queue is full. Can't accept more data. ({})", computerNameText(computer));
        return UploadOutcome::QueueFull;
    }
    // Created after the checks that need no space, so uploads refused earlier leave the storage
    // manager untouched.
    Reservation reservation(m_archive->storageManager());
    if (!reservation.tryReserve(body.size(), m_o.fullDiskNotifier))
    {
        if (synchronous)
            m_c.reporting.error("The disk usage or memory limit reached. Can't accept more data.");
        else
            m_c.reporting.error("The disk usage or memory limit reached. Can't accept more data. ({})",
                                computerNameText(computer));
        return UploadOutcome::StorageFull;
    }
    if (!synchronous && route != UploadRoute::Plain && isOverComputerLimit(computer))
    {
        // Given back before logging rather than at the end of the scope; the destructor then finds
        // nothing left to release.
        reservation.release();
        m_c.reporting.error("Storage limit for machine reached. Can't accept more data. ({})",
                            computerNameText(computer));
        return UploadOutcome::ComputerLimit;
    }
    if (!synchronous && route != UploadRoute::Plain && isComputerBehind(computer))
    {
        // Back-pressure, not a fault: the agent keeps the bundle and sends it again later.
        reservation.release();
        m_c.reporting.debug("Processing of machine {} is behind. Can't accept more data now.",
                            computerNameText(computer));
        return UploadOutcome::ComputerBehind;
    }
    if (!synchronous && route != UploadRoute::Plain)
    {
        // Read separately from the backlog's total, so that the answer can tell a full backlog
        // from one computer holding more than its share.
        const std::uint64_t computerWaiting = queuedBytesOf(computer);
        const std::int64_t workers = m_c.pool.workerCount();
        // A negative worker count is raised to 0 first: cast directly to size_t it would become a
        // huge number.
        const AdmissionBacklog::Answer answer = m_backlog->tryAdmit(
            body.size(), computerWaiting, static_cast<std::size_t>(std::max<std::int64_t>(workers, 0)));
        if (answer != AdmissionBacklog::Answer::Admitted)
        {
            // Back-pressure for the whole server: processing stores less than the agents send.
            reservation.release();
            if (answer == AdmissionBacklog::Answer::Full)
                m_c.reporting.debug(
                    "Processing is behind ({} bytes a second stored). Can't accept more data from {} now.",
                    static_cast<std::uint64_t>(m_backlog->processedPerSecond()), computerNameText(computer));
            else
                m_c.reporting.debug("Processing is behind and {} already has its share of the backlog waiting ({} "
                                    "bytes). Can't accept more data from it now.",
                                    computerNameText(computer), computerWaiting);
            return UploadOutcome::ComputerBehind;
        }
    }

    // An exception from here leaves the reservation in place, and its destructor gives the bytes
    // back. Only after a normal return does handOver() pass them to the stored bundle.
    std::future<bool> done = storeBundle(computer, bundleUuid, body, !synchronous);
    reservation.handOver();
    if (!synchronous)
        return UploadOutcome::Stored;
    if (done.wait_for(m_settings.synchronousWait) != std::future_status::ready)
    {
        // The bundle stays stored and queued; the agent learns only that the answer did not come in time.
        m_c.reporting.error("Processing of a synchronous upload from {} did not end in time.",
                            computerNameText(computer));
        return UploadOutcome::NotProcessedInTime;
    }
    // False also arrives when the bundle was destroyed without a result, because its destructor
    // then reports false.
    return done.get() ? UploadOutcome::Processed : UploadOutcome::ProcessingFailed;
}

// Refuses when in doubt: an unknown computer, a group without a removed state and a failed query
// all count as not managed.
bool EventsUploadHandler::isManagedComputer(const utils::MachineKey& computer)
{
    std::shared_ptr<groups::INode> node;
    // A lookup given in the options replaces the one by UUID entirely. Without it, a computer with
    // a nil UUID cannot be found and is refused.
    if (m_o.findComputer)
        node = m_o.findComputer(computer);
    else if (!computer.uuid.is_nil())
        node = m_c.groups.findByUuid(computer.uuid);
    if (!node)
    {
        m_c.reporting.debug("Rejecting upload of events from unknown machine");
        return false;
    }
    bool removed = true;
    try
    {
        // An empty answer means the database could not tell, and value_or(true) treats that as
        // removed.
        removed = m_c.data.groups()->isGroupRemoved(node->getId()).value_or(true);
    }
    catch (const dbc::SQLException& e)
    {
        m_c.reporting.error("Cannot check whether machine is removed. {}", exceptionTextForLog(e.describe(false)));
        removed = true;
    }
    if (!removed)
        return true;
    m_c.reporting.debug("Rejecting upload of events from unmanaged machine - {}", computerNameText(node->name()));
    return false;
}

bool EventsUploadHandler::isFlushed(const utils::MachineKey& computer)
{
    // Read and compiled on every call, so the check follows what the configuration returns at that
    // moment.
    const std::optional<std::string> pattern = m_c.configuration.findValue("Server.FlushEventsFrom");
    if (!pattern)
        return false;
    std::regex expression;
    try
    {
        expression = std::regex(*pattern, std::regex::ECMAScript | std::regex::icase);
    }
    catch (const std::regex_error&)
    {
        // A pattern that does not compile matches no computer: events are kept rather than thrown
        // away by mistake.
        m_c.reporting.error("Invalid regex detected in FlushEventsFrom: {}", reporters::escapeLineBreaks(*pattern));
        return false;
    }
    const std::string name = utils::MachineKey(computer.name, {}).toUtf8String();
    // Searches within the name and ignores case, so the pattern "lab" also matches "OLD-LAB-7". A
    // pattern meant for one whole name needs ^ and $.
    if (!std::regex_search(name, expression))
        return false;
    m_c.reporting.debug("Flushing events from {}...", computerNameText(computer));
    return true;
}

bool EventsUploadHandler::isQueueFullFor(const utils::MachineKey& computer)
{
    // Size and limit are read under one lock of the pool, so they belong to the same moment. The
    // queue can still fill up before the task is pushed, which scheduleEventsUpload() deals with.
    const bool full = m_c.pool.withLockedAccess(
        [](UploadServerPool::LockedAccess& access) { return access.queue().size() >= access.queueSizeLimit(); });
    // A computer that already has bundles waiting is let through even when the queue is full,
    // since its new bundle can join those instead of needing a place of its own.
    return full && !m_received->hasBundles(computer);
}

std::uint64_t EventsUploadHandler::queuedBytesOf(const utils::MachineKey& computer)
{
    // Counts m_received only, not the bundles that have moved to m_firstPassDone. The machine
    // stays locked until the return, so the size is read consistently.
    const MachineBundlesPool::LockedMachine machine = m_received->lockMachine(computer);
    return machine ? machine->totalSize : 0;
}

bool EventsUploadHandler::isOverComputerLimit(const utils::MachineKey& computer)
{
    const std::uint64_t queued = queuedBytesOf(computer);
    // Compares what is already queued, without the new body. With a maximum of 1000 bytes and a
    // factor of 0.25, 249 queued bytes pass and 250 are refused.
    return static_cast<double>(queued) >=
           static_cast<double>(m_archive->storageManager().getMaxSize()) * m_settings.machineStorageLimitFactor;
}

bool EventsUploadHandler::isComputerBehind(const utils::MachineKey& computer)
{
    // Zero switches the limit off; without this test every computer with an entry in the pool
    // would be refused.
    if (m_settings.maxQueuedBundlesPerComputer == 0)
        return false;
    const MachineBundlesPool::LockedMachine machine = m_received->lockMachine(computer);
    // With a limit of 10, a computer with 9 queued bundles may add one more and one with 10 is
    // refused.
    return machine && machine->bundles.size() >= m_settings.maxQueuedBundlesPerComputer;
}

// Stores first and queues second, so a task finds its bundle already written. The asynchronous
// flag is only passed along to the task, where it affects the log text.
std::future<bool> EventsUploadHandler::storeBundle(const utils::MachineKey& computer,
                                                   const boost::uuids::uuid& bundleUuid, std::string_view body,
                                                   bool asynchronous)
{
    const std::shared_ptr<groups::INode> node =
        m_c.groups.getOrCreateMachine(computer, da::EClientConnectionInfo::EventsUpload);
    if (m_o.clientsStatus)
        m_o.clientsStatus->sentEvents(node->getId());
    auto bundle = std::make_unique<EventsUploadBundle>(computer, &m_archive->storage(), body.data(), body.size(),
                                                       m_c.storageTime.now());
    // Counted before the bundle is stored or visible to a task. If storing throws, the bundle's
    // destructor takes the size off again.
    bundle->countAsWaiting(m_waitingBytes);
    m_archive->storeBundle(*bundle, EventsArchivePaths::kUnprocessedTag);
    // The body is dropped only if the bundle has a name in the storage, since ensureLoaded() needs
    // that name to read it back. The total covers the bundles of the whole process, not just this
    // one.
    if (!bundle->name().empty() &&
        EventsUploadBundle::heldBytes() > static_cast<std::int64_t>(m_settings.bodiesInMemoryLimit))
        bundle->releaseBody();
    // Taken while this method still owns the bundle: after addBundle() another thread may be
    // processing it or have destroyed it.
    std::future<bool> done = bundle->takeFuture();
    // The bundle enters the pool before a task is pushed. In the other order the task could run
    // first, find nothing and end, leaving the bundle behind.
    if (m_received->addBundle(computer, {std::move(bundle), nullptr}, bundleUuid))
        scheduleEventsUpload(computer, asynchronous, false);
    return done;
}

bool EventsUploadHandler::scheduleEventsUpload(const utils::MachineKey& computer, bool asynchronous, bool requeue)
{
    IngestionTrace::Scope trace(IngestionTrace::Step::ScheduleEventsUpload);
    // The bundle is not lost: once stored under the unprocessed tag, it is found again by
    // restoreStoredBundles().
    if (m_exitRequested.load())
    {
        m_c.reporting.info("scheduleEventsUpload: Not scheduling because exit is requested");
        return false;
    }
    startMeasurement();
    const std::shared_ptr<groups::INode> node =
        m_c.groups.getOrCreateMachine(computer, da::EClientConnectionInfo::EventsUpload);
    // A weak pointer, so queued tasks do not keep the handler alive. A task that runs after its
    // end returns false without touching it.
    std::weak_ptr<EventsUploadHandler> weak = weak_from_this();
    auto [task, unused] = m_c.pool.makeTask(node->getId(), [weak, asynchronous, node, computer]() {
        if (std::shared_ptr<EventsUploadHandler> self = weak.lock())
            return self->runUploadTask(asynchronous, node, computer);
        return false;
    });
    using Priority = UploadServerPool::Priority;
    using PushResult = UploadServerPool::PushResult;
    // Used by a task that failed on a recoverable error: it goes ahead of normal work and no
    // waiting time is given, as the caller is itself a pool thread.
    if (requeue)
        return m_c.pool.push(Priority::High, task) == PushResult::Queued;
    // Waits at most queueWait for room. Admission tested the queue earlier, but other computers
    // may have filled it since then.
    PushResult result = m_c.pool.push(Priority::Normal, task, m_settings.queueWait);
    // The bundle is stored and queued already: rather than leave it without a task, it goes first.
    if (result == PushResult::TimedOut)
        result = m_c.pool.push(Priority::High, task);
    return result == PushResult::Queued;
}

bool EventsUploadHandler::runUploadTask(bool asynchronous, const std::shared_ptr<groups::INode>& node,
                                        const utils::MachineKey& computer)
{
    m_c.reporting.debug("Uploading events{} from {}", asynchronous ? "" : " synchronously", computerKeyText(computer));
    try
    {
        // Reaching the next line means the pass did not throw, so the failure count is dropped.
        // Two failures, a success and another failure therefore leave the count at 1, not 3.
        const bool result = processQueuedBundles(node, computer);
        std::lock_guard lock(m_failuresMutex);
        m_failures.erase(node->getId());
        return result;
    }
    catch (const dbc::SQLException& e)
    {
        // A recoverable error says nothing about the bundle, so it is retried without adding to
        // the failures that lead to setting it aside.
        if (e.isRecoverable())
        {
            scheduleEventsUpload(computer, asynchronous, true);
            return false;
        }
        m_c.reporting.error("Processing events failed. {}", exceptionTextForLog(e.describe(false)));
    }
    catch (const std::exception& e)
    {
        m_c.reporting.errorWithException(e, "Processing events failed");
    }
    catch (...)
    {
        m_c.reporting.error("Processing events failed");
    }
    // Setting a bundle aside or queueing a new task can fail as well; such an error is logged here
    // so that it does not leave the task.
    try
    {
        recoverFromFailure(asynchronous, node, computer);
    }
    catch (const std::exception& e)
    {
        m_c.reporting.errorWithException(e, "Processing events failed");
    }
    return false;
}

// Every third failure in a row removes one bundle, so a bundle that cannot be processed does not
// hold up the rest of its computer's queue for good. The first two failures only queue another
// attempt.
void EventsUploadHandler::recoverFromFailure(bool asynchronous, const std::shared_ptr<groups::INode>& node,
                                             const utils::MachineKey& computer)
{
    bool setAside = false;
    {
        std::lock_guard lock(m_failuresMutex);
        int& failures = m_failures[node->getId()];
        // The count goes 1, 2, 3; at 3 it returns to 0, which gives the remaining bundles three
        // attempts of their own. The lock ends before the bundle is moved, as that work may take
        // long.
        if (++failures >= kFailuresBeforeSettingAside)
        {
            failures = 0;
            setAside = true;
        }
    }
    if (setAside)
    {
        // Bundles that finished the first pass are looked at first; only when there are none is
        // the oldest received one taken.
        MachineBundlesPool::ScheduledBundle entry = m_firstPassDone->popFrontBundle(computer);
        const char* pass = "second pass";
        if (!entry.bundle)
        {
            entry = m_received->popFrontBundle(computer);
            pass = "first pass";
        }
        // Dropped before the bundle is handed on, so the parser does not outlive the bundle it was
        // queued with.
        entry.parser.reset();
        if (entry.bundle)
            m_passes->handleCorruptedBundle(std::move(entry.bundle), pass);
    }
    if (m_received->hasBundles(computer) || m_firstPassDone->hasBundles(computer))
    {
        // Behind the work already queued, without waiting for room: this runs on a pool thread.
        std::weak_ptr<EventsUploadHandler> weak = weak_from_this();
        // No new task during an exit; the bundles stay in the pools.
        if (m_exitRequested.load())
            return;
        auto [task, unused] = m_c.pool.makeTask(node->getId(), [weak, asynchronous, node, computer]() {
            if (std::shared_ptr<EventsUploadHandler> self = weak.lock())
                return self->runUploadTask(asynchronous, node, computer);
            return false;
        });
        // Zero means not waiting: a pool thread waiting for room could be the very one that has to
        // make it. If the queue is full the task goes in with high priority, so the bundles still
        // have a task.
        if (m_c.pool.push(UploadServerPool::Priority::Normal, task, utils::Ticks{0}) ==
            UploadServerPool::PushResult::TimedOut)
            m_c.pool.push(UploadServerPool::Priority::High, task);
    }
}

bool EventsUploadHandler::processQueuedBundles(const std::shared_ptr<groups::INode>& node,
                                               const utils::MachineKey& computer)
{
    IngestionTrace::Scope trace(IngestionTrace::Step::ProcessQueuedBundles);
    // Tests again after each batch, so bundles that arrive during one are handled by the same
    // task. An exception leaves the loop and goes to runUploadTask().
    while (m_received->hasBundles(computer) || m_firstPassDone->hasBundles(computer))
    {
        ProcessingRun run;
        run.machineName = utils::MachineKey(computer.name, {}).toUtf8String();
        run.startTime = m_c.time.now();
        m_passes->processBundleBatch(node, computer, run);
        // Added to what the passes may have entered themselves, not assigned over it.
        run.duration += m_c.time.now() - run.startTime;
        // Merged only after the batch returned; a batch that throws adds nothing to the statistics
        // or the cycle metrics.
        if (m_o.statistics)
            m_o.statistics->merge(run.eventCounts);
        m_metrics->reportCycle(run);
    }
    if (m_o.statistics)
        m_o.statistics->storeIfDue();
    return true;
}

void EventsUploadHandler::restoreStoredBundles()
{
    // Before any cycle: the rows of cycles a crash cut short go, and their bundles are read again below.
    std::unordered_set<std::u16string> storedNotArchived;
    if (m_o.cycleLedger)
    {
        try
        {
            // If this throws, the set stays empty and the start goes on: the bundles found below
            // are then all processed as usual.
            storedNotArchived = m_o.cycleLedger->recover();
        }
        catch (const std::exception& e)
        {
            m_c.reporting.errorWithException(e, "Cannot recover the processing cycles that a stop interrupted");
        }
    }
    EventsArchivePaths::RestoredBundles restored;
    try
    {
        restored = m_archive->readUnprocessedBundles();
    }
    catch (const std::exception& e)
    {
        m_c.reporting.errorWithException(e, "An error occurred while reading unprocessed bundles");
        // Without the list there is nothing to queue, but new uploads can still be accepted.
        return;
    }
    // Done before the bundles are counted or queued, so those with stored rows neither add to the
    // backlog nor get a task.
    if (m_o.cycleLedger && !storedNotArchived.empty())
        archiveStoredBundles(restored, storedNotArchived);
    std::vector<utils::MachineKey> computers;
    computers.reserve(restored.size());
    for (const auto& [computer, bundles] : restored)
    {
        // The keys are copied because the map is moved into the pool below, before the tasks are
        // scheduled.
        computers.push_back(computer);
        for (const std::unique_ptr<EventsUploadBundle>& bundle : bundles)
            bundle->countAsWaiting(m_waitingBytes);
    }
    // The bundles are in the pool before the first task starts, for the same reason as in
    // storeBundle().
    m_received->addRestoredBundles(std::move(restored));
    for (const utils::MachineKey& computer : computers)
    {
        // One try for each computer, so a failure for one does not keep the others from being
        // scheduled.
        try
        {
            scheduleEventsUpload(computer, true, false);
        }
        catch (const std::exception&)
        {
            utils::logCaughtException(
                m_c.reporting, fmt::format("Cannot schedule restored bundles of {}", computerNameText(computer)));
        }
    }
}

void EventsUploadHandler::archiveStoredBundles(EventsArchivePaths::RestoredBundles& restored,
                                               const std::unordered_set<std::u16string>& stored)
{
    // Their rows were stored before the stop: archiving them is all that was left to do.
    std::size_t archived = 0;
    for (auto computer = restored.begin(); computer != restored.end();)
    {
        auto& bundles = computer->second;
        for (auto bundle = bundles.begin(); bundle != bundles.end();)
        {
            // A name missing from the set means the rows were not stored, so the bundle stays for
            // normal processing.
            if (!stored.contains((*bundle)->name()))
            {
                ++bundle;
                continue;
            }
            try
            {
                (*bundle)->setResult(true);
                m_archive->archiveBundle(**bundle);
                ++archived;
            }
            catch (const std::exception& e)
            {
                m_c.reporting.errorWithException(e, "Failed to archive bundle");
            }
            // erase returns the next element, so the loop must not advance the iterator itself on
            // this path.
            bundle = bundles.erase(bundle);
        }
        // Computers left without bundles are removed, so that no task is queued for them.
        computer = bundles.empty() ? restored.erase(computer) : std::next(computer);
    }
    m_c.reporting.info("{} stored bundles archived without processing them again", archived);
    try
    {
        // Also the records of bundles that were archived before the stop.
        m_o.cycleLedger->forgetBundles({stored.begin(), stored.end()});
    }
    catch (const std::exception& e)
    {
        m_c.reporting.errorWithException(e, "Cannot drop the records of archived bundles");
    }
}

void EventsUploadHandler::measureNow()
{
    // The same two steps as in the measurement thread, but on the caller's thread and without
    // catching: an exception reaches the caller and skips the second step.
    m_metrics->measure();
    if (m_o.modulesCacheStep)
        m_o.modulesCacheStep();
}

void EventsUploadHandler::startMeasurement()
{
    // Called for every scheduled task, so call_once makes sure that one thread is started, even
    // when several uploads arrive together.
    std::call_once(m_measurementStarted, [this] {
        m_measurementThread = std::thread([this] {
            utils::setThreadName(0, "Events Per Second Measurement");
            // The steady clock keeps the interval right when the wall clock is set.
            auto next = m_c.time.steadyNow() + kMeasurementInterval;
            std::unique_lock lock(m_measurementMutex);
            while (!m_measurementStop)
            {
                const auto now = m_c.time.steadyNow();
                // Waking early, by a notification or for no reason, leads back to the loop
                // condition, which tests the stop flag before the time.
                if (now < next)
                {
                    // Rounded up: with 0.4 ms left, cutting down would give a wait of 0 ms and the
                    // loop would spin until the time is reached.
                    m_c.time.wait(lock, m_measurementWake, std::chrono::ceil<std::chrono::milliseconds>(next - now));
                    continue;
                }
                // A fixed rate: the next run is a minute after the previous one was due.
                next += kMeasurementInterval;
                // Measuring runs unlocked, so the destructor can set the stop flag meanwhile and
                // does not wait for the mutex.
                lock.unlock();
                // An exception that left the thread function would end the whole process, so both
                // steps catch their own; a failed measurement also does not skip the cache step.
                try
                {
                    m_metrics->measure();
                }
                catch (const std::exception& e)
                {
                    m_c.reporting.errorWithException(e, "Events per second measurement failed");
                }
                try
                {
                    if (m_o.modulesCacheStep)
                        m_o.modulesCacheStep();
                }
                catch (const std::exception& e)
                {
                    m_c.reporting.errorWithException(e, "Modules cache statistics failed");
                }
                // Locked again before the loop tests the stop flag and before the wait, which
                // needs the mutex held.
                lock.lock();
            }
        });
    });
}

}  // namespace events

#include "events/ingestion/EventsArchivePaths.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <ios>
#include <stdexcept>

#include <boost/filesystem/exception.hpp>

#include "common/config/ConfigurationManager.h"
#include "common/errors/LogCaught.h"
#include "common/reporting/IReporting.h"
#include "common/scheduler/IPeriodicScheduler.h"
#include "common/scheduler/PeriodicTask.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/TextConversion.h"
#include "common/utils/Ticks.h"
#include "events/ingestion/AzureBlobStorageConfig.h"
#include "events/ingestion/AzureBlobStorageException.h"
#include "events/ingestion/BundleName.h"
#include "events/ingestion/BundleStorageManager.h"
#include "events/ingestion/EventsBundleDataAzureStorage.h"
#include "events/ingestion/EventsBundleDataDiskStorage.h"
#include "events/ingestion/EventsUploadBundle.h"

namespace events
{

namespace fs = std::filesystem;

namespace
{

constexpr std::int64_t kTicksPerHour = 36'000'000'000LL;

// Names compare as paths, level by level, so that "pc/2024-03-05_14" sorts before "pc-b/...".
bool pathLess(const std::u16string& a, const std::u16string& b)
{
    return fs::path(utils::toUtf8(a)) < fs::path(utils::toUtf8(b));
}

}  // namespace

EventsArchivePaths::EventsArchivePaths(IReporting& reporting, utils::ConfigurationManager& configuration,
                                       utils::IPeriodicScheduler& scheduler, utils::ITimeSource& time,
                                       const std::optional<LocalDatabaseDirectories>& localDatabaseDirectories,
                                       Options options)
    : m_reporting(reporting), m_configuration(configuration), m_scheduler(scheduler), m_time(time)
{
    setupStorage(options.remoteStorage);
    const fs::path unprocessedDirectory = m_configuration.appDataDirectory(true) / kUnprocessedTag;
    SystemDiskSpaceApi api;
    const bool sameVolume =
        localDatabaseDirectories && api.rootOf(unprocessedDirectory) == api.rootOf(localDatabaseDirectories->first);
    const std::uint64_t memory =
        options.physicalMemoryMb ? options.physicalMemoryMb() : corelib::totalPhysicalMemoryMb();
    auto limits = computeStorageLimits(m_configuration, unprocessedDirectory, localDatabaseDirectories,
                                       m_storage->usedSpace(kUnprocessedTag), memory, sameVolume);
    m_storageManager = std::make_unique<BundleStorageManager<SystemDiskSpaceApi>>(std::move(limits), api);
}

EventsArchivePaths::~EventsArchivePaths()
{
    try
    {
        m_scheduler.removeTask(kBackupCleaningTask);
        m_scheduler.removeTask(kEmptyDirectoryCleaningTask);
    }
    catch (const std::exception&)
    {
        utils::logCaughtException(m_reporting, "Cannot stop the events storage tasks");
    }
}

void EventsArchivePaths::setupStorage(const RemoteStorageFactory& remoteStorage)
{
    if (remoteStorage)
    {
        m_storage = remoteStorage(m_configuration);
    }
    else if (auto azure = readAzureBlobStorageConfig(m_configuration, m_reporting, "AzureBlobCloud"))
    {
        // A container that cannot be reached fails the set-up: bundles must not pile up on a disk that
        // nobody expects them on.
        m_storage = createEventsBundleDataAzureStorage(*azure, m_reporting, m_time);
    }
    if (m_storage)
        return;

    auto disk = std::make_unique<EventsBundleDataDiskStorage>(
        m_configuration.appDataDirectory(true),
        EventsBundleDataDiskStorage::TagDeclarations{
            {kBackupTag, false}, {kCorruptedTag, false}, {kQuarantinedTag, false}, {kUnprocessedTag, true}},
        m_reporting, true, m_time);
    EventsBundleDataDiskStorage* diskStorage = disk.get();
    m_storage = std::move(disk);

    const utils::Ticks interval =
        m_configuration.getDuration("Server", "UnprocessedEventsEmptyDirCleanupInterval", utils::Ticks(kTicksPerHour));
    m_scheduler.addTask(std::make_unique<utils::PeriodicTask>(
        [this, diskStorage] {
            guarded("cleaning empty directories", [&] { diskStorage->removeEmptyDirectories(kUnprocessedTag); });
        },
        m_reporting, kEmptyDirectoryCleaningTask, nullptr, interval, m_time.now() + interval, m_time));
    m_emptyDirectoryTask = true;
}

bool EventsArchivePaths::guarded(const char* description, const std::function<void()>& action)
{
    try
    {
        action();
        return true;
    }
    catch (const fs::filesystem_error& e)
    {
        m_reporting.errorWithException(e, "An error occurred while {}", description);
    }
    catch (const boost::filesystem::filesystem_error& e)
    {
        m_reporting.errorWithException(e, "An error occurred while {}", description);
    }
    catch (const AzureBlobStorageServerBusyException& e)
    {
        m_reporting.logWithException(Debug, e, "Azure storage error occurred while {}", description);
    }
    catch (const AzureBlobStorageBlobNotFoundException& e)
    {
        m_reporting.logWithException(Debug, e, "Azure storage error occurred while {}", description);
    }
    catch (const AzureBlobStorageException& e)
    {
        m_reporting.errorWithException(e, "Azure storage error occurred while {}", description);
    }
    catch (const std::ios_base::failure& e)
    {
        m_reporting.errorWithException(e, "An error occurred while {}", description);
    }
    catch (const std::invalid_argument& e)  // a name the storage refuses
    {
        m_reporting.errorWithException(e, "An error occurred while {}", description);
    }
    return false;
}

void EventsArchivePaths::storeBundle(EventsUploadBundle& bundle, std::string_view tag)
{
    if (!bundle.name().empty())
    {
        m_storage->rename(bundle.name(), bundle.tag(), tag);
        bundle.setStored(std::string(tag), bundle.name());
        return;
    }
    std::u16string name = makeBundleName(bundle.machine(), m_time.now());
    if (name.empty() || !bundle.hasBody())
        return;
    m_storage->save(bundle.body(), tag, name);
    bundle.setStored(std::string(tag), std::move(name));
}

void EventsArchivePaths::moveBundleToTag(EventsUploadBundle& bundle, std::string_view tag, bool releaseQuota)
{
    try
    {
        storeBundle(bundle, tag);
        if (releaseQuota)
            m_storageManager->release(bundle.size());
    }
    catch (const fs::filesystem_error&)
    {
        dropStoredBundle(bundle, releaseQuota);
        throw;
    }
    catch (const AzureBlobStorageException&)
    {
        dropStoredBundle(bundle, releaseQuota);
        throw;
    }
}

void EventsArchivePaths::dropStoredBundle(EventsUploadBundle& bundle, bool releaseQuota)
{
    if (bundle.name().empty())
        return;
    m_storage->remove(bundle.tag(), bundle.name());
    bundle.clearStored();
    if (releaseQuota)
        m_storageManager->release(bundle.size());
}

int EventsArchivePaths::readBackupMode() const
{
    static const utils::ConfigurationManager::EnumTable kModes{{"No", 0}, {"Yes", 1}, {"Forced", 2}};
    if (auto mode = m_configuration.getEnumValue("Server.IsBackingUpUsed", kModes))
        return *mode;
    return m_configuration.getBoolAtPath("Server.IsBackingUpUsed", false) ? 1 : 0;
}

void EventsArchivePaths::startBackupsCleaningTask()
{
    // Archiving runs on several threads: the mode change is logged once and the task added once.
    std::lock_guard lock(m_backupModeMutex);
    const int mode = readBackupMode();
    if (mode != 0)
    {
        if (m_backupMode == 0)
            m_reporting.debug("Events backing up is turned on");
        if (m_scheduler.findTask(kBackupCleaningTask) == nullptr)
        {
            const std::int64_t hours =
                m_configuration.getSectionInt("Server", "MaxDurationBetweenDeletingOldBackupsInHours", 1);
            try
            {
                m_scheduler.addTask(std::make_unique<utils::PeriodicTask>(
                    [this] { guarded("removing events backup", [this] { removeOldBackups(); }); }, m_reporting,
                    kBackupCleaningTask, nullptr, utils::Ticks(hours * kTicksPerHour), m_time.now(), m_time));
            }
            catch (const std::exception& e)
            {
                // A bad interval must not keep the bundle from being archived.
                m_reporting.errorWithException(e, "Cannot start {}", kBackupCleaningTask);
            }
        }
    }
    else if (m_backupMode != 0)
    {
        m_reporting.debug("Events backing up is turned off");
        stopBackupsCleaningTask();
    }
    m_backupMode = mode;
}

void EventsArchivePaths::stopBackupsCleaningTask()
{
    m_scheduler.removeTask(kBackupCleaningTask);
}

void EventsArchivePaths::removeOldBackups()
{
    const std::int64_t hours = m_configuration.getSectionInt("Server", "MaxDurationOfKeepingBackupsInHours", 120);
    m_reporting.debug("Backup files cleaning timer expired");
    const std::uint32_t removed = m_storage->removeOlderThan(hours * kTicksPerHour, kBackupTag);
    m_reporting.debug("Performed deleting all backups older than {} hours. Deleted {} directories.", hours, removed);
}

void EventsArchivePaths::archiveBundle(EventsUploadBundle& bundle)
{
    guarded("archive events file", [&] {
        startBackupsCleaningTask();
        const bool stored = !bundle.name().empty();
        int mode = 0;
        {
            std::lock_guard lock(m_backupModeMutex);
            mode = m_backupMode;
        }
        if (mode == 1)
            moveBundleToTag(bundle, kBackupTag, stored);
        else
            dropStoredBundle(bundle, stored);
    });
}

std::string EventsArchivePaths::handleCorruptedBundle(EventsUploadBundle& bundle)
{
    std::string result;
    guarded("handling corrupted events file", [&] {
        const bool stored = !bundle.name().empty();
        moveBundleToTag(bundle, kCorruptedTag, stored);
        result = utils::toUtf8(bundle.name());
    });
    return result;
}

std::string EventsArchivePaths::quarantineBundle(EventsUploadBundle& bundle)
{
    std::string result;
    guarded("quarantining events file", [&] {
        const bool stored = !bundle.name().empty();
        moveBundleToTag(bundle, kQuarantinedTag, stored);
        result = utils::toUtf8(bundle.name());
    });
    m_quarantined.fetch_add(1);
    return result;
}

EventsArchivePaths::RestoredBundles EventsArchivePaths::readUnprocessedBundles()
{
    const auto started = m_time.steadyNow();
    std::size_t count = 0;
    RestoredBundles result(8);
    result.max_load_factor(1.0f);

    std::vector<BundleListEntry> entries = m_storage->list(kUnprocessedTag);
    std::sort(entries.begin(), entries.end(),
              [](const BundleListEntry& a, const BundleListEntry& b) { return pathLess(a.name, b.name); });
    m_reporting.info("Reading unprocessed events");
    guarded("reading unprocessed events", [&] {
        for (const auto& entry : entries)
        {
            if (entry.name.empty())
                continue;
            auto machine = machineFromBundleName(entry.name);
            if (!machine)
                continue;
            result[*machine].push_back(std::make_unique<EventsUploadBundle>(
                *machine, m_storage.get(), entry.name, utils::TimePoint(utils::Ticks(entry.lastModified)), entry.size));
            ++count;
        }
    });
    for (auto& [machine, bundles] : result)
        std::stable_sort(bundles.begin(), bundles.end(),
                         [](const auto& a, const auto& b) { return pathLess(a->name(), b->name()); });
    m_reporting.info("{}", loadedMessage(count, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                    m_time.steadyNow() - started)));
    return result;
}

std::string EventsArchivePaths::loadedMessage(std::size_t count, std::chrono::milliseconds elapsed)
{
    return fmt::format("Unprocessed file events ({}) has been loaded in {}s{}ms.", count, elapsed.count() / 1000,
                       elapsed.count() % 1000);
}

}  // namespace events

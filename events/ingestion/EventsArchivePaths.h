#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/identifiers/MachineKey.h"
#include "events/ingestion/BundleStorageLimits.h"

namespace utils
{
class ConfigurationManager;
}
namespace utils
{
class IPeriodicScheduler;
class ITimeSource;
}  // namespace utils
class IReporting;

namespace events
{

class EventsUploadBundle;
class IBundleStorageManager;
class IEventsBundleDataStorage;

// The bundle storage of the upload handler and its policies: where arriving bundles wait, what happens
// to them after processing (kept as backups or deleted), where unreadable ones go, the periodic clean-ups,
// and the bundles found at start-up.
class EventsArchivePaths
{
public:
    static constexpr const char* kUnprocessedTag = "UnprocessedEvents";
    static constexpr const char* kBackupTag = "EventsBackup";
    static constexpr const char* kCorruptedTag = "CorruptedPackages";
    // Bundles whose rows the database refused; an operator moves them back under "UnprocessedEvents".
    static constexpr const char* kQuarantinedTag = "QuarantinedPackages";
    static constexpr const char* kBackupCleaningTask = "EventsBackupCleaningTask";
    static constexpr const char* kEmptyDirectoryCleaningTask = "UnprocessedEventsEmptyDirCleanupTask";

    using RestoredBundles = std::unordered_map<utils::MachineKey, std::vector<std::unique_ptr<EventsUploadBundle>>>;
    // Builds the remote store from the configuration, or returns null when none is configured. Without one,
    // the blob storage of the section "AzureBlobCloud" is used when that section is complete.
    using RemoteStorageFactory =
        std::function<std::unique_ptr<IEventsBundleDataStorage>(const utils::ConfigurationManager&)>;

    struct Options
    {
        RemoteStorageFactory remoteStorage;
        // Total physical memory in MiB; the machine's own when empty.
        std::function<std::uint64_t()> physicalMemoryMb;
    };

    // localDatabaseDirectories: {temporary, data} of the database server, only when it runs here. time names
    // the stored bundles, dates the storage's files and schedules its cleaning.
    EventsArchivePaths(IReporting& reporting, utils::ConfigurationManager& configuration,
                       utils::IPeriodicScheduler& scheduler, utils::ITimeSource& time,
                       const std::optional<LocalDatabaseDirectories>& localDatabaseDirectories, Options options = {});
    ~EventsArchivePaths();

    EventsArchivePaths(const EventsArchivePaths&) = delete;
    EventsArchivePaths& operator=(const EventsArchivePaths&) = delete;

    IEventsBundleDataStorage& storage() const noexcept { return *m_storage; }
    IBundleStorageManager& storageManager() const noexcept { return *m_storageManager; }

    // Stores the bundle under the tag (renaming it there when it is stored already); the storage's errors
    // pass through. Returns once the bundle is safely on disk.
    void storeBundle(EventsUploadBundle& bundle, std::string_view tag);
    // After successful processing: kept under "EventsBackup" or deleted, as configured.
    void archiveBundle(EventsUploadBundle& bundle);
    // After a parse failure: moved to "CorruptedPackages"; returns its name there, empty on failure.
    std::string handleCorruptedBundle(EventsUploadBundle& bundle);
    // After the database refused its rows: moved to "QuarantinedPackages" and counted; returns its name
    // there, empty on failure.
    std::string quarantineBundle(EventsUploadBundle& bundle);
    // The bundles quarantined since the start.
    std::uint64_t quarantinedCount() const noexcept { return m_quarantined.load(); }
    // The bundles left under "UnprocessedEvents", per computer, oldest first. Listing errors pass through.
    RestoredBundles readUnprocessedBundles();

    // "Unprocessed file events (N) has been loaded in Ss M ms." as logged at start-up.
    static std::string loadedMessage(std::size_t count, std::chrono::milliseconds elapsed);

private:
    void setupStorage(const RemoteStorageFactory& remoteStorage);
    void startBackupsCleaningTask();
    void stopBackupsCleaningTask();
    void moveBundleToTag(EventsUploadBundle& bundle, std::string_view tag, bool releaseQuota);
    void dropStoredBundle(EventsUploadBundle& bundle, bool releaseQuota);
    int readBackupMode() const;
    void removeOldBackups();
    // Runs the action; logs the storage's errors under the description instead of passing them on.
    bool guarded(const char* description, const std::function<void()>& action);

    IReporting& m_reporting;
    utils::ConfigurationManager& m_configuration;
    utils::IPeriodicScheduler& m_scheduler;
    utils::ITimeSource& m_time;
    std::unique_ptr<IEventsBundleDataStorage> m_storage;
    std::unique_ptr<IBundleStorageManager> m_storageManager;
    std::mutex m_backupModeMutex;
    int m_backupMode = 0;
    bool m_emptyDirectoryTask = false;
    std::atomic<std::uint64_t> m_quarantined{0};
};

}  // namespace events

#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "modules/updater/XmlDocument.h"

namespace corelib
{
class RegistryStore;
}
namespace utils
{
class ITimeSource;
}

namespace updater
{
// One module build a snapshot names. file and orig hold the build folder relative to the modules folder
// ("<module>\<build>").
struct BackupModule
{
    std::int32_t id = 0;
    std::int32_t platform = 0;
    std::uint64_t build = 0;
    std::u16string type;
    std::u16string file;
    std::u16string orig;
};

// One snapshot: the module builds installed at its time (seconds since 1970), which identifies it.
struct BackupSnapshot
{
    std::uint32_t timestamp = 0;
    std::vector<BackupModule> modules;
};

// The snapshots of installed module builds kept in "db.xml" of the session's backup folder. Build folders a
// snapshot names stay until the last snapshot naming them goes. Every operation holds the store's own lock and
// saves after each change; a store whose document could not be made does nothing.
class BackupStore
{
public:
    static constexpr std::uint32_t kUnknownSnapshot = 0x2103;
    static constexpr std::uint32_t kVersion = 2;

    // Creates the backup folder and loads db.xml (an empty registry folder: no backup settings),
    // replacing a missing or unreadable one by an empty store and converting one of an older version.
    static std::unique_ptr<BackupStore> open(const std::filesystem::path& dbPath,
                                             const std::filesystem::path& backupFolder,
                                             const std::filesystem::path& modulesFolder,
                                             const std::filesystem::path& registryFolder, utils::ITimeSource& time);
    ~BackupStore();
    BackupStore(const BackupStore&) = delete;
    BackupStore& operator=(const BackupStore&) = delete;

    bool loadDb(bool startNew);
    bool saveDb();
    // Adds a snapshot of the builds, saves, prunes to maximum and stores the time of the last backup.
    std::uint32_t createSnapshot(const std::vector<BackupModule>& modules, std::uint32_t maximum);
    std::uint32_t pruneSnapshots(std::uint32_t maximum);
    std::uint32_t removeAllSnapshots(bool keepFolders);
    std::uint32_t removeSnapshot(std::uint32_t timestamp, bool keepFolders);
    // Removes, keeping folders, every snapshot naming the build folder of that module file (its last two folders).
    void dropSnapshotsWith(const std::filesystem::path& moduleFile);
    std::vector<BackupSnapshot> listSnapshots();
    bool isSnapshotDue(std::int32_t days);
    // Whether a snapshot names this build folder of the modules folder.
    bool referencesFolder(const std::filesystem::path& buildFolder);

    // The build folder a relative text names inside the modules folder; none when it would lie anywhere else.
    std::optional<std::filesystem::path> buildFolderOf(const std::u16string& relative) const;

private:
    BackupStore() = default;

    std::int64_t now() const;
    void deleteUnreferenced(const std::vector<BackupModule>& removed);

    std::recursive_mutex m_lock;
    std::unique_ptr<xmlstore::XmlDocument> m_document;
    std::filesystem::path m_dbPath;
    std::filesystem::path m_backupFolder;
    std::filesystem::path m_modulesFolder;
    // The registry of the backup settings, where the time of the last snapshot is kept.
    std::unique_ptr<corelib::RegistryStore> m_registry;
    utils::ITimeSource* m_timeSource = nullptr;
};

// The text a snapshot keeps for a build folder: its module folder, '\' and the build folder.
std::u16string backupFolderText(const std::filesystem::path& buildFolder);

}  // namespace updater

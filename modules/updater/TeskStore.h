#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace updater
{
class OptionStore;

// One Tesk entry of the installed version file: the files of its id folder are numbered from minimum on.
struct TeskEntry
{
    std::uint32_t id = 0;
    std::int64_t minimum = -1;
    // Refreshed from the newest version file.
    std::int32_t interval = -1;
    std::string type;
    std::string name;
};

// The Tesk folder of a session: a folder per Tesk id (in decimal) holding numbered "*.pic" files, and the entries
// the installed version file lists. The option store keeps when each id was last listed
// ("TeskLastAppeared_<id>"), so that the folder of an id no version file lists any more goes after seven days.
// Nothing outside the folder is touched: a link in it is deleted as a link, and a Tesk folder that is itself a link
// is left alone.
class TeskStore
{
public:
    static constexpr std::uint32_t kDeletionFailed = 0x1017;
    static constexpr std::uint32_t kRenameFailed = 0x101E;
    static constexpr std::uint32_t kNoOptionStore = 0x3104;
    static constexpr std::int64_t kStaleAfterSeconds = 7 * 24 * 3600;

    explicit TeskStore(std::filesystem::path folder);

    // The entries of modVer: its Tesk sections (outside the channels) of a wanted module type, case aside; the time
    // each id is listed (now, seconds since 1970) goes into the store. Their intervals are then taken from updVer.
    // The number of entries.
    std::size_t readTeskEntries(const std::filesystem::path& updVer, const std::filesystem::path& modVer,
                                OptionStore* store, const std::vector<std::string>& wantedTypes, std::int64_t now);
    // Deletes the "*.pic" files of each entry's folder whose number is not decimal or below the entry's minimum.
    void pruneTeskFiles();
    // Empties the Tesk folder; 0x1017 when something could not be deleted.
    std::uint32_t removeAllTeskFiles();
    // Deletes the id folders whose id the store has not seen listed in the last seven days; 0x3104 without a
    // store, 0x1017 when something could not be deleted.
    std::uint32_t removeStaleTeskFolders(const OptionStore* store, std::int64_t now);
    // Gives the entries an interrupted rollback left named "<name>_rollback" their name back (up to the last
    // "_rollback"), never over an entry of that name; 0x101E when a rename failed.
    std::uint32_t undoTeskRollback();

    std::vector<TeskEntry> entries() const;
    const std::filesystem::path& folder() const noexcept { return m_folder; }

private:
    std::filesystem::path m_folder;
    mutable std::mutex m_lock;
    std::map<std::uint32_t, TeskEntry> m_entries;
};

// The option-store name of the time a Tesk id was last listed.
std::string teskLastAppearedName(std::uint32_t id);

// The types of the module packages a version file offers this host (outside the channels, for this platform, with a
// type, and for the host's update groups when inGroups is given), each once, case aside.
std::vector<std::string> wantedModuleTypes(const std::filesystem::path& versionFile,
                                           const std::function<bool(const std::string&)>& inGroups);

}  // namespace updater

#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace updater
{
class BackupStore;

namespace swap
{
constexpr std::uint32_t kNoUniqueName = 0x1002;
constexpr std::uint32_t kMoveFailed = 0x101E;
constexpr std::uint32_t kBadName = 0x1203;
}  // namespace swap

// New module files on their way into the modules folder (modules/<name>/<build>/<file>): each is staged in a
// "new_%08X" work folder of its build folder, and apply moves the file it replaces into an "old_%08X" folder
// before moving the new one in, so that undo can put every file back. The work folders go with the list; what of
// them cannot be deleted stays where it is (nothing deletes it at the next start) and is named by
// removeWorkFolders.
class ModuleSwapList
{
public:
    explicit ModuleSwapList(std::filesystem::path modulesFolder);
    ~ModuleSwapList();
    ModuleSwapList(const ModuleSwapList&) = delete;
    ModuleSwapList& operator=(const ModuleSwapList&) = delete;

    // Moves a produced file into staging for its module (the file name without its extension) and build. A file
    // name that is not a plain name (a separator, "." or "..") is refused.
    std::uint32_t stage(const std::filesystem::path& produced, const std::string& fileName, std::uint64_t build);
    // The same for a file that belongs to a module without being its module file (the module file's catalog):
    // it goes into the build folder of the module named.
    std::uint32_t stageFor(const std::filesystem::path& produced, const std::string& module,
                           const std::string& fileName, std::uint64_t build);
    // Swaps every staged file in, in staging order; 0 or the first failure (the swap stops there).
    std::uint32_t apply();
    // Puts back every move apply made; 0 or the last failing move's code.
    std::uint32_t undo();

    // Deletes the work folders of every entry (the staged and the replaced files with them) and forgets the
    // entries; the folders that could not be deleted, each once. The destructor does the same.
    std::vector<std::filesystem::path> removeWorkFolders();

    // For a host that installs afresh, once the swap succeeded: every build folder of a staged module whose number
    // is greater than the staged build has its entries moved into a new "switch_%08X" folder inside it, so that the
    // newer build is no longer loaded; the snapshots that name such a newer build of the module (on this
    // platform) are removed, their folders kept. Links are neither followed nor moved through. 0, or 0x101E when a
    // folder could not be set aside.
    std::uint32_t retireNewerBuilds(BackupStore* snapshots);

    std::size_t size() const noexcept { return m_entries.size(); }
    std::filesystem::path targetOf(std::size_t index) const { return m_entries.at(index).target; }

private:
    struct Entry
    {
        std::filesystem::path staged;
        std::filesystem::path target;
        std::filesystem::path backup;
        std::uint32_t state = 0;
    };
    static constexpr std::uint32_t kBackedUp = 1;
    static constexpr std::uint32_t kSwapped = 2;

    std::filesystem::path m_modulesFolder;
    std::vector<Entry> m_entries;
};

// A fresh folder name from pattern (with one "%08X") inside parent, made on disk; empty after 32 attempts.
std::filesystem::path makeUniqueFolder(const std::filesystem::path& parent, const char* pattern);

}  // namespace updater

#include "modules/updater/ModuleSwapList.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <system_error>

#include <boost/algorithm/string/predicate.hpp>

#include "modules/updater/BackupStore.h"
#include "modules/updater/ComponentInfo.h"
#include "modules/updater/InstalledModules.h"
#include "modules/updater/UpdaterFiles.h"
#include "platform/modules/ModuleText.h"

namespace updater
{
namespace
{
constexpr int kNameAttempts = 32;

bool moveFile(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::error_code error;
    std::filesystem::create_directories(to.parent_path(), error);
    std::filesystem::rename(from, to, error);
    return !error;
}

void removeFolder(const std::filesystem::path& folder)
{
    if (!folder.empty())
        deleteTree(folder);
}

// Deletes a work folder; false when some of it is still there.
bool removeWorkFolder(const std::filesystem::path& folder)
{
    std::error_code error;
    if (folder.empty() || !std::filesystem::exists(std::filesystem::symlink_status(folder, error)))
        return true;
    return deleteTree(folder);
}

// The module folder a snapshot's ORIG names: the text before its last separator.
std::string snapshotModuleOf(const BackupModule& module)
{
    const std::string orig = korvan_modules_framework::utf16ToUtf8(module.orig);
    const std::size_t cut = orig.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : orig.substr(0, cut);
}

// A snapshot written before platforms were read records 0, which stands for this one.
bool isThisPlatform(std::int32_t platform)
{
    return platform == 0 || platform == kThisPlatform;
}
}  // namespace

std::filesystem::path makeUniqueFolder(const std::filesystem::path& parent, const char* pattern)
{
    thread_local std::mt19937 generator{std::random_device{}()};
    std::error_code error;
    std::filesystem::create_directories(parent, error);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt)
    {
        char name[32];
        std::snprintf(name, sizeof name, pattern, static_cast<unsigned>(generator()));
        const std::filesystem::path candidate = parent / name;
        // create_directory answers false for a folder that was already there: the name is someone else's.
        if (std::filesystem::create_directory(candidate, error) && !error)
            return candidate;
    }
    return {};
}

ModuleSwapList::ModuleSwapList(std::filesystem::path modulesFolder) : m_modulesFolder(std::move(modulesFolder)) {}

ModuleSwapList::~ModuleSwapList()
{
    removeWorkFolders();
}

std::vector<std::filesystem::path> ModuleSwapList::removeWorkFolders()
{
    std::vector<std::filesystem::path> leftovers;
    for (const Entry& entry : m_entries)
    {
        for (const std::filesystem::path& folder : {entry.staged.parent_path(), entry.backup.parent_path()})
        {
            if (!removeWorkFolder(folder) && std::find(leftovers.begin(), leftovers.end(), folder) == leftovers.end())
                leftovers.push_back(folder);
        }
    }
    m_entries.clear();
    return leftovers;
}

std::uint32_t ModuleSwapList::stage(const std::filesystem::path& produced, const std::string& fileName,
                                    std::uint64_t build)
{
    return stageFor(produced, std::filesystem::path(fileName).stem().string(), fileName, build);
}

std::uint32_t ModuleSwapList::stageFor(const std::filesystem::path& produced, const std::string& module,
                                       const std::string& fileName, std::uint64_t build)
{
    if (!isPlainName(fileName) || !isPlainName(module))
        return swap::kBadName;
    const std::filesystem::path buildFolder = m_modulesFolder / module / std::to_string(build);
    Entry entry;
    const std::filesystem::path stagingFolder = makeUniqueFolder(buildFolder, "new_%08X");
    if (stagingFolder.empty())
        return swap::kNoUniqueName;
    entry.staged = stagingFolder / fileName;
    if (!moveFile(produced, entry.staged))
    {
        removeFolder(stagingFolder);
        return swap::kMoveFailed;
    }
    const std::filesystem::path backupFolder = makeUniqueFolder(buildFolder, "old_%08X");
    if (backupFolder.empty())
    {
        removeFolder(stagingFolder);
        return swap::kNoUniqueName;
    }
    entry.backup = backupFolder / fileName;
    entry.target = buildFolder / fileName;
    m_entries.push_back(std::move(entry));
    return 0;
}

std::uint32_t ModuleSwapList::apply()
{
    for (Entry& entry : m_entries)
    {
        std::error_code error;
        if (std::filesystem::exists(std::filesystem::symlink_status(entry.target, error)))
        {
            if (!moveFile(entry.target, entry.backup))
                return swap::kMoveFailed;
            entry.state |= kBackedUp;
        }
        if (!moveFile(entry.staged, entry.target))
            return swap::kMoveFailed;
        entry.state |= kSwapped;
    }
    return 0;
}

std::uint32_t ModuleSwapList::undo()
{
    std::uint32_t result = 0;
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it)
    {
        Entry& entry = *it;
        if ((entry.state & kSwapped) != 0)
        {
            if (moveFile(entry.target, entry.staged))
                entry.state &= ~kSwapped;
            else
                result = swap::kMoveFailed;
        }
        if ((entry.state & kBackedUp) != 0 && (entry.state & kSwapped) == 0)
        {
            if (moveFile(entry.backup, entry.target))
                entry.state &= ~kBackedUp;
            else
                result = swap::kMoveFailed;
        }
    }
    return result;
}

std::uint32_t ModuleSwapList::retireNewerBuilds(BackupStore* snapshots)
{
    bool allSetAside = true;
    std::vector<std::pair<std::filesystem::path, std::uint64_t>> done;
    for (const Entry& entry : m_entries)
    {
        const std::filesystem::path buildFolder = entry.target.parent_path();
        const std::filesystem::path moduleFolder = buildFolder.parent_path();
        const std::optional<std::uint64_t> build = parseDecimal64(buildFolder.filename().string());
        // A module's catalog has an entry of its own in the same build folder.
        if (!build || moduleFolder.parent_path() != m_modulesFolder ||
            std::find(done.begin(), done.end(), std::make_pair(moduleFolder, *build)) != done.end())
            continue;
        done.emplace_back(moduleFolder, *build);
        const std::string module = moduleFolder.filename().string();
        if (snapshots != nullptr)
            for (const BackupSnapshot& snapshot : snapshots->listSnapshots())
                for (const BackupModule& named : snapshot.modules)
                    if (named.build > *build && isThisPlatform(named.platform) &&
                        boost::algorithm::iequals(snapshotModuleOf(named), module))
                    {
                        snapshots->removeSnapshot(snapshot.timestamp, true);
                        break;
                    }
        if (!isRealDirectory(moduleFolder))
            continue;
        for (const std::filesystem::path& folder : entriesOf(moduleFolder))
        {
            const std::optional<std::uint64_t> newer = parseDecimal64(folder.filename().string());
            if (!newer || *newer <= *build)
                continue;
            // A link in the build folder's place is not moved through; a build already set aside stays as it is.
            if (!isRealDirectory(folder))
                allSetAside = false;
            else if (!isQuarantined(folder) && quarantineBuild(folder, quarantine::kSwitch).empty())
                allSetAside = false;
        }
    }
    return allSetAside ? 0 : swap::kMoveFailed;
}

}  // namespace updater

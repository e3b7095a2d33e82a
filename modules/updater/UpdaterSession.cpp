#include "modules/updater/UpdaterSession.h"

#include <optional>
#include <system_error>
#include <vector>

#include "platform/modules/ModuleFileLookup.h"

namespace updater
{
namespace
{
bool startsWithPrefix(const std::string& name)
{
    return name.compare(0, corelib::kModulePrefix.size(), corelib::kModulePrefix) == 0;
}

std::optional<std::uint64_t> parseDecimal64(const std::string& text)
{
    if (text.empty() || text.size() > 20)
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9')
            return std::nullopt;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

bool removeEntry(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::remove_all(path, error);
    return !error;
}

// Links are never followed: what they point to lies outside the modules folder.
bool isRealDirectory(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_directory(std::filesystem::symlink_status(path, error)) && !error;
}

bool isNonEmptyFile(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && std::filesystem::file_size(path, error) > 0 && !error;
}

std::vector<std::filesystem::path> entriesOf(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> entries;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    return entries;
}

// Tidies one module folder; false when something could not be deleted.
bool tidyModuleFolder(const std::filesystem::path& moduleFolder)
{
    bool allDeleted = true;
    const std::string moduleFile = moduleFolder.filename().string() + std::string(corelib::kModuleFileExtension);
    std::vector<std::pair<std::uint64_t, std::filesystem::path>> versions;
    for (const auto& entry : entriesOf(moduleFolder))
    {
        const auto number = parseDecimal64(entry.filename().string());
        std::error_code error;
        if (!number || !isRealDirectory(entry) || !isNonEmptyFile(entry / moduleFile))
        {
            allDeleted = removeEntry(entry) && allDeleted;
            continue;
        }
        for (const auto& inner : entriesOf(entry))
        {
            if (std::filesystem::is_directory(std::filesystem::symlink_status(inner, error)))
                allDeleted = removeEntry(inner) && allDeleted;
        }
        versions.emplace_back(*number, entry);
    }
    // The newest build stays; this engine keeps no backups, so every older build goes.
    std::uint64_t newest = 0;
    for (const auto& [number, path] : versions)
        newest = std::max(newest, number);
    for (const auto& [number, path] : versions)
    {
        if (number != newest)
            allDeleted = removeEntry(path) && allDeleted;
    }
    std::error_code error;
    if (std::filesystem::is_empty(moduleFolder, error) && !error)
        allDeleted = removeEntry(moduleFolder) && allDeleted;
    return allDeleted;
}

std::uint32_t tidyModulesFolder(const std::filesystem::path& modulesFolder)
{
    // The modules folder is configurable: a folder without the framework core's folder may be anything, and
    // everything in it that is not a module would go.
    if (!isRealDirectory(modulesFolder) || !isRealDirectory(modulesFolder / std::string(corelib::kModuleCoreName)))
        return result::kNoCore;
    bool allDeleted = true;
    for (const auto& entry : entriesOf(modulesFolder))
    {
        const std::string name = entry.filename().string();
        std::error_code error;
        if (!startsWithPrefix(name))
            allDeleted = removeEntry(entry) && allDeleted;
        else if (isRealDirectory(entry))
            allDeleted = tidyModuleFolder(entry) && allDeleted;
        else if (std::filesystem::is_symlink(std::filesystem::symlink_status(entry, error)))
            continue;
        else if (std::filesystem::file_size(entry, error) == 0 && !error)
            allDeleted = removeEntry(entry) && allDeleted;
    }
    return allDeleted ? result::kSuccess : result::kDeletionFailed;
}
}  // namespace

std::unique_ptr<UpdaterSession> createSession(const std::filesystem::path& downloadFolder,
                                              const std::filesystem::path& modulesFolder,
                                              const std::string& productVersion, const std::string& productCode)
{
    if (modulesFolder.empty())
        return nullptr;
    auto session = std::make_unique<UpdaterSession>();
    session->downloadFolder = downloadFolder;
    session->updfilesFolder = downloadFolder / "updfiles";
    session->backupFolder = downloadFolder / "backup";
    session->cacheFolder = downloadFolder / "cache";
    session->modulesFolder = modulesFolder;
    session->productVersion = productVersion.substr(0, 31);
    session->productCode = productCode.substr(0, 63);
    return session;
}

std::uint32_t setState(UpdaterSession& session, std::uint32_t newState)
{
    const std::uint32_t previous = session.state;
    session.state = newState;
    if (session.options != nullptr && session.options->callback != nullptr)
    {
        std::uint32_t word = newState;
        session.options->callback(message::kState, &word, session.options->userData);
    }
    return previous;
}

std::uint32_t run(UpdaterSession* session, const UpdaterEngineOptions* options, std::uint32_t& resultFlags)
{
    if (session == nullptr)
        return result::kNoSession;
    if (options == nullptr)
        return result::kNoOptions;
    const std::lock_guard lock(session->lock);
    session->resultFlags = 0;
    session->options = options;
    const std::uint32_t previous = setState(*session, state::kPreparing);
    // The version file is fetched over the update servers' protocols, which this engine does not have.
    const std::uint32_t outcome = result::kProtocolNotSupported;
    session->lastError = outcome;
    resultFlags = session->resultFlags;
    setState(*session, previous);
    return outcome;
}

std::uint32_t cleanModules(UpdaterSession* session, const UpdaterEngineOptions* options)
{
    if (session == nullptr)
        return result::kNoSession;
    if (options == nullptr)
        return result::kNoOptions;
    if (options->callback == nullptr)
        return result::kNoCallback;
    const std::lock_guard lock(session->lock);
    if (session->state != state::kReady)
        return result::kRunInProgress;
    session->options = options;
    const std::uint32_t previous = setState(*session, state::kUpdated);
    const std::uint32_t outcome = tidyModulesFolder(session->modulesFolder);
    setState(*session, previous);
    return outcome;
}

}  // namespace updater

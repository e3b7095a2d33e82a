#include "common/system/AppDataDirectory.h"

#include <filesystem>
#include <system_error>

#include "common/config/ApplicationFileLocations.h"
#include "common/config/MachineRegistry.h"
#include "platform/Registry.h"

namespace utils
{

namespace
{

// A recorded folder longer than this did not fit the value buffer and is not used.
constexpr std::size_t kMaxRecordedPath = 259;

const char* roleFolder(int role)
{
    switch (role)
    {
    case kAgentRole:
        return "Korvan/Sentivar Connector";
    case kServerRole:
        return "Korvan/Sentivar Server";
    default:
        return "Korvan/Sentivar";
    }
}

}  // namespace

const char* appDataRegistryKey(int role)
{
    switch (role)
    {
    case kAgentRole:
        return "Software\\Korvan\\Sentivar\\Agent\\CurrentVersion\\Info";
    case kServerRole:
        return "Software\\Korvan\\Sentivar\\Server\\CurrentVersion\\Info";
    default:
        return nullptr;
    }
}

std::string resolveAppDataDir(const std::optional<std::string>& configured, int role,
                              const ApplicationFileLocations& locations, const platform::Registry* registry)
{
    if (configured)
        return *configured;

    std::string directory;
    if (const char* key = appDataRegistryKey(role); key != nullptr && registry != nullptr)
    {
        const std::optional<std::string> recorded = registry->readString(key, "AppDataDir");
        if (recorded && recorded->size() <= kMaxRecordedPath)
            directory = *recorded;
    }
    if (directory.empty())
    {
        const std::string base = locations.allUsersProfileDirectory();
        directory =
            base.empty() ? std::string(roleFolder(role)) : (std::filesystem::path(base) / roleFolder(role)).string();
    }

    std::error_code ignored;
    std::filesystem::create_directories(directory, ignored);
    return directory;
}

std::string resolveAppDataDir(const std::optional<std::string>& configured, int role)
{
    if (configured)
        return *configured;
    const auto registry = appDataRegistryKey(role) != nullptr ? getMachineRegistry() : nullptr;
    return resolveAppDataDir(configured, role, getApplicationFileLocations(), registry.get());
}

}  // namespace utils

#pragma once

#include <optional>
#include <string>

namespace platform
{
class Registry;
}

namespace utils
{

class ApplicationFileLocations;

// Application roles: 0 the agent side, 1 the server side, any other value neither.
inline constexpr int kAgentRole = 0;
inline constexpr int kServerRole = 1;

// Registry key that records a role's data folder in its value "AppDataDir"; null for other roles.
const char* appDataRegistryKey(int role);

// The application data directory: a configured value (even empty) as it is; else the folder recorded in
// the machine's registry for the role; else the role's folder under the all-users data folder. The
// directory is created when missing (a failure shows when it is first written to).
std::string resolveAppDataDir(const std::optional<std::string>& configured, int role);
// The same over the given locations and registry (null: no registry).
std::string resolveAppDataDir(const std::optional<std::string>& configured, int role,
                              const ApplicationFileLocations& locations, const platform::Registry* registry);

}  // namespace utils

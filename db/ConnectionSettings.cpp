/*
 * Judges the MySQL plug-in path by its form alone, under the platform's own path rules; the disk
 * is not consulted.
 */
#include "db/ConnectionSettings.h"

#include <filesystem>

namespace dbc
{

std::optional<std::string> mySqlPluginPathError(const std::string& path)
{
    if (path.empty() || std::filesystem::path(path).is_absolute())
        return std::nullopt;
    return "Cannot load MySql configuration: MySql.PluginPath must be an absolute path: \"" + path + "\"";
}

}  // namespace dbc

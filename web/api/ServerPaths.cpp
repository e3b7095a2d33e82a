#include "web/api/ServerPaths.h"

#include <system_error>

#include "common/config/ConfigurationManager.h"

namespace api_helper
{

std::optional<std::filesystem::path> ServerPaths::getCertsCaStorePath(const utils::ConfigurationManager& configuration)
{
    return getExistingPathSetting(configuration, "Server.CertsCaStorePath", "certs/ca");
}

std::optional<std::filesystem::path>
ServerPaths::getExistingPathSetting(const utils::ConfigurationManager& configuration, std::string_view key,
                                    const std::string& defaultPath)
{
    const std::filesystem::path path = configuration.getPathAtPath(key, defaultPath);
    if (path.empty())
        return std::nullopt;
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status))
        return std::nullopt;
    return path;
}

}  // namespace api_helper

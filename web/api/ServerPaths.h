#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace utils
{
class ConfigurationManager;
}

namespace api_helper
{

// Paths the server reads from its settings and uses only when something is there.
class ServerPaths
{
public:
    // The directory of trusted certificate authorities (Server.CertsCaStorePath, default "certs/ca"
    // beside the configuration file) when it exists.
    static std::optional<std::filesystem::path> getCertsCaStorePath(const utils::ConfigurationManager& configuration);

    // The path of the setting (a relative default resolved beside the configuration file) when anything
    // exists there; nothing when it does not or its status cannot be read.
    static std::optional<std::filesystem::path> getExistingPathSetting(const utils::ConfigurationManager& configuration,
                                                                       std::string_view key,
                                                                       const std::string& defaultPath);
};

}  // namespace api_helper

/*
 * Takes the downloads folder from the settings; a missing or empty Server.DownloadsDir falls back
 * to a fixed subfolder of the application data directory.
 */
#include "agents/downloads/DownloadsDirectory.h"

#include <string>

#include "common/config/ConfigurationManager.h"

namespace agents
{

std::filesystem::path getDownloadsDirectory(const utils::ConfigurationManager& configuration)
{
    const std::string configured = configuration.getPathAtPath("Server.DownloadsDir", std::string());
    if (!configured.empty())
        return configured;
    return configuration.appDataDirectory(true) / "downloads";
}

}  // namespace agents

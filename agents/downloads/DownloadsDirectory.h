#pragma once

#include <filesystem>

namespace utils
{
class ConfigurationManager;
}

namespace agents
{

// Where module and file downloads from agents are stored: Server.DownloadsDir (relative to the settings
// file's folder) when it is set, else "downloads" in the application data folder.
std::filesystem::path getDownloadsDirectory(const utils::ConfigurationManager& configuration);

}  // namespace agents

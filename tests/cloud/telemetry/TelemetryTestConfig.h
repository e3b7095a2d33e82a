#pragma once

#include <fstream>
#include <memory>
#include <string>

#include "common/config/ConfigurationManager.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

namespace vqtest
{

// A server configuration read from an INI file with the given text, in a folder of its own.
class TelemetryTestConfig
{
public:
    explicit TelemetryTestConfig(const std::string& iniText = "")
    {
        std::ofstream(m_dir / "VqServer.ini") << "[Server]\nAppDataDir=" << m_dir.path().string() << "\n" << iniText;
        configuration = std::make_unique<utils::ConfigurationManager>(log, m_dir / "VqServer.ini",
                                                                      utils::ConfigurationManager::Role::Server);
    }

    const std::filesystem::path& dir() const { return m_dir.path(); }

    RecordingReporter log;
    std::unique_ptr<utils::ConfigurationManager> configuration;

private:
    TempDir m_dir{"vq-telemetry"};
};

}  // namespace vqtest

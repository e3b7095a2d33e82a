#pragma once

#include <cstdint>
#include <string>

#include "common/utils/Ticks.h"

namespace utils
{
class ConfigurationManager;
}

namespace console
{

// How the server reaches the management console (both connectors), read once from section TalisoServer.
struct TalisoConnectionSettings
{
    std::string serverHostname = "localhost";
    std::uint16_t serverPort = 2223;
    std::string serverConsoleUrl;
    std::string username = "Administrator";
    std::string password;  // never logged
    utils::Ticks requestTimeout = std::chrono::seconds(30);
    bool enableLogging = false;
    std::string vqServerDetectionEndpoint;
    std::string vqServerIncidentEndpoint;

    // `serverBaseUrl` is this server's public web address; the link bases are built on it.
    static TalisoConnectionSettings read(const utils::ConfigurationManager& configuration,
                                         const std::string& serverBaseUrl);

    // The log form; the password and the incident link base are left out.
    std::string toString() const;
};

}  // namespace console

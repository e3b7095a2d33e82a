#pragma once

#include <string>

namespace utils
{
class ConfigurationManager;
}

namespace application
{

struct Configuration;

// Which HTTP servers the application builds from its listener settings, with the names they carry.
struct ServerLayout
{
    // Plain HTTP that sends browsers to HTTPS; none when the console itself is served without TLS.
    bool redirection = false;
    // "SecureFrontendServer" over TLS, or "UnsecureFrontendServer" on the plain listener.
    std::string webConsoleName;
    bool webConsoleSecure = true;
    // The agents use the web console's server when both HTTPS records name the same port.
    bool dataServerIsWebConsole = false;
};

// Reads Server.useUnsecureConnection (false) and lays out the servers for the snapshot's listeners.
ServerLayout planServers(const utils::ConfigurationManager& configuration, const Configuration& snapshot);

}  // namespace application

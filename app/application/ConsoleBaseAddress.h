#pragma once

#include <string>

namespace utils
{
class ConfigurationManager;
}

namespace application
{

struct Configuration;

// The web console's own address as the console connector hands it on: "https://<host>:<port>" on the secure
// listener, or "http://<host>:<port>" on the plain one when the console is served without TLS; the host from
// Server.PublicHostname or else this computer's name.
std::string consoleBaseAddress(const utils::ConfigurationManager& configuration, const Configuration& snapshot);

}  // namespace application

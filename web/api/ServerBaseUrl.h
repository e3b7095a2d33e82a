#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace utils
{
class ConfigurationManager;
}

namespace api_helper
{

// The scheme, host and port of absolute links to this server, without a trailing slash. The client's
// own Host header is preferred, so that links work through whatever name the client used, but only a
// well-formed host that the server is configured to answer to: this computer's public host name
// (Server.PublicHostname, or its fully qualified name), "localhost", or a name listed in
// Server.PublicHostAliases (comma-separated). Anything else, a header with control characters
// included, falls back to the configured public address. The scheme always follows Server.PublicHttps.
// headers are the request's (name, value) pairs in arrival order; the first Host header counts.
std::string buildServerBaseUrl(const utils::ConfigurationManager& configuration, std::uint16_t defaultPort,
                               std::span<const std::pair<std::string, std::string>> headers);

// Whether a Host header value names one of the accepted hosts, with an optional port, and nothing else.
bool isAcceptedHostHeader(std::string_view value, std::span<const std::string> acceptedHosts);

}  // namespace api_helper

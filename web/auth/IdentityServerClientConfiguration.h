#pragma once

#include <cstdint>
#include <string>

#include "common/utils/Ticks.h"

class IReporting;

namespace utils
{
class ConfigurationManager;
}

namespace web
{

// The settings of the identity server client, read once when the token provider is created. The section
// is "IdentityServerClient", or "IdentityServerClient_" followed by the section's "Environment" value.
struct IdentityServerClientConfiguration
{
    std::string host;
    std::uint16_t port = 443;
    std::string discoveryUri = "/.well-known/openid-configuration";
    utils::Ticks discoveryRefreshInterval{11 * utils::kTicksPerHour};
    utils::Ticks jwksRefreshInterval{9 * utils::kTicksPerHour};
    // An unknown key id may refresh the key set early, but never more often than this: a token with a
    // made-up key id must not turn into a request to the identity server each time.
    utils::Ticks jwksMinimumRefreshInterval{30 * utils::kTicksPerSecond};
    bool verifyCert = true;
    std::string clientId;
    // Never logged; it travels only inside token requests and the ping credential.
    std::string clientSecret;
    std::string caStorePath;
    utils::Ticks tokenRefreshInterval{30 * utils::kTicksPerMinute};
    int logging = 0;
    std::string scope;
    std::string logoutRedirectUri;
    std::string redirectUri;
    utils::Ticks pingInterval{60 * utils::kTicksPerSecond};
    std::string pingUri = "/endpoint/keepalive/ping";
    int retryCounter = 5;
    utils::Ticks userInfoRefreshInterval{60 * utils::kTicksPerSecond};
    // Bound of each step of one attempt (connect, send, receive): a login waits on the identity server on
    // a listener thread, so a server that accepts and never answers must not hold it for long.
    utils::Ticks requestTimeout{30 * utils::kTicksPerSecond};
    // What a token's "aud" must name; the client id unless "Audience" says otherwise.
    std::string audience;

    IdentityServerClientConfiguration() = default;
    explicit IdentityServerClientConfiguration(const utils::ConfigurationManager& configuration);

    static constexpr const char* kBaseSection = "IdentityServerClient";
    static constexpr const char* kDefaultScope = "openid profile identity vesk offline_access vq_server";
};

// The client's section name in the configuration.
std::string identityServerClientSection(const utils::ConfigurationManager& configuration);

// The client secret: "ClientSecret" of the section, or the content of the file that "ClientSecretFile"
// names when only the service user can read it. Empty when neither gives one.
std::string readIdentityServerClientSecret(const utils::ConfigurationManager& configuration,
                                           const std::string& section);

// This server's public base URL when no request is at hand: "http{s}://host[:port]" from
// Server.PublicHttps, Server.PublicHostname (else the machine's name) and Server.PublicPort.
std::string identityServerRedirectBase(const utils::ConfigurationManager& configuration, int defaultPort);

}  // namespace web

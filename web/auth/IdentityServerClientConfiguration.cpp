#include "web/auth/IdentityServerClientConfiguration.h"

#include <atomic>
#include <optional>
#include <string>

#include "common/config/ConfigurationManager.h"
#include "common/config/CredentialsStore.h"
#include "common/reporting/IReporting.h"
#include "common/system/ComputerName.h"

namespace web
{

std::string identityServerClientSection(const utils::ConfigurationManager& configuration)
{
    const std::string environment =
        configuration.getSectionString(IdentityServerClientConfiguration::kBaseSection, "Environment", "");
    if (environment.empty())
        return IdentityServerClientConfiguration::kBaseSection;
    return std::string(IdentityServerClientConfiguration::kBaseSection) + "_" + environment;
}

std::string readIdentityServerClientSecret(const utils::ConfigurationManager& configuration, const std::string& section)
{
    IReporting& reporting = configuration.reporting();
    std::string secret = configuration.getSectionString(section, "ClientSecret", "");
    if (!secret.empty())
    {
        // Said once per process: where the secret was found, never the secret.
        static std::atomic<bool> warned{false};
        if (!warned.exchange(true))
            reporting.info("{}.ClientSecret is read in clear text from the configuration; keep it in a file "
                           "readable by the service user only ({}.ClientSecretFile)",
                           section, section);
        return secret;
    }
    const std::string path = configuration.getSectionString(section, "ClientSecretFile", "");
    if (path.empty())
        return {};
    auto fromFile = utils::readPrivateSecretFile(path, reporting, section.c_str(), "ClientSecretFile");
    return fromFile ? std::move(*fromFile) : std::string();
}

std::string identityServerRedirectBase(const utils::ConfigurationManager& configuration, int defaultPort)
{
    const bool https = configuration.getBoolAtPath("Server.PublicHttps", true);
    const int port = configuration.getIntAtPath("Server.PublicPort", defaultPort);
    std::string host = configuration.getStringAtPath("Server.PublicHostname", "");
    if (host.empty())
        host = utils::getComputerFqdn().value_or("localhost");
    std::string url = std::string(https ? "https" : "http") + "://" + host;
    if (port != 0)
        url += ":" + std::to_string(port);
    return url;
}

IdentityServerClientConfiguration::IdentityServerClientConfiguration(const utils::ConfigurationManager& configuration)
{
    const std::string section = identityServerClientSection(configuration);
    host = configuration.getSectionString(section, "Host", "");
    port = static_cast<std::uint16_t>(configuration.getInt(section, "Port", 443));
    discoveryUri = configuration.getSectionString(section, "DiscoveryUri", discoveryUri);
    discoveryRefreshInterval = configuration.getDuration(section, "DiscoveryRefresh", discoveryRefreshInterval);
    jwksRefreshInterval = configuration.getDuration(section, "JwksRefresh", jwksRefreshInterval);
    jwksMinimumRefreshInterval = configuration.getDuration(section, "JwksMinimumRefresh", jwksMinimumRefreshInterval);
    verifyCert = configuration.getBool(section, "VerifyCert", true);
    clientId = configuration.getSectionString(section, "ClientId", "");
    clientSecret = readIdentityServerClientSecret(configuration, section);
    caStorePath = configuration.getPathAtPath("Agent.CaStorePath", "certs");
    tokenRefreshInterval = configuration.getDuration(section, "TokenRefresh", tokenRefreshInterval);
    logging = configuration.getInt(section, "Log", 0);
    scope = configuration.getSectionString(section, "ClientScope", kDefaultScope);
    redirectUri = identityServerRedirectBase(configuration, 443);
    logoutRedirectUri = redirectUri;
    pingInterval = configuration.getDuration(section, "PingInterval", pingInterval);
    pingUri = configuration.getSectionString(section, "PingUri", pingUri);
    retryCounter = configuration.getInt(section, "RetryCounter", retryCounter);
    userInfoRefreshInterval = configuration.getDuration(section, "UserInfoRefresh", userInfoRefreshInterval);
    requestTimeout = configuration.getDuration(section, "RequestTimeout", requestTimeout);
    audience = configuration.getSectionString(section, "Audience", clientId);
}

}  // namespace web

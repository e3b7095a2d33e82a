/*
 * Reads the connection settings key by key, with a default for each, and renders them as text
 * without the password. Credentials come from the credentials store first and from the
 * configuration second, and user name and password are replaced together or not at all.
 */
#include "console/connector/TalisoConnectionSettings.h"

#include <fmt/format.h>

#include "common/config/ConfigurationManager.h"
#include "common/config/CredentialsStore.h"

namespace console
{

TalisoConnectionSettings TalisoConnectionSettings::read(const utils::ConfigurationManager& configuration,
                                                        const std::string& serverBaseUrl)
{
    TalisoConnectionSettings settings;
    settings.serverHostname = configuration.getStringAtPath("TalisoServer.Host", "localhost");
    settings.serverPort = configuration.getUShortAtPath("TalisoServer.Port", 2223);
    // Built from the host read above, so the order matters. The default link uses port 443
    // whatever TalisoServer.Port says.
    settings.serverConsoleUrl = configuration.getStringAtPath(
        "TalisoServer.ConsoleUrl", fmt::format("https://{0}:443/taliso/webconsole/", settings.serverHostname));

    // Held in locals so that a lookup that fails halfway cannot overwrite the default user name.
    std::string user;
    std::string secret;
    bool haveCredentials = false;
    if (const std::shared_ptr<utils::CredentialsStore> store = utils::getCredentialsStore())
        haveCredentials = store->read(utils::CredentialKind::TalisoServer, user, secret, configuration.role());
    if (!haveCredentials)
    {
        // Drops whatever a failed store read left behind, so the pair cannot mix two sources. A
        // pair from the configuration also needs a non-empty user name.
        user.clear();
        secret.clear();
        haveCredentials = utils::readCredentialsFromConfiguration(&configuration, utils::CredentialKind::TalisoServer,
                                                                  user, secret) &&
                          !user.empty();
    }
    // Without credentials the user name stays "Administrator" and the password stays empty.
    if (haveCredentials)
    {
        settings.username = user;
        settings.password = secret;
    }

    settings.requestTimeout = std::chrono::seconds(configuration.getIntAtPath("TalisoServer.MaxWaitUntilReady", 30));
    settings.enableLogging = configuration.getBoolAtPath("TalisoServer.Log", false);
    // The base is followed by "/console/detection" as it stands, so it is expected without a
    // trailing slash.
    settings.vqServerDetectionEndpoint =
        fmt::format("{}", serverBaseUrl) + fmt::format("/{}", "console") + fmt::format("/{}", "detection");
    settings.vqServerIncidentEndpoint =
        fmt::format("{}", serverBaseUrl) + fmt::format("/{}", "console") + fmt::format("/{}", "incident");
    return settings;
}

std::string TalisoConnectionSettings::toString() const
{
    return fmt::format("serverHostname='{}' serverPort={} serverConsoleUrl='{}' username='{}' requestTimeout={}s  "
                       "enableLogging={} vqServerDetectionEndpoint='{}'",
                       serverHostname, serverPort, serverConsoleUrl, username,
                       std::chrono::duration_cast<std::chrono::seconds>(requestTimeout).count(), enableLogging,
                       vqServerDetectionEndpoint);
}

}  // namespace console

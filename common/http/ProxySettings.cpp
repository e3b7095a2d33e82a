#include "common/http/ProxySettings.h"

#include <exception>

#include "common/config/ConfigurationManager.h"
#include "common/config/CredentialsStore.h"

namespace http
{

namespace
{

constexpr std::uint16_t kDefaultProxyPort = 3128;

ProxySettings readSettingsOrThrow(const utils::ConfigurationManager& configuration,
                                  utils::CredentialsStore* credentials)
{
    ProxySettings proxy;
    if (!configuration.getBool("Proxy", "Enabled", false))
        return proxy;

    bool stored = false;
    try
    {
        if (credentials)
            stored = credentials->read(utils::CredentialKind::Proxy, proxy.user, proxy.password, configuration.role());
    }
    catch (const std::exception&)
    {
        stored = false;
    }
    if (!stored)
    {
        proxy.user.clear();
        proxy.password.clear();
        // Whatever the configuration holds is used, even when it reports nothing usable.
        utils::readCredentialsFromConfiguration(&configuration, utils::CredentialKind::Proxy, proxy.user,
                                                proxy.password);
    }
    proxy.address = configuration.getSectionString("Proxy", "Address", "");
    proxy.port = configuration.getUShortAtPath("Proxy.Port", kDefaultProxyPort);
    proxy.useDirectConnectionIfServerNotAvailable =
        configuration.getBool("Proxy", "UseDirectConnectionIfServerNotAvailable", false);
    proxy.enabled = true;
    return proxy;
}

// Unreadable settings give a disabled proxy: no caller can do better with an error here.
ProxySettings readSettings(const utils::ConfigurationManager& configuration, utils::CredentialsStore* credentials)
{
    try
    {
        return readSettingsOrThrow(configuration, credentials);
    }
    catch (const std::exception&)
    {
        return ProxySettings{};
    }
}

}  // namespace

ProxySettings readProxySettings(const utils::ConfigurationManager& configuration, int /*service*/)
{
    std::shared_ptr<utils::CredentialsStore> credentials;
    try
    {
        if (configuration.getBool("Proxy", "Enabled", false))
            credentials = utils::getCredentialsStore();
    }
    catch (const std::exception&)
    {
        // No store: the configured credentials are used.
    }
    return readSettings(configuration, credentials.get());
}

ProxySettings readProxySettings(const utils::ConfigurationManager& configuration, int /*service*/,
                                utils::CredentialsStore& credentials)
{
    return readSettings(configuration, &credentials);
}

}  // namespace http

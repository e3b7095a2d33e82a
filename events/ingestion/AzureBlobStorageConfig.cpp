#include "events/ingestion/AzureBlobStorageConfig.h"

#include <exception>

#include "common/config/ConfigurationManager.h"
#include "common/config/CredentialsStore.h"
#include "common/reporting/IReporting.h"

namespace events
{

namespace
{

std::optional<utils::CredentialKind> keyKindOf(std::string_view section)
{
    if (section == "AzureBlobCloud")
        return utils::CredentialKind::AzureBlobCloudKey;
    if (section == "JsonEventsStorage")
        return utils::CredentialKind::JsonEventsStorageKey;
    return std::nullopt;
}

// The stored key first, then the configured one (clear text, or the private file).
std::optional<std::string> findAccountKey(const utils::ConfigurationManager& configuration, std::string_view section,
                                          utils::CredentialsStore* credentials)
{
    const auto kind = keyKindOf(section);
    std::string user;
    std::string secret;
    if (kind)
    {
        try
        {
            std::shared_ptr<utils::CredentialsStore> own;
            if (!credentials)
            {
                own = utils::getCredentialsStore();
                credentials = own.get();
            }
            if (credentials && credentials->read(*kind, user, secret, configuration.role()) && !secret.empty())
                return secret;
        }
        catch (const std::exception&)
        {
            // No store on this machine: the configuration is all there is.
        }
        secret.clear();
        if (utils::readCredentialsFromConfiguration(&configuration, *kind, user, secret))
            return secret;
    }
    // An empty value counts as present, and so does a clear value of a section outside the store's table.
    return configuration.findValue(std::string(section) + ".accountKey");
}

}  // namespace

std::optional<AzureBlobStorageConfig> readAzureBlobStorageConfig(const utils::ConfigurationManager& configuration,
                                                                 IReporting& reporting, std::string_view section,
                                                                 utils::CredentialsStore* credentials)
{
    const std::string prefix = std::string(section) + ".";
    auto accountName = configuration.findValue(prefix + "accountName");
    auto containerName = configuration.findValue(prefix + "containerName");
    auto blobEndpoint = configuration.findValue(prefix + "blobEndpoint");
    const bool keySettingPresent =
        configuration.findValue(prefix + "accountKey") || configuration.findValue(prefix + "accountKeyFile");
    std::optional<std::string> accountKey;
    if (accountName || containerName || keySettingPresent)
        accountKey = findAccountKey(configuration, section, credentials);

    if (accountName && accountKey && containerName)
    {
        AzureBlobStorageConfig config;
        config.accountName = std::move(*accountName);
        config.accountKey = std::move(*accountKey);
        config.containerName = std::move(*containerName);
        config.blobEndpoint = blobEndpoint.value_or(std::string());
        config.useHttps = configuration.getBoolAtPath(prefix + "useHttps", true);
        config.maxConcurrency = configuration.getIntAtPath(prefix + "maxConcurrency", 16);
        return config;
    }
    if (!accountName && !accountKey && !containerName)
        return std::nullopt;
    if (!accountName)
        reporting.critical("Incomplete data for Azure blob storage: \"accountName\" is missing");
    if (!accountKey)
        reporting.critical("Incomplete data for Azure blob storage: \"accountKey\" is missing");
    return std::nullopt;
}

}  // namespace events

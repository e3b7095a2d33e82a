#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace utils
{
class CredentialsStore;
}
class IReporting;

namespace utils
{
class ConfigurationManager;
}

namespace events
{

// Where a blob storage keeps its entries: one container of one storage account.
struct AzureBlobStorageConfig
{
    std::string accountName;
    std::string accountKey;  // Base64 text of the shared key; a secret, never logged
    std::string containerName;
    // "host[:port][/path]", optionally with its scheme; empty selects the service's default endpoint.
    std::string blobEndpoint;
    bool useHttps = true;
    std::int32_t maxConcurrency = 16;
};

// The settings of one section ("AzureBlobCloud", "JsonEventsStorage"); empty when blob storage is not
// configured there or the settings are incomplete (the latter is reported). The account key comes from
// the credential store, else from the section's accountKey, else from the file that accountKeyFile names
// when only the service user can read it. `credentials` is asked only when the section has some of these
// settings; null asks the process's store.
std::optional<AzureBlobStorageConfig> readAzureBlobStorageConfig(const utils::ConfigurationManager& configuration,
                                                                 IReporting& reporting, std::string_view section,
                                                                 utils::CredentialsStore* credentials = nullptr);

}  // namespace events

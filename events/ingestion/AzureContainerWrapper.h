#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "events/ingestion/AzureBlobStorageConfig.h"
#include "events/ingestion/AzureOutcome.h"

class IReporting;

namespace utils
{
class ITimeSource;
}

namespace events
{

class IAzureBlobClient;

// One blob container of one storage account: owns the client, makes sure at start that the container
// exists, and turns failed outcomes into the exceptions the storage's callers tell apart.
class AzureContainerWrapper
{
public:
    // Builds our own client from the settings (its requests dated by `time`) and connects. Throws AzureBlobStorageException (or one of its
    // two kinds, as the service's status says) with the label "connect" when the container can neither be
    // created nor found, and when the settings cannot be used.
    AzureContainerWrapper(const AzureBlobStorageConfig& settings, IReporting& reporting, utils::ITimeSource& time);
    // The same over a given client.
    AzureContainerWrapper(const AzureBlobStorageConfig& settings, IReporting& reporting,
                          std::shared_ptr<IAzureBlobClient> client);
    ~AzureContainerWrapper();
    AzureContainerWrapper(const AzureContainerWrapper&) = delete;
    AzureContainerWrapper& operator=(const AzureContainerWrapper&) = delete;

    IAzureBlobClient& client() const noexcept { return *m_client; }
    const std::string& containerName() const noexcept { return m_containerName; }

    // Returns on success; otherwise throws AzureBlobStorageServerBusyException for the status "503",
    // AzureBlobStorageBlobNotFoundException for "404" and AzureBlobStorageException for anything else.
    static void check(bool success, const AzureError& error, std::string_view label);
    template <typename Response>
    static void check(const AzureOutcome<Response>& outcome, std::string_view label)
    {
        check(outcome.success, outcome.error, label);
    }

private:
    void connect();

    std::string m_accountName;
    std::string m_containerName;
    std::string m_blobEndpoint;
    bool m_useHttps;
    std::int32_t m_maxConcurrency;
    IReporting& m_reporting;
    std::shared_ptr<IAzureBlobClient> m_client;
};

}  // namespace events

#pragma once

#include <memory>
#include <string>

#include "common/utils/ITimeSource.h"
#include "common/utils/Ticks.h"
#include "events/ingestion/AzureBlobStorageConfig.h"
#include "events/ingestion/IAzureBlobClient.h"

namespace events
{

// Our own small blob service client over HTTP/1.1, plain or TLS: requests signed with the account's
// shared key, maxConcurrency connections each served by a thread of its own that keeps its connection
// open between requests. A request that finds its kept connection closed by the service is sent once
// more on a new one; nothing else is retried. Failures never throw: they come back as outcomes whose code
// is the HTTP status, or "transport" when no reply came.
class AzureBlobClient : public IAzureBlobClient
{
public:
    struct Options
    {
        // Bounds each step of a request: connecting, the TLS handshake, sending, reading the reply.
        utils::Ticks requestTimeout = utils::Ticks(600'000'000);  // 60 s
        // A PEM file of certificates trusted besides the system's (tests' own authority); empty for none.
        std::string trustedCertificates;
    };

    // Throws std::invalid_argument for an endpoint that cannot be used or a key that is not Base64.
    AzureBlobClient(const AzureBlobStorageConfig& settings, utils::ITimeSource& time, Options options);
    // Requests still waiting are answered with a "cancelled" failure; running ones finish first.
    ~AzureBlobClient() override;
    AzureBlobClient(const AzureBlobClient&) = delete;
    AzureBlobClient& operator=(const AzureBlobClient&) = delete;

    std::future<AzureOutcome<>> createContainer(const std::string& container) override;
    std::future<AzureOutcome<>> uploadBlockBlob(const std::string& container, const std::string& blob, std::string data,
                                                const AzureMetadata& metadata) override;
    std::future<AzureOutcome<>> deleteBlob(const std::string& container, const std::string& blob,
                                           bool deleteSnapshots) override;
    std::future<AzureOutcome<>> setBlobMetadata(const std::string& container, const std::string& blob,
                                                const AzureMetadata& metadata) override;
    std::future<AzureOutcome<std::string>> downloadBlob(const std::string& container, const std::string& blob) override;
    std::future<AzureOutcome<AzureBlobPage>> listBlobsSegmented(const std::string& container,
                                                                const std::string& delimiter, const std::string& marker,
                                                                const std::string& prefix, int maxResults) override;

    // "https://host:port/path" as the requests go, for messages.
    std::string endpointText() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace events

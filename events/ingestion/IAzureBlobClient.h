#pragma once

#include <future>
#include <string>

#include "events/ingestion/AzureBlobListing.h"
#include "events/ingestion/AzureOutcome.h"

namespace events
{

// The blob service requests the blob storage makes. Blob names are the service's own (not escaped);
// the client escapes them for the URL. Every call returns at once with the future of its outcome.
class IAzureBlobClient
{
public:
    virtual ~IAzureBlobClient() = default;

    virtual std::future<AzureOutcome<>> createContainer(const std::string& container) = 0;
    // Replaces a blob of that name, metadata included.
    virtual std::future<AzureOutcome<>> uploadBlockBlob(const std::string& container, const std::string& blob,
                                                        std::string data, const AzureMetadata& metadata) = 0;
    virtual std::future<AzureOutcome<>> deleteBlob(const std::string& container, const std::string& blob,
                                                   bool deleteSnapshots) = 0;
    // Replaces all of the blob's metadata.
    virtual std::future<AzureOutcome<>> setBlobMetadata(const std::string& container, const std::string& blob,
                                                        const AzureMetadata& metadata) = 0;
    // The whole blob.
    virtual std::future<AzureOutcome<std::string>> downloadBlob(const std::string& container,
                                                                const std::string& blob) = 0;
    // One page of the container's blobs with their metadata.
    virtual std::future<AzureOutcome<AzureBlobPage>> listBlobsSegmented(const std::string& container,
                                                                        const std::string& delimiter,
                                                                        const std::string& marker,
                                                                        const std::string& prefix, int maxResults) = 0;
};

}  // namespace events

#pragma once

#include <string>
#include <system_error>

namespace events
{

// Failures of the blob storage, told apart by the storage's callers: the service is busy (503), the blob
// does not exist (404), or anything else. Catching the base catches all three.
struct AzureBlobStorageException : std::system_error
{
    explicit AzureBlobStorageException(const std::string& text)
        : std::system_error(std::error_code(0, std::generic_category()), text)
    {
    }
};

struct AzureBlobStorageServerBusyException : AzureBlobStorageException
{
    using AzureBlobStorageException::AzureBlobStorageException;
};

struct AzureBlobStorageBlobNotFoundException : AzureBlobStorageException
{
    using AzureBlobStorageException::AzureBlobStorageException;
};

}  // namespace events

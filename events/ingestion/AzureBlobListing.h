#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace events
{

using AzureMetadata = std::vector<std::pair<std::string, std::string>>;

// One blob of a listing page, as the service reports it.
struct AzureListedBlob
{
    std::string name;
    std::uint64_t contentLength = 0;
    std::string lastModified;  // HTTP date text
    AzureMetadata metadata;    // in the order of the reply
};

// One page of a container listing; an empty nextMarker means it was the last.
struct AzureBlobPage
{
    std::vector<AzureListedBlob> blobs;
    std::string nextMarker;
};

// Reads the service's "EnumerationResults" reply; empty when the text is not such a document. Blob
// prefixes (grouped names) are not blobs and are left out.
std::optional<AzureBlobPage> parseAzureBlobPage(std::string_view xml);

// The service's error reply body ("<Error><Code/><Message/></Error>"): {code, message}, empty parts
// when the body holds no such document.
std::pair<std::string, std::string> parseAzureErrorBody(std::string_view xml);

}  // namespace events

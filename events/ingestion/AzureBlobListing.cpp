#include "events/ingestion/AzureBlobListing.h"

#include <charconv>

#include <pugixml.hpp>

namespace events
{

namespace
{

bool loadDocument(pugi::xml_document& document, std::string_view xml)
{
    return static_cast<bool>(document.load_buffer(xml.data(), xml.size(), pugi::parse_default));
}

}  // namespace

std::optional<AzureBlobPage> parseAzureBlobPage(std::string_view xml)
{
    pugi::xml_document document;
    if (!loadDocument(document, xml))
        return std::nullopt;
    const pugi::xml_node root = document.child("EnumerationResults");
    if (!root)
        return std::nullopt;

    AzureBlobPage page;
    page.nextMarker = root.child("NextMarker").text().as_string();
    for (pugi::xml_node blob : root.child("Blobs").children("Blob"))
    {
        AzureListedBlob listed;
        listed.name = blob.child("Name").text().as_string();
        const pugi::xml_node properties = blob.child("Properties");
        const std::string_view length = properties.child("Content-Length").text().as_string();
        std::uint64_t size = 0;
        const auto [end, error] = std::from_chars(length.data(), length.data() + length.size(), size);
        listed.contentLength = (error == std::errc() && end == length.data() + length.size()) ? size : 0;
        listed.lastModified = properties.child("Last-Modified").text().as_string();
        for (pugi::xml_node pair : blob.child("Metadata").children())
            if (pair.type() == pugi::node_element)
                listed.metadata.emplace_back(pair.name(), pair.text().as_string());
        page.blobs.push_back(std::move(listed));
    }
    return page;
}

std::pair<std::string, std::string> parseAzureErrorBody(std::string_view xml)
{
    pugi::xml_document document;
    if (xml.empty() || !loadDocument(document, xml))
        return {};
    const pugi::xml_node root = document.child("Error");
    return {root.child("Code").text().as_string(), root.child("Message").text().as_string()};
}

}  // namespace events

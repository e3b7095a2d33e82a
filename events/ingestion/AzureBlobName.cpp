#include "events/ingestion/AzureBlobName.h"

#include <stdexcept>

namespace events
{

namespace
{

constexpr char kHexDigits[] = "0123456789ABCDEF";

void appendEscaped(std::string& out, unsigned char byte)
{
    out += '%';
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0x0F];
}

bool isUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool escapedInLevel(unsigned char c)
{
    return c < 0x20 || c == 0x7F || c == '%' || c == ':' || c == '\\';
}

[[noreturn]] void refuse()
{
    throw std::invalid_argument("EventsBundleDataAzureStorage: Invalid name");
}

}  // namespace

std::string entryNameToBlobName(std::string_view entryName)
{
    if (entryName.empty())
        refuse();
    std::string result;
    result.reserve(entryName.size() + 8);
    std::size_t start = 0;
    while (start <= entryName.size())
    {
        const std::size_t end = std::min(entryName.find('/', start), entryName.size());
        const std::string_view level = entryName.substr(start, end - start);
        if (level.empty() || level == "." || level == ".." || level.find('\0') != std::string_view::npos)
            refuse();
        if (start != 0)
            result += '/';
        for (std::size_t i = 0; i < level.size(); ++i)
        {
            const auto c = static_cast<unsigned char>(level[i]);
            if (escapedInLevel(c) || (c == '.' && i + 1 == level.size()))
                appendEscaped(result, c);
            else
                result += static_cast<char>(c);
        }
        start = end + 1;
    }
    return result;
}

std::string blobNameToEntryName(std::string_view blobName)
{
    std::string result;
    result.reserve(blobName.size());
    for (std::size_t i = 0; i < blobName.size(); ++i)
    {
        if (blobName[i] == '%' && i + 2 < blobName.size() && hexValue(blobName[i + 1]) >= 0 &&
            hexValue(blobName[i + 2]) >= 0)
        {
            result += static_cast<char>(hexValue(blobName[i + 1]) * 16 + hexValue(blobName[i + 2]));
            i += 2;
        }
        else
        {
            result += blobName[i];
        }
    }
    return result;
}

std::string escapeBlobPath(std::string_view blobName)
{
    std::string result;
    result.reserve(blobName.size() + 16);
    for (char ch : blobName)
    {
        const auto c = static_cast<unsigned char>(ch);
        if (isUnreserved(c) || c == '/')
            result += ch;
        else
            appendEscaped(result, c);
    }
    return result;
}

std::string escapeQueryValue(std::string_view value)
{
    std::string result;
    for (char ch : value)
    {
        const auto c = static_cast<unsigned char>(ch);
        if (isUnreserved(c))
            result += ch;
        else
            appendEscaped(result, c);
    }
    return result;
}

}  // namespace events

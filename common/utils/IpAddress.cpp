#include "common/utils/IpAddress.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cctype>
#include <cstring>

#include <fmt/format.h>

#include "common/utils/TextConversion.h"

namespace utils
{

namespace
{

// Reads the port of "host:port" as a decimal number; leading white space and a '+' are accepted
// and text after the digits is ignored, but a value outside 0..65535 is refused rather than wrapped.
bool readPort(const std::string& text, std::uint16_t& port)
{
    std::size_t pos = 0;
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
        ++pos;
    if (pos < text.size() && text[pos] == '+')
        ++pos;
    const std::size_t digitsStart = pos;
    std::uint32_t value = 0;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])))
    {
        value = value * 10 + static_cast<std::uint32_t>(text[pos] - '0');
        if (value > 65535)
            return false;
        ++pos;
    }
    if (pos == digitsStart)
        return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

}  // namespace

bool IpAddress::formatAddress(std::string& out) const
{
    char buffer[1025];
    const char* written = nullptr;
    if (const IpV4Bytes* v4 = std::get_if<IpV4Bytes>(&address))
        written = inet_ntop(AF_INET, v4->data(), buffer, sizeof buffer);
    else if (const IpV6Bytes* v6 = std::get_if<IpV6Bytes>(&address))
        written = inet_ntop(AF_INET6, v6->data(), buffer, sizeof buffer);
    if (written == nullptr)
        return false;
    out = buffer;
    return true;
}

bool IpAddress::formatWithPort(std::uint16_t portNumber, std::string& out, bool withPort) const
{
    std::string text;
    if (!formatAddress(text))
        return false;
    if (withPort)
    {
        if (address.index() == 2)
            text = fmt::format("[{}]", text);
        text += fmt::format(":{}", portNumber);
    }
    out = std::move(text);
    return true;
}

bool IpAddress::formatWithPortW(std::uint16_t portNumber, std::u16string& out, bool withPort) const
{
    std::string text;
    if (!formatWithPort(portNumber, text, withPort))
        return false;
    out = toWide(text);
    return true;
}

std::optional<std::string> IpAddress::toString(bool withPort) const
{
    std::string text;
    if (!formatWithPort(port, text, withPort))
        return std::nullopt;
    return text;
}

std::optional<std::u16string> IpAddress::toWString(bool withPort) const
{
    std::u16string text;
    if (!formatWithPortW(port, text, withPort))
        return std::nullopt;
    return text;
}

bool resolveHostAddress(const char* host, IpAddressVariant& out)
{
    addrinfo hints{};
    addrinfo* result = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &result) != 0)
        return false;
    IpAddressVariant found;
    for (const addrinfo* entry = result; entry != nullptr; entry = entry->ai_next)
    {
        if (entry->ai_family == AF_INET && entry->ai_addr != nullptr)
        {
            IpV4Bytes bytes;
            std::memcpy(bytes.data(), &reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr, 4);
            found = bytes;
        }
        else if (entry->ai_family == AF_INET6 && entry->ai_addr != nullptr)
        {
            IpV6Bytes bytes;
            std::memcpy(bytes.data(), &reinterpret_cast<const sockaddr_in6*>(entry->ai_addr)->sin6_addr, 16);
            found = bytes;
        }
    }
    freeaddrinfo(result);
    if (found.index() == 0)
        return false;
    out = found;
    return true;
}

bool resolveEndpoint(const std::string& text, IpAddressVariant& out, std::uint16_t* port)
{
    const std::size_t firstColon = text.find(':');
    const std::size_t lastColon = text.rfind(':');
    const std::size_t lastBracket = text.rfind(']');

    std::string host = text;
    const bool noColon = firstColon == std::string::npos;
    const bool bareIpV6 = firstColon != lastColon && lastBracket == std::string::npos;
    // "[::1]" has colons only inside its brackets: it is a host without a port.
    const bool bracketedWithoutPort = lastBracket != std::string::npos && lastColon < lastBracket;
    if (!noColon && !bareIpV6 && !bracketedWithoutPort)
    {
        host = text.substr(0, lastColon);
        if (port != nullptr)
        {
            std::uint16_t value = 0;
            if (!readPort(text.substr(lastColon + 1), value))
                return false;
            *port = value;
        }
    }
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    return resolveHostAddress(host.c_str(), out);
}

bool toIpV4Address(const std::u16string& text, IpV4Bytes& out)
{
    IpAddressVariant address;
    if (!resolveEndpoint(toUtf8(text), address, nullptr) || address.index() != 1)
        return false;
    out = std::get<IpV4Bytes>(address);
    return true;
}

bool toIpV6Address(const std::u16string& text, IpV6Bytes& out)
{
    IpAddressVariant address;
    if (!resolveEndpoint(toUtf8(text), address, nullptr) || address.index() != 2)
        return false;
    out = std::get<IpV6Bytes>(address);
    return true;
}

}  // namespace utils

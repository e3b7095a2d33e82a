/*
 * Renders IP addresses and networks as text and derives prefix lengths from masks. The
 * networkText() overloads build on the other functions: they choose which address to print and
 * append the prefix length on request.
 */
#include "rules/conditions/AddressText.h"

#include <arpa/inet.h>

#include <bit>
#include <cstring>

#include "common/utils/IpAddress.h"
#include "common/utils/TextConversion.h"

namespace rules
{

std::u16string ipV4AddressText(std::uint32_t address)
{
    utils::IpAddress value;
    utils::IpV4Bytes bytes;
    // Copies the bytes as they lie in memory, so network byte order is kept on any host.
    std::memcpy(bytes.data(), &address, bytes.size());
    value.address = bytes;
    // An address that yields no text becomes an empty string.
    return value.toWString(false).value_or(std::u16string());
}

std::u16string ipV6AddressText(const IpV6AddressBytes& address)
{
    utils::IpAddress value;
    utils::IpV6Bytes bytes;
    std::memcpy(bytes.data(), address.data(), bytes.size());
    value.address = bytes;
    return value.toWString(false).value_or(std::u16string());
}

unsigned ipV4PrefixLength(std::uint32_t mask) noexcept
{
    return static_cast<unsigned>(std::countl_one(ntohl(mask)));
}

unsigned ipV6PrefixLength(const IpV6AddressBytes& mask) noexcept
{
    unsigned length = 0;
    for (const std::uint8_t byte : mask)
    {
        // The first byte other than 0xFF ends the prefix: FF FF F0 gives 8 + 8 + 4 = 20, whatever
        // follows.
        if (byte != 0xFF)
            return length + static_cast<unsigned>(std::countl_one(byte));
        length += 8;
    }
    return length;
}

std::u16string networkText(const IpV4Network& network, bool withPrefix, bool asWritten)
{
    std::u16string text = ipV4AddressText(asWritten ? network.address : network.network);
    if (withPrefix)
        text.append(u"/").append(utils::toWide(std::to_string(ipV4PrefixLength(network.mask))));
    return text;
}

std::u16string networkText(const IpV6Network& network, bool withPrefix, bool asWritten)
{
    std::u16string text = ipV6AddressText(asWritten ? network.address : network.network);
    if (withPrefix)
        text.append(u"/").append(utils::toWide(std::to_string(ipV6PrefixLength(network.mask))));
    return text;
}

}  // namespace rules

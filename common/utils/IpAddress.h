#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace utils
{

using IpV4Bytes = std::array<std::uint8_t, 4>;   // network order
using IpV6Bytes = std::array<std::uint8_t, 16>;  // network order
// Index 0 none, 1 IPv4, 2 IPv6.
using IpAddressVariant = std::variant<std::monostate, IpV4Bytes, IpV6Bytes>;

// An IP address with a port, as agents report it and listeners are configured.
struct IpAddress
{
    IpAddressVariant address;
    std::uint16_t port = 0;

    // The address alone ("10.0.0.1", "::1"); false for no address.
    bool formatAddress(std::string& out) const;
    // With withPort, "10.0.0.1:8093" or "[::1]:8093"; false for no address.
    bool formatWithPort(std::uint16_t port, std::string& out, bool withPort) const;
    bool formatWithPortW(std::uint16_t port, std::u16string& out, bool withPort) const;

    // The forms above with the stored port.
    std::optional<std::string> toString(bool withPort) const;
    std::optional<std::u16string> toWString(bool withPort) const;

    friend bool operator==(const IpAddress&, const IpAddress&) = default;
};

// Resolves a host name or numeric address with the system resolver; the last IPv4 or IPv6 entry of
// the answer wins. False, with out unchanged, when nothing resolves.
bool resolveHostAddress(const char* host, IpAddressVariant& out);

// Resolves "host", "host:port", "10.0.0.1:8093", "[::1]:443", "[::1]" or "::1". When port is given
// and the text has one, it is stored there; a port that is no number from 0 to 65535 gives false.
bool resolveEndpoint(const std::string& text, IpAddressVariant& out, std::uint16_t* port);

// An address text (or a name resolving to one) of the requested family.
bool toIpV4Address(const std::u16string& text, IpV4Bytes& out);
bool toIpV6Address(const std::u16string& text, IpV6Bytes& out);

}  // namespace utils

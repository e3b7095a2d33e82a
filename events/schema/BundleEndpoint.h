#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace pbEvents
{
class IpAddress;
}

namespace bundle
{

struct EndpointFromMessage;

// A network endpoint as bundles carry it: family 1 (IPv4, the first 4 bytes of address used) or
// 2 (IPv6, all 16), and the low 16 bits of the port.
struct BundleEndpoint
{
    static constexpr std::uint8_t kFamilyV4 = 1;
    static constexpr std::uint8_t kFamilyV6 = 2;

    std::uint8_t family = kFamilyV4;
    std::array<std::uint8_t, 16> address{};
    std::uint16_t port = 0;

    friend bool operator==(const BundleEndpoint&, const BundleEndpoint&) = default;

    // From an IpAddress message: an endpoint only when `port` is present and one address is set.
    static EndpointFromMessage fromMessage(const pbEvents::IpAddress& message);

    // From the separate fields of the network records: nullopt when `address` is shorter than the
    // family's width (4 or 16 bytes).
    static std::optional<BundleEndpoint> fromBytes(std::uint8_t family, std::string_view address, std::uint32_t port);
};

enum class EndpointSource
{
    Endpoint,      // the message gave an endpoint
    NoEndpoint,    // no port, or neither address set
    ShortAddress,  // the address is shorter than its family's width: the record is refused
};

struct EndpointFromMessage
{
    EndpointSource source = EndpointSource::NoEndpoint;
    BundleEndpoint endpoint;
};

}  // namespace bundle

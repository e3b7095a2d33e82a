#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/utils/IpAddress.h"

namespace pbEvents
{
class IpAddress;
}

namespace bundle
{

struct EndpointFromMessage;

// Network endpoints of bundle records, as the utils::IpAddress value type: family 1 (IPv4, the first
// 4 bytes of the address field) or 2 (IPv6, the first 16), and the low 16 bits of the port.
class BundleEndpoint
{
public:
    static constexpr std::uint8_t kFamilyV4 = 1;
    static constexpr std::uint8_t kFamilyV6 = 2;

    // From an IpAddress message: an endpoint only when `port` is present and one address is set.
    static EndpointFromMessage fromMessage(const pbEvents::IpAddress& message);

    // From the separate fields of the network records: nullopt when `address` is shorter than the
    // family's width (4 or 16 bytes).
    static std::optional<utils::IpAddress> fromBytes(std::uint8_t family, std::string_view address, std::uint32_t port);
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
    utils::IpAddress endpoint;
};

}  // namespace bundle

/*
 * Turns an agent's address bytes and port into a utils::IpAddress; the message form picks the
 * family from whichever address is set, then shares the byte conversion used for the separate
 * fields.
 */
#include "events/schema/BundleEndpoint.h"

#include "events/schema/FixedBytes.h"
#include "proto/pbEvents/pbEvents.pb.h"

namespace bundle
{

std::optional<utils::IpAddress> BundleEndpoint::fromBytes(std::uint8_t family, std::string_view address,
                                                          std::uint32_t port)
{
    utils::IpAddress endpoint;
    // Only the low 16 bits are kept, so a port of 65616 becomes 80.
    endpoint.port = static_cast<std::uint16_t>(port & 0xFFFF);
    // Each family value other than kFamilyV6 takes the IPv4 branch, 0 and 3 included.
    if (family == kFamilyV6)
    {
        const auto bytes = takeFixed<16>(address);
        if (!bytes)
            return std::nullopt;
        endpoint.address = *bytes;
    }
    else
    {
        const auto bytes = takeFixed<4>(address);
        if (!bytes)
            return std::nullopt;
        endpoint.address = *bytes;
    }
    return endpoint;
}

EndpointFromMessage BundleEndpoint::fromMessage(const pbEvents::IpAddress& message)
{
    if (!message.has_port())
        return {};
    std::optional<utils::IpAddress> endpoint;
    switch (message.address_case())
    {
    case pbEvents::IpAddress::kAddressV4:
        endpoint = fromBytes(kFamilyV4, message.addressv4(), message.port());
        break;
    case pbEvents::IpAddress::kAddressV6:
        endpoint = fromBytes(kFamilyV6, message.addressv6(), message.port());
        break;
    default:
        return {};
    }
    // The switch has already returned when no address is set, so an empty result here means too
    // few bytes.
    if (!endpoint)
        return {EndpointSource::ShortAddress, {}};
    return {EndpointSource::Endpoint, *endpoint};
}

}  // namespace bundle

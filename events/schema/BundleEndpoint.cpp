#include "events/schema/BundleEndpoint.h"

#include <algorithm>

#include "proto/pbEvents/pbEvents.pb.h"

namespace bundle
{

std::optional<BundleEndpoint> BundleEndpoint::fromBytes(std::uint8_t family, std::string_view address,
                                                        std::uint32_t port)
{
    const std::size_t width = family == kFamilyV6 ? 16 : 4;
    if (address.size() < width)
        return std::nullopt;
    BundleEndpoint endpoint;
    endpoint.family = family == kFamilyV6 ? kFamilyV6 : kFamilyV4;
    std::copy_n(reinterpret_cast<const std::uint8_t*>(address.data()), width, endpoint.address.begin());
    endpoint.port = static_cast<std::uint16_t>(port & 0xFFFF);
    return endpoint;
}

EndpointFromMessage BundleEndpoint::fromMessage(const pbEvents::IpAddress& message)
{
    if (!message.has_port())
        return {};
    std::optional<BundleEndpoint> endpoint;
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
    if (!endpoint)
        return {EndpointSource::ShortAddress, {}};
    return {EndpointSource::Endpoint, *endpoint};
}

}  // namespace bundle

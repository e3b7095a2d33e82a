/*
 * Converts address and reputation fields of records into model values, keeping nothing between
 * calls. An endpoint comes either from an IpAddress message or from the older separate fields, and
 * both ways give nullopt when no endpoint can be made of them.
 */
#include "events/parser/RecordFieldValues.h"

#include "events/schema/BundleEndpoint.h"
#include "events/schema/NativeAddresses.h"
#include "proto/pbEvents/pbEvents.pb.h"

namespace events
{

std::optional<utils::IpAddress> endpointFromMessage(const pbEvents::IpAddress& message)
{
    const bundle::EndpointFromMessage read = bundle::BundleEndpoint::fromMessage(message);
    if (read.source != bundle::EndpointSource::Endpoint)
        return std::nullopt;
    return read.endpoint;
}

std::optional<utils::IpAddress> endpointFromLegacyFields(std::optional<std::uint32_t> operatingSystemFamily,
                                                         std::uint32_t nativeAddressFamily, LegacyAddress address,
                                                         std::uint32_t port)
{
    if (address.alternative == LegacyAddress::Alternative::None)
        return std::nullopt;
    const std::optional<std::uint8_t> kind =
        bundle::NativeAddresses::bundleFamily(operatingSystemFamily, nativeAddressFamily);
    if (!kind)
        return std::nullopt;

    const bool wantsV6 = *kind == bundle::BundleEndpoint::kFamilyV6;
    // None was ruled out above, so an alternative other than V6 is V4 here.
    const bool holdsV6 = address.alternative == LegacyAddress::Alternative::V6;
    if (wantsV6 == holdsV6)
        return bundle::BundleEndpoint::fromBytes(*kind, address.bytes, port);

    // Agents that named one family and filled the other address alternative meant the unspecified
    // address of the family they named.
    utils::IpAddress endpoint;
    // Sets the alternative explicitly, so that the zero address has the named family.
    if (wantsV6)
        endpoint.address = utils::IpV6Bytes{};
    else
        endpoint.address = utils::IpV4Bytes{};
    // Keeps the low 16 bits: 65616 (0x10050) becomes port 80.
    endpoint.port = static_cast<std::uint16_t>(port & 0xFFFF);
    return endpoint;
}

// Presence is tested, not value: a reputation sent as 0 is copied, while an unsent one leaves the
// member as CloudData initialises it.
cloudutils::CloudData cloudDataOf(const pbEvents::RepunetRecord& record)
{
    cloudutils::CloudData data;
    if (record.has_age())
        data.age = record.age();
    if (record.has_reputation())
        data.reputation = record.reputation();
    if (record.has_status())
        data.status = record.status();
    if (record.has_volume())
        data.volume = record.volume();
    return data;
}

}  // namespace events

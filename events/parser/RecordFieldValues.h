#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/utils/IpAddress.h"
#include "events/model/CloudData.h"

namespace pbEvents
{
class IpAddress;
class RepunetRecord;
}  // namespace pbEvents

namespace events
{

// The deprecated address oneof of a record: which alternative it holds and that alternative's bytes.
struct LegacyAddress
{
    enum class Alternative
    {
        None,
        V4,
        V6,
    };

    Alternative alternative = Alternative::None;
    std::string_view bytes;
};

// An endpoint from an IpAddress message: only with its port and one address alternative, and only
// when that address is as wide as its kind (4 or 16 bytes); nullopt otherwise.
std::optional<utils::IpAddress> endpointFromMessage(const pbEvents::IpAddress& message);

// An endpoint from the deprecated fields: the native address family read by the bundle's
// operating-system family (empty before any MachineDataRecord) gives the kind; the address is the
// alternative of that kind, or all zero when the record holds the other one. nullopt when the family
// gives no kind, when no alternative is held, or when the address is narrower than its kind.
std::optional<utils::IpAddress> endpointFromLegacyFields(std::optional<std::uint32_t> operatingSystemFamily,
                                                         std::uint32_t nativeAddressFamily, LegacyAddress address,
                                                         std::uint32_t port);

// The reputation a RepunetRecord carries: age, reputation, status and volume, each when sent; the
// record's hashes name the module and are not part of it.
cloudutils::CloudData cloudDataOf(const pbEvents::RepunetRecord& record);

}  // namespace events

#include "cloud/connect/NumericIdUuid.h"

namespace vq::server::connect_integration
{

boost::uuids::uuid idToUuid(std::int64_t id, NumericIdKind kind) noexcept
{
    const auto bits = static_cast<std::uint64_t>(id);
    const auto byte = [bits](int index) { return static_cast<std::uint8_t>(bits >> (8 * index)); };
    boost::uuids::uuid uuid{};
    for (int index = 0; index < 6; ++index)
        uuid.data[index] = byte(index);
    uuid.data[6] = 0x40;
    uuid.data[7] = byte(6);
    uuid.data[8] = 0x80;
    uuid.data[9] = byte(7);
    uuid.data[10] = static_cast<std::uint8_t>(kind);
    return uuid;
}

std::int64_t uuidToId(const boost::uuids::uuid& uuid) noexcept
{
    std::uint64_t bits = 0;
    for (int index = 0; index < 6; ++index)
        bits |= static_cast<std::uint64_t>(uuid.data[index]) << (8 * index);
    bits |= static_cast<std::uint64_t>(uuid.data[7]) << 48;
    bits |= static_cast<std::uint64_t>(uuid.data[9]) << 56;
    return static_cast<std::int64_t>(bits);
}

}  // namespace vq::server::connect_integration

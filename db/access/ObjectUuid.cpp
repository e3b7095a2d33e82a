/*
 * Spreads the eight bytes of an object id and one byte of its type over a fixed UUID layout, using
 * shifts so that the machine's byte order does not matter.
 */
#include "db/access/ObjectUuid.h"

namespace da
{

boost::uuids::uuid objectUuidFromId(std::int64_t id, std::int32_t objectType)
{
    const auto bits = static_cast<std::uint64_t>(id);
    auto byteOf = [bits](int index) { return static_cast<std::uint8_t>(bits >> (8 * index)); };
    boost::uuids::uuid uuid{};
    for (int i = 0; i < 6; ++i)
        uuid.data[i] = byteOf(i);
    // The two constants sit where a UUID keeps its version and variant, so the last two id bytes
    // go to 7 and 9.
    uuid.data[6] = 0x40;
    uuid.data[7] = byteOf(6);
    uuid.data[8] = 0x80;
    uuid.data[9] = byteOf(7);
    uuid.data[10] = static_cast<std::uint8_t>(objectType & 0xFF);
    return uuid;
}

}  // namespace da

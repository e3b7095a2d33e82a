#pragma once

#include <cstdint>

#include <boost/uuid/uuid.hpp>

namespace da
{

// The UUID that stands for an object known only by its numeric id and object type: bytes 0 to 5 of
// the id (little-endian), 0x40, byte 6, 0x80, byte 7, the low byte of the type, then five zeros. It is
// the same on every server, so peers can tell objects apart without a stored UUID.
boost::uuids::uuid objectUuidFromId(std::int64_t id, std::int32_t objectType);

}  // namespace da

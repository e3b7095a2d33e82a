#pragma once

#include <cstdint>

#include <boost/uuid/uuid.hpp>

namespace vq::server::connect_integration
{

// The kinds of database object whose 64-bit ids the connect API shows as UUIDs.
enum class NumericIdKind : std::uint8_t
{
    Executable = 0,
    Detection = 1,
    Device = 3,
    Process = 4,
};

// The UUID that carries a database id: id bytes 0-5 (least significant first) in UUID bytes 0-5, 0x40, id
// byte 6, 0x80, id byte 7, the kind, then zeros. So id 1 of a process is 01000000-0000-4000-8000-040000000000.
boost::uuids::uuid idToUuid(std::int64_t id, NumericIdKind kind) noexcept;

// The id back from UUID bytes 0-5, 7 and 9; the marker and kind bytes are not checked.
std::int64_t uuidToId(const boost::uuids::uuid& uuid) noexcept;

}  // namespace vq::server::connect_integration

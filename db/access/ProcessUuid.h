#pragma once

#include <cstdint>
#include <optional>

#include <boost/uuid/uuid.hpp>

#include "common/identifiers/UniqueModuleIdentifier.h"

namespace dbc
{
class ResultSet;
}  // namespace dbc

namespace da
{

// The executable's SHA-1 and SHA-256 from two adjacent binary columns; each is empty when NULL or of
// another length.
utils::UniqueModuleIdentifier readModuleHashColumns(dbc::ResultSet& rows, std::uint32_t sha1Column);

// The version 8 UUID of a process that has none stored: its start in whole seconds (low 32 bits) in bytes
// 0 to 3, eight bytes of the SHA-1 of the executable's SHA-1 (when known) and the discriminator in bytes 4
// to 11 with version and variant set, and the system process id in bytes 12 to 15, all little-endian.
boost::uuids::uuid deriveProcessUuid(std::int64_t startTicks,
                                     const std::optional<utils::UniqueModuleIdentifier::Sha1Digest>& executableSha1,
                                     std::uint32_t discriminator, std::uint32_t pid);

}  // namespace da

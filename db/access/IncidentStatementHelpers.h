#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <boost/uuid/uuid.hpp>

#include "common/identifiers/UniqueModuleIdentifier.h"

namespace dbc
{
class PreparedStatement;
class ResultSet;
}  // namespace dbc

namespace da
{

// A text stored beside the identifier of what it came from (an incident's recommended actions and the
// rule that gave them); the nil identifier stands for none.
struct NameAndOptionalUuid
{
    std::string_view name;
    boost::uuids::uuid identifier{};
};

// Binds the name as UTF-8 at index and the identifier's 16 bytes at the next one, NULL for the nil
// identifier (never sixteen zero bytes); index ends two past where it started.
void bindNameAndOptionalUuid(const NameAndOptionalUuid& value, std::uint32_t& index, dbc::PreparedStatement& statement);

// The column's 16 bytes, or, when it is NULL, the identifier derived from the time, the optional SHA-1 and
// the two values as a process without a stored UUID gets it (deriveProcessUuid).
boost::uuids::uuid readUuidOrMakeAlarmUuid(dbc::ResultSet& rows, std::uint32_t column, std::int64_t timestampTicks,
                                           const std::optional<utils::UniqueModuleIdentifier::Sha1Digest>& prefix,
                                           std::uint32_t discriminator, std::uint32_t id);

}  // namespace da

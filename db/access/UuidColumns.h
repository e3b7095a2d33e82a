#pragma once

#include <cstdint>
#include <optional>

#include <boost/uuid/uuid.hpp>

namespace dbc
{
class PreparedStatement;
class ResultSet;
}  // namespace dbc

namespace da
{

// UUID columns are 16-byte binary columns in which NULL stands for "none".

// Binds the UUID, the nil UUID as a binary NULL.
void bindUuidOrNull(dbc::PreparedStatement& prepared, std::uint32_t index, const boost::uuids::uuid& uuid);
// Binds the UUID, an absent or nil one as a binary NULL.
void bindOptionalUuid(dbc::PreparedStatement& prepared, std::uint32_t index,
                      const std::optional<boost::uuids::uuid>& uuid);
// The column's UUID; the nil UUID for NULL.
boost::uuids::uuid readUuidOrNil(dbc::ResultSet& rows, std::uint32_t column);
// The column's UUID; none for NULL.
std::optional<boost::uuids::uuid> readOptionalUuid(dbc::ResultSet& rows, std::uint32_t column);

}  // namespace da

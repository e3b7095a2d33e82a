#pragma once

#include <cstdint>
#include <optional>

namespace dbc
{
class Connection;
class PreparedStatement;
}  // namespace dbc

namespace da
{

// Runs an insert of one row and gives the id the database gave the row; nothing when the insert changed
// another number of rows or the connection cannot tell the id (0 is no id).
std::optional<std::int32_t> insertRowGettingId32(dbc::PreparedStatement& insert, dbc::Connection& connection);

}  // namespace da

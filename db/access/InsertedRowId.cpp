/*
 * Runs the insert, then asks the connection for its last insert id, so no other insert may run on
 * that connection in between.
 */
#include "db/access/InsertedRowId.h"

#include "db/Connection.h"
#include "db/PreparedStatement.h"

namespace da
{

std::optional<std::int32_t> insertRowGettingId32(dbc::PreparedStatement& insert, dbc::Connection& connection)
{
    if (insert.executeUpdate() != 1)
        return std::nullopt;
    std::uint32_t id = 0;
    if (!connection.lastInsertId32(id) || id == 0)
        return std::nullopt;
    return static_cast<std::int32_t>(id);
}

}  // namespace da

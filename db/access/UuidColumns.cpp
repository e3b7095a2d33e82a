/*
 * Moves UUIDs between memory and nullable binary columns. The bind functions and the readers
 * mirror each other, so a nil UUID that was bound comes back as nil from one reader and as nullopt
 * from the other.
 */
#include "db/access/UuidColumns.h"

#include "db/PreparedStatement.h"
#include "db/ResultSet.h"

namespace da
{

void bindUuidOrNull(dbc::PreparedStatement& prepared, std::uint32_t index, const boost::uuids::uuid& uuid)
{
    if (uuid.is_nil())
        prepared.setNullBinary(index);
    else
        prepared.setBytes(index, uuid.data, uuid.size());
}

void bindOptionalUuid(dbc::PreparedStatement& prepared, std::uint32_t index,
                      const std::optional<boost::uuids::uuid>& uuid)
{
    if (uuid && !uuid->is_nil())
        prepared.setBytes(index, uuid->data, uuid->size());
    else
        prepared.setNullBinary(index);
}

boost::uuids::uuid readUuidOrNil(dbc::ResultSet& rows, std::uint32_t column)
{
    boost::uuids::uuid uuid{};
    if (!rows.isNull(column))
        rows.getBytes(column, uuid.data, uuid.size());
    return uuid;
}

std::optional<boost::uuids::uuid> readOptionalUuid(dbc::ResultSet& rows, std::uint32_t column)
{
    // Only NULL gives nullopt; sixteen stored zero bytes would come back as a present but nil
    // UUID.
    if (rows.isNull(column))
        return std::nullopt;
    boost::uuids::uuid uuid{};
    rows.getBytes(column, uuid.data, uuid.size());
    return uuid;
}

}  // namespace da

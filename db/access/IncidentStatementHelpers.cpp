/*
 * Keeps the NULL rules of identifier columns in one place: writing turns a nil identifier into
 * NULL, and reading replaces NULL with a derived one.
 */
#include "db/access/IncidentStatementHelpers.h"

#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/access/ProcessUuid.h"

namespace da
{

void bindNameAndOptionalUuid(const NameAndOptionalUuid& value, std::uint32_t& index, dbc::PreparedStatement& statement)
{
    // Starting at 2, the name goes to 2, the identifier to 3, and index ends at 4.
    statement.setString(index++, value.name);
    if (value.identifier.is_nil())
        statement.setNullBinary(index++);
    else
        statement.setBytes(index++, value.identifier.data, value.identifier.size());
}

boost::uuids::uuid readUuidOrMakeAlarmUuid(dbc::ResultSet& rows, std::uint32_t column, std::int64_t timestampTicks,
                                           const std::optional<utils::UniqueModuleIdentifier::Sha1Digest>& prefix,
                                           std::uint32_t discriminator, std::uint32_t id)
{
    if (rows.isNull(column))
        return deriveProcessUuid(timestampTicks, prefix, discriminator, id);
    // A stored value is expected to have 16 bytes.
    boost::uuids::uuid uuid{};
    rows.getBytes(column, uuid.data, uuid.size());
    return uuid;
}

}  // namespace da

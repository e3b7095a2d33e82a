// The cloud incident service's identifiers of local incidents.
#include <cstdint>
#include <optional>

#include <boost/uuid/uuid.hpp>

#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/access/DataAccess.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace da
{

std::optional<boost::uuids::uuid> DataAccess::getIncidentKelvoUuidByDbId(std::int32_t incidentId)
{
    std::optional<boost::uuids::uuid> result;
    retrySqlCall([&](dbc::Connection* connection) {
        result.reset();
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_INCIDENT_KELVO_UUID_BY_DB_ID">()));
        prepared->setInt32(0, incidentId);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return false;
        boost::uuids::uuid uuid{};
        if (!rows->isNull(0))
            rows->getBytes(0, uuid.data, uuid.size());
        result = uuid;
        return true;
    });
    return result;
}

std::optional<std::int32_t> DataAccess::getIncidentDbIdByKelvoUuid(const boost::uuids::uuid& incidentUuid)
{
    std::optional<std::int32_t> result;
    retrySqlCall([&](dbc::Connection* connection) {
        result.reset();
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_INCIDENT_DB_ID_BY_KELVO_UUID">()));
        if (incidentUuid.is_nil())
            prepared->setNullBinary(0);
        else
            prepared->setBytes(0, incidentUuid.data, incidentUuid.size());
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return false;
        result = rows->getInt32(0);
        return true;
    });
    return result;
}

}  // namespace da

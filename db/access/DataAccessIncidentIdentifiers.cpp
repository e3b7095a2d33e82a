// The cloud incident service's identifiers of local incidents.
#include <cstdint>
#include <optional>

#include <boost/uuid/uuid.hpp>

#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/access/IncidentsDataAccess.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace da
{

std::optional<kelvo_incidents::IncidentId> IncidentsDataAccess::getIncidentKelvoUuidByDbId(std::int32_t incidentId)
{
    std::optional<kelvo_incidents::IncidentId> result;
    retrySqlCall([&](dbc::Connection* connection) {
        result.reset();
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_INCIDENT_KELVO_UUID_BY_DB_ID">()));
        prepared->setInt32(0, incidentId);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return false;
        // The tenant is part of the reference: the service finds the incident in the tenant it was made in.
        kelvo_incidents::IncidentId linked{{}, boost::uuids::uuid{}};
        if (!rows->isNull(0))
            rows->getBytes(0, linked.uuid.data, linked.uuid.size());
        if (!rows->isNull(1))
            rows->getBytes(1, linked.tenantUuid->data, linked.tenantUuid->size());
        result = linked;
        return true;
    });
    return result;
}

std::optional<std::int32_t> IncidentsDataAccess::getIncidentDbIdByKelvoUuid(const boost::uuids::uuid& incidentUuid)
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

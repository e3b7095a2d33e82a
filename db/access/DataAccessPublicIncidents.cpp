// Incidents that scripts create and change through the public API: the incident with its type, and the removal
// of one of its objects with its graph edges, each as one unit.
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/vocabulary/audit/ActionHistoryRecord.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/access/AuditActor.h"
#include "db/access/DataAccessTime.h"
#include "db/access/IncidentsDataAccess.h"
#include "db/access/InsertedRowId.h"
#include "db/access/NewPublicIncident.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace da
{

namespace
{
namespace public_incidents
{

constexpr auto kIncident = static_cast<std::int32_t>(ah::DatabaseObjectType::Incident);

void bindOptionalUuid(dbc::PreparedStatement& statement, std::uint32_t index, const boost::uuids::uuid& uuid)
{
    if (uuid.is_nil())
        statement.setNullBinary(index);
    else
        statement.setBytes(index, uuid.data, uuid.size());
}

// The id of the incident type of that name, recorded first when it is new; nothing when that fails.
std::optional<std::int32_t> typeIdOf(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                                     const std::string& name)
{
    auto find = connection.prepareCachedStatement(statements.getStatement(dbc::sqlStatement<"GET_INCIDENT_TYPE_ID">()));
    find->setString(0, name);
    if (auto rows = find->executeQuery(); rows && rows->next())
        return rows->getInt32(0);
    auto insert =
        connection.prepareCachedStatement(statements.getStatement(dbc::sqlStatement<"INSERT_INCIDENT_TYPE">()));
    insert->setString(0, name);
    return insertRowGettingId32(*insert, connection);
}

// A time before 1970 has no calendar form: such an incident is due for closing at once.
std::tm closingTime(utils::TimePoint time)
{
    if (const std::optional<std::tm> fields = da::toUtcTm(time))
        return *fields;
    std::tm epoch{};
    epoch.tm_mday = 1;
    epoch.tm_year = 70;
    return epoch;
}

}  // namespace public_incidents
}  // namespace

std::optional<da::CreatedPublicIncident> IncidentsDataAccess::insertNewIncident(const da::NewPublicIncident& incident,
                                                                                const da::AuditActor* actor)
{
    using namespace public_incidents;
    std::optional<std::int32_t> incidentId;
    // Kept across the retries of the work: the cloud service is asked once, however often the rows are written.
    std::optional<boost::uuids::uuid> cloudUuid;
    const bool stored = retrySqlCallWithAudit(
        [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
            incidentId.reset();
            std::optional<std::int32_t> typeId;
            if (incident.typeName)
            {
                typeId = typeIdOf(*connection, statements(), *incident.typeName);
                if (!typeId)
                    return false;
            }
            auto insert = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"INSERT_NEW_INCIDENT">()));
            insert->setString(0, incident.name);
            insert->setString(1, incident.description);
            insert->setString(2, incident.recommendedActions);
            insert->setNullBinary(3);
            insert->setInt32(4, static_cast<std::int32_t>(incident.severity));
            bindOptionalUuid(*insert, 5, incident.author);
            bindOptionalUuid(*insert, 6, incident.assignee);
            insert->setBool(7, incident.staffFlag);
            insert->setInt32(8, incident.accessGroup);
            if (typeId)
                insert->setInt32(9, *typeId);
            else
                insert->setNull(9);
            if (incident.autoCloseTime)
                insert->setDateTime(10, closingTime(*incident.autoCloseTime), dbc::DateTimeKind_DateTime);
            else
                insert->setNull(10);
            const std::optional<std::int32_t> newId = insertRowGettingId32(*insert, *connection);
            if (!newId)
                return false;
            incidentId = newId;
            if (actor && !externalIncidentManagement())
                records->emplace_back(*newId, -1, kIncident,
                                      static_cast<std::int32_t>(ah::ActionHistoryOperation::Created), 0, actor->user,
                                      std::nullopt);
            // Last, inside the transaction: when the service refuses, the local row goes with the rollback.
            if (incident.createInCloud && !cloudUuid)
                cloudUuid = incident.createInCloud();
            return true;
        },
        da::markWrittenOf(actor));
    if (!stored || !incidentId)
        return std::nullopt;
    return da::CreatedPublicIncident{*incidentId, cloudUuid};
}

}  // namespace da

// The objects linked to local incidents and the edges of their graphs.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>

#include "common/vocabulary/audit/ActionHistoryRecord.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/SQLException.h"
#include "db/SqlRequest.h"
#include "db/access/DataAccess.h"
#include "db/access/DataAccessTime.h"
#include "db/access/IncidentGraphRows.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/RetrySqlCall.h"

namespace
{
namespace incident_graph_store
{

constexpr auto kIncident = static_cast<std::int32_t>(DatabaseObjectType::Incident);
// Rows per insert statement of the edge load: seven parameters each, far below the server's limit.
constexpr std::size_t kEdgesPerInsert = 500;

// The extra objects of a graph (users, command lines, addresses, files...) are linked without an audit
// record of their own.
bool isExtraNodeType(DatabaseObjectType type)
{
    switch (static_cast<std::int32_t>(type))
    {
    case 9:
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
    case 22:
    case 23:
        return true;
    default:
        return false;
    }
}

boost::uuids::uuid newNodeUuid()
{
    thread_local boost::uuids::random_generator generator;
    return generator();
}

void bindOptionalUuid(dbc::PreparedStatement& statement, std::uint32_t index,
                      const std::optional<boost::uuids::uuid>& uuid)
{
    if (uuid && !uuid->is_nil())
        statement.setBytes(index, uuid->data, uuid->size());
    else
        statement.setNullBinary(index);
}

std::optional<boost::uuids::uuid> readOptionalUuid(dbc::ResultSet& rows, std::uint32_t index)
{
    if (rows.isNull(index))
        return std::nullopt;
    boost::uuids::uuid uuid{};
    rows.getBytes(index, uuid.data, uuid.size());
    return uuid;
}

}  // namespace incident_graph_store
}  // namespace

bool DataAccess::insertIncidentObjectWithNewUuid(std::int32_t incidentId, std::int64_t objectId,
                                                 DatabaseObjectType type, utils::TimePoint timestamp, bool isOrigin,
                                                 const da::AuditActor* actor)
{
    using namespace incident_graph_store;
    const boost::uuids::uuid nodeUuid = newNodeUuid();
    const bool audit = actor && !isExtraNodeType(type) && !externalIncidentManagement();
    const auto work = [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
        auto insert =
            connection->prepareCachedStatement(statements().getStatement(ESqlStatement::INSERT_INCIDENT_OBJECT));
        insert->setInt32(0, incidentId);
        insert->setInt64(1, objectId);
        insert->setInt32(2, static_cast<std::int32_t>(type));
        if (const auto fields = da::toUtcTm(timestamp))
            insert->setDateTime(3, *fields, dbc::DateTimeKind_DateTime);
        else
            insert->setNull(3);
        insert->setBool(4, isOrigin);
        insert->setBytes(5, nodeUuid.data, nodeUuid.size());
        // An object linked already keeps its row and is not recorded again.
        if (insert->executeUpdate() > 0 && audit)
            records->emplace_back(incidentId, objectId, kIncident,
                                  static_cast<std::int32_t>(ah::ActionHistoryOperation::ObjectAdded), 0, actor->user,
                                  std::to_string(static_cast<std::int32_t>(type)));
        return true;
    };
    const bool linked = retrySqlCallWithAudit(
        work,
        [&](const std::vector<ah::ActionHistoryRecord>& records, dbc::Connection* connection) {
            return records.empty() || storeAuditRecords(records, connection);
        },
        actor ? actor->markWritten : std::function<void()>());
    if (linked)
        retrySqlCall([&](dbc::Connection* connection) {
            auto touch = connection->prepareCachedStatement(
                statements().getStatement(ESqlStatement::UPDATE_INCIDENT_LAST_UPDATE));
            touch->setInt32(0, incidentId);
            touch->executeUpdate();
            return true;
        });
    return linked;
}

bool DataAccess::getIncidentObjectsInfo(std::int32_t incidentId,
                                        const std::function<void(da::IncidentRelatedObjectInfo&&)>& callback)
{
    std::vector<da::IncidentRelatedObjectInfo> objects;
    const bool read = retrySqlCall([&](dbc::Connection* connection) {
        objects.clear();
        auto query = connection->prepareCachedStatement(statements().getStatement(ESqlStatement::GET_INCIDENT_OBJECTS));
        query->setInt32(0, incidentId);
        auto rows = query->executeQuery();
        while (rows && rows->next())
            objects.push_back(da::IncidentRelatedObjectInfo{
                rows->getInt64(0), static_cast<DatabaseObjectType>(rows->getInt32(1)), std::nullopt});
        return true;
    });
    // The callback sees the rows once, after a retried read has settled.
    if (read)
        for (da::IncidentRelatedObjectInfo& object : objects)
            callback(std::move(object));
    return read;
}

bool DataAccess::getIncidentIds(std::vector<std::int32_t>* ids)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        std::vector<std::int32_t> read;
        auto query = connection->prepareCachedStatement(statements().getStatement(ESqlStatement::GET_INCIDENT_IDS));
        auto rows = query->executeQuery();
        while (rows && rows->next())
            read.push_back(rows->getInt32(0));
        ids->insert(ids->end(), read.begin(), read.end());
        return true;
    });
}

bool DataAccess::getIncidentPublicEdgesInfo(std::int32_t incidentId, std::vector<da::IncidentEdgeFamily>* families)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        std::vector<da::IncidentEdgeFamily> read;
        auto query = connection->prepareCachedStatement(
            statements().getStatement(ESqlStatement::GET_INCIDENT_PUBLIC_EDGES_INFO));
        query->setInt32(0, incidentId);
        auto rows = query->executeQuery();
        while (rows && rows->next())
            read.push_back(da::IncidentEdgeFamily{static_cast<DatabaseObjectType>(rows->getInt32(0)), rows->getInt64(1),
                                                  static_cast<DatabaseObjectType>(rows->getInt32(2)), rows->getInt64(3),
                                                  incident_graph_store::readOptionalUuid(*rows, 4)});
        families->insert(families->end(), read.begin(), read.end());
        return true;
    });
}

bool DataAccess::bulkInsertIncidentEdges(std::int32_t incidentId, const std::vector<da::IncidentEdgeRow>& edges)
{
    using namespace incident_graph_store;
    if (edges.empty())
        return true;
    // All edges of a call or none: a retry after a lost connection starts the whole load again, and the
    // caller learns when it did not commit.
    try
    {
        return retrySqlTransaction([&](dbc::Connection* connection) {
            for (std::size_t begin = 0; begin < edges.size(); begin += kEdgesPerInsert)
            {
                const std::size_t end = std::min(edges.size(), begin + kEdgesPerInsert);
                std::string tuples;
                for (std::size_t i = begin; i < end; ++i)
                    tuples += i == begin ? "(?, ?, ?, ?, ?, ?, ?)" : ",(?, ?, ?, ?, ?, ?, ?)";
                auto insert = connection->prepareStatement(
                    statements().formatStatement(ESqlStatement::INSERT_INCIDENT_EDGES, dbc::SqlFragment(tuples)));
                std::uint32_t parameter = 0;
                for (std::size_t i = begin; i < end; ++i)
                {
                    const da::IncidentEdgeRow& edge = edges[i];
                    insert->setInt32(parameter++, incidentId);
                    insert->setInt32(parameter++, static_cast<std::int32_t>(edge.sourceType));
                    insert->setInt64(parameter++, edge.sourceId);
                    insert->setInt32(parameter++, static_cast<std::int32_t>(edge.targetType));
                    insert->setInt64(parameter++, edge.targetId);
                    insert->setInt32(parameter++, edge.alarmId);
                    bindOptionalUuid(*insert, parameter++, edge.edgeUuid);
                }
                insert->executeUpdate();
            }
            return true;
        });
    }
    catch (const dbc::SQLException& e)
    {
        dbc::errorLocalized(reporting(), e);
        return false;
    }
}

bool DataAccess::removeIncidentObject(std::int32_t incidentId, std::int64_t objectId, DatabaseObjectType type,
                                      const da::AuditActor* actor)
{
    using namespace incident_graph_store;
    const bool audit = actor && !isExtraNodeType(type) && !externalIncidentManagement();
    bool recorded = false;
    const auto work = [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
        auto remove =
            connection->prepareCachedStatement(statements().getStatement(ESqlStatement::REMOVE_INCIDENT_OBJECT));
        remove->setInt32(0, incidentId);
        remove->setInt64(1, objectId);
        remove->setInt32(2, static_cast<std::int32_t>(type));
        const bool unlinked = remove->executeUpdate() > 0;
        // A detection is no node of the graph: its edges are those it carries. Any other object takes
        // the edges that start or end at it along.
        if (type == DatabaseObjectType::Alarm)
        {
            auto edges = connection->prepareCachedStatement(
                statements().getStatement(ESqlStatement::REMOVE_INCIDENT_EDGES_WITH_DETECTION));
            edges->setInt32(0, incidentId);
            edges->setInt64(1, objectId);
            edges->executeUpdate();
        }
        else
        {
            auto edges = connection->prepareCachedStatement(
                statements().getStatement(ESqlStatement::REMOVE_INCIDENT_EDGES_WITH_OBJECT));
            edges->setInt32(0, incidentId);
            edges->setInt64(1, objectId);
            edges->setInt32(2, static_cast<std::int32_t>(type));
            edges->setInt64(3, objectId);
            edges->setInt32(4, static_cast<std::int32_t>(type));
            edges->executeUpdate();
        }
        if (unlinked)
        {
            auto touch = connection->prepareCachedStatement(
                statements().getStatement(ESqlStatement::UPDATE_INCIDENT_LAST_UPDATE));
            touch->setInt32(0, incidentId);
            touch->executeUpdate();
        }
        // Only a removal that happened is recorded.
        if (unlinked && audit)
        {
            records->emplace_back(incidentId, objectId, kIncident,
                                  static_cast<std::int32_t>(ah::ActionHistoryOperation::ObjectRemoved), 0, actor->user,
                                  std::to_string(static_cast<std::int32_t>(type)));
            recorded = true;
        }
        return true;
    };
    return retrySqlCallWithAudit(
        work,
        [&](const std::vector<ah::ActionHistoryRecord>& records, dbc::Connection* connection) {
            return records.empty() || storeAuditRecords(records, connection);
        },
        [actor, &recorded] {
            if (recorded && actor && actor->markWritten)
                actor->markWritten();
        });
}

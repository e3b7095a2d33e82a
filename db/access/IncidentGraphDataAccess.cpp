// The objects linked to local incidents and the edges of their graphs.
#include "db/access/IncidentGraphDataAccess.h"

#include <algorithm>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/errors/DomainError.h"
#include "common/vocabulary/audit/ActionHistoryRecord.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/SQLException.h"
#include "db/SqlRequest.h"
#include "db/access/AlarmInfoForIncidentWriter.h"
#include "db/access/DataAccessTime.h"
#include "db/access/IncidentGraphPublic.h"
#include "db/access/IncidentGraphRows.h"
#include "db/access/IncidentStatementHelpers.h"
#include "db/access/ObjectUuid.h"
#include "db/access/UuidColumns.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/RetrySqlCall.h"

namespace da
{

namespace
{
namespace incident_graph_store
{

constexpr auto kIncident = static_cast<std::int32_t>(ah::DatabaseObjectType::Incident);
// Rows per insert statement of the edge load: seven parameters each, far below the server's limit.
constexpr std::size_t kEdgesPerInsert = 500;

// The extra objects of a graph (users, command lines, addresses, files...) are linked without an audit
// record of their own.
bool isExtraNodeType(ah::DatabaseObjectType type)
{
    // Two decisions hang on this answer: whether insertIncidentObject records the link, and
    // whether getIncidentGraphPublicNodes shows stored text or a uuid.
    return da::isIncidentExtraNodeType(type);
}

boost::uuids::uuid newNodeUuid()
{
    // Each thread has its own generator, because one generator must not be used by two threads at
    // once without a lock.
    thread_local boost::uuids::random_generator generator;
    return generator();
}

}  // namespace incident_graph_store
}  // namespace

// Links an object under a fresh node uuid. The uuid is drawn once, before the retries in
// insertIncidentObject, so a repeated attempt binds the same one. For an object linked already it
// goes unused.
bool IncidentGraphDataAccess::insertIncidentObjectWithNewUuid(std::int32_t incidentId, std::int64_t objectId,
                                                              ah::DatabaseObjectType type, utils::TimePoint timestamp,
                                                              bool isOrigin, const da::AuditActor* actor)
{
    return insertIncidentObject(incidentId, objectId, type, timestamp, isOrigin, incident_graph_store::newNodeUuid(),
                                actor);
}

// Works in two separate steps: the link with its audit record, then the incident's last-update
// time. The result tells whether the first step succeeded, not whether a row was added: an object
// linked earlier gives true as well. The outcome of the second step is not part of the result.
bool IncidentGraphDataAccess::insertIncidentObject(std::int32_t incidentId, std::int64_t objectId,
                                                   ah::DatabaseObjectType type, utils::TimePoint timestamp,
                                                   bool isOrigin, const boost::uuids::uuid& nodeUuid,
                                                   const da::AuditActor* actor)
{
    using namespace incident_graph_store;
    // Extra nodes and externally managed incidents get no record. A true value also guarantees
    // that actor is not null, which the work below relies on when it reads actor->user.
    const bool audit = actor && !isExtraNodeType(type) && !externalIncidentManagement();
    const auto work = [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
        auto insert = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"INSERT_INCIDENT_OBJECT">()));
        insert->setInt32(0, incidentId);
        insert->setInt64(1, objectId);
        insert->setInt32(2, static_cast<std::int32_t>(type));
        da::bindUtcTimeOrNull(*insert, 3, timestamp);
        insert->setBool(4, isOrigin);
        da::bindOptionalUuid(*insert, 5, nodeUuid);
        // An object linked already keeps its row and is not recorded again.
        if (insert->executeUpdate() > 0 && audit)
            records->emplace_back(incidentId, objectId, kIncident,
                                  static_cast<std::int32_t>(ah::ActionHistoryOperation::ObjectAdded), 0, actor->user,
                                  std::to_string(static_cast<std::int32_t>(type)));
        return true;
    };
    const bool linked = retrySqlCallWithAudit(work, da::markWrittenOf(actor));
    // Runs for an object linked before too, since linked is true then. A failed link leaves the
    // incident's time untouched.
    if (linked)
        retrySqlCall([&](dbc::Connection* connection) {
            auto touch = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"UPDATE_INCIDENT_LAST_UPDATE">()));
            touch->setInt32(0, incidentId);
            touch->executeUpdate();
            return true;
        });
    return linked;
}

// An incident without objects gives an empty list, the same as an id that matches no rows.
std::vector<da::IncidentRelatedObjectInfo> IncidentGraphDataAccess::getIncidentObjectsInfo(std::int32_t incidentId)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        // The list is made inside the work, so a repeated run starts empty and does not carry over
        // rows of the broken one. The other list readers here do the same.
        std::vector<da::IncidentRelatedObjectInfo> objects;
        auto query =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_INCIDENT_OBJECTS">()));
        query->setInt32(0, incidentId);
        auto rows = query->executeQuery();
        while (rows && rows->next())
            objects.push_back(da::IncidentRelatedObjectInfo{
                rows->getInt64(0), static_cast<ah::DatabaseObjectType>(rows->getInt32(1)), std::nullopt});
        return objects;
    });
}

std::vector<std::int32_t> IncidentGraphDataAccess::getIncidentIds()
{
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<std::int32_t> read;
        auto query =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_INCIDENT_IDS">()));
        auto rows = query->executeQuery();
        while (rows && rows->next())
            read.push_back(rows->getInt32(0));
        return read;
    });
}

// The columns alternate type and id for the two ends, types as 32-bit and ids as 64-bit numbers. A
// missing uuid is passed on as absent, not replaced by zeros as in getIncidentGraphPublicEdges.
std::vector<da::IncidentEdgeFamily> IncidentGraphDataAccess::getIncidentPublicEdgesInfo(std::int32_t incidentId)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<da::IncidentEdgeFamily> read;
        auto query = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_INCIDENT_PUBLIC_EDGES_INFO">()));
        query->setInt32(0, incidentId);
        auto rows = query->executeQuery();
        while (rows && rows->next())
            read.push_back(da::IncidentEdgeFamily{static_cast<ah::DatabaseObjectType>(rows->getInt32(0)),
                                                  rows->getInt64(1),
                                                  static_cast<ah::DatabaseObjectType>(rows->getInt32(2)),
                                                  rows->getInt64(3), da::readOptionalUuid(*rows, 4)});
        return read;
    });
}

// Writes the edges in batches inside one transaction. With 1200 edges there are three statements,
// for rows 0 to 499, 500 to 999 and 1000 to 1199, with 3500, 3500 and 1400 parameters.
void IncidentGraphDataAccess::bulkInsertIncidentEdges(std::int32_t incidentId,
                                                      const std::vector<da::IncidentEdgeRow>& edges)
{
    using namespace incident_graph_store;
    if (edges.empty())
        return;
    // All edges of a call or none: a retry after a lost connection starts the whole load again, and a load
    // that did not commit throws to the caller.
    retrySqlTransaction([&](dbc::Connection* connection) {
        for (std::size_t begin = 0; begin < edges.size(); begin += kEdgesPerInsert)
        {
            const std::size_t end = std::min(edges.size(), begin + kEdgesPerInsert);
            std::string tuples;
            // The comma test is against begin, not 0, because each batch builds a text of its own.
            for (std::size_t i = begin; i < end; ++i)
                tuples += i == begin ? "(?, ?, ?, ?, ?, ?, ?)" : ",(?, ?, ?, ?, ?, ?, ?)";
            // The text depends on the batch size, so this statement is not taken from the cache as
            // the fixed ones are. Only placeholders go in through the fragment; the values are
            // bound below.
            auto insert = connection->prepareStatement(
                statements().formatStatement(dbc::sqlStatement<"INSERT_INCIDENT_EDGES">(), dbc::SqlFragment(tuples)));
            // Runs on across the rows of a batch and starts again at 0 for the next: the edge at
            // position k takes parameters 7k to 7k + 6, so the third one has 14 to 20. The number
            // of binds per edge must match the seven placeholders, and their order the statement's
            // columns.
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
                da::bindOptionalUuid(*insert, parameter++, edge.edgeUuid);
            }
            insert->executeUpdate();
        }
        return true;
    });
}

bool IncidentGraphDataAccess::incidentHasObject(std::int32_t incidentId, std::int64_t objectId,
                                                ah::DatabaseObjectType type)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        auto query = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"CHECK_INCIDENT_OBJECT_EXISTS">()));
        query->setInt32(0, incidentId);
        query->setInt64(1, objectId);
        query->setInt32(2, static_cast<std::int32_t>(type));
        auto rows = query->executeQuery();
        // A missing result or row counts as not linked. The checks go from left to right, so the
        // column is read only once next() has reached a row.
        return rows && rows->next() && rows->getBool(0);
    });
}

// Returns the id the database gave the new node, which is never 0. Failure comes as an exception,
// not as a special id.
std::int64_t IncidentGraphDataAccess::insertIncidentExtraNode(const da::IncidentExtraNode& node)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        auto insert = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"INSERT_INCIDENT_EXTRA_NODE">()));
        insert->setInt32(0, static_cast<std::int32_t>(node.type));
        insert->setString(1, node.value);
        std::uint64_t id = 0;
        // The order matters: the id is asked for only after exactly one row was written, and on
        // the same connection, before another statement runs on it.
        if (insert->executeUpdate() != 1 || !connection->lastInsertId64(id) || id == 0)
            throw utils::DomainError(utils::ErrorCode::Internal, "The new graph node was given no id");
        return static_cast<std::int64_t>(id);
    });
}

// Gives each node a value that depends on its type: the stored text for an extra node, the uuid
// from the database for a computer, and a uuid made from id and type for the rest.
std::vector<da::IncidentGraphPublicNode> IncidentGraphDataAccess::getIncidentGraphPublicNodes(std::int32_t incidentId)
{
    using namespace incident_graph_store;
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<da::IncidentGraphPublicNode> nodes;
        // The statement joins the extra nodes' texts for the types isIncidentExtraNodeType names.
        auto query = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_INCIDENT_GRAPH_NODES">()));
        query->setInt32(0, incidentId);
        auto rows = query->executeQuery();
        while (rows && rows->next())
        {
            da::IncidentGraphPublicNode node;
            node.uuid = da::readOptionalUuid(*rows, 0).value_or(boost::uuids::uuid{});
            node.incidentUuid = da::objectUuidFromId(rows->getInt32(1), kIncident);
            const std::int64_t objectId = rows->getInt64(2);
            node.type = static_cast<ah::DatabaseObjectType>(rows->getInt32(3));
            node.isOrigin = rows->getBool(4);
            // A NULL text gives an empty string. A computer without a uuid is shown as
            // 00000000-0000-0000-0000-000000000000, so in both cases the node stays in the list.
            if (isExtraNodeType(node.type))
                node.value = rows->isNull(6) ? std::string() : rows->getString(6);
            else if (node.type == ah::DatabaseObjectType::Computer)
                node.value = boost::uuids::to_string(da::readOptionalUuid(*rows, 5).value_or(boost::uuids::uuid{}));
            else
                node.value =
                    boost::uuids::to_string(da::objectUuidFromId(objectId, static_cast<std::int32_t>(node.type)));
            nodes.push_back(std::move(node));
        }
        return nodes;
    });
}

// Folds the rows into edges in a single pass. Rows with uuids A, A, B and detections 1, 2, 3 give
// edge A with detections 1 and 2, and edge B with 3.
std::vector<da::IncidentGraphPublicEdge> IncidentGraphDataAccess::getIncidentGraphPublicEdges(std::int32_t incidentId)
{
    using namespace incident_graph_store;
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<da::IncidentGraphPublicEdge> edges;
        auto query = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_INCIDENT_GRAPH_EDGES">()));
        query->setInt32(0, incidentId);
        auto rows = query->executeQuery();
        // The rows of one edge come together, one per detection; the first row names its ends.
        while (rows && rows->next())
        {
            const boost::uuids::uuid uuid = da::readOptionalUuid(*rows, 0).value_or(boost::uuids::uuid{});
            // Only the last edge is compared, so rows in the order A, B, A would give two entries
            // for A, each with part of its detections. The test for an empty list comes first
            // because back() needs an element.
            if (edges.empty() || edges.back().uuid != uuid)
            {
                da::IncidentGraphPublicEdge edge;
                edge.uuid = uuid;
                edge.incidentUuid = da::objectUuidFromId(rows->getInt32(1), kIncident);
                edge.fromNodeUuid = da::readOptionalUuid(*rows, 2).value_or(boost::uuids::uuid{});
                edge.toNodeUuid = da::readOptionalUuid(*rows, 3).value_or(boost::uuids::uuid{});
                edges.push_back(std::move(edge));
            }
            // Also runs for the row that opened the edge, so each edge has at least one entry. A
            // missing detection uuid is entered as the nil uuid.
            edges.back().detectionUuids.push_back(da::readOptionalUuid(*rows, 4).value_or(boost::uuids::uuid{}));
        }
        return edges;
    });
}

// Searches by incident and node uuid together. No row gives nullopt, so an unknown uuid is an
// ordinary answer, not an error.
std::optional<da::IncidentRelatedObjectInfo>
IncidentGraphDataAccess::getIncidentNodeIdAndTypeByUuid(std::int32_t incidentId, const boost::uuids::uuid& nodeUuid)
{
    using namespace incident_graph_store;
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<da::IncidentRelatedObjectInfo> {
        auto query = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_INCIDENT_GRAPH_OBJECT_BY_NODE_UUID">()));
        query->setInt32(0, incidentId);
        da::bindOptionalUuid(*query, 1, nodeUuid);
        auto rows = query->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        return da::IncidentRelatedObjectInfo{rows->getInt64(0), static_cast<ah::DatabaseObjectType>(rows->getInt32(1)),
                                             std::nullopt};
    });
}

bool IncidentGraphDataAccess::checkIfIncidentEdgeExists(std::int32_t incidentId, const boost::uuids::uuid& edgeUuid)
{
    using namespace incident_graph_store;
    return retrySqlValue([&](dbc::Connection* connection) {
        auto query = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"CHECK_INCIDENT_GRAPH_EDGE_EXISTS">()));
        query->setInt32(0, incidentId);
        da::bindOptionalUuid(*query, 1, edgeUuid);
        auto rows = query->executeQuery();
        return rows && rows->next() && rows->getBool(0);
    });
}

// Gives no sign of whether the edge was there: the count of removed rows is not looked at. A
// caller that must know can ask checkIfIncidentEdgeExists first.
void IncidentGraphDataAccess::removeIncidentGraphEdge(std::int32_t incidentId, const boost::uuids::uuid& edgeUuid)
{
    using namespace incident_graph_store;
    retrySqlCall([&](dbc::Connection* connection) {
        auto remove = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"REMOVE_INCIDENT_GRAPH_EDGE">()));
        remove->setInt32(0, incidentId);
        da::bindOptionalUuid(*remove, 1, edgeUuid);
        remove->executeUpdate();
        return true;
    });
}

}  // namespace da

// Incidents that rule actions raise: creating them, raising their severity, and what the writer reads to
// decide whether a report joins an incident that exists already.
namespace da
{

namespace
{
namespace incident_writes
{

// The same name exists in incident_graph_store. The two do not clash because each function opens
// just one of these namespaces; opening both would make kIncident ambiguous.
constexpr auto kIncident = static_cast<std::int32_t>(ah::DatabaseObjectType::Incident);
constexpr std::size_t kNameUnits = 512;

std::int64_t wholeSeconds(utils::Ticks window)
{
    // Integer division drops the fraction: a window of 2.5 seconds gives 2, and one shorter than a
    // second gives 0.
    return window.count() / utils::kTicksPerSecond;
}

}  // namespace incident_writes
}  // namespace

// Inserts the incident and takes its new id from the connection. The id leaves the work through
// incidentId, because the work's own result only says whether an id was obtained.
std::optional<std::int32_t> IncidentGraphDataAccess::insertNewIncidentFromRuleAction(
    const std::u16string& name, const std::string& description, const std::string& recommendedActions,
    std::int32_t severity, utils::TimePoint creationTime, const da::AuditActor* actor, std::int32_t accessGroup)
{
    using namespace incident_writes;
    std::optional<std::int32_t> incidentId;
    const auto work = [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
        auto insert = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"INSERT_NEW_INCIDENT_FROM_RULE_ACTION">()));
        insert->setWString(0, da::cutUtf16View(name, kNameUnits));
        insert->setString(1, description);
        // A rule action gives its recommended actions as text only: no recommendation to point at.
        std::uint32_t index = 2;
        da::bindNameAndOptionalUuid({recommendedActions, {}}, index, *insert);
        // The helper has moved index past the text and the uuid, from 2 to 4. Severity therefore
        // takes 4, and the fixed numbers 5 to 7 below rely on this.
        insert->setInt32(index, severity);
        if (actor && actor->user)
            insert->setBytes(5, actor->user->data, actor->user->size());
        else
            insert->setNullBinary(5);
        da::bindUtcTimeOrNull(*insert, 6, creationTime);
        insert->setInt32(7, accessGroup);
        insert->executeUpdate();
        std::uint32_t id = 0;
        const bool obtained = connection->lastInsertId32(id) && id > 0;
        // A repeated run must not keep the id of the attempt before it, whose row may be gone.
        incidentId.reset();
        if (obtained)
            incidentId = static_cast<std::int32_t>(id);
        // With an actor a record is added in both cases: the new id goes with 0, and -1 with 2
        // when no id was obtained.
        if (actor)
            records->emplace_back(obtained ? static_cast<std::int64_t>(id) : std::int64_t{-1}, kIncident,
                                  static_cast<std::int32_t>(ah::ActionHistoryOperation::Created), obtained ? 0 : 2,
                                  actor->user, std::nullopt);
        return obtained;
    };
    const bool stored = retrySqlCallWithAudit(work, da::markWrittenOf(actor));
    // Without its audit record the incident was undone: its id names nothing.
    if (!stored)
        return std::nullopt;
    return incidentId;
}

// Nullopt stands for an incident without a row, so a caller can tell it from an incident with an
// alarm count of 0.
std::optional<da::IncidentSummary> IncidentGraphDataAccess::getIncidentSummary(std::int32_t incidentId)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<da::IncidentSummary> {
        auto query =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_INCIDENT_SUMMARY">()));
        query->setInt32(0, incidentId);
        auto rows = query->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        da::IncidentSummary incident;
        incident.id = rows->getInt32(0);
        incident.severity = rows->getInt32(1);
        incident.alarmsCount = static_cast<std::uint64_t>(rows->getInt64(2));
        return incident;
    });
}

// Returns nullopt when the alarm has no row. Of the computer only the id is filled in here.
std::optional<da::AlarmInfoForIncidentWriter> IncidentGraphDataAccess::getAlarmInfoForIncident(std::int32_t alarmId)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<da::AlarmInfoForIncidentWriter> {
        auto query = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_ALARM_INFO_FOR_INCIDENT_WRITER">()));
        query->setInt32(0, alarmId);
        auto rows = query->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        da::AlarmInfoForIncidentWriter info;
        info.alarmId = rows->getInt32(0);
        // The stored times are UTC: read back with the UTC conversion, never the local one.
        info.time = da::fromUtcTm(rows->getDateTime(1)).value_or(utils::TimePoint{});
        info.computer.id = rows->getInt32(2);
        info.severityScore = rows->getInt32(3);
        // The zeros stay when the column is NULL, as the copy is then skipped. The size passed for
        // the copy is the uuid's own, 16 bytes.
        info.uuid = boost::uuids::uuid{};
        if (!rows->isNull(4))
            rows->getBytes(4, info.uuid.data, info.uuid.size());
        return info;
    });
}

// No row gives nullopt, which differs from a rule whose explanation is an empty text.
std::optional<std::string> IncidentGraphDataAccess::getRuleExplanation(std::int32_t ruleId)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<std::string> {
        auto query = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_RULE_EXPLANATION_BY_RULE_ID">()));
        query->setInt32(0, ruleId);
        auto rows = query->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        return rows->getString(0);
    });
}

namespace
{
namespace incident_writes
{

// The first column of the first row; none without a row.
std::optional<std::int32_t> readIncidentId(dbc::PreparedStatement& query)
{
    // The caller must have bound the parameters already. The id is copied out, so nothing of the
    // result set outlives the call.
    auto rows = query.executeQuery();
    if (!rows || !rows->next())
        return std::nullopt;
    return rows->getInt32(0);
}

}  // namespace incident_writes
}  // namespace

// Binds the computer alone; the two methods after it bind a reference time and a window as well.
std::optional<std::int32_t> IncidentGraphDataAccess::getLastReportedIncidentIdForComputer(std::int32_t computerId)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        auto query = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_LAST_REPORTED_INCIDENT_ID_FOR_COMPUTER">()));
        query->setInt32(0, computerId);
        return incident_writes::readIncidentId(*query);
    });
}

// The reference time is the caller's, so a retry asks about the same moment as the first attempt.
std::optional<std::int32_t> IncidentGraphDataAccess::getLastReportedIncidentIdInLastXSeconds(std::int32_t groupId,
                                                                                             utils::TimePoint reference,
                                                                                             utils::Ticks window)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        auto query = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_LAST_REPORTED_INCIDENT_ID_IN_LAST_X_SECONDS">()));
        query->setInt32(0, groupId);
        da::bindUtcTimeOrNull(*query, 1, reference);
        query->setInt64(2, incident_writes::wholeSeconds(window));
        return incident_writes::readIncidentId(*query);
    });
}

// The same search by computer instead of group, through a statement of its own. The parameter
// order is the same: id, reference, seconds.
std::optional<std::int32_t> IncidentGraphDataAccess::getLastReportedIncidentIdInLastXSecondsForComputer(
    std::int32_t computerId, utils::TimePoint reference, utils::Ticks window)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        auto query = connection->prepareCachedStatement(statements().getStatement(
            dbc::sqlStatement<"GET_LAST_REPORTED_INCIDENT_ID_IN_LAST_X_SECONDS_FOR_COMPUTER">()));
        query->setInt32(0, computerId);
        // Bound as UTC, like the creation time that insertNewIncidentFromRuleAction stores; a
        // local time here would shift the window by the zone's offset.
        da::bindUtcTimeOrNull(*query, 1, reference);
        query->setInt64(2, incident_writes::wholeSeconds(window));
        return incident_writes::readIncidentId(*query);
    });
}

}  // namespace da

// The public routes of an incident's graph: its nodes (stored objects named by UUID, or extra nodes of text
// only) and the edges between them with the detections that justify each one. Every route works on an
// incident the caller may see; the writing ones need the incident-write right in its group, and every
// check of a request comes before its first write.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "cloud/incidents/IncidentManagementRecords.h"
#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/serialization/JsonSerializer.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/Ticks.h"
#include "common/utils/UuidText.h"
#include "db/access/AuditActor.h"
#include "db/access/IAlarmDashboardsData.h"
#include "db/access/IAlarmDetailsData.h"
#include "db/access/IAlarmLookupsData.h"
#include "db/access/IAlarmObjectsData.h"
#include "db/access/IAlarmRecordsData.h"
#include "db/access/IComputersData.h"
#include "db/access/IIncidentContextData.h"
#include "db/access/IIncidentGraphData.h"
#include "db/access/IIncidentsData.h"
#include "db/access/IModuleInformationData.h"
#include "db/access/IObjectAccessGroupsData.h"
#include "db/access/IProcessesData.h"
#include "db/access/IncidentGraphPublic.h"
#include "db/access/IncidentGraphRows.h"
#include "web/api/ApiError.h"
#include "web/handlers/IncidentRights.h"
#include "web/http/ErrorReplies.h"
#include "web/publicapi/DerivedObjectUuid.h"
#include "web/publicapi/PublicApiHandler.h"
#include "web/publicapi/PublicBody.h"
#include "web/serialization/SharedValueWriters.h"

namespace web
{

namespace public_graph_detail
{

// Pairs an object type with the JSON member that names it. Parsing and serializing share the one
// table, so a node written by the list route uses the same member name the add route reads, and a
// new kind of node needs one row here for both directions.
struct NodeKey
{
    ah::DatabaseObjectType type;
    // A view is enough because the rows hold string literals, which live as long as the program; a
    // name built at run time would need an owner elsewhere.
    std::string_view key;
};

// The order is the search order of a node body: stored objects before the extra nodes.
constexpr NodeKey kNodeKeys[] = {
    {ah::DatabaseObjectType::Computer, "deviceUuid"},
    {ah::DatabaseObjectType::Executable, "executableUuid"},
    {ah::DatabaseObjectType::Process, "processUuid"},
    {static_cast<ah::DatabaseObjectType>(17), "commandLine"},
    {static_cast<ah::DatabaseObjectType>(18), "ipAddress"},
    {static_cast<ah::DatabaseObjectType>(9), "localUserName"},
    {static_cast<ah::DatabaseObjectType>(19), "url"},
    {static_cast<ah::DatabaseObjectType>(20), "file"},
    {static_cast<ah::DatabaseObjectType>(21), "namedPipe"},
    {static_cast<ah::DatabaseObjectType>(22), "registryKey"},
    {static_cast<ah::DatabaseObjectType>(23), "genericObject"},
};

// The table read the other way, from type to member name: Process gives "processUuid". A type
// without a row gives "unknown", so a node of such a type is still listed, but under a member that
// parseIncidentNode does not look for.
std::string_view nodeKeyOf(ah::DatabaseObjectType type)
{
    for (const NodeKey& key : kNodeKeys)
        if (key.type == type)
            return key.key;
    return "unknown";
}

// A UUID member of a body: missing or no string is the JSON library's error, a text that is no UUID the
// caller's mistake (400 with index 10).
boost::uuids::uuid readUuidMember(const utils::JsonValuePtr& object, const char* name)
{
    const std::string text = utils::JsonObject::get(object, name)->asString();
    const std::optional<boost::uuids::uuid> uuid = utils::tryParseUuid(text, true);
    if (!uuid)
        throw api_helper::ApiError(400, api_helper::api_message::IncorrectUuid);
    // No test for the nil UUID is made here; a caller for which nil is no usable name tests the
    // result itself.
    return *uuid;
}

// Gives the named array of a JSON body, or null when there is no document at all. The two parsers
// turn that null into an empty optional, which their routes answer with InvalidInput. A body
// {"nodes": {}} throws the 400 below, while {"nodes": []} is a valid request that adds nothing.
utils::JsonValuePtr readBodyArray(HttpRequestBodyView body, const char* member)
{
    const utils::JsonValuePtr document = api_helper::parseBodyJson(body.text());
    if (!document)
        return nullptr;
    const utils::JsonValuePtr list = utils::JsonObject::get(document, member);
    // Tested here so that both parsers can call asArray() on the result without a test of their
    // own.
    if (!list->isArray())
        throw api_helper::ApiError(400, api_helper::api_message::IncorrectBodyParameter);
    return list;
}

// Turns one element of "nodes" into a node whose type follows from the member that is present. An
// element with both "url" and "deviceUuid" becomes a Computer node, because the table is searched
// from the top and the first hit returns; the "url" is then ignored. Anything malformed throws, so
// the caller gets a whole node or none.
da::IncidentGraphPublicNode parseIncidentNode(const utils::JsonValuePtr& element)
{
    da::IncidentGraphPublicNode node;
    node.uuid = readUuidMember(element, "uuid");
    // deleteIncidentNode refuses the nil UUID too, so a node stored under it could not be named
    // for removal.
    if (node.uuid.is_nil())
        throw api_helper::ApiError(400, api_helper::api_message::IncorrectUuid);
    // The member is optional: without it the node keeps the default of its struct.
    if (const utils::JsonValuePtr origin = element->asObject().find("isOrigin"))
        node.isOrigin = origin->asBool();
    for (const NodeKey& key : kNodeKeys)
        if (const utils::JsonValuePtr value = element->asObject().find(key.key))
        {
            // The value is taken over as plain text. Whether the text of a stored object is a
            // well-formed UUID is tested later, in findNodeObject; the text of an extra node is
            // stored as it came.
            node.type = key.type;
            node.value = value->asString();
            return node;
        }
    // None of the known members is present, so the node has no type and could not be stored; one
    // such element refuses the whole body.
    throw api_helper::ApiError(400, api_helper::api_message::MissingBody);
}

// Empty for an empty body.
std::optional<std::vector<da::IncidentGraphPublicNode>> parseIncidentNodes(HttpRequestBodyView body)
{
    const utils::JsonValuePtr list = readBodyArray(body, "nodes");
    // An empty optional and an empty vector mean different things to newIncidentNodes: the first
    // ends in InvalidInput, the second goes on and is answered with 200.
    if (!list)
        return std::nullopt;
    std::vector<da::IncidentGraphPublicNode> nodes;
    for (const utils::JsonValuePtr& element : list->asArray().elements())
        nodes.push_back(parseIncidentNode(element));
    return nodes;
}

// Reads the edges as parseIncidentNodes reads the nodes: empty without a document, an exception
// for the first malformed element, so no partial list gets out. Only the form is checked here;
// whether the end nodes and the detections exist is for newIncidentEdges, which has the database.
std::optional<std::vector<da::IncidentGraphPublicEdge>> parseIncidentEdges(HttpRequestBodyView body)
{
    const utils::JsonValuePtr list = readBodyArray(body, "edges");
    if (!list)
        return std::nullopt;
    std::vector<da::IncidentGraphPublicEdge> edges;
    for (const utils::JsonValuePtr& element : list->asArray().elements())
    {
        da::IncidentGraphPublicEdge edge;
        edge.uuid = readUuidMember(element, "uuid");
        edge.fromNodeUuid = readUuidMember(element, "fromNodeUuid");
        edge.toNodeUuid = readUuidMember(element, "toNodeUuid");
        // Only the edge's own UUID is tested for nil. The ends need no such test here, since
        // newIncidentEdges must find them among the incident's nodes before it makes a row.
        if (edge.uuid.is_nil())
            throw api_helper::ApiError(400, api_helper::api_message::IncorrectUuid);
        const utils::JsonValuePtr detections = utils::JsonObject::get(element, "detectionUuids");
        // An empty array passes: an edge may be sent without detections, and for a stored edge
        // that simply means nothing new.
        if (!detections->isArray())
            throw api_helper::ApiError(400, api_helper::api_message::IncorrectBodyParameter);
        for (const utils::JsonValuePtr& detection : detections->asArray().elements())
        {
            const std::optional<boost::uuids::uuid> uuid = utils::tryParseUuid(detection->asString(), false);
            if (!uuid)
                throw api_helper::ApiError(400, api_helper::api_message::IncorrectUuid);
            edge.detectionUuids.push_back(*uuid);
        }
        edges.push_back(std::move(edge));
    }
    return edges;
}

// {"<name>": [ {...}, ... ]}, each element's members written by writeMembers.
template <typename Item, typename WriteMembers>
std::string serializeNamedList(const char* name, const std::vector<Item>& items, WriteMembers writeMembers)
{
    utils::JsonSerializer json(false, "");
    json.beginObject();
    json.writeName(name);
    json.beginArray();
    // Without items the loop writes nothing and the reply still holds the named list, as in
    // {"nodes": []}, so a client need not treat an empty graph as a special case.
    for (const Item& item : items)
    {
        // Announces the element before its object opens. The callback runs between beginObject and
        // endObject, so it has to write complete pairs of name and value and must leave the
        // nesting as it found it.
        json.nextElement();
        json.beginObject();
        writeMembers(json, item);
        json.endObject();
    }
    json.endArray();
    json.endObject();
    return json.takeText();
}

std::string serializeIncidentNodes(const std::vector<da::IncidentGraphPublicNode>& nodes)
{
    return serializeNamedList("nodes", nodes, [](utils::JsonSerializer& json, const da::IncidentGraphPublicNode& node) {
        json.writeName("uuid");
        writeUuid(json, node.uuid);
        json.writeName("incidentUuid");
        writeUuid(json, node.incidentUuid);
        // The member name changes with the type, so a client tells the kind of a node by which key
        // is present: a process node has "processUuid" where a text node of another kind has, say,
        // "url".
        json.writeName(nodeKeyOf(node.type));
        json.writeString(node.value);
        json.writeName("isOrigin");
        writeBool(json, node.isOrigin);
    });
}

// The ends are written as node UUIDs, not as the UUIDs of the objects behind them, so a client
// joins this list to the node list by each node's "uuid".
std::string serializeIncidentEdges(const std::vector<da::IncidentGraphPublicEdge>& edges)
{
    return serializeNamedList("edges", edges, [](utils::JsonSerializer& json, const da::IncidentGraphPublicEdge& edge) {
        json.writeName("uuid");
        writeUuid(json, edge.uuid);
        json.writeName("incidentUuid");
        writeUuid(json, edge.incidentUuid);
        json.writeName("detectionUuids");
        writeUuidArray(json, edge.detectionUuids);
        json.writeName("fromNodeUuid");
        writeUuid(json, edge.fromNodeUuid);
        json.writeName("toNodeUuid");
        writeUuid(json, edge.toNodeUuid);
    });
}

// A stored object a new node names: its id, or nothing when the database has no such object.
std::optional<std::int64_t> findNodeObject(const PublicIncidentObjectAreas& data,
                                           const da::IncidentGraphPublicNode& node)
{
    // A node's value is still plain text at this point. A text that is no UUID throws a 400 here,
    // while a well-formed UUID without an object returns empty, which newIncidentNodes answers
    // with a 404.
    const std::optional<boost::uuids::uuid> uuid = utils::tryParseUuid(node.value, false);
    if (!uuid)
        throw api_helper::ApiError(400, api_helper::api_message::IncorrectUuid);
    switch (node.type)
    {
    case ah::DatabaseObjectType::Computer: {
        return data.alarmRecords->getMachineByUuid(*uuid);
    }
    case ah::DatabaseObjectType::Executable: {
        // The id of an executable is computed from the UUID and not looked up, so getting one
        // proves nothing about the database; the hash query below is what shows that the
        // executable exists.
        const std::optional<std::int64_t> id = api_helper::derivedObjectId(*uuid, api_helper::derived_kind::Executable);
        if (!id)
            return std::nullopt;
        const std::optional<utils::UniqueModuleIdentifier> hashes = data.modules->getModuleHash(*id);
        // A record with empty hashes counts as no executable, the same rule collectIncidentObject
        // applies.
        if (!hashes || hashes->empty())
            return std::nullopt;
        return id;
    }
    case ah::DatabaseObjectType::Process: {
        const std::optional<std::int64_t> id = data.processes->getProcessIdByUuid(*uuid);
        // A negative id counts as not found; listCloudIncidentObjects treats the processes it
        // looks up the same way.
        if (!id || *id < 0)
            return std::nullopt;
        return id;
    }
    // A type without a lookup reads as an object not found. newIncidentNodes puts the extra nodes
    // aside before it calls, so they do not depend on this branch.
    default:
        return std::nullopt;
    }
}

// A new node together with the id found for it while checking, so that the later writing needs no
// second lookup.
struct StoredNode
{
    da::IncidentGraphPublicNode node;
    std::int64_t objectId = 0;
};

// Joins the caller's UUID to a callback that marks the audit record as written. The callback holds
// the helper by reference, so an actor must not outlive the request it was made for; the routes
// keep it in a local variable.
da::AuditActor actorOf(AuditHandler::AuditHelper& audit)
{
    return da::AuditActor{audit.getUserUuid(), [&audit] { audit.markWritten(); }};
}

}  // namespace public_graph_detail

// Finds the incident a writing route works on. The local id goes out through incidentId on either
// path; the returned identity is set only when the incident is also kept by the cloud service, and
// callers take an empty one as the sign to change the local database alone. It has to run before
// the rights check, which needs the local id.
std::optional<kelvo_incidents::IncidentId> PublicApiHandler::resolveGraphIncident(const HttpRequest& request,
                                                                                  da::IIncidentsData& data,
                                                                                  AuditHandler::AuditHelper& audit,
                                                                                  std::int32_t& incidentId) const
{
    std::optional<kelvo_incidents::IncidentId> cloudIncident;
    // Both services are needed, because an addition asks one for the incident's tenant and sends
    // the update through the other. With just one configured the incident is treated as local.
    if (m_services.cloudIncidents && m_services.incidentApi)
        cloudIncident = resolveCloudIncidentReference(request, data, incidentId);
    else
        incidentId = resolveIncidentReference(request);
    // Set before the callers check body and rights, so the audit helper knows the incident of a
    // refused request too.
    audit.setObjectId(incidentId);
    return cloudIncident;
}

HttpReply PublicApiHandler::getIncidentNodes(const HttpRequest& request, HttpRequestBodyView,
                                             const jwt::Token& token) const
{
    return listIncidentGraph(request, token, false);
}

HttpReply PublicApiHandler::getIncidentEdges(const HttpRequest& request, HttpRequestBodyView,
                                             const jwt::Token& token) const
{
    return listIncidentGraph(request, token, true);
}

// The common body of the two list routes; edges picks the list. It reads the id straight from the
// path and answers from the local database, without asking the cloud service even where one is
// configured.
HttpReply PublicApiHandler::listIncidentGraph(const HttpRequest& request, const jwt::Token& token, bool edges) const
{
    std::int32_t incidentId = 0;
    if (!request.getUriArgument(incidentId, "INCIDENT_ID"))
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const auto [incidents, accessGroups, graph] =
        m_services.data.createData<da::IIncidentsData, da::IObjectAccessGroupsData, da::IIncidentGraphData>(token);
    // Reading asks for access to the incident, where the writing routes ask checkIncidentEdit. It
    // comes before the graph is read, so a refused caller gets the error code alone.
    if (const std::optional<utils::ErrorCode> refusal =
            checkIncidentAccess(*incidents, *accessGroups, incidentId, token, {}))
        return replyForErrorCode(*refusal);
    if (edges)
    {
        return HttpReply::jsonReply(
            200, public_graph_detail::serializeIncidentEdges(graph->getIncidentGraphPublicEdges(incidentId)));
    }
    return HttpReply::jsonReply(
        200, public_graph_detail::serializeIncidentNodes(graph->getIncidentGraphPublicNodes(incidentId)));
}

// Runs in fixed stages: resolve the incident, parse the body, check the right, check and sort all
// nodes, tell the service, then store. A refusal in an earlier stage therefore leaves nothing
// behind. With a new "url" node followed by a "deviceUuid" nobody knows, the request ends in 404
// and the "url" node is not stored either.
HttpReply PublicApiHandler::newIncidentNodes(const HttpRequest& request, HttpRequestBodyView body,
                                             const jwt::Token& token, AuditHandler::AuditHelper& audit) const
{
    using namespace public_graph_detail;
    const PublicIncidentObjectAreas data = incidentObjectAreas(token);
    std::int32_t incidentId = -1;
    const std::optional<kelvo_incidents::IncidentId> cloudIncident =
        resolveGraphIncident(request, *data.incidents, audit, incidentId);
    // Taken once, so all nodes of one request carry the same time.
    const utils::TimePoint time = m_services.time.now();
    const std::optional<std::vector<da::IncidentGraphPublicNode>> nodes = parseIncidentNodes(body);
    if (!nodes)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    if (const std::optional<utils::ErrorCode> refusal =
            checkIncidentEdit(*data.incidents, *data.groups, incidentId, token))
        return replyForErrorCode(*refusal);

    // Sort the nodes into stored objects and extra nodes; a node UUID the incident has already is left
    // as it is, and an object that does not exist, or that the caller may not see, refuses the request.
    std::vector<StoredNode> objects;
    std::vector<da::IncidentGraphPublicNode> extras;
    // A node UUID named twice in one request names its first node only.
    std::set<boost::uuids::uuid> named;
    for (const da::IncidentGraphPublicNode& node : *nodes)
    {
        // The set is asked first, so a repeated UUID costs no query. For two nodes sent under one
        // new UUID, with the texts "x" and "y", "x" is stored and "y" dropped. Because nodes
        // already in the incident are skipped and not refused, a client can send the same request
        // again and still get 200.
        if (!named.insert(node.uuid).second || data.graph->getIncidentNodeIdAndTypeByUuid(incidentId, node.uuid))
            continue;
        // An extra node is its own text: there is no object to look up and no computer whose
        // visibility could matter, so the checks below do not apply to it.
        if (da::isIncidentExtraNodeType(node.type))
        {
            extras.push_back(node);
            continue;
        }
        const std::optional<std::int64_t> id = findNodeObject(data, node);
        if (!id)
            throw api_helper::ApiError(404, api_helper::api_message::ElementNotFound);
        // The lookup above showed that the object exists; this adds the question whether the
        // caller may see it. Returning from inside the loop is harmless to the graph, since
        // nothing has been written yet.
        if (const std::optional<utils::ErrorCode> refusal = collectIncidentObject(data, node.type, *id, token))
            return replyForErrorCode(*refusal);
        objects.push_back(StoredNode{node, *id});
    }
    // The service takes the stored objects first (the extra nodes are this graph's own); it hears of the
    // request even when no stored object is new.
    if (cloudIncident)
    {
        std::vector<std::pair<std::int64_t, ah::DatabaseObjectType>> references;
        for (const StoredNode& object : objects)
            references.emplace_back(object.objectId, object.node.type);
        // A refusal by the service ends the request before the first local insert. With the order
        // reversed, a refused node would remain in the local graph while the service's incident
        // lacks it.
        if (const auto refusal = changeCloudIncidentObjects(data, *cloudIncident, references, token, true))
            return replyForErrorCode(*refusal);
    }

    const da::AuditActor actor = actorOf(audit);
    // The UUID the client chose is stored with the object. It is the name by which
    // newIncidentEdges and deleteIncidentNode find the node later.
    for (const StoredNode& object : objects)
        if (!data.graph->insertIncidentObject(incidentId, object.objectId, object.node.type, time, object.node.isOrigin,
                                              object.node.uuid, &actor))
            return replyForErrorCode(utils::ErrorCode::Internal);
    for (const da::IncidentGraphPublicNode& extra : extras)
    {
        // An extra node takes two steps in this order: its type and text are stored first, and the
        // id that returns then stands in the incident's link where a stored object would have its
        // own id.
        const std::int64_t id = data.graph->insertIncidentExtraNode(da::IncidentExtraNode{extra.type, extra.value});
        if (!data.graph->insertIncidentObject(incidentId, id, extra.type, time, extra.isOrigin, extra.uuid, &actor))
            return replyForErrorCode(utils::ErrorCode::Internal);
    }
    return HttpReply::stockReply(200);
}

// Stores edges as one row for each new detection. An edge with the detections D1 and D2 gives two
// rows with the same ends and the same edge UUID that differ only in alarmId. All edges are
// checked in a first loop that fills rows; the service hears of the new detections next, and only
// then are the rows and the detections stored.
HttpReply PublicApiHandler::newIncidentEdges(const HttpRequest& request, HttpRequestBodyView body,
                                             const jwt::Token& token, AuditHandler::AuditHelper& audit) const
{
    using namespace public_graph_detail;
    const PublicIncidentObjectAreas data = incidentObjectAreas(token);
    std::int32_t incidentId = -1;
    const std::optional<kelvo_incidents::IncidentId> cloudIncident =
        resolveGraphIncident(request, *data.incidents, audit, incidentId);
    const std::optional<std::vector<da::IncidentGraphPublicEdge>> edges = parseIncidentEdges(body);
    if (!edges)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    if (const std::optional<utils::ErrorCode> refusal =
            checkIncidentEdit(*data.incidents, *data.groups, incidentId, token))
        return replyForErrorCode(*refusal);

    // The new edges are checked against those stored before the request: one pair of nodes has one edge,
    // and an edge keeps its ends; a stored edge only gains the detections it does not carry yet.
    const std::vector<da::IncidentGraphPublicEdge> stored = data.graph->getIncidentGraphPublicEdges(incidentId);
    // The key is an ordered pair: an edge from A to B does not stand in the way of one from B to
    // A.
    std::map<std::pair<boost::uuids::uuid, boost::uuids::uuid>, boost::uuids::uuid> edgeOfPair;
    // Points into stored, which is const and outlives the map; the vector must not be changed or
    // moved while the map is in use.
    std::map<boost::uuids::uuid, const da::IncidentGraphPublicEdge*> edgeOfUuid;
    for (const da::IncidentGraphPublicEdge& edge : stored)
    {
        edgeOfPair.emplace(std::pair(edge.fromNodeUuid, edge.toNodeUuid), edge.uuid);
        edgeOfUuid.emplace(edge.uuid, &edge);
    }
    std::vector<da::IncidentEdgeRow> rows;
    for (const da::IncidentGraphPublicEdge& edge : *edges)
    {
        // With E1 stored from A to B, a request for E2 from A to B is refused here, while E1 from
        // A to B passes and can gain detections.
        if (const auto pair = edgeOfPair.find(std::pair(edge.fromNodeUuid, edge.toNodeUuid));
            pair != edgeOfPair.end() && pair->second != edge.uuid)
            throw api_helper::ApiError(400, api_helper::api_message::ElementExists);
        // A copy, since the request's edges are const and the detections already stored are taken
        // out below.
        std::vector<boost::uuids::uuid> detections = edge.detectionUuids;
        if (const auto same = edgeOfUuid.find(edge.uuid); same != edgeOfUuid.end())
        {
            const da::IncidentGraphPublicEdge& old = *same->second;
            // A known edge UUID with other ends would redirect the edge: E1 stored from A to B and
            // sent as A to C is refused.
            if (old.fromNodeUuid != edge.fromNodeUuid || old.toNodeUuid != edge.toNodeUuid)
                throw api_helper::ApiError(400, api_helper::api_message::ElementExists);
            // Leaves the detections the stored edge lacks. With D1 and D2 stored, sending D2 and
            // D3 leaves D3, and the edge gains a single row.
            std::erase_if(detections, [&old](const boost::uuids::uuid& uuid) {
                return std::find(old.detectionUuids.begin(), old.detectionUuids.end(), uuid) !=
                       old.detectionUuids.end();
            });
            // The stored edge already carries every detection given: nothing is new.
            if (detections.empty())
                continue;
        }
        // Both ends must be nodes of this incident, whatever the edge carries: an edge that joins nodes the
        // incident does not hold is refused, not answered as done.
        const std::optional<da::IncidentRelatedObjectInfo> from =
            data.graph->getIncidentNodeIdAndTypeByUuid(incidentId, edge.fromNodeUuid);
        // The second query is skipped when the first end is missing, because either gap gives the
        // same 404.
        const std::optional<da::IncidentRelatedObjectInfo> to =
            from ? data.graph->getIncidentNodeIdAndTypeByUuid(incidentId, edge.toNodeUuid) : std::nullopt;
        if (!from || !to)
            throw api_helper::ApiError(404, api_helper::api_message::ElementNotFound);
        // Ends and edge UUID are filled in once; the loop changes alarmId alone and pushes a copy
        // for each detection.
        da::IncidentEdgeRow row;
        row.sourceId = from->objectId;
        row.sourceType = from->objectType;
        row.targetId = to->objectId;
        row.targetType = to->objectType;
        row.edgeUuid = edge.uuid;
        for (const boost::uuids::uuid& detection : detections)
        {
            const std::optional<std::int32_t> alarmId = data.alarmLookups->getAlarmByUuid(detection);
            if (!alarmId)
                throw api_helper::ApiError(404, api_helper::api_message::ElementNotFound);
            row.alarmId = *alarmId;
            // A detection the caller may not see is not the caller's to file.
            if (const std::optional<utils::ErrorCode> refusal =
                    collectIncidentObject(data, ah::DatabaseObjectType::Alarm, row.alarmId, token))
                return replyForErrorCode(*refusal);
            rows.push_back(row);
        }
    }
    // Each detection an edge carries is an object of the incident, once; the service takes the new ones (each
    // in the incident's tenant) before anything is stored here.
    std::set<std::int32_t> detections;
    // Several edges may rest on the same detection. Two edges that both name detection 5 give two
    // rows but one entry here, so the detection is linked to the incident once.
    for (const da::IncidentEdgeRow& row : rows)
        detections.insert(row.alarmId);
    std::vector<std::int32_t> newDetections;
    // A detection that is already an object of the incident is neither sent to the service nor
    // linked a second time; its edge rows are stored all the same.
    for (const std::int32_t detection : detections)
        if (!data.graph->incidentHasObject(incidentId, detection, ah::DatabaseObjectType::Alarm))
            newDetections.push_back(detection);
    // Unlike newIncidentNodes, this route leaves the service alone when it has no new object to
    // report, because edges themselves are not sent to it.
    if (cloudIncident && !newDetections.empty())
    {
        std::vector<std::pair<std::int64_t, ah::DatabaseObjectType>> references;
        for (const std::int32_t detection : newDetections)
            references.emplace_back(detection, ah::DatabaseObjectType::Alarm);
        if (const auto refusal = changeCloudIncidentObjects(data, *cloudIncident, references, token, true))
            return replyForErrorCode(*refusal);
    }
    // The list may be empty, for instance when each edge sent is stored already with all its
    // detections.
    data.graph->bulkInsertIncidentEdges(incidentId, rows);

    const utils::TimePoint time = m_services.time.now();
    const da::AuditActor actor = actorOf(audit);
    // The request names these detections by their own UUIDs and gives no node UUID for them, so
    // each is linked under a newly made one.
    for (const std::int32_t detection : newDetections)
        if (!data.graph->insertIncidentObjectWithNewUuid(incidentId, detection, ah::DatabaseObjectType::Alarm, time,
                                                         false, &actor))
            return replyForErrorCode(utils::ErrorCode::Internal);
    return HttpReply::stockReply(200);
}

// Translates the node UUID into the object id and type it stands for, since both the service and
// the local removal work on that pair. The local removal is the last step, after the right, the
// node's existence and the service's answer are settled.
HttpReply PublicApiHandler::deleteIncidentNode(const HttpRequest& request, HttpRequestBodyView, const jwt::Token& token,
                                               AuditHandler::AuditHelper& audit) const
{
    const PublicIncidentObjectAreas data = incidentObjectAreas(token);
    std::int32_t incidentId = -1;
    const std::optional<kelvo_incidents::IncidentId> cloudIncident =
        resolveGraphIncident(request, *data.incidents, audit, incidentId);
    boost::uuids::uuid nodeUuid{};
    // A missing, unreadable or nil UUID gets one and the same answer; parseIncidentNode accepts no
    // nil UUID, so none can be meant by it.
    if (!request.getUuidArgument(nodeUuid, "NODE_UUID") || nodeUuid.is_nil())
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    if (const std::optional<utils::ErrorCode> refusal =
            checkIncidentEdit(*data.incidents, *data.groups, incidentId, token))
        return replyForErrorCode(*refusal);
    // The search is bound to this incident: the UUID of a node that belongs to another one is
    // answered with NotFound.
    const std::optional<da::IncidentRelatedObjectInfo> node =
        data.graph->getIncidentNodeIdAndTypeByUuid(incidentId, nodeUuid);
    if (!node)
        return replyForErrorCode(utils::ErrorCode::NotFound);
    const std::int64_t objectId = node->objectId;
    // The type decides whether the service is told. newIncidentNodes does not send it extra nodes,
    // so for those there is nothing to remove there.
    const ah::DatabaseObjectType type = node->objectType;
    // A stored object leaves the service's incident first; a node refused there stays here.
    if (cloudIncident && !da::isIncidentExtraNodeType(type))
        if (const auto refusal = changeCloudIncidentObjects(data, *cloudIncident, {{objectId, type}}, token, false))
            return replyForErrorCode(*refusal);
    const da::AuditActor actor = public_graph_detail::actorOf(audit);
    // The node was found above, so false is reported as an internal failure and not as a missing
    // node.
    return data.incidents->removeIncidentObject(incidentId, objectId, type, &actor)
               ? HttpReply::stockReply(200)
               : replyForErrorCode(utils::ErrorCode::Internal);
}

// Works on the local database alone and so reads the incident id directly instead of resolving a
// cloud identity: the service receives the objects of an incident but not its edges.
HttpReply PublicApiHandler::deleteIncidentEdge(const HttpRequest& request, HttpRequestBodyView, const jwt::Token& token,
                                               AuditHandler::AuditHelper& audit) const
{
    std::int32_t incidentId = 0;
    boost::uuids::uuid edgeUuid{};
    if (!request.getUriArgument(incidentId, "INCIDENT_ID") || !request.getUuidArgument(edgeUuid, "EDGE_UUID") ||
        edgeUuid.is_nil())
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    audit.setObjectId(incidentId);
    const auto [incidents, accessGroups, graph] =
        m_services.data.createData<da::IIncidentsData, da::IObjectAccessGroupsData, da::IIncidentGraphData>(token);
    if (const std::optional<utils::ErrorCode> refusal = checkIncidentEdit(*incidents, *accessGroups, incidentId, token))
        return replyForErrorCode(*refusal);
    // The removal below gives no result to this route, so existence is asked first; without it, an
    // edge UUID that the incident does not hold would be answered with 200.
    if (!graph->checkIfIncidentEdgeExists(incidentId, edgeUuid))
        return replyForErrorCode(utils::ErrorCode::NotFound);
    graph->removeIncidentGraphEdge(incidentId, edgeUuid);
    return HttpReply::stockReply(200);
}

}  // namespace web

// The public routes of an incident's objects (executables, processes, computers, detections): list the ids
// of one kind, add objects of one kind, linked into the incident's graph unless the caller says not to, and
// remove one object with its graph edges.
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <boost/none.hpp>

#include "cloud/incidents/IIncidentManagementApi.h"
#include "cloud/incidents/IncidentContext.h"
#include "cloud/incidents/IncidentContextAssembly.h"
#include "cloud/incidents/IncidentManagementRecords.h"
#include "cloud/incidents/IncidentObjects.h"
#include "cloud/microservices/OperationContext.h"
#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/serialization/JsonSerializer.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/Ticks.h"
#include "db/access/Alarm.h"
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
#include "db/access/IncidentGraphRows.h"
#include "db/access/IncidentRelatedObject.h"
#include "db/access/KelvoProcessIdentifier.h"
#include "db/access/Machine.h"
#include "db/groups/IGroupsManager.h"
#include "db/groups/INode.h"
#include "events/incidents/IncidentGraphWriter.h"
#include "events/stored/IStoredEventsSource.h"
#include "web/access/AccessChecker.h"
#include "web/handlers/IncidentRights.h"
#include "web/handlers/KelvoIncidentsHandler.h"
#include "web/handlers/ProcessComputerAccess.h"
#include "web/http/ErrorReplies.h"
#include "web/microservices/MicroserviceOperationContextFactory.h"
#include "web/publicapi/PublicApiHandler.h"
#include "web/publicapi/PublicBody.h"

namespace web
{

namespace public_incident_objects_detail
{

// Object ids travel as 64 bits here, but computers and alarms are looked up by 32-bit ids. The
// test has to come before the cast: 4294967297 would be cut to 1 and name a different object. Both
// limits are themselves allowed.
bool fitsInt32(std::int64_t id)
{
    return id >= std::numeric_limits<std::int32_t>::min() && id <= std::numeric_limits<std::int32_t>::max();
}

// The callback refers to the audit helper of the running request, so the actor has to be used up
// before the route returns. The routes hold it in a local variable and pass its address to the
// data calls.
da::AuditActor actorOf(AuditHandler::AuditHelper& audit)
{
    return da::AuditActor{audit.getUserUuid(), [&audit] { audit.markWritten(); }};
}

// {"ids": [...]} in the order given.
HttpReply idsReply(const std::vector<std::int64_t>& ids)
{
    utils::JsonSerializer json(true, "");
    json.beginObject();
    json.writeName("ids");
    json.beginArray();
    // The numbers are local database ids, whichever side the list was read from, so a client can
    // send them back in the "IDs" of an addition. No ids give an empty array with status 200.
    for (const std::int64_t id : ids)
    {
        json.nextElement();
        json.writeNumber(id);
    }
    json.endArray();
    json.endObject();
    return HttpReply::jsonReply(200, json.takeText());
}

// The computer a computer, detection or process object lies on: its tenant is the object's.
std::optional<std::int32_t> computerOf(const PublicIncidentObjectAreas& data, std::int64_t id,
                                       ah::DatabaseObjectType type)
{
    // changeCloudIncidentObjects takes an empty result as "not in the tenant", so every failed
    // lookup here ends in a refusal. Executables have no case, because they are checked against
    // the tenant's group and not through one computer.
    switch (type)
    {
    case ah::DatabaseObjectType::Computer:
        // A computer is its own answer. Its existence is not tested here; collectIncidentObject
        // has done that for the routes that add objects.
        return fitsInt32(id) ? std::optional<std::int32_t>(static_cast<std::int32_t>(id)) : std::nullopt;
    case ah::DatabaseObjectType::Alarm: {
        if (!fitsInt32(id))
            return std::nullopt;
        const std::optional<da::Alarm> alarm = data.alarms->getAlarm(static_cast<std::int32_t>(id));
        if (!alarm)
            return std::nullopt;
        return alarm->computerId;
    }
    case ah::DatabaseObjectType::Process: {
        // Goes from the process id to its cloud identity, which contains the computer's UUID, and
        // from that UUID to the local computer id. A gap at either step gives an empty result.
        const std::optional<da::KelvoProcessIdentifier> process = data.processes->getProcessKelvoUuidById(id);
        if (!process)
            return std::nullopt;
        return data.alarmRecords->getMachineByUuid(process->computerUuid());
    }
    default:
        return std::nullopt;
    }
}

// The usage counter's name of an object route: the verb and the kind of the path ("getIncidentModules").
std::string incidentObjectsCallName(std::string_view verb, ah::DatabaseObjectType type)
{
    // The endings are the words of the routes and not those of the type: Executable counts as
    // "Modules" and Alarm as "Detections". The callers pass "get", "new" or "delete" as the verb.
    std::string name = std::string(verb) + "Incident";
    switch (type)
    {
    case ah::DatabaseObjectType::Executable:
        return name + "Modules";
    case ah::DatabaseObjectType::Process:
        return name + "Processes";
    case ah::DatabaseObjectType::Computer:
        return name + "Computers";
    case ah::DatabaseObjectType::Alarm:
        return name + "Detections";
    default:
        return name + "Objects";
    }
}

}  // namespace public_incident_objects_detail

// Creates all data areas for one token in a single call and unpacks the resulting tuple into the
// struct. The unpacking goes by position, so the order of the interface types in the call must
// stay that of the struct's members; a new area has to be added at the same place in both.
PublicIncidentObjectAreas PublicApiHandler::incidentObjectAreas(const jwt::Token& token) const
{
    return std::apply(
        [](auto... areas) { return PublicIncidentObjectAreas{std::move(areas)...}; },
        m_services.data.createData<da::IIncidentsData, da::IIncidentGraphData, da::IObjectAccessGroupsData,
                                   da::IIncidentContextData, da::IModuleInformationData, da::IAlarmDetailsData,
                                   da::IAlarmLookupsData, da::IAlarmRecordsData, da::IAlarmObjectsData,
                                   da::IAlarmDashboardsData, da::IComputersData, da::IProcessesData>(token));
}

// Checks and collects nothing: an empty result means that an object of this type exists and that
// the caller may file it, otherwise the code says why not. The node, edge and object routes call
// it before their first write. For computers and detections a missing object gives InvalidInput
// and a hidden one Forbidden; types without a case are refused.
std::optional<utils::ErrorCode> PublicApiHandler::collectIncidentObject(const PublicIncidentObjectAreas& data,
                                                                        ah::DatabaseObjectType type,
                                                                        std::int64_t objectId,
                                                                        const jwt::Token& token) const
{
    using public_incident_objects_detail::fitsInt32;
    const AccessChecker checker = m_services.access.checkerFor(token.getUserUuid());
    switch (type)
    {
    case ah::DatabaseObjectType::Executable: {
        // The test is for existence, with empty hashes counting as missing. An executable is not
        // bound to one computer, so there is no computer whose visibility could be asked.
        const std::optional<utils::UniqueModuleIdentifier> hashes = data.modules->getModuleHash(objectId);
        if (!hashes || hashes->empty())
            return utils::ErrorCode::InvalidInput;
        return std::nullopt;
    }
    case ah::DatabaseObjectType::Process: {
        // A process of a computer the caller may not see is not the caller's to file.
        const ProcessComputerAccess found =
            checkProcessComputerAccess(*data.processes, objectId, m_services.access, token);
        return processAccessRefusal(found, utils::ErrorCode::InvalidInput);
    }
    case ah::DatabaseObjectType::Computer: {
        // The size test stands first because the cast after it relies on it. An id out of range is
        // answered like a computer that does not exist.
        if (!fitsInt32(objectId) || !data.computers->getMachine(static_cast<std::int32_t>(objectId)))
            return utils::ErrorCode::InvalidInput;
        // The computer's own id is looked up among the groups, and the access checker decides on
        // the node found.
        if (!checker.canAccessObject(m_services.access.groups.findById(static_cast<int>(objectId))))
            return utils::ErrorCode::Forbidden;
        return std::nullopt;
    }
    case ah::DatabaseObjectType::Alarm: {
        // An id that does not fit 32 bits gives an empty alarm without a query, so the next test
        // covers it together with a missing one.
        const std::optional<da::Alarm> alarm =
            fitsInt32(objectId) ? data.alarms->getAlarm(static_cast<std::int32_t>(objectId)) : std::nullopt;
        // A silent detection is answered exactly like a missing one, so it cannot be added to an
        // incident through these routes.
        if (!alarm || alarm->isSilent)
            return utils::ErrorCode::InvalidInput;
        // A detection is as visible as the computer it was raised on: the group node asked for is
        // that of computerId.
        if (!checker.canAccessObject(m_services.access.groups.findById(alarm->computerId)))
            return utils::ErrorCode::Forbidden;
        return std::nullopt;
    }
    default:
        return utils::ErrorCode::InvalidInput;
    }
}

// Does more than its name says: for a cloud incident this call already makes the change at the
// service, and for a local one it checks the edit right. It must therefore be the last step that
// can refuse, after the objects are checked and directly before the local writes.
std::optional<utils::ErrorCode> PublicApiHandler::authorizeIncidentObjectsChange(
    const PublicIncidentObjectAreas& data, std::int32_t incidentId,
    const std::optional<kelvo_incidents::IncidentId>& cloudIncident,
    const std::vector<std::pair<std::int64_t, ah::DatabaseObjectType>>& references, const jwt::Token& token,
    bool add) const
{
    if (cloudIncident)
        return changeCloudIncidentObjects(data, *cloudIncident, references, token, add);
    return checkIncidentEdit(*data.incidents, *data.groups, incidentId, token);
}

// Reads "IDs" and the optional "updateGraph", checks every object, gets the change authorized and
// then stores in one of two ways. {"IDs": [5, 7], "updateGraph": false} links 5 and 7 one by one,
// while without the flag the graph writer takes both in one call.
HttpReply PublicApiHandler::addIncidentObjects(ah::DatabaseObjectType type, const HttpRequest& request,
                                               HttpRequestBodyView body, const jwt::Token& token,
                                               AuditHandler::AuditHelper& audit) const
{
    countCall(public_incident_objects_detail::incidentObjectsCallName("new", type));
    const PublicIncidentObjectAreas data = incidentObjectAreas(token);
    std::int32_t incidentId = -1;
    const std::optional<kelvo_incidents::IncidentId> cloudIncident =
        resolveGraphIncident(request, *data.incidents, audit, incidentId);
    const utils::JsonValuePtr document = api_helper::parseBodyJson(body.text());
    if (!document)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const utils::JsonObject& members = document->asObject();
    // find is used here and not get, so a body without "IDs" is answered with InvalidInput instead
    // of an error of the JSON library.
    const utils::JsonValuePtr idList = members.find("IDs");
    if (!idList)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    std::vector<std::int64_t> ids;
    for (const utils::JsonValuePtr& element : idList->asArray().elements())
        ids.push_back(element->asInt());
    // Linking into the graph is the default; a client has to send false to turn it off.
    bool updateGraph = true;
    if (const utils::JsonValuePtr flag = members.find("updateGraph"))
        updateGraph = flag->asBool();

    // Every object must exist (and be visible to the caller) before anything is linked.
    for (const std::int64_t id : ids)
        if (const std::optional<utils::ErrorCode> refusal = collectIncidentObject(data, type, id, token))
            return replyForErrorCode(*refusal);
    // The route serves a single kind, so each id is paired with the same type. The shared service
    // call expects pairs because the graph routes pass it mixed kinds.
    std::vector<std::pair<std::int64_t, ah::DatabaseObjectType>> references;
    for (const std::int64_t id : ids)
        references.emplace_back(id, type);
    // Comes after the loop over the objects, since for a cloud incident it already changes the
    // service's side: an id refused later would leave the service with objects the local incident
    // lacks.
    if (const std::optional<utils::ErrorCode> refusal =
            authorizeIncidentObjectsChange(data, incidentId, cloudIncident, references, token, true))
        return replyForErrorCode(*refusal);

    const da::AuditActor actor = public_incident_objects_detail::actorOf(audit);
    if (!updateGraph)
    {
        // One time for the whole request, so objects added together carry the same time.
        const utils::TimePoint now = m_services.time.now();
        // The body has no node UUIDs, so each object gets a newly made one. The first failed
        // insert ends the request with an internal error.
        for (const std::int64_t id : ids)
            if (!data.graph->insertIncidentObjectWithNewUuid(incidentId, id, type, now, false, &actor))
                return replyForErrorCode(utils::ErrorCode::Internal);
        return HttpReply::stockReply(200);
    }
    // The writer is given references into data and the address of actor. Both are declared before
    // it and so are destroyed after it; they have to stay alive until the writer has finished.
    events::IncidentGraphWriter writer(
        events::IncidentGraphAreas{*data.graph, *data.alarmObjects, *data.alarmTargets, *data.processes},
        m_services.storedEvents, m_services.time, &actor);
    bool stored = true;
    if (type == ah::DatabaseObjectType::Alarm)
    {
        // The ids are narrowed to 32 bits without loss, because collectIncidentObject has refused
        // any alarm id that does not fit.
        std::vector<std::int32_t> alarmIds(ids.begin(), ids.end());
        // An empty "IDs" list counts as stored and the writer is not called, so the reply is 200;
        // the branch for the other types follows the same rule.
        stored = alarmIds.empty() || writer.addDetectionsToIncident(incidentId, alarmIds);
    }
    else
    {
        std::vector<da::IncidentRelatedObjectInfo> objects;
        for (const std::int64_t id : ids)
            objects.push_back(da::IncidentRelatedObjectInfo{id, type, std::nullopt});
        stored = objects.empty() || writer.addObjectsToIncident(incidentId, objects, false);
    }
    return stored ? HttpReply::stockReply(200) : replyForErrorCode(utils::ErrorCode::Internal);
}

// Passes the object through the same check as an addition, so a caller can remove a computer,
// process or detection only if they could also have added it. The service's incident is changed
// before the local one, and a refusal on the way leaves the local link in place.
HttpReply PublicApiHandler::removeIncidentObject(ah::DatabaseObjectType type, const HttpRequest& request,
                                                 const jwt::Token& token, AuditHandler::AuditHelper& audit) const
{
    countCall(public_incident_objects_detail::incidentObjectsCallName("delete", type));
    const PublicIncidentObjectAreas data = incidentObjectAreas(token);
    std::int32_t incidentId = -1;
    const std::optional<kelvo_incidents::IncidentId> cloudIncident =
        resolveGraphIncident(request, *data.incidents, audit, incidentId);
    std::int64_t objectId = 0;
    if (!request.getUriArgumentInt64(objectId, "OBJECT_ID"))
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    if (const std::optional<utils::ErrorCode> refusal = collectIncidentObject(data, type, objectId, token))
        return replyForErrorCode(*refusal);
    // The final false asks for a removal. For a cloud incident the service has taken the object
    // out when this returns empty, and the local removal follows.
    if (const std::optional<utils::ErrorCode> refusal =
            authorizeIncidentObjectsChange(data, incidentId, cloudIncident, {{objectId, type}}, token, false))
        return replyForErrorCode(*refusal);
    const da::AuditActor actor = public_incident_objects_detail::actorOf(audit);
    return data.incidents->removeIncidentObject(incidentId, objectId, type, &actor)
               ? HttpReply::stockReply(200)
               : replyForErrorCode(utils::ErrorCode::Internal);
}

// Has two sources: the service where both cloud services are configured, otherwise the local
// database. The condition is the one in resolveGraphIncident, so listing and changing agree on
// which incidents belong to the cloud; if one is altered, the other has to follow.
HttpReply PublicApiHandler::listIncidentObjects(ah::DatabaseObjectType type, const HttpRequest& request,
                                                const jwt::Token& token) const
{
    countCall(public_incident_objects_detail::incidentObjectsCallName("get", type));
    if (m_services.cloudIncidents && m_services.incidentApi)
        return listCloudIncidentObjects(type, request, token, incidentObjectAreas(token));
    const std::int32_t incidentId = resolveIncidentReference(request);
    const PublicIncidentObjectAreas data = incidentObjectAreas(token);
    // This check covers the local path. On the cloud path the request goes to the service under a
    // context made from the caller's token.
    if (const std::optional<utils::ErrorCode> refusal =
            checkIncidentAccess(*data.incidents, *data.groups, incidentId, token, {}))
        return replyForErrorCode(*refusal);
    const std::vector<da::IncidentRelatedObject> objects =
        data.incidents->getIncidentObjects(incidentId, type, std::nullopt);
    std::vector<std::int64_t> ids;
    for (const da::IncidentRelatedObject& object : objects)
        ids.push_back(object.objectId);
    return public_incident_objects_detail::idsReply(ids);
}

// Sends one addition or removal to the service. The references are first turned into the names the
// service uses, then a removal is sent at once, while an addition must also show that every object
// lies in the incident's tenant. A returned code means that no update was sent, so callers can
// still stop without a trace on either side.
std::optional<utils::ErrorCode> PublicApiHandler::changeCloudIncidentObjects(
    const PublicIncidentObjectAreas& data, const kelvo_incidents::IncidentId& incident,
    const std::vector<std::pair<std::int64_t, ah::DatabaseObjectType>>& references, const jwt::Token& token,
    bool add) const
{
    // The staff test is an optional callback; where none is set, nobody counts as staff.
    const bool staff = m_services.isStaffAccount && m_services.isStaffAccount(token);
    // The flag is either true or absent. For an ordinary account it is left out and not sent as
    // false.
    const microservice_api::OperationContext context =
        web::contextFromToken(token, staff ? boost::optional<bool>(true) : boost::none);
    const kelvo_incidents::IncidentObjectSources sources{*data.modules, *data.alarms, *data.computers, *data.processes};
    kelvo_incidents::IncidentObjects objects;
    for (const std::pair<std::int64_t, ah::DatabaseObjectType>& object : references)
    {
        // An object the service cannot name (a computer without UUID, a process without its cloud identity)
        // cannot be one of its incident's.
        const std::vector<std::pair<std::int64_t, ah::DatabaseObjectType>> reference{object};
        // Collected one at a time so that an object without a name is noticed. Collecting
        // computers 3 and 4 together, with 4 lacking a UUID, would still give a list with one
        // device, and 4 would be lost silently.
        kelvo_incidents::IncidentObjects one = kelvo_incidents::collectIncidentObjects(sources, reference);
        if (one.indicators.empty() && one.devices.empty() && one.processes.empty() && one.modules.empty())
            return utils::ErrorCode::InvalidInput;
        // The parts are gathered into one collection, so the service gets a single update for the
        // whole request and not one for each object.
        objects.indicators.merge(one.indicators);
        objects.devices.merge(one.devices);
        objects.processes.merge(one.processes);
        objects.modules.merge(one.modules);
    }
    kelvo_incidents::IncidentUpdateOperations operations;
    operations.incidentId = incident;
    // A removal needs neither the tenant nor the context of the objects, so it is sent with a null
    // context and ends here. Everything after this block concerns additions.
    if (!add)
    {
        kelvo_incidents::toIncidentObjects(objects, operations.objectsToRemove);
        m_services.incidentApi->update(context, operations, nullptr);
        return std::nullopt;
    }
    // The identity resolved from the request may lack the tenant, so the service is asked for it.
    // The tenant is needed twice: to check the objects below and to address the update.
    const std::optional<kelvo_incidents::IncidentId> withTenant =
        m_services.cloudIncidents->tenantOfIncident(incident, context);
    if (!withTenant || !withTenant->tenantUuid)
        return utils::ErrorCode::NotFound;
    // The tenant's node in the local group tree; its id is what the test for executables asks
    // about. Without such a node no executable could be placed, so the addition is refused.
    const groups::INodePtr tenantGroup =
        KelvoIncidentsHandler::groupOfTenant(m_services.access.groups, *withTenant->tenantUuid);
    if (!tenantGroup)
        return utils::ErrorCode::NotFound;
    // Each object has to be shown to lie in the incident's tenant: inTenant starts as false, and a
    // lookup that fails leaves it so. One object of another tenant stops the whole addition, as
    // the update is sent only after this loop.
    for (const auto& [id, type] : references)
    {
        bool inTenant = false;
        // An executable may be found on many computers, so the question is whether the tenant's
        // group has it and not which computer it lies on.
        if (type == ah::DatabaseObjectType::Executable)
            inTenant = data.context->isModuleInGroup(id, tenantGroup->getId());
        else if (const std::optional<std::int32_t> computer =
                     public_incident_objects_detail::computerOf(data, id, type))
        {
            // Only computers are asked for here: a detection or a process has already been
            // replaced by its computer, and so takes that computer's tenant.
            const int group =
                data.groups->getObjectAccessGroup(*computer, ah::DatabaseObjectType::Computer).value_or(-1);
            const groups::INodePtr company =
                KelvoIncidentsHandler::tenantGroupOf(m_services.access.groups.findById(group));
            // company is tested before it is used, so a computer for which no tenant group is
            // found is refused and not compared.
            inTenant = company && company->getTenantUuid().uuid() == *withTenant->tenantUuid;
        }
        if (!inTenant)
            return utils::ErrorCode::InvalidInput;
    }
    // Replaces the identity set above with the one that carries the tenant, so the addition is
    // addressed to the tenant the objects were just checked against.
    operations.incidentId = *withTenant;
    kelvo_incidents::toIncidentObjects(objects, operations.objectsToAdd);
    // The limits are read at each addition: a changed setting applies to the next one.
    const kelvo_incidents::IncidentContext incidentContext = kelvo_incidents::fetchIncidentContext(
        {*data.context, *data.alarms, *data.processes}, m_services.reporting,
        kelvo_incidents::readProcessTreeLimits(m_services.configuration), objects);
    // The context is passed by address and lives until this function returns. It describes the
    // objects being added, which is why the removal above has none to give.
    m_services.incidentApi->update(context, operations, &incidentContext);
    return std::nullopt;
}

// Reads the incident from the service and translates its names (hashes, identities, UUIDs) into
// local ids. An executable, computer or detection without a local id refuses the whole list, while
// a process without one is skipped: three processes, one of them unknown here, give two ids.
HttpReply PublicApiHandler::listCloudIncidentObjects(ah::DatabaseObjectType type, const HttpRequest& request,
                                                     const jwt::Token& token,
                                                     const PublicIncidentObjectAreas& data) const
{
    // The call fills the local id as well, but the list comes from the service's record, so the
    // rest of the function works with the returned identity.
    std::int32_t localId = -1;
    const kelvo_incidents::IncidentId incident = resolveCloudIncidentReference(request, *data.incidents, localId);
    const std::optional<kelvo_incidents::IncidentDetail> detail =
        m_services.incidentApi->getDetails(web::contextFromToken(token, boost::none), incident);
    // An incident for which the service gives no details is answered with InvalidInput, not with
    // an empty list, so a client can tell it from an incident without objects.
    if (!detail)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    std::vector<std::int64_t> ids;
    switch (type)
    {
    case ah::DatabaseObjectType::Executable:
        for (const auto& [added, hashes] : detail->modules)
        {
            // Matched by hashes, since the service does not know the local ids. A miss ends the
            // request: a shortened list would look complete to the client.
            const std::optional<std::int64_t> found = data.modules->getModuleIdByHash(hashes);
            if (!found)
                return replyForErrorCode(utils::ErrorCode::InvalidInput);
            ids.push_back(*found);
        }
        break;
    case ah::DatabaseObjectType::Process:
        // A process the agents never reported here has no id to give: it is left out.
        for (const auto& [added, identity] : detail->processes)
            if (const std::optional<std::int64_t> found = data.processes->getProcessIdByKelvoUuid(identity);
                found && *found >= 0)
                ids.push_back(*found);
        break;
    case ah::DatabaseObjectType::Computer:
        for (const auto& [added, device] : detail->devices)
        {
            // The service names a computer by UUID, and one that is not known locally refuses the
            // list, as for executables.
            const std::optional<std::int32_t> found = data.alarmRecords->getMachineByUuid(device);
            if (!found)
                return replyForErrorCode(utils::ErrorCode::InvalidInput);
            ids.push_back(*found);
        }
        break;
    case ah::DatabaseObjectType::Alarm:
        for (const auto& [added, indicator] : detail->indicators)
        {
            // The same lookup by UUID that newIncidentEdges uses for the detections of an edge;
            // here a miss is answered with InvalidInput.
            const std::optional<std::int32_t> found = data.alarmLookups->getAlarmByUuid(indicator);
            if (!found)
                return replyForErrorCode(utils::ErrorCode::InvalidInput);
            ids.push_back(*found);
        }
        break;
    default:
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
    // The ids keep the order in which the service's record lists the objects; nothing is sorted
    // here.
    return public_incident_objects_detail::idsReply(ids);
}

}  // namespace web

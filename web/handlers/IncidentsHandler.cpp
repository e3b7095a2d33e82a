/*
 * Answers the console's incident routes: changing a status, marking the user's current incident,
 * reading one incident with or without its related objects, and listing the console users. A route
 * typically starts a timing sample, takes its data areas from m_data in the caller's language,
 * loads or checks the incident and builds an HttpReply. Creation is split in two:
 * parseNewIncidentRequest makes the checks, and createIncident stores the result without repeating
 * them. Refusals travel either as replies with a status or as DomainError exceptions, so callers
 * of the parsing methods have to expect both empty results and throws.
 */
#include "web/handlers/IncidentsHandler.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <set>
#include <span>
#include <stdexcept>
#include <utility>

#include "common/config/ConfigurationManager.h"
#include "common/errors/Bug.h"
#include "common/errors/DomainError.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "common/utils/DateTimeText.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/Ticks.h"
#include "common/utils/UuidText.h"
#include "db/access/IAlarmDetailsData.h"
#include "db/access/IComputersData.h"
#include "db/access/IConsoleUsersData.h"
#include "db/access/IHashBlockingData.h"
#include "db/access/IIncidentsData.h"
#include "db/access/IObjectAccessGroupsData.h"
#include "db/access/IProcessesData.h"
#include "db/access/NewConsoleIncident.h"
#include "db/groups/IGroupsManager.h"
#include "events/incidents/IncidentGraphWriter.h"
#include "web/access/VirtualUsersManager.h"
#include "web/handlers/GroupSelection.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"
#include "web/handlers/HandlerCapabilityQol.h"
#include "web/handlers/HandlerCapabilityTelemetry.h"
#include "web/handlers/IncidentRights.h"
#include "web/handlers/IncidentStatusRequest.h"
#include "web/handlers/RequestJsonBody.h"
#include "web/handlers/TagsDiff.h"
#include "web/http/ErrorReplies.h"
#include "web/serialization/IncidentWriters.h"

namespace web
{

namespace incidents_handler_detail
{

// Object types the console may relate to an incident.
constexpr std::int64_t kLastRelationType = 26;
// The tag separator of the incident object's "tags" text.
constexpr std::string_view kTagSeparator = "&#1;";
// How many objects of each kind an incident read with its related objects lists unless it asks otherwise.
constexpr std::int32_t kRelatedObjectsLimit = 2;

// Lenient on purpose of its result type: no body, a body that is no object, a missing key and a
// value of another kind, such as the text "4", all give nullopt. A caller cannot tell these cases
// apart.
std::optional<std::int64_t> optionalInteger(const utils::JsonValuePtr& body, const char* name)
{
    if (!body || !body->isObject())
        return std::nullopt;
    const utils::JsonValuePtr value = body->asObject().find(name);
    if (!value || (value->kind() != utils::JsonValue::Int && value->kind() != utils::JsonValue::UInt))
        return std::nullopt;
    return value->asInt();
}

}  // namespace incidents_handler_detail

IncidentsHandler::IncidentsHandler(IncidentsHandlerServices services, Data data)
    : m_services(std::move(services)), m_data(std::move(data))
{
}

IncidentsHandler::~IncidentsHandler() = default;

// The routes keep the result in a local they never read. It has to stay a named variable, since a
// discarded sample would be destroyed at once instead of at the end of the call. Without telemetry
// it is nullopt and the routes need no check of their own.
std::optional<TimingSample> IncidentsHandler::startTiming(std::string name) const
{
    if (!m_services.telemetry)
        return std::nullopt;
    return m_services.telemetry->startTimingSample(std::move(name));
}

// The node named by the body is first resolved for the user, and the group ids are taken from the
// resolved node. The result is empty when the body selects no node and also when the node does not
// resolve, which looks the same as a user with no accessible groups there.
std::vector<std::int32_t> IncidentsHandler::accessibleGroupsOfSelection(const utils::JsonValuePtr& body,
                                                                        const jwt::Token& token) const
{
    const groups::INodePtr selected = parseGroupSelection(body, m_services.access.groups);
    if (!selected)
        return {};
    const groups::INodePtr resolved = m_services.grid.resolveGroupForUser(selected, token.getUserUuid(), false);
    return resolved ? m_services.grid.getUserAccessibleGroupIds(token, resolved) : std::vector<std::int32_t>();
}

// The hook is optional; without one the call does nothing.
void IncidentsHandler::requestSync() const
{
    if (m_services.requestIncidentSync)
        m_services.requestIncidentSync();
}

// Gives 0 when access is allowed and otherwise the HTTP status to answer with, so that a caller
// can test the result and pass it straight to stockReply. An incident without a stored group gives
// 400, a missing right 403. Empty rights do not skip the check: they stand for the right to see
// incidents.
int IncidentsHandler::checkIncidentGroup(da::IObjectAccessGroupsData& data, std::int32_t incidentId,
                                         const jwt::Token& token, std::span<const taliso::AccessRight> rights) const
{
    const std::optional<int> storedGroup = data.getObjectAccessGroup(incidentId, ah::DatabaseObjectType::Incident);
    if (!storedGroup)
        return 400;
    const int group = *storedGroup;
    const taliso::AccessRight see = incident_rights::seeIncidents();
    if (!m_services.grid.isAccessToObjectsAllowed(group, token.getUserUuid(),
                                                  rights.empty() ? std::span(&see, 1) : rights))
        return 403;
    return 0;
}

// Each element fans out into one relation per id: {"objectType": 1, "objectIds": [7, 9]} gives two
// relations. An empty "relations" array gives an empty vector, which is valid and must be kept
// apart from nullopt, the answer for a type out of range.
std::optional<std::vector<IncidentRelation>> IncidentsHandler::parseIncidentRelations(const utils::JsonValuePtr& body)
{
    bool withoutOccurrences = false;
    // The flag counts for the whole body, not for one element; when it is missing, occurrences are
    // included.
    if (const utils::JsonValuePtr flag = jsonMember(body, "withoutOccurrences"))
        withoutOccurrences = flag->asBool();
    const utils::JsonValuePtr relations = utils::JsonObject::get(body, "relations");
    std::vector<IncidentRelation> result;
    for (const utils::JsonValuePtr& element : relations->asArray().elements())
    {
        const std::int64_t type = utils::JsonObject::get(element, "objectType")->asInt();
        // Checked before the cast to the enum. One bad type discards the entire list, including
        // relations already collected.
        if (type < 0 || type > incidents_handler_detail::kLastRelationType)
            return std::nullopt;
        for (const std::int64_t id : utils::JsonObject::get(element, "objectIds")->asInt64Vector())
            result.push_back({id, static_cast<ah::DatabaseObjectType>(type), type == 1, !withoutOccurrences});
    }
    return result;
}

// Nullopt means that the body holds no integer under "status"; an integer outside the known set
// throws instead. So {"status": 2} is refused with InvalidInput, while {"status": "2"} counts as
// no status at all.
std::optional<incidents::IncidentStatus> IncidentsHandler::parseIncidentStatus(const utils::JsonValuePtr& body)
{
    const std::optional<std::int64_t> value = incidents_handler_detail::optionalInteger(body, "status");
    if (!value)
        return std::nullopt;
    if (!isIncidentStatusValue(*value))
        throw utils::DomainError(utils::ErrorCode::InvalidInput, "Unknown incident status");
    return static_cast<incidents::IncidentStatus>(*value);
}

// Follows the same rule as parseIncidentStatus for "statusReason": 1 throws, 2 is taken, and a
// missing or non-integer value gives nullopt.
std::optional<incidents::IncidentStatusReason>
IncidentsHandler::parseIncidentStatusReason(const utils::JsonValuePtr& body)
{
    const std::optional<std::int64_t> value = incidents_handler_detail::optionalInteger(body, "statusReason");
    if (!value)
        return std::nullopt;
    if (!isIncidentStatusReasonValue(*value))
        throw utils::DomainError(utils::ErrorCode::InvalidInput, "Unknown incident status reason");
    return static_cast<incidents::IncidentStatusReason>(*value);
}

// Writes an output only when its key is present, so an optional that was empty on entry stays
// empty for a field the request does not change. The pointers are used without a null check. False
// comes only from a severity outside 0 to 2, and as that is tested first, no output has been
// touched then. An author that is no UUID text throws after the name and description may have been
// written.
bool IncidentsHandler::parseIncidentEdit(const utils::JsonValuePtr& body, std::optional<std::string>* name,
                                         std::optional<std::string>* description,
                                         std::optional<boost::uuids::uuid>* author,
                                         std::optional<incidents::IncidentSeverity>* severity)
{
    const utils::JsonObject& object = body->asObject();
    if (const utils::JsonValuePtr value = object.find("severity"))
    {
        const std::int64_t read = value->asInt();
        if (read < 0 || read > 2)
            return false;
        *severity = static_cast<incidents::IncidentSeverity>(read);
    }
    if (const utils::JsonValuePtr value = object.find("name"))
        *name = value->asString();
    if (const utils::JsonValuePtr value = object.find("description"))
        *description = value->asString();
    if (const utils::JsonValuePtr value = object.find("author"))
        *author = utils::parseUuid(value->asString());
    return true;
}

// Collects and checks all that createIncident needs. The author and the group come from the
// token's user, not from the body. Among the top-level fields only the assignee is looked up as
// optional. The steps run from the body's form to the user's rights to the tags, so a malformed
// severity or relation is reported before a missing right.
NewIncidentRequest IncidentsHandler::parseNewIncidentRequest(HttpRequestBodyView body, const jwt::Token& token) const
{
    const utils::JsonValuePtr root = utils::JsonValue::parseTextShared(body.text(), true);
    NewIncidentRequest request;
    request.name = utils::JsonObject::get(root, "name")->asString();
    request.description = utils::JsonObject::get(root, "description")->asString();
    if (const utils::JsonValuePtr assignee = root->asObject().find("assigneeUuid"))
        request.assignee = utils::parseUuid(assignee->asString());
    // Kept at 64 bits until the range is checked: narrowed to 32 bits first, 4294967297 would turn
    // into 1 and pass.
    const std::int64_t severity = utils::JsonObject::get(root, "severity")->asInt();
    if (severity < 0 || severity > 2)
    {
        m_services.reporting.debug("Invalid incident severity range!");
        throw utils::DomainError(utils::ErrorCode::InvalidInput, "The incident severity is out of range");
    }
    request.severity = static_cast<incidents::IncidentSeverity>(severity);
    std::optional<std::vector<IncidentRelation>> relations = parseIncidentRelations(root);
    if (!relations)
    {
        m_services.reporting.debug("Invalid incident relations!");
        throw utils::DomainError(utils::ErrorCode::InvalidInput, "The incident relations are malformed");
    }
    request.relations = std::move(*relations);
    request.author = token.getUserUuid().uuid();

    const taliso::AccessRight createEdit = incident_rights::createEditIncidents();
    // The home group is looked up for the right to create incidents, the same right that is
    // checked on the group below.
    const boost::uuids::uuid home = m_services.access.homeGroups.getHomeGroup(token.getUserUuid(), createEdit);
    const groups::INodePtr node = m_services.access.groups.findByUuid(home);
    // The home group is expected in the tree; without it there is no group to file the incident under.
    if (!node)
        throw utils::DomainError(utils::ErrorCode::Forbidden, "The user has no home group for incidents");
    request.accessGroupId = node->getId();

    // For a new incident only the added tags are stored. Removed ones are not, yet they still make
    // the tagging right necessary below.
    const TagsDiff tags = getTagsDiff(utils::JsonObject::get(root, "tags"));
    const AccessChecker checker = m_services.access.checkerFor(token.getUserUuid());
    const groups::INodePtr group = m_services.access.groups.findById(request.accessGroupId);
    // The group is fetched again by its id, and a group that is no longer found is refused like
    // one without the right.
    if (!group || !checker.canAccessGroup(group, createEdit))
        throw utils::DomainError(utils::ErrorCode::Forbidden, "No right to create incidents in the group");
    // Asked only when the request names tags, so a user without the tagging right can still create
    // an untagged incident.
    if ((!tags.added.empty() || !tags.removed.empty()) && !checker.canAccessGroup(group, incident_rights::editTags()))
        throw utils::DomainError(utils::ErrorCode::Forbidden, "No right to tag incidents in the group");
    if (anyContainsComma(tags.added))
        throw utils::DomainError(utils::ErrorCode::InvalidInput, "A tag holds a comma");
    request.tags = tags.added;
    // The staff tag is added after the tag checks, so it depends neither on the tagging right nor
    // on the comma rule. The predicate is optional; without it no account counts as staff.
    if (m_services.isStaffAccount && m_services.isStaffAccount(token))
    {
        request.staffFlag = true;
        request.tags.push_back(m_services.staffTags.tagName());
    }
    return request;
}

// Stores a request and returns the new incident's id. It checks no rights, so the request has to
// come from parseNewIncidentRequest or be checked equally. The work has two stages with different
// weight: when the incident gets no id the call throws, but when its graph edges are reported as
// not stored the id is still returned. A null audit context means that no actor is handed to the
// data layer.
std::int32_t IncidentsHandler::createIncident(const NewIncidentRequest& request, da::IIncidentsData& data,
                                              const events::IncidentGraphAreas& graphData,
                                              audit_log::IAuditContext* audit) const
{
    da::NewConsoleIncident incident;
    incident.name = request.name;
    incident.description = request.description;
    incident.severity = request.severity;
    incident.author = request.author;
    incident.assignee = request.assignee;
    incident.staffFlag = request.staffFlag;
    incident.accessGroup = request.accessGroupId;
    incident.tags = request.tags;
    // Only the id and type of a relation are stored; its two flags are not carried into the
    // incident.
    for (const IncidentRelation& relation : request.relations)
        incident.objects.push_back({relation.objectId, relation.objectType});
    da::AuditActor actor;
    if (audit)
    {
        actor.user = audit->getUserUuid();
        // The callback holds the bare audit pointer and the actor itself lives on this stack, so
        // both are valid only during the createConsoleIncident call below.
        actor.markWritten = [audit] { audit->markWritten(); };
    }
    const std::optional<std::int32_t> created = data.createConsoleIncident(incident, audit ? &actor : nullptr);
    if (!created)
    {
        m_services.reporting.debug("Couldn't create new incident!");
        throw utils::DomainError(utils::ErrorCode::Internal, "The new incident was given no id");
    }
    const std::int32_t id = *created;
    // The incident and its objects are stored; the edges follow from them. Failing the request now would
    // only invite a second copy of the incident, so a failure is logged and the edges are left to the
    // next recomputation of all incidents' edges.
    if (!incident.objects.empty())
    {
        std::vector<da::IncidentRelatedObjectInfo> objects;
        objects.reserve(incident.objects.size());
        for (const da::NewConsoleIncident::Object& object : incident.objects)
            objects.push_back({object.id, object.type, std::nullopt});
        events::IncidentGraphWriter graph(graphData, m_services.storedEvents, m_services.time);
        if (!graph.storeEdgesOfLinkedObjects(id, objects))
            m_services.reporting.error("Couldn't store the graph edges of the new incident {}", id);
    }
    return id;
}

// True for an eligible incident with a creation time that is younger than the configured age. An
// empty creation time gives false before any conversion is tried.
bool IncidentsHandler::isChatbotSupported(const std::tm& creationTime, bool eligible) const
{
    if (!eligible || utils::isEmptyTm(creationTime))
        return false;
    // The creation time is read as UTC and brought from seconds to ticks, the unit in which now()
    // and the age limit are compared.
    const utils::TimePoint created{utils::Ticks(utils::utcSecondsFromTm(creationTime) * utils::kTicksPerSecond)};
    // Seven days unless configured otherwise. The comparison is strict: an incident created on 1
    // March at 12:00 UTC still qualifies on 8 March at 11:59 and no longer does at 12:00.
    const utils::Ticks maxAge = m_services.configuration.getDurationAtPath("Server.MaxIncidentAgeForChatbot",
                                                                           utils::Ticks(7 * utils::kTicksPerDay));
    return created > m_services.time.now() - maxAge;
}

// Only unpacks the request; incidentsStatusImpl does the change. An unusable path or an empty body
// is answered as InvalidInput, whereas a body that is no JSON leaves as an exception.
HttpReply IncidentsHandler::incidentsStatus(const HttpRequest& request, HttpRequestBodyView body,
                                            const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    const auto timing = startTiming("IncidentsHandler::incidentsStatus");
    const std::optional<IncidentStatusRequest> read = readIncidentStatusRequest(request, body, m_services.reporting);
    if (!read)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    // Stays unset when the path gave no reason, which differs from reason 0. The casts need no
    // range check, as readIncidentStatusRequest has already refused unknown numbers.
    std::optional<incidents::IncidentStatusReason> reason;
    if (read->reason)
        reason = static_cast<incidents::IncidentStatusReason>(*read->reason);
    return incidentsStatusImpl(read->document, static_cast<incidents::IncidentStatus>(read->status), reason,
                               read->assignee, read->comment, token, audit);
}

// The identity is read first because the group check needs the incident's id, and the mark is
// written only after that check. Naming a right replaces the default in checkIncidentGroup, so the
// right to change the status is tested here, not the right to see incidents.
HttpReply IncidentsHandler::markCurrentIncident(const HttpRequest& request, HttpRequestBodyView,
                                                const jwt::Token& token)
{
    const auto timing = startTiming("IncidentsHandler::markCurrentIncident");
    const auto [incidents, groupsOfObjects] = m_data.createData<da::IIncidentsData, da::IObjectAccessGroupsData>(token);
    const IncidentIdentity identity = getIncidentIdentity(request, *incidents, token);
    const taliso::AccessRight rights[] = {incident_rights::changeIncidentStatus()};
    if (const int refused = checkIncidentGroup(*groupsOfObjects, identity.id, token, rights))
        return HttpReply::stockReply(refused);
    incidents->markCurrentIncident(token.getUserUuid().uuid(), identity.id);
    return HttpReply::stockReply(200);
}

// The areas for related objects are made in any case, since only incidentReply finds out from the
// body whether they are wanted.
HttpReply IncidentsHandler::getIncident(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token)
{
    const auto timing = startTiming("IncidentsHandler::getIncident");
    const auto [incidents, computers, modules, processes, alarms] =
        m_data.createData<da::IIncidentsData, da::IComputersData, da::IHashBlockingData, da::IProcessesData,
                          da::IAlarmDetailsData>(token);
    // Refers to the objects without owning them; the pointers unpacked above must live until the
    // reply is built.
    const IncidentRelatedData data{*incidents, *computers, *modules, *processes, *alarms};
    return incidentReply(loadIncident(request, token, *incidents), data, body);
}

// Without related objects the incident's fields stand at the top level; with them the reply is
// {"incident": {...}, "relatedObjects": {...}}. An empty body, or one that is no object, gives the
// plain form.
HttpReply IncidentsHandler::incidentReply(const LoadedIncident& loaded, const IncidentRelatedData& data,
                                          HttpRequestBodyView body) const
{
    const utils::JsonValuePtr document = parseJsonBody(body);
    bool related = false;
    std::int32_t limit = incidents_handler_detail::kRelatedObjectsLimit;
    if (document && document->isObject())
    {
        if (const utils::JsonValuePtr value = document->asObject().find("returnRelatedObjects"))
            related = value->asBool();
        // Clamped before it is narrowed: -5 becomes 0 and 5000000000 becomes 2147483647, where a
        // bare cast would give 705032704. The limit applies to each kind of object separately and
        // has no effect unless related objects are asked for.
        if (const utils::JsonValuePtr value = document->asObject().find("limit"))
            limit = static_cast<std::int32_t>(
                std::clamp<std::int64_t>(value->asInt(), 0, std::numeric_limits<std::int32_t>::max()));
    }
    utils::JsonSerializer json(true, "");
    json.beginObject();
    if (related)
    {
        json.writeName("incident");
        json.beginObject();
    }
    // The id is a number or, for an unlinked cloud incident, a text, so a client has to accept
    // both kinds.
    json.writeName("id");
    // A cloud incident this database does not link is known by its UUID alone.
    if (loaded.cloudUuid && loaded.id < 0)
        json.writeString(utils::toUuidString(*loaded.cloudUuid));
    else
        json.writeNumber(loaded.id);
    if (loaded.cloudUuid)
    {
        json.writeName("objectsVersion");
        json.writeNumber(loaded.objectsVersion);
    }
    // The begin and end calls balance only because serializeIncident closes the object it writes
    // into: no endObject for it follows on either path. Members of the incident therefore have to
    // be written before this call.
    serializeIncident(json, loaded.incident, true, incidents_handler_detail::kTagSeparator);
    if (!related)
        return HttpReply::jsonReply(200, json.takeText());
    json.writeName("relatedObjects");
    json.beginObject();
    // The writers run in the order of the output and stop at the first failure. The text written
    // so far is then dropped with the serializer, so the client gets an error and no partial JSON.
    if (!writeRelatedComputers(loaded, data, json, limit) || !writeRelatedModules(loaded, data, json, limit) ||
        !writeRelatedProcesses(loaded, data, json, limit) || !writeRelatedDetections(loaded, data, json, limit))
        return replyForErrorCode(utils::ErrorCode::Internal);
    json.endObject();
    json.endObject();
    return HttpReply::jsonReply(200, json.takeText());
}

// Writes one kind of related object as the whole reply. Unlike incidentReply it passes no limit to
// the writers.
HttpReply IncidentsHandler::relatedObjectsReply(const LoadedIncident& loaded, const IncidentRelatedData& data,
                                                ah::DatabaseObjectType type) const
{
    utils::JsonSerializer json(true, "");
    json.beginObject();
    // Starts as false so that a kind without a case ends in the Internal reply, should control get
    // past the assertion, and not in an empty object.
    bool written = false;
    switch (type)
    {
    case ah::DatabaseObjectType::Computer:
        written = writeRelatedComputers(loaded, data, json, std::nullopt);
        break;
    case ah::DatabaseObjectType::Executable:
        written = writeRelatedModules(loaded, data, json, std::nullopt);
        break;
    case ah::DatabaseObjectType::Process:
        written = writeRelatedProcesses(loaded, data, json, std::nullopt);
        break;
    default:
        // The routes ask for one of the kinds above.
        VQ_ASSERT(!"a related-object list of another kind");
    }
    if (!written)
        return replyForErrorCode(utils::ErrorCode::Internal);
    json.endObject();
    return HttpReply::jsonReply(200, json.takeText());
}

// All five areas are made though one kind is listed, because IncidentRelatedData is built from the
// full set. The loaded incident and the data are then handed to relatedObjectsReply, which picks
// the writer by type.
HttpReply IncidentsHandler::getIncidentComputers(const HttpRequest& request, HttpRequestBodyView,
                                                 const jwt::Token& token)
{
    const auto timing = startTiming("IncidentsHandler::getIncidentComputers");
    const auto [incidents, computers, modules, processes, alarms] =
        m_data.createData<da::IIncidentsData, da::IComputersData, da::IHashBlockingData, da::IProcessesData,
                          da::IAlarmDetailsData>(token);
    const IncidentRelatedData data{*incidents, *computers, *modules, *processes, *alarms};
    return relatedObjectsReply(loadIncident(request, token, *incidents), data, ah::DatabaseObjectType::Computer);
}

// Modules go by the type Executable, which relatedObjectsReply maps to writeRelatedModules.
HttpReply IncidentsHandler::getIncidentModules(const HttpRequest& request, HttpRequestBodyView, const jwt::Token& token)
{
    const auto timing = startTiming("IncidentsHandler::getIncidentModules");
    const auto [incidents, computers, modules, processes, alarms] =
        m_data.createData<da::IIncidentsData, da::IComputersData, da::IHashBlockingData, da::IProcessesData,
                          da::IAlarmDetailsData>(token);
    const IncidentRelatedData data{*incidents, *computers, *modules, *processes, *alarms};
    return relatedObjectsReply(loadIncident(request, token, *incidents), data, ah::DatabaseObjectType::Executable);
}

// As in the computer and module routes the body is ignored, so a "limit" sent here changes
// nothing.
HttpReply IncidentsHandler::getIncidentProcesses(const HttpRequest& request, HttpRequestBodyView,
                                                 const jwt::Token& token)
{
    const auto timing = startTiming("IncidentsHandler::getIncidentProcesses");
    const auto [incidents, computers, modules, processes, alarms] =
        m_data.createData<da::IIncidentsData, da::IComputersData, da::IHashBlockingData, da::IProcessesData,
                          da::IAlarmDetailsData>(token);
    const IncidentRelatedData data{*incidents, *computers, *modules, *processes, *alarms};
    return relatedObjectsReply(loadIncident(request, token, *incidents), data, ah::DatabaseObjectType::Process);
}

// Lists the console users, with the members of a virtual user replaced by that virtual user. With
// no virtual users configured the stored list is returned as it is, and an empty list gives an
// empty array.
HttpReply IncidentsHandler::webConsoleUsers(const HttpRequest&, HttpRequestBodyView, const jwt::Token& token)
{
    const auto timing = startTiming("IncidentsHandler::webConsoleUsers");
    std::vector<da::WebConsoleUserEx> users = m_data.createData<da::IConsoleUsersData>(token)->getWebConsoleUsers();
    if (m_services.virtualUsers && !m_services.virtualUsers->members().empty())
    {
        std::vector<da::WebConsoleUserEx> folded;
        std::set<boost::uuids::uuid> seen;
        for (da::WebConsoleUserEx& user : users)
        {
            if (const da::WebConsoleUserEx* virtualUser = m_services.virtualUsers->findVirtualUser(user.uuid))
            {
                // A virtual user appears once, at the place of its first member: with A and C
                // belonging to V, the list A, B, C becomes V, B. It is copied because the manager
                // keeps the original, while ordinary users are moved out of the old list.
                if (seen.insert(virtualUser->uuid).second)
                    folded.push_back(*virtualUser);
            }
            else
                folded.push_back(std::move(user));
        }
        // Has to wait until the loop is over, since the loop still walks the old list and moves
        // entries out of it.
        users = std::move(folded);
    }
    utils::JsonSerializer json(true, "");
    json.beginArray();
    for (const da::WebConsoleUserEx& user : users)
    {
        json.nextElement();
        json.beginObject();
        json.writeName("uuid");
        json.writeString(utils::toUuidString(user.uuid));
        json.writeName("name");
        json.writeString(user.name);
        json.writeName("userSystemClass");
        json.writeNumber(user.userSystemClass);
        json.endObject();
    }
    json.endArray();
    return HttpReply::jsonReply(200, json.takeText());
}

}  // namespace web

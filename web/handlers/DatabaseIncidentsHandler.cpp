/*
 * Answers incident requests from the local database: lists, dashboard counts, creation, edits,
 * bulk changes of assignee and status, related objects, and the incident graph. Methods that
 * change a single existing incident take its id from the URI, or in one case fall back to the
 * user's current incident, and check a right on its access group before the first write. Bulk
 * changes pass a callback to the grid's executeOnSelection, collect failures in captured flags and
 * report them once the run is over. Graph blobs are stored and found by incident id together with
 * a 20-byte graph hash.
 */
#include "web/handlers/DatabaseIncidentsHandler.h"

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/errors/DomainError.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "common/utils/HexText.h"
#include "common/utils/UuidText.h"
#include "db/access/IAlarmDashboardsData.h"
#include "db/access/IAlarmObjectsData.h"
#include "db/access/IHashBlockingData.h"
#include "db/access/IIncidentGraphData.h"
#include "db/access/IIncidentsData.h"
#include "db/access/IObjectAccessGroupsData.h"
#include "db/access/IObjectTagsData.h"
#include "db/access/IProcessesData.h"
#include "db/groups/IGroupsManager.h"
#include "db/statements/SqlStatementId.h"
#include "events/incidents/IncidentGraphWriter.h"
#include "web/access/AccessChecker.h"
#include "web/access/VirtualUsersManager.h"
#include "web/grid/JGInputFilters.h"
#include "web/handlers/AlarmsGrouping.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"
#include "web/handlers/HandlerCapabilityQol.h"
#include "web/handlers/IncidentRights.h"
#include "web/handlers/RequestJsonBody.h"
#include "web/handlers/TagsDiff.h"
#include "web/http/ErrorReplies.h"
#include "web/serialization/IncidentGraphWriter.h"
#include "web/serialization/IncidentObjectsJson.h"
#include "web/serialization/SharedValueWriters.h"
#include "web/util/IncidentGraphMerge.h"

namespace web
{

namespace database_incidents_detail
{

// Builds the actor that data calls receive by pointer. Its callback holds a reference to audit, so
// the actor must not outlive the helper; the callers keep it as a local of the request method,
// which ends before the helper they were given.
da::AuditActor actorOf(AuditHandler::AuditHelper& audit)
{
    return da::AuditActor{audit.getUserUuid(), [&audit] { audit.markWritten(); }};
}

// A graph hash is the 20 bytes of a SHA-1.
constexpr std::size_t kGraphHashDigits = 40;

}  // namespace database_incidents_detail

// The base class is initialised before m_data, so it has to get a copy of data; moving it there
// would leave nothing dependable to move into the member afterwards.
DatabaseIncidentsHandler::DatabaseIncidentsHandler(IncidentsHandlerServices services, Data data)
    : IncidentsHandler(std::move(services), data), m_data(std::move(data))
{
}

// The id comes from the URI alone, so the data area and the token are not used. A request without
// a readable INCIDENT_ID ends in a DomainError; callers that want the user's current incident
// instead go through incidentIdOrCurrent.
std::int32_t DatabaseIncidentsHandler::getIncidentDbId(const HttpRequest& request, da::IIncidentsData&,
                                                       const jwt::Token&)
{
    std::int32_t id = 0;
    if (!request.getUriArgument(id, "INCIDENT_ID"))
    {
        services().reporting.debug("Request doesn't contain incident Id!");
        throw utils::DomainError(utils::ErrorCode::InvalidInput, "The request names no incident");
    }
    return id;
}

// The database id is all that names an incident here, so the second part of the identity stays
// value-initialised.
IncidentIdentity DatabaseIncidentsHandler::getIncidentIdentity(const HttpRequest& request, da::IIncidentsData& data,
                                                               const jwt::Token& token)
{
    return IncidentIdentity{getIncidentDbId(request, data, token), {}};
}

// An id in the URI wins, and the database is asked for the user's current incident only without
// one. newIncident sets that current incident through markCurrentIncident. A user who has none
// gets NotFound, while getIncidentDbId would answer InvalidInput for the same request.
std::int32_t DatabaseIncidentsHandler::incidentIdOrCurrent(const HttpRequest& request, da::IIncidentsData& data,
                                                           const jwt::Token& token) const
{
    std::int32_t id = 0;
    if (request.getUriArgument(id, "INCIDENT_ID"))
        return id;
    const std::optional<std::int32_t> current = data.getCurrentIncidentId(token.getUserUuid().uuid());
    if (!current)
        throw utils::DomainError(utils::ErrorCode::NotFound, "The user has no current incident");
    return *current;
}

// Loads one incident for the caller or throws: NotFound if no row has the id, Forbidden if the
// caller lacks the right to see incidents of its access group. The row has to be read first,
// because the group to check is stored in it.
LoadedIncident DatabaseIncidentsHandler::loadIncident(const HttpRequest& request, const jwt::Token& token,
                                                      da::IIncidentsData& data)
{
    LoadedIncident loaded;
    loaded.id = incidentIdOrCurrent(request, data, token);
    std::optional<da::Incident> incident = data.getIncident(loaded.id);
    if (!incident)
        throw utils::DomainError(utils::ErrorCode::NotFound, "No such incident");
    loaded.incident = std::move(*incident);
    const taliso::AccessRight see = incident_rights::seeIncidents();
    if (!services().grid.isAccessToObjectsAllowed(loaded.incident.accessGroup, token.getUserUuid(), std::span(&see, 1)))
        throw utils::DomainError(utils::ErrorCode::Forbidden, "No right to see the incident");
    // The second argument says whether the service user wrote the incident. The nil test comes
    // first because, with no service user set, an incident whose author is nil would otherwise
    // compare equal and pass as one of its own.
    loaded.incident.supportsAiChatbot =
        isChatbotSupported(loaded.incident.creationTime, !services().serviceUserUuid.is_nil() &&
                                                             loaded.incident.author.uuid == services().serviceUserUuid);
    return loaded;
}

HttpReply DatabaseIncidentsHandler::incidents(const HttpRequest& request, HttpRequestBodyView body,
                                              const jwt::Token& token)
{
    const auto timing = startTiming("DatabaseIncidentsHandler::incidents");
    utils::JsonValuePtr document = parseJsonBody(body);
    // The query parameters are worked out from the document, so this has to stay before the next
    // statement, which moves the document away.
    json_generator::JGInputFilters inputs = services().grid.makeGroupScopedQueryParameters(
        document, token, incident_rights::groupsAndComputers(), AccessChecker::Collect::SubtreeGroupsAndComputers);
    return services().grid.produceCancellableResult(request, dbc::sqlStatement<"incidents">(), std::move(document),
                                                    token.getUserUuid(), token, std::move(inputs));
}

HttpReply DatabaseIncidentsHandler::dashboardIncidentsCountBy(const HttpRequest& request, HttpRequestBodyView body,
                                                              const jwt::Token& token)
{
    const auto timing = startTiming("DatabaseIncidentsHandler::dashboardIncidentsCountBy");
    utils::JsonValuePtr document = parseJsonBody(body);
    // Collects the accessible groups of the subtree only, while the incidents list also asks for
    // computers. As there, the document must still be intact at this point, since it is moved into
    // the query below.
    json_generator::JGInputFilters inputs = services().grid.makeGroupScopedQueryParameters(
        document, token, incident_rights::groupsAndComputers(), AccessChecker::Collect::SubtreeGroups);
    return services().grid.produceCancellableResult(request, dbc::sqlStatement<"dashboardIncidentsCountBy">(),
                                                    std::move(document), token.getUserUuid(), token, std::move(inputs));
}

// Counts incidents per author within the groups the caller can access. The body must have a
// "resultsLimit", otherwise the answer is InvalidInput. A caller without any accessible group gets
// an empty JSON array with status 200, and no query is run.
HttpReply DatabaseIncidentsHandler::dashboardIncidentCountByAuthor(const HttpRequest&, HttpRequestBodyView body,
                                                                   const jwt::Token& token)
{
    const auto timing = startTiming("DatabaseIncidentsHandler::dashboardIncidentCountByAuthor");
    const utils::JsonValuePtr root = parseTopLevelJsonBody(body);
    const utils::JsonValuePtr limit = root ? root->asObject().find("resultsLimit") : nullptr;
    if (!limit)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    // A negative limit is raised to 0 before the cast to an unsigned type below: -1 becomes 0 and
    // not 18446744073709551615.
    const std::int64_t resultsLimit = std::max<std::int64_t>(0, limit->asInt());
    const std::vector<std::int32_t> groupIds = accessibleGroupsOfSelection(parseJsonBody(body), token);
    std::vector<da::IncidentCountByAuthor> authors;
    if (!groupIds.empty())
    {
        // Without virtual users, or with a manager that has no members, the representative stays
        // null and the list empty. The two are set together, so the query gets either both or
        // neither.
        const da::WebConsoleUserEx* representative = nullptr;
        std::vector<boost::uuids::uuid> systemUsers;
        if (const VirtualUsersManager* virtualUsers = services().virtualUsers;
            virtualUsers && !virtualUsers->members().empty())
        {
            representative = &virtualUsers->virtualUser();
            systemUsers.assign(virtualUsers->members().begin(), virtualUsers->members().end());
        }
        authors = m_data.createData<da::IIncidentsData>(token)->getTopIncidentCountByAuthor(
            groupIds, static_cast<std::uint64_t>(resultsLimit), representative, systemUsers);
    }
    utils::JsonSerializer json(true, "");
    json.beginArray();
    for (const da::IncidentCountByAuthor& author : authors)
    {
        json.nextElement();
        json.beginObject();
        json.writeName("name");
        json.writeString(author.name);
        json.writeName("count");
        json.writeNumber(author.count);
        json.writeName("uuid");
        json.writeString(utils::toUuidString(author.uuid));
        json.endObject();
    }
    json.endArray();
    return HttpReply::jsonReply(200, json.takeText());
}

// With no accessible group the query is skipped and the empty list of days is still serialised, so
// the reply keeps its form and its status 200.
HttpReply DatabaseIncidentsHandler::dashboardIncidentsTimeline(const HttpRequest&, HttpRequestBodyView body,
                                                               const jwt::Token& token)
{
    const auto timing = startTiming("DatabaseIncidentsHandler::dashboardIncidentsTimeline");
    const std::vector<std::int32_t> groupIds = accessibleGroupsOfSelection(parseJsonBody(body), token);
    std::vector<da::DailyObjects> days;
    if (!groupIds.empty())
        days = m_data.createData<da::IIncidentsData>(token)->getIncidentsTimeline(groupIds);
    utils::JsonSerializer json(true, "");
    serializeDailyCounts(json, days);
    return HttpReply::jsonReply(200, json.takeText());
}

// Creates an incident and answers with its id. Parsing the request, creating the incident and the
// steps that follow share one try block, and a std::runtime_error from any of them is answered
// with InvalidInput.
HttpReply DatabaseIncidentsHandler::newIncident(const HttpRequest&, HttpRequestBodyView body, const jwt::Token& token,
                                                AuditHandler::AuditHelper& audit)
{
    const auto timing = startTiming("DatabaseIncidentsHandler::newIncident");
    if (body.empty())
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    try
    {
        const NewIncidentRequest request = parseNewIncidentRequest(body, token);
        const auto [incidents, graph, objects, targets, processes] =
            m_data.createData<da::IIncidentsData, da::IIncidentGraphData, da::IAlarmObjectsData,
                              da::IAlarmDashboardsData, da::IProcessesData>(token);
        const std::int32_t id = createIncident(
            request, *incidents, events::IncidentGraphAreas{*graph, *objects, *targets, *processes}, &audit);
        // The new incident becomes the user's current one, so later requests without an
        // INCIDENT_ID that go through incidentIdOrCurrent refer to it. This, the sync request and
        // the clearing of cached lists need a created incident; a throw from createIncident skips
        // all three.
        incidents->markCurrentIncident(token.getUserUuid().uuid(), id);
        requestSync();
        services().grid.invalidateCachedLists();
        utils::JsonSerializer json(true, "");
        json.beginObject();
        json.writeName("id");
        json.writeNumber(id);
        json.endObject();
        return HttpReply::jsonReply(200, json.takeText());
    }
    catch (const std::runtime_error&)
    {
        services().reporting.error("Cannot generate assignee UUID!");
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
}

// Applies the members present in the body in a fixed order: severity, name and description,
// status, assignee, tags. An absent member leaves its field alone, and a value equal to the stored
// one is not written, apart from tags, which are worked out as a difference. The first failing
// step ends the request with an error, and then no sync is requested.
HttpReply DatabaseIncidentsHandler::editIncident(const HttpRequest& request, HttpRequestBodyView body,
                                                 const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    const auto timing = startTiming("DatabaseIncidentsHandler::editIncident");
    if (body.empty())
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const auto [data, tags] = m_data.createData<da::IIncidentsData, da::IObjectTagsData>(token);
    std::int32_t id = 0;
    if (!request.getUriArgument(id, "INCIDENT_ID"))
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    // The stored incident serves two purposes: its access group decides whether the caller may
    // edit, and its fields are what the requested values are compared with below.
    std::optional<da::Incident> stored = data->getIncident(id);
    if (!stored)
        return replyForErrorCode(utils::ErrorCode::NotFound);
    da::Incident& incident = *stored;
    audit.setObjectId(id);
    // The staff test is optional: when isStaffAccount is not set, the && stops before the call and
    // everyone counts as an ordinary user.
    const bool staff = services().isStaffAccount && services().isStaffAccount(token);
    const AccessChecker checker = services().access.checkerFor(token.getUserUuid());
    const groups::INodePtr group = services().access.groups.findById(incident.accessGroup);
    // An access group that cannot be found refuses the edit just as a missing right does, so past
    // this line group is not null.
    if (!group || !checker.canAccessGroup(group, incident_rights::createEditIncidents()))
        return replyForErrorCode(utils::ErrorCode::Forbidden);

    utils::JsonValuePtr document;
    utils::JsonValue::parseTextInto(document, body.text(), true);
    if (!document || !document->isObject())
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const utils::JsonObject& object = document->asObject();
    const da::AuditActor actor = database_incidents_detail::actorOf(audit);

    if (object.find("severity") || object.find("name") || object.find("description"))
    {
        std::optional<std::string> name;
        std::optional<std::string> description;
        std::optional<boost::uuids::uuid> author;
        std::optional<incidents::IncidentSeverity> severity;
        if (!parseIncidentEdit(document, &name, &description, &author, &severity))
            return replyForErrorCode(utils::ErrorCode::InvalidInput);
        // Severity has an update call of its own, separate from name and description. The && chain
        // reaches the database only for a severity that was given and differs, so a failed write
        // is the only way into the Internal reply.
        if (severity && *severity != incident.severity &&
            !data->updateIncidentSeverity(id, static_cast<std::int32_t>(*severity), staff, &actor))
            return replyForErrorCode(utils::ErrorCode::Internal);
        // Name and description are written by one call, so the loaded incident is used to fill in
        // the part that was not sent. If the body changes only the name, the stored description is
        // passed along with it and stays as it was.
        bool changed = false;
        if (name && *name != incident.name)
        {
            incident.name = *name;
            changed = true;
        }
        if (description && *description != incident.description)
        {
            incident.description = *description;
            changed = true;
        }
        if (changed && !data->updateIncident(id, incident.name, incident.description, staff, &actor))
            return replyForErrorCode(utils::ErrorCode::Internal);
    }

    const std::optional<incidents::IncidentStatus> status = parseIncidentStatus(document);
    const std::optional<incidents::IncidentStatusReason> reason = parseIncidentStatusReason(document);
    // The reason travels only with a change of status. A body that gives a reason alone, or
    // repeats the status the incident already has, writes nothing here. A change without a reason
    // passes an empty reason on.
    if (status && *status != incident.status)
    {
        std::optional<std::int32_t> storedReason;
        if (reason)
            storedReason = static_cast<std::int32_t>(*reason);
        if (!data->updateIncidentStatus(id, static_cast<std::int32_t>(*status), storedReason, staff, &actor))
            return replyForErrorCode(utils::ErrorCode::Internal);
    }

    if (const utils::JsonValuePtr value = object.find("assigneeUuid"))
    {
        // Text that is no UUID makes parseUuid throw, so it never reaches the comparison.
        const boost::uuids::uuid assignee = utils::parseUuid(value->asString());
        if (assignee != incident.assignee.uuid && !data->updateIncidentAssignee(id, assignee, staff, &actor))
            return replyForErrorCode(utils::ErrorCode::Internal);
    }

    if (const utils::JsonValuePtr value = object.find("tags"))
    {
        // Changing tags takes a right of its own on top of the one for editing. It is checked only
        // when the body has a "tags" member, so other edits do not need it.
        if (group && !checker.canAccessGroup(group, incident_rights::editTags()))
            return replyForErrorCode(utils::ErrorCode::Forbidden);
        const TagsDiff diff = getTagsDiff(value);
        // Checked before the detach below, so a request with a refused tag changes no tags. Only
        // tags to be added are tested; one that is being removed may contain a comma.
        if (anyContainsComma(diff.added))
            return replyForErrorCode(utils::ErrorCode::InvalidInput);
        // Detaching comes first, and the || skips the attaching when it fails. Both calls get the
        // same actor, so they are recorded for the same user.
        if (!tags->detachTagsFromObject(diff.removed, id, ah::DatabaseObjectType::Incident, &actor) ||
            !tags->attachTagsToObject(diff.added, id, ah::DatabaseObjectType::Incident, &actor))
            return replyForErrorCode(utils::ErrorCode::Internal);
    }

    // An edit by a staff account leaves the staff tag on the incident even if none of the values
    // differed. It comes after the tag changes above, so a list sent by the console cannot take
    // the tag off again in the same request.
    if (staff &&
        !tags->attachTagsToObject({services().staffTags.tagName()}, id, ah::DatabaseObjectType::Incident, &actor))
        return replyForErrorCode(utils::ErrorCode::Internal);
    requestSync();
    return HttpReply::stockReply(200);
}

// Gives every selected incident the user named by UUID in the URI. A missing, unreadable or nil
// UUID is refused before any data area is created, so this route cannot clear an assignee.
HttpReply DatabaseIncidentsHandler::incidentsAssignee(const HttpRequest& request, HttpRequestBodyView body,
                                                      const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    const auto timing = startTiming("DatabaseIncidentsHandler::incidentsAssignee");
    boost::uuids::uuid assignee{};
    if (!request.getUuidArgument(assignee, "UUID") || assignee.is_nil())
    {
        services().reporting.debug("Request doesn't contain user uuid!");
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
    const bool staff = services().isStaffAccount && services().isStaffAccount(token);
    const utils::JsonValuePtr document = parseJsonBody(body);
    const auto [data, tags] = m_data.createData<da::IIncidentsData, da::IObjectTagsData>(token);
    const da::AuditActor actor = database_incidents_detail::actorOf(audit);
    // The callback cannot stop the run, so a failure is only noted and the remaining incidents are
    // still handled. With ids 4, 7 and 9 where 7 fails, changed holds 4 and 9, allSucceeded is
    // false, and the whole request is answered with Internal.
    bool allSucceeded = true;
    std::vector<std::int64_t> changed;
    const auto result = services().grid.executeOnSelection(
        document, token, dbc::sqlStatement<"incidents">(), incident_rights::assignIncidents(),
        [&](std::int64_t id) {
            if (data->updateIncidentAssignee(static_cast<std::int32_t>(id), assignee, staff, &actor))
                changed.push_back(id);
            else
                allSucceeded = false;
        },
        &audit);
    // The staff tags go on in one call after the run, and only if every update succeeded. The
    // outcome is stored in the same flag, so a failure to tag is answered like a failed update.
    if (allSucceeded && staff && !changed.empty())
        allSucceeded = services().staffTags.createQolTags(ah::DatabaseObjectType::Incident, *tags, changed, &audit);
    if (!allSucceeded)
    {
        services().reporting.debug("Couldn't update assignee of all selected incidents!");
        return replyForErrorCode(utils::ErrorCode::Internal);
    }
    if (result.status == 200)
        requestSync();
    // Any status other than 200 comes from the selection itself and is passed on as a stock reply
    // without a row count.
    return result.status == 200 ? HandlerCapabilityJsonGenerator::makeAffectedRowsReply(result)
                                : HttpReply::stockReply(result.status);
}

// Sets one status on every selected incident, with an optional reason, comment and assignee.
// Incidents that may not take the status are skipped and reported by a flag in the reply, while a
// failed write turns the whole reply into Internal.
HttpReply DatabaseIncidentsHandler::incidentsStatusImpl(const utils::JsonValuePtr& body,
                                                        incidents::IncidentStatus status,
                                                        std::optional<incidents::IncidentStatusReason> reason,
                                                        const boost::uuids::uuid& assignee,
                                                        const std::optional<std::string>& comment,
                                                        const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    const bool staff = services().isStaffAccount && services().isStaffAccount(token);
    const auto [data, tags, comments] =
        m_data.createData<da::IIncidentsData, da::IObjectTagsData, da::IHashBlockingData>(token);
    // Both values arrive as parameters, and the rest of the body goes on to executeOnSelection to
    // describe the selection, so they are taken out first. This alters the caller's document,
    // which is shared, and requires body to be an object.
    body->asObject().members().erase("assignee");
    body->asObject().members().erase("comment");
    const da::AuditActor actor = database_incidents_detail::actorOf(audit);
    const auto newStatus = static_cast<std::int32_t>(status);
    std::optional<std::int32_t> storedReason;
    if (reason)
        storedReason = static_cast<std::int32_t>(*reason);
    bool allSucceeded = true;
    bool skipped = false;
    // Holds the incidents that were not skipped, failed ones included. That does no harm to the
    // tagging below, which runs only when nothing failed, so by then each id in it was updated.
    std::vector<std::int64_t> kept;
    const auto result = services().grid.executeOnSelection(
        body, token, dbc::sqlStatement<"incidents">(), incident_rights::changeIncidentStatus(),
        [&](std::int64_t id) {
            const auto incidentId = static_cast<std::int32_t>(id);
            // A closed incident is only reopened; one whose status cannot be read is left alone.
            if (newStatus != 5)
            {
                const std::optional<std::int32_t> current = data->getIncidentStatus(incidentId);
                if (!current || (*current == static_cast<std::int32_t>(incidents::IncidentStatus::Closed) &&
                                 status != incidents::IncidentStatus::Open))
                {
                    skipped = true;
                    // Leaves the callback for this incident only, and the run goes on with the
                    // next one. A skipped incident gets neither the comment nor the assignee, and
                    // it does not count as a failure.
                    return;
                }
            }
            kept.push_back(id);
            // Status, comment and assignee are written independently: when one fails the others
            // are still tried, and the flag remembers the failure. An empty comment and a nil
            // assignee mean that none was given.
            if (!data->updateIncidentStatus(incidentId, newStatus, storedReason, staff, &actor))
                allSucceeded = false;
            if (comment && !comment->empty() &&
                !comments->addComment(id, ah::DatabaseObjectType::Incident, token.getUserUuid().uuid(), *comment,
                                      &actor))
                allSucceeded = false;
            if (!assignee.is_nil() && !data->updateIncidentAssignee(incidentId, assignee, staff, &actor))
                allSucceeded = false;
        },
        &audit);
    if (allSucceeded && staff && !kept.empty())
        allSucceeded = services().staffTags.createQolTags(ah::DatabaseObjectType::Incident, *tags, kept, &audit);
    if (!allSucceeded)
    {
        services().reporting.debug("Couldn't update status of all selected incidents!");
        return replyForErrorCode(utils::ErrorCode::Internal);
    }
    // Checked after the failure flag, so a failed write is answered with Internal whatever status
    // the selection returned.
    if (result.status != 200)
        return HttpReply::stockReply(result.status);
    requestSync();
    utils::JsonSerializer json(true, "");
    json.beginObject();
    json.writeName("skippedExecutionOnSomeObjects");
    json.writeRaw(skipped ? "true" : "false");
    json.writeName("affectedRows");
    // The count is passed on as executeOnSelection returned it and is not lowered here for skipped
    // incidents; the flag before it is what tells the console about those.
    json.writeNumber(result.affectedRows);
    json.endObject();
    return HttpReply::jsonReply(200, json.takeText());
}

// Moving incidents to another access group is left entirely to the grid. This method adds the list
// of incidents to select from, the object type and the right that is needed, the same one that
// editIncident asks for.
HttpReply DatabaseIncidentsHandler::updateIncidentsAccessGroup(const HttpRequest&, HttpRequestBodyView body,
                                                               const jwt::Token& token,
                                                               AuditHandler::AuditHelper& audit)
{
    const taliso::AccessRight rights[] = {incident_rights::createEditIncidents()};
    return services().grid.updateItemsAccessGroup(body, token, dbc::sqlStatement<"incidents">(),
                                                  ah::DatabaseObjectType::Incident, rights, &audit);
}

// Lists the objects linked to an incident, by default the user's current one. A result other than
// 0 from checkIncidentGroup is the HTTP status of the refusal. Reading names no right of its own,
// unlike the methods that change an incident.
HttpReply DatabaseIncidentsHandler::getIncidentObjects(const HttpRequest& request, HttpRequestBodyView,
                                                       const jwt::Token& token)
{
    const auto timing = startTiming("DatabaseIncidentsHandler::getIncidentObjects");
    const auto [data, groupsOfObjects] = m_data.createData<da::IIncidentsData, da::IObjectAccessGroupsData>(token);
    const std::int32_t id = incidentIdOrCurrent(request, *data, token);
    if (const int refused = checkIncidentGroup(*groupsOfObjects, id, token, {}))
        return HttpReply::stockReply(refused);
    const std::vector<da::IncidentRelatedObject> objects = data->getIncidentObjects(id, std::nullopt, std::nullopt);
    utils::JsonSerializer json(true, "");
    writeIncidentObjectsJson(json, objects);
    return HttpReply::jsonReply(200, json.takeText());
}

// Links objects to an incident and raises its severity where their detections call for it. The URI
// must name the incident; there is no fallback to the current one, which removeIncidentObjects
// does have.
HttpReply DatabaseIncidentsHandler::incidentObjects(const HttpRequest& request, HttpRequestBodyView body,
                                                    const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    const auto timing = startTiming("DatabaseIncidentsHandler::incidentObjects");
    if (body.empty())
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const auto [data, groupsOfObjects, graphData, alarmObjects, targets, processes] =
        m_data.createData<da::IIncidentsData, da::IObjectAccessGroupsData, da::IIncidentGraphData,
                          da::IAlarmObjectsData, da::IAlarmDashboardsData, da::IProcessesData>(token);
    const std::int32_t id = getIncidentDbId(request, *data, token);
    // Set before the right is checked, so the audit helper already knows the incident when the
    // request is refused.
    audit.setObjectId(id);
    const taliso::AccessRight rights[] = {incident_rights::addObjectsToIncidents()};
    if (const int refused = checkIncidentGroup(*groupsOfObjects, id, token, rights))
    {
        services().reporting.info("Related objects were not updated for incident");
        return HttpReply::stockReply(refused);
    }
    const utils::JsonValuePtr root = utils::JsonValue::parseTextShared(body.text(), true);
    const std::optional<std::vector<IncidentRelation>> relations = parseIncidentRelations(root);
    // An empty optional means the relations could not be read, which is different from a list
    // without entries: that one is valid and goes on.
    if (!relations)
    {
        services().reporting.info("Invalid incident relations!");
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
    const da::AuditActor actor = database_incidents_detail::actorOf(audit);
    std::vector<da::IncidentRelatedObjectInfo> objects;
    objects.reserve(relations->size());
    for (const IncidentRelation& relation : *relations)
        objects.push_back({relation.objectId, relation.objectType, std::nullopt});
    // The writer is given a pointer to actor, so actor is declared before it and outlives it.
    events::IncidentGraphWriter graph(events::IncidentGraphAreas{*graphData, *alarmObjects, *targets, *processes},
                                      services().storedEvents, services().time, &actor);
    if (!graph.addObjectsToIncident(id, objects, false))
    {
        services().reporting.info("Incident related objects were not added into graph of incident");
        return replyForErrorCode(utils::ErrorCode::Internal);
    }
    // Raised only once the detections are part of the incident, so that a failed request leaves the
    // severity as it was and its retry raises it. The severity is never lowered here.
    if (const auto severity = severityFromDetections(*relations, *graphData))
    {
        const std::optional<da::Incident> incident = data->getIncident(id);
        // The comparison relies on the order of the severity values, the greater one being the
        // more severe. With a stored 1 and detections at 2 the incident goes to 2; with a stored 2
        // and detections at 1 nothing is written.
        if (incident && incident->severity < *severity)
        {
            const bool staff = services().isStaffAccount && services().isStaffAccount(token);
            data->updateIncidentSeverity(id, static_cast<std::int32_t>(*severity), staff, &actor);
        }
    }
    return HttpReply::stockReply(200);
}

// Unlinks the selected objects of one type from an incident. Two rights are involved: the one to
// change the incident's objects is checked here on its access group, and the one on the objects
// themselves is applied by the selection.
HttpReply DatabaseIncidentsHandler::removeIncidentObjects(const HttpRequest& request, HttpRequestBodyView body,
                                                          const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    const auto timing = startTiming("DatabaseIncidentsHandler::removeIncidentObjects");
    if (body.empty())
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const utils::JsonValuePtr document = parseJsonBody(body);
    if (!document || !document->isObject())
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const auto [data, groupsOfObjects] = m_data.createData<da::IIncidentsData, da::IObjectAccessGroupsData>(token);
    const std::int32_t id = incidentIdOrCurrent(request, *data, token);
    audit.setObjectId(id);
    const taliso::AccessRight rights[] = {incident_rights::addObjectsToIncidents()};
    if (const int refused = checkIncidentGroup(*groupsOfObjects, id, token, rights))
        return HttpReply::stockReply(refused);
    const utils::JsonValuePtr root = parseTopLevelJsonBody(body);
    const auto objectType = static_cast<std::int32_t>(utils::JsonObject::get(root, "objectType")->asInt());
    // Processes are chosen from the list of every process, the one the incident's process view selects from.
    const std::optional<ESqlStatement> query = objectType == static_cast<std::int32_t>(ah::DatabaseObjectType::Process)
                                                   ? std::optional(dbc::sqlStatement<"processesAll">())
                                                   : getAlarmsGrouping(objectType, document);
    // An object type without a list cannot be selected from, so the request ends here, before
    // anything is unlinked.
    if (!query)
    {
        services().reporting.error("Incident objects were not removed: object type {} has no list", objectType);
        return replyForErrorCode(utils::ErrorCode::Internal);
    }
    // The group filters found in the document become named parameters of the list query. Without
    // any, inputs stays empty and is still passed on.
    json_generator::JGInputFilters inputs;
    std::vector<ExtraGridFilter> filters;
    collectAlarmsByGroupIds(objectType, document, filters);
    for (const ExtraGridFilter& filter : filters)
        inputs.add(json_generator::input::NamedParameter{filter.columnId, filter.value});
    const da::AuditActor actor = database_incidents_detail::actorOf(audit);
    const auto type = static_cast<ah::DatabaseObjectType>(objectType);
    bool everyRowSucceeded = true;
    const auto result = services().grid.executeOnSelection(
        document, token, *query, incident_rights::groupsAndComputers(),
        [&](std::int64_t objectId) {
            // Each id is removed by a call of its own, and a failure does not stop the rest. The
            // flag carries it to the reply, since the selection's result says nothing about what
            // the callback met.
            if (!data->removeIncidentObject(id, objectId, type, &actor))
                everyRowSucceeded = false;
        },
        &audit, &inputs);
    // An object that stayed linked is reported, not hidden behind the count of the selection.
    return HandlerCapabilityJsonGenerator::replyOfSelection(result, everyRowSucceeded);
}

// Sends the graph of an incident along with its hash. The graph is read as stored, merged in place
// and only then serialised.
HttpReply DatabaseIncidentsHandler::getIncidentGraph(const HttpRequest& request, HttpRequestBodyView,
                                                     const jwt::Token& token)
{
    const auto timing = startTiming("DatabaseIncidentsHandler::getIncidentGraph");
    const auto [data, groupsOfObjects] = m_data.createData<da::IIncidentsData, da::IObjectAccessGroupsData>(token);
    const std::int32_t id = getIncidentDbId(request, *data, token);
    if (const int refused = checkIncidentGroup(*groupsOfObjects, id, token, {}))
        return HttpReply::stockReply(refused);
    da::IncidentGraph graph = data->getIncidentGraph(id);
    // Has to come before both the serialising and the hashing: the hash is then that of the graph
    // being sent, and a change in the merging also changes the hash.
    mergeIncidentGraph(graph);
    utils::JsonSerializer json(true, "");
    json.beginObject();
    json.writeName("graph");
    serializeIncidentGraph(json, graph);
    json.writeName("graphHash");
    json.writeSha1(computeIncidentGraphHash(graph));
    json.endObject();
    return HttpReply::jsonReply(200, json.takeText());
}

// Reads the 20-byte graph hash from the GRAPH_HASH parameter. Upper-case and lower-case digits are
// both accepted. A missing or malformed value throws a DomainError for invalid input, so callers
// go on only with a complete hash.
std::array<std::uint8_t, 20> DatabaseIncidentsHandler::graphHashOf(const HttpRequest& request) const
{
    std::string text;
    if (!request.getParameter(text, "GRAPH_HASH"))
    {
        services().reporting.debug("Request doesn't contain graph hash!");
        throw utils::DomainError(utils::ErrorCode::InvalidInput, "The request names no graph hash");
    }
    // Anything but 40 hexadecimal digits names no graph the console was given.
    if (text.size() != database_incidents_detail::kGraphHashDigits ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; }))
        throw utils::DomainError(utils::ErrorCode::InvalidInput, "The graph hash is not 40 hexadecimal digits");
    const std::string bytes = utils::fromHexString(text);
    std::array<std::uint8_t, 20> hash{};
    // Two digits make one byte, so the 40 checked above give exactly the 20 that fit; text
    // beginning "0aff" gives 0x0A and 0xFF first. The copy has no bound of its own and depends on
    // that length check.
    std::copy(bytes.begin(), bytes.end(), hash.begin());
    return hash;
}

// Stores the request body under the incident and the graph hash without parsing it. The hash is
// read before the right is checked, so a malformed one is answered as invalid input even for a
// caller who may not edit the incident.
HttpReply DatabaseIncidentsHandler::putIncidentGraphBlob(const HttpRequest& request, HttpRequestBodyView body,
                                                         const jwt::Token& token)
{
    const auto timing = startTiming("DatabaseIncidentsHandler::putIncidentGraphBlob");
    const auto [data, groupsOfObjects] = m_data.createData<da::IIncidentsData, da::IObjectAccessGroupsData>(token);
    const std::int32_t id = getIncidentDbId(request, *data, token);
    const std::array<std::uint8_t, 20> hash = graphHashOf(request);
    const taliso::AccessRight rights[] = {incident_rights::createEditIncidents()};
    if (const int refused = checkIncidentGroup(*groupsOfObjects, id, token, rights))
        return HttpReply::stockReply(refused);
    data->storeIncidentGraphBlob(id, hash, std::string(body.text()));
    return HttpReply::stockReply(200);
}

// Returns the blob that putIncidentGraphBlob stored under the same incident and hash, unchanged
// and marked as JSON. For another hash, such as that of a graph that has changed since, nothing
// stored under the old one is returned.
HttpReply DatabaseIncidentsHandler::getIncidentGraphBlob(const HttpRequest& request, HttpRequestBodyView,
                                                         const jwt::Token& token)
{
    const auto timing = startTiming("DatabaseIncidentsHandler::getIncidentGraphBlob");
    const auto [data, groupsOfObjects] = m_data.createData<da::IIncidentsData, da::IObjectAccessGroupsData>(token);
    const std::int32_t id = getIncidentDbId(request, *data, token);
    const std::array<std::uint8_t, 20> hash = graphHashOf(request);
    if (const int refused = checkIncidentGroup(*groupsOfObjects, id, token, {}))
        return HttpReply::stockReply(refused);
    std::optional<std::string> blob = data->getIncidentGraphBlob(id, hash);
    // Nothing stored and an empty text are answered alike with 204, so storing an empty body reads
    // back as having no blob.
    if (!blob || blob->empty())
        return HttpReply::stockReply(204);
    return HttpReply::jsonReply(200, std::move(*blob));
}

}  // namespace web

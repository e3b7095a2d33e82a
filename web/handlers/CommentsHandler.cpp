/*
 * Lists, adds, changes and deletes the comments of console objects. cloudIncidents decides where a
 * request goes: incidents go to the cloud incident service while that is enabled, and everything
 * else goes to the database classes made for the caller's token. On the database path
 * checkObjectGroupRight must pass before comments are read or changed, while on the cloud path the
 * service judges the request and its exceptions are turned into replies. updateComment and
 * deleteComment share runCommentOperation, and adding outside the cloud is left to m_addComments.
 */
#include "web/handlers/CommentsHandler.h"

#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "cloud/incidents/IIncidentManagementApi.h"
#include "cloud/incidents/KelvoIncidentsApiError.h"
#include "cloud/microservices/OperationContext.h"
#include "common/errors/LogCaught.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "common/utils/UuidText.h"
#include "db/access/AuditActor.h"
#include "db/access/IConsoleSyncData.h"
#include "db/access/IIncidentsData.h"
#include "db/access/IObjectAccessGroupsData.h"
#include "db/groups/IGroupsManager.h"
#include "web/access/AccessChecker.h"
#include "web/handlers/CompositeUuid.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"
#include "web/handlers/HandlerCapabilityTelemetry.h"
#include "web/handlers/IncidentRights.h"
#include "web/handlers/RequestJsonBody.h"
#include "web/handlers/UserNameResolver.h"
#include "web/http/ErrorReplies.h"
#include "web/microservices/MicroserviceOperationContextFactory.h"

namespace web
{

namespace comments_handler_detail
{

// Tasks and incidents have an access group of their own, which the caller must be allowed.
bool hasOwnAccessGroup(std::int64_t type)
{
    return type == static_cast<std::int64_t>(ah::DatabaseObjectType::Task) ||
           type == static_cast<std::int64_t>(ah::DatabaseObjectType::Incident);
}

// A cloud incident named by "INCIDENT" or "TENANT--INCIDENT"; std::runtime_error (or HttpError 400 for the nil
// UUID) when the value is no such text.
kelvo_incidents::IncidentId cloudIncidentOf(const utils::JsonValuePtr& value)
{
    const CompositeUuid parsed = parseCompositeUuid(value->asString());
    return kelvo_incidents::IncidentId{parsed.main, parsed.second};
}

}  // namespace comments_handler_detail

// m_addComments is built from the members and not from the parameters, which have been moved from
// by then. Members are initialised in the order of their declaration, so m_services and m_data
// have to be declared before it.
CommentsHandler::CommentsHandler(IncidentsHandlerServices services, Data data,
                                 std::shared_ptr<const kelvo_incidents::IIncidentManagementApi> incidents,
                                 IConsoleUserNameSource* userNames)
    : m_services(std::move(services)),
      m_data(std::move(data)),
      m_incidents(std::move(incidents)),
      m_userNames(userNames),
      m_addComments(m_services.reporting, m_data, m_services.grid)
{
}

bool CommentsHandler::cloudIncidents(std::int64_t type) const
{
    // The pointer may be null, so it is tested before isEnabled, which is asked anew for each
    // request. The answer also settles the form of "objectId": text with UUIDs for the cloud, a
    // number for the database.
    return type == static_cast<std::int64_t>(ah::DatabaseObjectType::Incident) && m_incidents &&
           m_incidents->isEnabled();
}

// Gives nullopt when the request may go on, otherwise the error to reply with. Types without an
// access group of their own pass without a lookup. For tasks and incidents an object without a
// group is InvalidInput, and a group in which the user lacks the right is Forbidden.
std::optional<utils::ErrorCode> CommentsHandler::checkObjectGroupRight(da::IObjectAccessGroupsData& groupsOfObjects,
                                                                       std::int64_t type, std::int64_t objectId,
                                                                       const jwt::Token& token,
                                                                       const taliso::AccessRight& right) const
{
    if (!comments_handler_detail::hasOwnAccessGroup(type))
        return std::nullopt;
    const std::optional<int> group =
        groupsOfObjects.getObjectAccessGroup(objectId, static_cast<ah::DatabaseObjectType>(type));
    if (!group)
        return utils::ErrorCode::InvalidInput;
    if (!m_services.grid.isAccessToObjectsAllowed(*group, token.getUserUuid(), std::span(&right, 1)))
        return utils::ErrorCode::Forbidden;
    return std::nullopt;
}

// Without telemetry there is no sample. Callers hold the result in a local for the whole method,
// with names such as "CommentsHandler::getComments".
std::optional<TimingSample> CommentsHandler::startTiming(std::string name) const
{
    if (!m_services.telemetry)
        return std::nullopt;
    return m_services.telemetry->startTimingSample("CommentsHandler::" + name);
}

HttpReply CommentsHandler::getComments(const HttpRequest&, HttpRequestBodyView body, const jwt::Token& token)
{
    const auto timing = startTiming("getComments");
    if (body.empty())
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    // Declared outside the try block because the steps after it need them. Just one of objectId
    // and cloudIncident gets filled, and cloudIncident later tells which path to take.
    std::int64_t type = 0;
    std::int64_t objectId = 0;
    std::optional<kelvo_incidents::IncidentId> cloudIncident;
    try
    {
        const utils::JsonValuePtr document = parseJsonBody(body);
        type = utils::JsonObject::get(document, "objectType")->asInt();
        const utils::JsonValuePtr object = utils::JsonObject::get(document, "objectId");
        if (cloudIncidents(type))
        {
            // An identifier that names no cloud incident is the caller's mistake, not the server's.
            try
            {
                cloudIncident = comments_handler_detail::cloudIncidentOf(object);
            }
            catch (const std::exception&)
            {
                utils::logCaughtException(m_services.reporting, "Invalid incident id detected");
                return replyForErrorCode(utils::ErrorCode::InvalidInput);
            }
        }
        else
            objectId = object->asInt();
    }
    catch (const utils::JsonParserError& error)
    {
        // A body that cannot be parsed is answered with Internal, whereas an unusable cloud
        // identifier has already been answered with InvalidInput above.
        m_services.reporting.error("{}", error.describe("getComments", body.text()));
        return replyForErrorCode(utils::ErrorCode::Internal);
    }
    catch (const std::runtime_error& error)
    {
        m_services.reporting.error("An error occurred while trying to get comments for a specific object. {}",
                                   exceptionTextForLog(error.what()));
        return replyForErrorCode(utils::ErrorCode::Internal);
    }
    // Checked for cloud incidents too, before the service or the database is asked for anything.
    if (!HandlerCapabilityAddComments::carriesComments(type))
    {
        m_services.reporting.error("Invalid object type detected.");
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
    if (cloudIncident)
        return getCloudComments(*cloudIncident, token);
    const auto [groupsOfObjects, incidents] = m_data.createData<da::IObjectAccessGroupsData, da::IIncidentsData>(token);
    const auto objectType = static_cast<ah::DatabaseObjectType>(type);
    // The same right is asked for tasks and incidents; changing a comment asks for editNotes
    // instead.
    if (const std::optional<utils::ErrorCode> refusal =
            checkObjectGroupRight(*groupsOfObjects, type, objectId, token, incident_rights::seeIncidents()))
        return replyForErrorCode(*refusal);
    // The query is given the ids of the groups this user can access, collected from the root of
    // the group tree downwards, in addition to the object itself.
    const AccessChecker checker = m_services.access.checkerFor(token.getUserUuid());
    std::vector<std::int32_t> groupIds;
    for (const groups::INodePtr& node :
         checker.getAccessibleGroups(m_services.access.groups.getRoot(), incident_rights::groupsAndComputers(),
                                     AccessChecker::Collect::SubtreeGroups))
        groupIds.push_back(node->getId());
    const std::vector<da::Comment> comments = incidents->getComments(objectId, objectType, groupIds);
    utils::JsonSerializer json(true, "");
    json.beginArray();
    for (const da::Comment& comment : comments)
    {
        json.nextElement();
        json.beginObject();
        json.writeName("commentId");
        json.writeNumber(comment.id);
        json.writeName("commentValue");
        json.writeString(comment.text);
        json.writeName("authorName");
        json.writeString(comment.authorName);
        json.writeName("creationTime");
        json.writeDateTime(comment.creationTime);
        json.writeName("lastEditTime");
        json.writeDateTime(comment.lastEditTime);
        json.writeName("authorUuid");
        json.writeString(utils::toUuidString(comment.authorUuid));
        json.endObject();
    }
    json.endArray();
    return HttpReply::jsonReply(200, json.takeText());
}

HttpReply CommentsHandler::addComments(const HttpRequest&, HttpRequestBodyView body, const jwt::Token& token,
                                       AuditHandler::AuditHelper& audit)
{
    const auto timing = startTiming("addComments");
    // The body is looked into early only when the answer could matter. With the service off or the
    // body empty, addCommentsImpl does all the parsing and replying.
    if (m_incidents && m_incidents->isEnabled() && !body.empty())
    {
        // Stays -1 when the type cannot be read, so that the request takes the common path below
        // and gets its error reply there.
        std::int64_t type = -1;
        try
        {
            type = utils::JsonObject::get(parseJsonBody(body), "objectType")->asInt();
        }
        catch (const std::runtime_error&)
        {
            // The selection's own parsing answers for a body of the wrong form.
        }
        if (cloudIncidents(type))
            return addCloudComment(body, token);
    }
    return m_addComments.addCommentsImpl(std::nullopt, body, token, audit);
}

// Comments have no request of their own here: they come as part of the incident's details. The
// JSON has the same members as the list from the database, except that "commentId" is a UUID text
// instead of a number.
HttpReply CommentsHandler::getCloudComments(const kelvo_incidents::IncidentId& incident, const jwt::Token& token) const
{
    // If no staff check was supplied, the caller counts as an ordinary user.
    const microservice_api::OperationContext context =
        web::contextFromToken(token, m_services.isStaffAccount ? m_services.isStaffAccount(token) : false);
    const std::optional<kelvo_incidents::IncidentDetail> detail = m_incidents->getDetails(context, incident);
    if (!detail)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    // The resolver turns the author UUIDs of the comments into the names shown. One instance
    // serves the whole list.
    UserNameResolver names(m_data.createData<da::IConsoleSyncData>(token), m_userNames, m_services.reporting);
    utils::JsonSerializer json(true, "");
    json.beginArray();
    for (const kelvo_incidents::IncidentComment& comment : detail->comments)
    {
        json.nextElement();
        json.beginObject();
        json.writeName("commentId");
        json.writeString(utils::toUuidString(comment.uuid));
        json.writeName("commentValue");
        json.writeString(comment.content);
        json.writeName("authorName");
        json.writeString(names.getUserName(comment.author.uuid));
        json.writeName("authorUuid");
        json.writeString(utils::toUuidString(comment.author.uuid));
        json.writeName("creationTime");
        json.writeTimePoint(utils::TimePoint(utils::Ticks(comment.timeCreated)));
        json.writeName("lastEditTime");
        // The service gives 0 for a comment never edited.
        if (comment.timeLastEdited == 0)
            json.writeRaw("null");
        else
            json.writeTimePoint(utils::TimePoint(utils::Ticks(comment.timeLastEdited)));
        json.endObject();
    }
    json.endArray();
    return HttpReply::jsonReply(200, json.takeText());
}

HttpReply CommentsHandler::addCloudComment(HttpRequestBodyView body, const jwt::Token& token) const
{
    // Reading the body belongs inside the try block, since its errors are answered here as well.
    // Handlers are tried from top to bottom: those with a reply of their own have to stay ahead of
    // the general std::runtime_error, which takes what is left, an unusable body or incident id
    // among it, as InvalidInput.
    try
    {
        const utils::JsonValuePtr document = parseJsonBody(body);
        const std::string text = utils::JsonObject::get(document, "comment")->asString();
        const kelvo_incidents::IncidentId incident =
            comments_handler_detail::cloudIncidentOf(utils::JsonObject::get(document, "objectId"));
        m_incidents->createComment(
            web::contextFromToken(token, m_services.isStaffAccount ? m_services.isStaffAccount(token) : false),
            incident, text);
        // The count is fixed, because a call creates one comment on the one incident named by
        // "objectId".
        return HttpReply::jsonReply(200, R"({"affectedRows":1})");
    }
    catch (const kelvo_incidents::KelvoIncidentNotActiveError& error)
    {
        m_services.reporting.error("Comment can't be added to the incident (incident is very likely closed) {}",
                                   exceptionTextForLog(error.what()));
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
    catch (const kelvo_incidents::KelvoIncidentNotFoundError& error)
    {
        m_services.reporting.error("Comment can't be added to an incident the service does not have {}",
                                   exceptionTextForLog(error.what()));
        return replyForErrorCode(utils::ErrorCode::NotFound);
    }
    catch (const kelvo_incidents::KelvoIncidentsApiError& error)
    {
        m_services.reporting.error("An error occurred while trying to add a comment {}",
                                   exceptionTextForLog(error.what()));
        return replyForErrorCode(utils::ErrorCode::Internal);
    }
    catch (const std::runtime_error& error)
    {
        m_services.reporting.error("Invalid incident id detected {}", exceptionTextForLog(error.what()));
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
}

// Update and delete differ in a single service call and share the rest. Only a bad incident id and
// an incident or comment the service does not have get a reply here. Other exceptions, such as
// those for a malformed "commentId", pass through runCommentOperation to the caller of the
// handler.
HttpReply CommentsHandler::changeCloudComment(Change change, const utils::JsonValuePtr& document,
                                              const jwt::Token& token) const
{
    kelvo_incidents::IncidentId incident;
    try
    {
        incident = comments_handler_detail::cloudIncidentOf(utils::JsonObject::get(document, "objectId"));
    }
    catch (const std::runtime_error&)
    {
        utils::logCaughtException(m_services.reporting, "Invalid incident id detected");
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
    const boost::uuids::uuid comment = utils::parseUuid(utils::JsonObject::get(document, "commentId")->asString());
    const microservice_api::OperationContext context =
        web::contextFromToken(token, m_services.isStaffAccount ? m_services.isStaffAccount(token) : false);
    // The cloud service decides who may change a comment of its incidents.
    try
    {
        // "comment" is read for an update only, so a delete request can do without it.
        if (change == Change::Update)
            m_incidents->updateComment(context, incident, comment,
                                       utils::JsonObject::get(document, "comment")->asString());
        else
            m_incidents->deleteComment(context, incident, comment);
    }
    catch (const kelvo_incidents::KelvoIncidentNotFoundError& error)
    {
        m_services.reporting.error("The service has no such incident or comment. {}",
                                   exceptionTextForLog(error.what()));
        return replyForErrorCode(utils::ErrorCode::NotFound);
    }
    return HttpReply::stockReply(200);
}

HttpReply CommentsHandler::updateComment(const HttpRequest&, HttpRequestBodyView body, const jwt::Token& token,
                                         AuditHandler::AuditHelper& audit)
{
    const auto timing = startTiming("updateComment");
    // runCommentOperation expects a body, so an empty one is answered here, with Internal where
    // getComments gives InvalidInput.
    if (body.empty())
        return replyForErrorCode(utils::ErrorCode::Internal);
    return runCommentOperation(Change::Update, body, token, audit);
}

HttpReply CommentsHandler::deleteComment(const HttpRequest&, HttpRequestBodyView body, const jwt::Token& token,
                                         AuditHandler::AuditHelper& audit)
{
    const auto timing = startTiming("deleteComment");
    if (body.empty())
        return replyForErrorCode(utils::ErrorCode::Internal);
    return runCommentOperation(Change::Delete, body, token, audit);
}

// The steps build on each other: the type is checked first, then the cloud branch is taken, and
// only after that is "objectId" read as a number, which a cloud incident's text id is not. There
// is no try block, so errors in the body's form go to the caller.
HttpReply CommentsHandler::runCommentOperation(Change change, HttpRequestBodyView body, const jwt::Token& token,
                                               AuditHandler::AuditHelper& audit) const
{
    const utils::JsonValuePtr document = parseJsonBody(body);
    const std::int64_t type = utils::JsonObject::get(document, "objectType")->asInt();
    if (!HandlerCapabilityAddComments::carriesComments(type))
    {
        m_services.reporting.error("Invalid object type detected.");
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
    const auto objectType = static_cast<ah::DatabaseObjectType>(type);
    if (cloudIncidents(type))
    {
        // Set on both paths as soon as the type is known to be valid and before rights are
        // checked, so a refused request has its object type recorded in the audit helper too.
        audit.setObjectType(objectType);
        return changeCloudComment(change, document, token);
    }
    const std::int64_t objectId = utils::JsonObject::get(document, "objectId")->asInt();
    audit.setObjectType(objectType);
    const auto [groupsOfObjects, incidents] = m_data.createData<da::IObjectAccessGroupsData, da::IIncidentsData>(token);
    if (const std::optional<utils::ErrorCode> refusal =
            checkObjectGroupRight(*groupsOfObjects, type, objectId, token, incident_rights::editNotes()))
        return replyForErrorCode(*refusal);
    const auto commentId = static_cast<std::int32_t>(utils::JsonObject::get(document, "commentId")->asInt());
    const boost::uuids::uuid user = token.getUserUuid().uuid();
    // The callback keeps a reference to audit, so the actor must not be used after this call has
    // ended. Running it marks the audit helper as written.
    const da::AuditActor actor{audit.getUserUuid(), [&audit] { audit.markWritten(); }};
    bool changed = false;
    if (change == Change::Update)
    {
        const std::string text = utils::JsonObject::get(document, "comment")->asString();
        // The user goes along with the comment and object ids, so whether the comment is the
        // caller's own is settled in the data class and not by a separate query beforehand. False
        // means nothing was changed.
        changed = incidents->updateOwnComment(commentId, objectId, objectType, user, text, &actor);
        if (!changed)
            m_services.reporting.error("An unauthorized user tried to update somebody else's comment.");
    }
    else
    {
        changed = incidents->deleteOwnComment(commentId, objectId, objectType, user, &actor);
        if (!changed)
            m_services.reporting.error("An unauthorized user tried to delete somebody else's comment.");
    }
    // The reason for a change that did not happen goes to the log only; the client gets
    // InvalidInput for update and delete alike.
    return changed ? HttpReply::stockReply(200) : replyForErrorCode(utils::ErrorCode::InvalidInput);
}

}  // namespace web

// The public comment routes of incidents: list, add, change and delete. Only a comment's author changes or
// deletes it, and only on the incident the path names.
#include <cstdint>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "cloud/incidents/IIncidentManagementApi.h"
#include "cloud/microservices/OperationContext.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "db/access/AuditActor.h"
#include "db/access/Comment.h"
#include "db/access/IConsoleSyncData.h"
#include "db/access/IHashBlockingData.h"
#include "db/access/IIncidentsData.h"
#include "db/access/IObjectAccessGroupsData.h"
#include "db/groups/IGroupsManager.h"
#include "web/access/AccessChecker.h"
#include "web/handlers/IncidentRights.h"
#include "web/handlers/UserNameResolver.h"
#include "web/http/ErrorReplies.h"
#include "web/microservices/MicroserviceOperationContextFactory.h"
#include "web/publicapi/DerivedObjectUuid.h"
#include "web/publicapi/PublicApiHandler.h"
#include "web/publicapi/PublicBody.h"
#include "web/serialization/SharedValueWriters.h"

namespace web
{

namespace public_comments_detail
{

// The text of an adding or changing body: null for an empty body (the route answers 400). A body that is
// no JSON is ApiError 400; no object, or no string "comment", is the JSON library's error.
std::optional<std::string> readCommentText(HttpRequestBodyView body)
{
    const utils::JsonValuePtr document = api_helper::parseBodyJson(body.text());
    if (!document)
        return std::nullopt;
    // An empty string is a text like any other here, so the callers' check for a missing value
    // catches an empty body but not "comment": "".
    return utils::JsonObject::get(document, "comment")->asString();
}

// The comment the path's UUID names: the whole UUID must be the derived UUID of a comment id, so a UUID of
// another kind, or one whose other bytes were changed, names no comment.
std::optional<std::int32_t> readCommentId(const HttpRequest& request)
{
    boost::uuids::uuid uuid{};
    if (!request.getUuidArgument(uuid, "COMMENT_UUID"))
        return std::nullopt;
    const std::optional<std::int64_t> id = api_helper::derivedObjectId(uuid, api_helper::derived_kind::Comment);
    // The UUID carries a 64-bit id while comment ids have 32 bits. Without the range check an id
    // of 4294967297 would be cut down to 1 by the cast and name somebody else's comment.
    if (!id || *id < 0 || *id > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(*id);
}

// A std::tm filled with zeros stands for "no time". It can't be mistaken for a real date, because
// tm_mday starts at 1.
bool isUnset(const std::tm& time)
{
    return time.tm_year == 0 && time.tm_mon == 0 && time.tm_mday == 0 && time.tm_hour == 0 && time.tm_min == 0 &&
           time.tm_sec == 0;
}

// Writes a comment kept in the database. Its public UUID is computed from the numeric id, and
// readCommentId reverses that when the caller sends the UUID back to change or delete the comment.
// Both sides must therefore use the same derived kind.
void writePublicComment(utils::ISerializer& json, const da::Comment& comment)
{
    json.beginObject();
    json.writeName("commentUuid");
    writeUuid(json, api_helper::derivedObjectUuid(comment.id, api_helper::derived_kind::Comment));
    json.writeName("commentText");
    json.writeString(comment.text);
    json.writeName("authorName");
    json.writeString(comment.authorName);
    json.writeName("authorUuid");
    writeUuid(json, comment.authorUuid);
    // tm_year counts from 1900, so a zero year would otherwise be sent as a date in 1900. The year
    // alone decides here, while isUnset below looks at all the date and time fields.
    json.writeName("createdAt");
    // A creation time that cannot be read stands as the start of the epoch.
    if (comment.creationTime.tm_year == 0)
        json.writeString("1970-01-01T00:00:00Z");
    else
        json.writeDateTime(comment.creationTime);
    json.writeName("updatedAt");
    // A comment that was not edited since it was added has null here, not a copy of its creation
    // time.
    if (isUnset(comment.lastEditTime))
        json.writeRaw("null");
    else
        json.writeDateTime(comment.lastEditTime);
    json.endObject();
}

// A comment of the cloud incident service, named by its own UUID.
void writeCloudComment(utils::ISerializer& json, const kelvo_incidents::IncidentComment& comment,
                       const std::string& author)
{
    // Gives the same six members as writePublicComment, so a caller can't tell from the shape
    // where an incident's comments are kept. The UUID is the service's own and must not be decoded
    // with derivedObjectId; changeIncidentComment hands it back to the service as it is. The
    // author's name comes from the caller, which looks it up.
    json.beginObject();
    json.writeName("commentUuid");
    writeUuid(json, comment.uuid);
    json.writeName("commentText");
    json.writeString(comment.content);
    json.writeName("authorName");
    json.writeString(author);
    json.writeName("authorUuid");
    writeUuid(json, comment.author.uuid);
    json.writeName("createdAt");
    json.writeTimePoint(utils::TimePoint(utils::Ticks(comment.timeCreated)));
    json.writeName("updatedAt");
    // The service's times are tick counts, and zero means not edited. Written as a time it would
    // show a false edit date.
    if (comment.timeLastEdited == 0)
        json.writeRaw("null");
    else
        json.writeTimePoint(utils::TimePoint(utils::Ticks(comment.timeLastEdited)));
    json.endObject();
}

// The callback holds a reference to the audit helper, so the actor must not outlive it. Callers
// keep the actor as a local variable and pass it by address to a single data call.
da::AuditActor actorOf(AuditHandler::AuditHelper& audit)
{
    return da::AuditActor{audit.getUserUuid(), [&audit] { audit.markWritten(); }};
}

}  // namespace public_comments_detail

// Lists the comments from one of two places: the cloud service for an incident linked to it, the
// database for the rest. The two are not merged, and both branches write the same {"comments":
// [...]} document.
HttpReply PublicApiHandler::getIncidentComments(const HttpRequest& request, HttpRequestBodyView,
                                                const jwt::Token& token) const
{
    const std::int32_t incidentId = resolveIncidentReference(request);
    const auto [incidents, accessGroups, users] =
        m_services.data.createData<da::IIncidentsData, da::IObjectAccessGroupsData, da::IConsoleSyncData>(token);
    // The comments are the incident's: only for callers who may see the incident.
    if (const std::optional<utils::ErrorCode> refusal =
            checkIncidentAccess(*incidents, *accessGroups, incidentId, token, {}))
        return replyForErrorCode(*refusal);
    // Collects the ids of the groups, subgroups included, in which the caller has the
    // groups-and-computers right. The database read at the end takes them along with the incident
    // id.
    const AccessChecker checker = m_services.access.checkerFor(token.getUserUuid());
    std::vector<std::int32_t> groupIds;
    for (const groups::INodePtr& node :
         checker.getAccessibleGroups(m_services.access.groups.getRoot(), incident_rights::groupsAndComputers(),
                                     AccessChecker::Collect::SubtreeGroups))
        groupIds.push_back(node->getId());
    if (const auto cloud = cloudIncidentOf(*incidents, incidentId))
    {
        // isStaffAccount is an optional callback. It is tested before the call, and when it is not
        // set the caller counts as no staff account.
        const auto detail = m_services.incidentApi->getDetails(
            web::contextFromToken(token, m_services.isStaffAccount && m_services.isStaffAccount(token)), *cloud);
        // The incident is linked, but the service returned no details for it. That is answered as
        // not found and does not fall back to the comments in the database.
        if (!detail)
            return replyForErrorCode(utils::ErrorCode::NotFound);
        // The resolver turns the author's UUID of a cloud comment into the name shown; database
        // comments bring their author's name with them.
        UserNameResolver names(users, nullptr, m_services.reporting);
        utils::JsonSerializer json(false, "");
        json.beginObject();
        json.writeName("comments");
        json.beginArray();
        for (const kelvo_incidents::IncidentComment& comment : detail->comments)
        {
            // Must come before each object so that the serializer can separate the elements. With
            // no comments the loop is skipped and the array is written empty.
            json.nextElement();
            public_comments_detail::writeCloudComment(json, comment, names.getUserName(comment.author.uuid));
        }
        json.endArray();
        json.endObject();
        return HttpReply::jsonReply(200, json.takeText());
    }
    const std::vector<da::Comment> comments =
        incidents->getComments(incidentId, ah::DatabaseObjectType::Incident, groupIds);
    utils::JsonSerializer json(false, "");
    json.beginObject();
    json.writeName("comments");
    json.beginArray();
    for (const da::Comment& comment : comments)
    {
        json.nextElement();
        public_comments_detail::writePublicComment(json, comment);
    }
    json.endArray();
    json.endObject();
    return HttpReply::jsonReply(200, json.takeText());
}

// Adds a comment to an incident, in the cloud service if the incident is linked there and in the
// database otherwise. The body is read first, so a request without a text is refused before any
// incident is looked up.
HttpReply PublicApiHandler::newIncidentComment(const HttpRequest& request, HttpRequestBodyView body,
                                               const jwt::Token& token, AuditHandler::AuditHelper& audit) const
{
    const std::optional<std::string> text = public_comments_detail::readCommentText(body);
    if (!text)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const std::int32_t incidentId = resolveIncidentReference(request);
    // Set before the rights are checked, so the audit helper knows the incident even when the
    // caller is refused.
    audit.setObjectId(incidentId);
    const auto [incidents, accessGroups, blocking] =
        m_services.data.createData<da::IIncidentsData, da::IObjectAccessGroupsData, da::IHashBlockingData>(token);
    // Adding a comment needs the right to edit notes; getIncidentComments passes an empty list of
    // rights to the same check.
    const taliso::AccessRight rights[] = {incident_rights::editNotes()};
    if (const std::optional<utils::ErrorCode> refusal =
            checkIncidentAccess(*incidents, *accessGroups, incidentId, token, rights))
        return replyForErrorCode(*refusal);
    // For a linked incident the comment goes to the service alone. Nothing is added to the
    // database, and no audit actor is built.
    if (const auto cloud = cloudIncidentOf(*incidents, incidentId))
    {
        m_services.incidentApi->createComment(
            web::contextFromToken(token, m_services.isStaffAccount && m_services.isStaffAccount(token)), *cloud, *text);
        return HttpReply::stockReply(200);
    }
    const da::AuditActor actor = public_comments_detail::actorOf(audit);
    // The caller's own UUID is stored as the author, which is what updateOwnComment and
    // deleteOwnComment later compare. The actor's address is valid for the length of this call.
    if (!blocking->addComment(incidentId, ah::DatabaseObjectType::Incident, token.getUserUuid().uuid(), *text, &actor))
        return replyForErrorCode(utils::ErrorCode::Internal);
    return HttpReply::stockReply(200);
}

HttpReply PublicApiHandler::editIncidentComment(const HttpRequest& request, HttpRequestBodyView body,
                                                const jwt::Token& token, AuditHandler::AuditHelper& audit) const
{
    const std::optional<std::string> text = public_comments_detail::readCommentText(body);
    // This check must stay ahead of the call below: changeIncidentComment takes a missing text as
    // an order to delete, so an empty body would otherwise remove the comment.
    if (!text)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    return changeIncidentComment(request, text, token, audit);
}

HttpReply PublicApiHandler::deleteIncidentComment(const HttpRequest& request, HttpRequestBodyView,
                                                  const jwt::Token& token, AuditHandler::AuditHelper& audit) const
{
    // Having no text is what selects deletion. The body of the request is ignored.
    return changeIncidentComment(request, std::nullopt, token, audit);
}

// Shared by editing and deleting: with a text the comment is updated, without one it is deleted.
// As in the other routes, the incident's link decides whether the cloud service or the database
// does the work.
HttpReply PublicApiHandler::changeIncidentComment(const HttpRequest& request, const std::optional<std::string>& text,
                                                  const jwt::Token& token, AuditHandler::AuditHelper& audit) const
{
    const std::int32_t incidentId = resolveIncidentReference(request);
    audit.setObjectId(incidentId);
    const auto [incidents, accessGroups] =
        m_services.data.createData<da::IIncidentsData, da::IObjectAccessGroupsData>(token);
    // This has to be known before the comment's UUID is read, because the same "COMMENT_UUID"
    // argument means two things: the service's own UUID for a linked incident, and otherwise a
    // UUID derived from a database id.
    if (const auto cloud = cloudIncidentOf(*incidents, incidentId))
    {
        // The cloud service names its comments by their own UUIDs and decides who may change them.
        boost::uuids::uuid comment{};
        if (!request.getUuidArgument(comment, "COMMENT_UUID") || comment.is_nil())
            return replyForErrorCode(utils::ErrorCode::InvalidInput);
        const taliso::AccessRight rights[] = {incident_rights::editNotes()};
        if (const std::optional<utils::ErrorCode> refusal =
                checkIncidentAccess(*incidents, *accessGroups, incidentId, token, rights))
            return replyForErrorCode(*refusal);
        const auto context =
            web::contextFromToken(token, m_services.isStaffAccount && m_services.isStaffAccount(token));
        if (text)
            m_services.incidentApi->updateComment(context, *cloud, comment, *text);
        else
            m_services.incidentApi->deleteComment(context, *cloud, comment);
        return HttpReply::stockReply(200);
    }
    // Unlike the cloud branch, this accepts only a UUID that decodes to a comment id. It comes
    // before the rights check, so a UUID of the wrong kind is invalid input whatever the caller's
    // rights are.
    const std::optional<std::int32_t> commentId = public_comments_detail::readCommentId(request);
    if (!commentId)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const taliso::AccessRight rights[] = {incident_rights::editNotes()};
    if (const std::optional<utils::ErrorCode> refusal =
            checkIncidentAccess(*incidents, *accessGroups, incidentId, token, rights))
        return replyForErrorCode(*refusal);
    // The user comes from the token and not from the request, so a caller can't name another
    // author to get past the ownership check.
    const boost::uuids::uuid user = token.getUserUuid().uuid();
    const da::AuditActor actor = public_comments_detail::actorOf(audit);
    // Author, incident and change are checked and made in one transaction: a comment of another author,
    // of another incident, or none at all is refused with nothing changed.
    const bool changed =
        text
            ? incidents->updateOwnComment(*commentId, incidentId, ah::DatabaseObjectType::Incident, user, *text, &actor)
            : incidents->deleteOwnComment(*commentId, incidentId, ah::DatabaseObjectType::Incident, user, &actor);
    // One reply covers a wrong author, a wrong incident and a missing comment, so the caller does
    // not learn which it was. The log line names the incident but can't tell the cases apart
    // either.
    if (!changed)
    {
        m_services.reporting.info("A comment change on incident {} was refused: not the caller's comment there.",
                                  incidentId);
        return replyForErrorCode(utils::ErrorCode::Unauthenticated);
    }
    return HttpReply::stockReply(200);
}

// Decides for the comment routes where an incident's comments live: a value means the cloud
// service, none means the database. Callers may use incidentApi without testing it again once they
// have a value, since none is returned when the service is not set up.
std::optional<kelvo_incidents::IncidentId> PublicApiHandler::cloudIncidentOf(da::IIncidentsData& data,
                                                                             std::int32_t incidentId) const
{
    // The pointer is tested first, as the service is optional. While it is switched off, linked
    // incidents are handled like local ones, through the database.
    if (!m_services.incidentApi || !m_services.incidentApi->isEnabled())
        return std::nullopt;
    const std::optional<kelvo_incidents::IncidentId> linked = data.getIncidentKelvoUuidByDbId(incidentId);
    // A stored link with a nil UUID names no cloud incident and counts as no link.
    if (!linked || linked->uuid.is_nil())
        return std::nullopt;
    return linked;
}

}  // namespace web

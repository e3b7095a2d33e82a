#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/errors/ErrorCode.h"
#include "common/json/JsonValue.h"
#include "web/auth/AuditHandler.h"
#include "web/auth/Token.h"
#include "web/handlers/HandlerCapabilityAddComments.h"
#include "web/handlers/HandlerData.h"
#include "web/handlers/IncidentsHandlerServices.h"
#include "web/handlers/TimingSample.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace da
{
class IConsoleSyncData;
class IHashBlockingData;
class IIncidentsData;
class IObjectAccessGroupsData;
}  // namespace da

namespace kelvo_incidents
{
class IIncidentManagementApi;
struct IncidentId;
}  // namespace kelvo_incidents

namespace taliso
{
struct AccessRight;
}  // namespace taliso

namespace web
{

class IConsoleUserNameSource;

// The console's notes on objects (executables, detections, computers, processes, tasks and incidents):
// reading an object's comments, adding one comment to many objects, and changing or deleting one's own.
// One shared instance serves the routes on many threads; it keeps no state between requests. With an enabled
// cloud incident client, the comments of incidents are those of the cloud incident service: an incident is
// named by its identifier text ("INCIDENT" or "TENANT--INCIDENT") and a comment by its UUID text.
class CommentsHandler
{
public:
    // The areas of the comments' own routes and of the comments added to a selection.
    using Data =
        HandlerData<da::IConsoleSyncData, da::IHashBlockingData, da::IIncidentsData, da::IObjectAccessGroupsData>;

    // incidents may be null (incidents are local); userNames may be null (no console to name users).
    CommentsHandler(IncidentsHandlerServices services, Data data,
                    std::shared_ptr<const kelvo_incidents::IIncidentManagementApi> incidents = nullptr,
                    IConsoleUserNameSource* userNames = nullptr);
    // The adding of comments keeps a reference to a member.
    CommentsHandler(const CommentsHandler&) = delete;
    CommentsHandler& operator=(const CommentsHandler&) = delete;

    // POST "/FRONTEND/COMMENTS", body {"objectType", "objectId"}: the object's comments.
    HttpReply getComments(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // PUT "/FRONTEND/COMMENTS/ADD": one comment on every object of the selection.
    HttpReply addComments(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                          AuditHandler::AuditHelper& audit);
    // PUT "/FRONTEND/COMMENT/UPDATE", body {"objectType", "objectId", "commentId", "comment"}; only the
    // comment's author may change it (400 for anyone else).
    HttpReply updateComment(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                            AuditHandler::AuditHelper& audit);
    // DELETE "/FRONTEND/COMMENT", body {"objectType", "objectId", "commentId"}; the author only.
    HttpReply deleteComment(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                            AuditHandler::AuditHelper& audit);

private:
    enum class Change
    {
        Update,
        Delete,
    };
    HttpReply runCommentOperation(Change change, HttpRequestBodyView body, const jwt::Token& token,
                                  AuditHandler::AuditHelper& audit) const;
    std::optional<TimingSample> startTiming(std::string name) const;
    bool cloudIncidents(std::int64_t type) const;
    // Whether the caller holds the right on the access group of an object that has one of its own (incidents):
    // InvalidInput for an object without a group, Internal when its group cannot be read.
    std::optional<utils::ErrorCode> checkObjectGroupRight(da::IObjectAccessGroupsData& groupsOfObjects,
                                                          std::int64_t type, std::int64_t objectId,
                                                          const jwt::Token& token,
                                                          const taliso::AccessRight& right) const;
    HttpReply getCloudComments(const kelvo_incidents::IncidentId& incident, const jwt::Token& token) const;
    HttpReply addCloudComment(HttpRequestBodyView body, const jwt::Token& token) const;
    HttpReply changeCloudComment(Change change, const utils::JsonValuePtr& document, const jwt::Token& token) const;

    IncidentsHandlerServices m_services;
    Data m_data;
    std::shared_ptr<const kelvo_incidents::IIncidentManagementApi> m_incidents;
    IConsoleUserNameSource* m_userNames;
    HandlerCapabilityAddComments m_addComments;
};

}  // namespace web

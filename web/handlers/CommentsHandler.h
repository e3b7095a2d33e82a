#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "web/auth/AuditHandler.h"
#include "web/auth/Token.h"
#include "web/handlers/HandlerCapabilityAddComments.h"
#include "web/handlers/IncidentsHandlerServices.h"
#include "web/handlers/TimingSample.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace web
{

// The console's notes on objects (executables, detections, computers, processes, tasks and incidents):
// reading an object's comments, adding one comment to many objects, and changing or deleting one's own.
// One shared instance serves the routes on many threads; it keeps no state between requests.
class CommentsHandler
{
public:
    explicit CommentsHandler(IncidentsHandlerServices services);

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

    IncidentsHandlerServices m_services;
    HandlerCapabilityAddComments m_addComments;
};

}  // namespace web

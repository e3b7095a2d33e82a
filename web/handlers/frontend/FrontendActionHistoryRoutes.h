#pragma once

#include <functional>
#include <string>

#include "web/auth/AuditHandler.h"
#include "web/auth/Token.h"
#include "web/handlers/HandlerData.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace da
{
class IActionHistoryData;
}  // namespace da

namespace web
{

class FrontendRouteContext;
class IProbelogLogSource;

// The action history grid, the management console's Probelog logs of a computer, and the heartbeat.
class FrontendActionHistoryRoutes
{
public:
    // The database areas the family's routes call.
    using Data = HandlerData<da::IActionHistoryData>;

    // What the family's routes use beside the shared context; each may be empty (none without the console
    // services), with the effect its comment names.
    struct Collaborators
    {
        // The management console's logs of managed computers; none when the server has no console connector.
        IProbelogLogSource* probelogs = nullptr;
        // The one-time token the console hands on to the management console for the caller's session (a provider's
        // error passes); without it the routes that need one answer 503.
        std::function<std::string(const jwt::Token&)> oneTimeToken{};
    };

    FrontendActionHistoryRoutes(const FrontendRouteContext& context, Data data, Collaborators collaborators);

    // GET|POST "/FRONTEND/AUDIT/(\d+)" (argument "PAGE"): the action history grid. A user without the audit
    // log right in the request's group sees only the records of the user's own actions; 400 for a token
    // without the permission information the check reads.
    HttpReply getActionHistory(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // GET "/FRONTEND/PBLOGS/(\d+)" (argument "MACHINE"): {"pbLogs": [{"csn", "created"}]} of the computer as
    // the management console lists them, empty without a console. 403 (and a FORBIDDEN record) for an
    // unknown computer or a caller without both Probelog rights on it; 500 when the console call fails.
    HttpReply getProbelogLogs(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                              AuditHandler::AuditHelper& audit);

    // POST "/FRONTEND/PBLOG/(\d+)/(\d+)" (arguments "MACHINE", "CSN"): the log as the attachment
    // "<computer>_<local creation time>.zip". 403 as above; 400 without a console, for a log the console
    // does not list for the computer, a failed console call or content that is no Base64. Every outcome
    // past the rights check leaves one record carrying the log's number.
    HttpReply receiveProbelogLogsFromMendrix(const HttpRequest& request, HttpRequestBodyView body,
                                             const jwt::Token& token, AuditHandler::AuditHelper& audit);

    // POST "/FRONTEND/HEARTBEAT": 200; the login gate has refreshed the caller's token on the way.
    HttpReply heartbeat(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

private:
    const FrontendRouteContext& m_context;
    Data m_data;
    const Collaborators m_collaborators;
};

}  // namespace web

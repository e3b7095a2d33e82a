#pragma once

#include "web/auth/Token.h"
#include "web/handlers/HandlerData.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace da
{
class ITelemetryData;
}  // namespace da

namespace web
{

class FrontendRouteContext;
class AsyncRequestsHandler;
struct HandlerAccessContext;

// The web console's routes that tell it who the user is, where the user's views start, how many agents
// there are, and what a long request left behind.
class FrontendSessionRoutes
{
public:
    // The database areas the family's routes call.
    using Data = HandlerData<da::ITelemetryData>;

    // What the family's routes use beside the shared context; each may be empty (none without the console
    // services), with the effect its comment names.
    struct Collaborators
    {
        // The user's groups and rights; none without the console services, when the routes answer 503.
        const HandlerAccessContext* access = nullptr;
        // The pool of the long requests; none when the application runs without one.
        AsyncRequestsHandler* asyncRequests = nullptr;
    };

    FrontendSessionRoutes(const FrontendRouteContext& context, Data data, Collaborators collaborators);

    // GET "/FRONTEND/USERINFO": {"username", "uuid", "locale"}.
    HttpReply getUserInfo(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // POST "/FRONTEND/HOMEGROUP", body {"accessRight": ["<right uuid>", <type>]}: the user's home group for
    // that right, {"id", "uuid", "name", "isTreeGroup"}; 400 for another shape, 403 when the group is not in
    // the tree.
    HttpReply getHomeGroup(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // GET "/agents" (no login): {"count"} of the computers the server knows; 500 when it cannot be read.
    HttpReply getActiveAgentsCount(const HttpRequest& request, HttpRequestBodyView body);

    // GET "/FRONTEND/ASYNCTASK/([\w-]+)" (argument "UUID"): what the pool of long requests holds for the
    // caller's task (404 for another user's); 400 for a missing, malformed or nil UUID; 503 without a pool.
    HttpReply getAsyncTaskResult(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

private:
    const FrontendRouteContext& m_context;
    Data m_data;
    const Collaborators m_collaborators;
};

}  // namespace web

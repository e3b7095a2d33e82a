#pragma once

#include "web/auth/Token.h"
#include "web/handlers/HandlerData.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace da
{
class IModuleInformationData;
}  // namespace da

namespace web
{

class FrontendRouteContext;
struct HandlerAccessContext;

// The groups and computers that a blocked hash and a module's safe flag apply to.
class FrontendTargetRoutes
{
public:
    // The database areas the family's routes call.
    using Data = HandlerData<da::IModuleInformationData>;

    // What the family's routes use beside the shared context; each may be empty (none without the console
    // services), with the effect its comment names.
    struct Collaborators
    {
        // The user's groups and rights; none without the console services, when the routes answer 503.
        const HandlerAccessContext* access = nullptr;
    };

    FrontendTargetRoutes(const FrontendRouteContext& context, Data data, Collaborators collaborators);

    // Target lists. POST "/FRONTEND/HASH/TARGETS", body {"hash"}: the targets of a blocked hash; 400 for a
    // text that holds no hash, 404 for a module the server never saw.
    HttpReply getBlockedHashTargets(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // GET|POST "/FRONTEND/MODULE/(\d+)/SAFE_TARGETS" (argument "MODULE"): the targets of a module's safe flag.
    HttpReply getSafeFlagTargets(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

private:
    const FrontendRouteContext& m_context;
    Data m_data;
    const Collaborators m_collaborators;
};

}  // namespace web

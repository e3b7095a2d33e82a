#pragma once

#include <functional>
#include <string>

#include "web/auth/Token.h"
#include "web/handlers/HandlerData.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace da
{
class IComputersData;
class IConsoleUsersData;
}  // namespace da

namespace web
{

class FrontendRouteContext;

// The web console's computers and groups: the tree of groups, the computers of a group, one computer, a
// node's path from the root, and the errors the agents reported.
class FrontendComputerRoutes
{
public:
    // The database areas the family's routes call.
    using Data = HandlerData<da::IComputersData, da::IConsoleUsersData>;

    // What the family's routes use beside the shared context; each may be empty (none without the console
    // services), with the effect its comment names.
    struct Collaborators
    {
        // The one-time token the console hands on to the management console for the caller's session (a provider's
        // error passes); without it the routes that need one answer 503.
        std::function<std::string(const jwt::Token&)> oneTimeToken{};
    };

    FrontendComputerRoutes(const FrontendRouteContext& context, Data data, Collaborators collaborators);

    // GET "/FRONTEND/ONETIMETOKEN": {"oneTimeToken"} for the caller's session.
    HttpReply oneTimeToken(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // POST "/FRONTEND/USERAUTH", body {"accessRight": ["<right uuid>", <type>], "groupId"?}: 200 when the
    // caller holds the right (in that group when one is named), else 403; 400 for a body without a usable
    // right, 404 for a group that does not exist.
    HttpReply authorizeUserToAccessResource(const HttpRequest& request, HttpRequestBodyView body,
                                            const jwt::Token& token);

    // GET|POST "/FRONTEND/MACHINES/(\d+)/(\d+)" (arguments "GROUP", "PAGE"): the computers of the group (the
    // root for 0) the user may see, and with "localFilters"."subgroups" those of the visible groups below,
    // as a grid page. 403 when the group, or the group the body names, is not visible; 500 for no group.
    HttpReply machines(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // GET "/FRONTEND/MACHINE/(\d+)" (argument "MACHINE"): {"machine", "interfaces"}; 403 for a node that
    // is missing or not visible, 500 when the computer or its interfaces cannot be read.
    HttpReply machine(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // GET "/FRONTEND/GROUPPATH/(\d+)" (argument "MACHINE"): {"machineStatus" for a computer, "path": the
    // nodes from the root down to it}; 500 for no node, 403 when it is not visible.
    HttpReply groupPath(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // GET|POST "/FRONTEND/GROUPSTREE/(\d+)" (argument "GROUP"): the visible groups from the group down
    // (the root for 0), each with "accessible" when the body names an "accessRight"; shared folders only
    // with "includeSharedFolders": true. 500 for no node, 403 when it is not visible.
    HttpReply groupsTree(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // GET|POST "/FRONTEND/ERRORS/(\d+)" (argument "PAGE"): {"totalCount", "entities"} of the errors the
    // agents of the computers the user may see reported, newest first.
    HttpReply errors(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

private:
    const FrontendRouteContext& m_context;
    Data m_data;
    const Collaborators m_collaborators;
};

}  // namespace web

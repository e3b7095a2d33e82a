#include "app/routing/PublicApiRoutes.h"

#include <stdexcept>
#include <type_traits>
#include <utility>

#include "app/routing/AsyncRequest.h"
#include "app/routing/BindHandler.h"
#include "app/routing/RouteAssignments.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "web/auth/AuditHandler.h"
#include "web/auth/RequestAuthHandler.h"
#include "web/publicapi/PublicApiHandler.h"
#include "web/rest/AsyncRequestsHandler.h"
#include "web/server/AsioServerBase.h"

namespace application
{

void addPublicApiRoute(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate,
                       const std::shared_ptr<web::PublicApiHandler>& handler, const PublicApiRouteBindings& bindings,
                       PublicApiRoute route)
{
    std::visit(
        [&](auto member) {
            using Member = decltype(member);
            if constexpr (std::is_same_v<Member, PublicApiRoute::Plain>)
            {
                webConsole.addRoute(
                    route.method, route.path, route.captures,
                    gate.getAccessToken(asyncRequest(
                        gate.authorize(bindHandler(member, handler), std::move(route.rights)), false, bindings.pool)));
            }
            else
            {
                const AuditAssignment* pair = findAuditAssignment(route.method, route.path);
                if (!pair || !bindings.audit)
                    throw std::logic_error(std::string("No audit for the route ") + route.method + " " + route.path);
                webConsole.addRoute(
                    route.method, route.path, route.captures,
                    gate.getAccessToken(asyncRequest(
                        bindings.audit->audit(gate.authorize(bindHandler(member, handler), std::move(route.rights)),
                                              pair->objectType, pair->operation),
                        false, bindings.pool)));
            }
        },
        route.handler);
}

void addPublicApiRoutes(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate,
                        const std::shared_ptr<web::PublicApiHandler>& handler, const PublicApiRouteBindings& bindings)
{
    const AuditAssignment* login = findAuditAssignment("POST", "/API/V1/AUTHENTICATE");
    if (!login || !bindings.audit)
        throw std::logic_error("No audit for the route POST|PUT /API/V1/AUTHENTICATE");
    // The login runs on the listener's thread without a token or rights: it is where the token comes from.
    webConsole.addRoute("POST|PUT", "/API/V1/AUTHENTICATE", {},
                        bindings.audit->auditWithoutToken(bindHandler(&web::PublicApiHandler::login, handler),
                                                          login->objectType, login->operation));

    // The detection routes.
    if (!bindings.edrDataMigrated)
    {
        // The executable routes.
        // The rule and exclusion routes.
    }
    // The computer routes.
    // The incident routes, then the process routes.
    registerPublicApiIncidentRoutes(webConsole, gate, handler, bindings);
    registerPublicApiProcessRoutes(webConsole, gate, handler, bindings);
    // The module routes.
}

}  // namespace application

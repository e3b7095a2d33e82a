#include "app/routing/PublicApiRoutes.h"

#include <stdexcept>
#include <type_traits>
#include <utility>

#include "app/routing/AsyncRequest.h"
#include "app/routing/BindHandler.h"
#include "app/routing/PublicApiRights.h"
#include "app/routing/RouteAssignments.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "web/auth/AuditHandler.h"
#include "web/auth/RequestAuthHandler.h"
#include "web/auth/SlowRequestReporter.h"
#include "web/publicapi/PublicApiHandler.h"
#include "web/rest/AsyncRequestsHandler.h"
#include "web/server/AsioServerBase.h"

namespace application
{

namespace
{

// The token, the pool and, unless the route is untimed, the slow-request timing around the inner call
// (request, body, token, connection): the authorisation, or the audit over it.
template <typename Inner>
void addTimedRoute(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate,
                   const PublicApiRouteBindings& bindings, PublicApiRoute& route, Inner inner,
                   web::SlowRequestReporter::Exceptions exceptions)
{
    if (bindings.slowRequests && route.timing == PublicApiRoute::Timing::Timed)
        webConsole.addRoute(
            route.method, route.path, std::move(route.captures),
            gate.getAccessToken(
                asyncRequest(bindings.slowRequests->getHandler(std::move(inner), exceptions), false, bindings.pool)));
    else
        webConsole.addRoute(route.method, route.path, std::move(route.captures),
                            gate.getAccessToken(asyncRequest(std::move(inner), false, bindings.pool)));
}

void bindAuditedRoute(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate,
                      const std::shared_ptr<web::PublicApiHandler>& handler, const PublicApiRouteBindings& bindings,
                      PublicApiRoute route, PublicApiRoute::Audited member, PublicApiAuditPair pair)
{
    if (!bindings.audit)
        throw std::logic_error(std::string("No audit for the route ") + route.method + " " + route.path);
    // The audit lets an exception pass without a record, and so does the timing around it.
    auto audited = bindings.audit->audit(gate.authorize(bindHandler(member, handler), std::move(route.rights)),
                                         pair.objectType, pair.operation);
    addTimedRoute(webConsole, gate, bindings, route, std::move(audited), web::SlowRequestReporter::Exceptions::Passed);
}

}  // namespace

void addPublicApiRoute(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate,
                       const std::shared_ptr<web::PublicApiHandler>& handler, const PublicApiRouteBindings& bindings,
                       PublicApiRoute route)
{
    std::visit(
        [&](auto member) {
            using Member = decltype(member);
            if constexpr (std::is_same_v<Member, PublicApiRoute::Plain>)
            {
                auto authorized = gate.authorize(bindHandler(member, handler), std::move(route.rights));
                addTimedRoute(webConsole, gate, bindings, route, std::move(authorized),
                              web::SlowRequestReporter::Exceptions::Reported);
            }
            else
            {
                const AuditAssignment& pair = requireAuditAssignment(route.method, route.path, bindings.audit.get());
                bindAuditedRoute(webConsole, gate, handler, bindings, std::move(route), member,
                                 {pair.objectType, pair.operation});
            }
        },
        route.handler);
}

void addPublicApiRoute(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate,
                       const std::shared_ptr<web::PublicApiHandler>& handler, const PublicApiRouteBindings& bindings,
                       PublicApiRoute route, PublicApiAuditPair pair)
{
    const auto* member = std::get_if<PublicApiRoute::Audited>(&route.handler);
    if (!member)
        throw std::logic_error(std::string("An audit pair for the unaudited route ") + route.method + " " + route.path);
    bindAuditedRoute(webConsole, gate, handler, bindings, std::move(route), *member, pair);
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

    using web::PublicApiHandler;
    addPublicApiRoute(webConsole, gate, handler, bindings,
                      {"GET", R"(/API/V1/DETECTIONS(\?.+)?)", {"QUERY"}, &PublicApiHandler::getDetections, {}});
    addPublicApiRoute(
        webConsole, gate, handler, bindings,
        {"GET", R"(/API/V1/DETECTIONS/([\w-]+)(\?.+)?)", {"ALARM", "QUERY"}, &PublicApiHandler::getDetection, {}});
    addPublicApiRoute(webConsole, gate, handler, bindings,
                      {"PATCH",
                       R"(/API/V1/DETECTIONS/([\w-]+)(\?.+)?)",
                       {"ALARM", "QUERY"},
                       &PublicApiHandler::updateDetection,
                       public_api_rights::detectionResolve()});

    if (!bindings.edrDataMigrated)
    {
        registerPublicApiExecutableRoutes(webConsole, gate, handler, bindings);
        // The rule and exclusion routes.
        registerPublicApiRuleRoutes(webConsole, gate, handler, bindings);
        registerPublicApiExclusionRoutes(webConsole, gate, handler, bindings);
    }
    // The computer routes.
    registerPublicApiComputerRoutes(webConsole, gate, handler, bindings);
    // The incident routes, then the process routes.
    registerPublicApiIncidentRoutes(webConsole, gate, handler, bindings);
    registerPublicApiProcessRoutes(webConsole, gate, handler, bindings);
    registerPublicApiModuleRoutes(webConsole, gate, handler, bindings);
}

}  // namespace application

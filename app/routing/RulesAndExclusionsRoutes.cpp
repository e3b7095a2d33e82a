#include "app/routing/RulesAndExclusionsRoutes.h"

#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "app/routing/AsyncRequest.h"
#include "app/routing/BindHandler.h"
#include "app/routing/RouteAssignments.h"
#include "web/auth/AuditHandler.h"
#include "web/auth/RequestAuthHandler.h"
#include "web/rest/AsyncRequestsHandler.h"
#include "web/rules/RulesAndExclusionsHandler.h"
#include "web/server/AsioServerBase.h"

namespace application
{

std::vector<RulesAndExclusionsRoute> rulesAndExclusionsRuleRoutes(bool)
{
    using web::RulesAndExclusionsHandler;
    return {
        {"GET", "/FRONTEND/RULEBODY/(\\d+)", {"RULE"}, &RulesAndExclusionsHandler::getRuleBody, {}},
    };
}

void addRulesAndExclusionsRoutes(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate,
                                 const std::shared_ptr<web::RulesAndExclusionsHandler>& handler,
                                 const std::shared_ptr<web::AuditHandler>& audit, web::AsyncRequestsHandler* pool,
                                 bool edrDataMigrated)
{
    for (RulesAndExclusionsRoute& route : rulesAndExclusionsRuleRoutes(edrDataMigrated))
    {
        std::visit(
            [&](auto member) {
                using Member = decltype(member);
                if constexpr (std::is_same_v<Member, RulesAndExclusionsRoute::Plain>)
                {
                    webConsole.addRoute(
                        route.method, route.path, route.captures,
                        gate.getAccessToken(asyncRequest(
                            gate.authorize(bindHandler(member, handler), std::move(route.rights)), false, pool)));
                }
                else
                {
                    const AuditAssignment* pair = findAuditAssignment(route.method, route.path);
                    if (!pair || !audit)
                        throw std::logic_error(std::string("No audit for the route ") + route.method + " " +
                                               route.path);
                    webConsole.addRoute(
                        route.method, route.path, route.captures,
                        gate.getAccessToken(asyncRequest(
                            audit->audit(gate.authorize(bindHandler(member, handler), std::move(route.rights)),
                                         pair->objectType, pair->operation),
                            false, pool)));
                }
            },
            route.handler);
    }
    for (RulesAndExclusionsRoute& route : rulesAndExclusionsExclusionRoutes())
        bindRulesAndExclusionsRoute(webConsole, gate, handler, audit, pool, route);
}

}  // namespace application

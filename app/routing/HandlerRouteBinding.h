#pragma once

#include <memory>
#include <type_traits>
#include <utility>
#include <variant>

#include "app/routing/AsyncRequest.h"
#include "app/routing/BindHandler.h"
#include "app/routing/HandlerRoute.h"
#include "app/routing/RouteAssignments.h"
#include "web/auth/AuditHandler.h"
#include "web/auth/RequestAuthHandler.h"
#include "web/rest/AsyncRequestsHandler.h"
#include "web/server/AsioServerBase.h"

namespace application
{

// Binds one route of the handler, which lives as long as the route: on the pool when there is one (answered
// 202 and fetched later where background says so), an audited member through audit with the pair the route
// assignments give its path. std::logic_error for an audited route without a pair or without audit.
template <typename Handler>
void addHandlerRoute(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate,
                     const std::shared_ptr<Handler>& handler, const std::shared_ptr<web::AuditHandler>& audit,
                     web::AsyncRequestsHandler* pool, bool background, HandlerRoute<Handler> route)
{
    std::visit(
        [&](auto member) {
            using Member = decltype(member);
            if constexpr (std::is_same_v<Member, typename HandlerRoute<Handler>::Plain>)
            {
                webConsole.addRoute(
                    route.method, route.path, route.captures,
                    gate.getAccessToken(asyncRequest(
                        gate.authorize(bindHandler(member, handler), std::move(route.rights)), background, pool)));
            }
            else
            {
                const AuditAssignment& pair = requireAuditAssignment(route.method, route.path, audit.get());
                webConsole.addRoute(
                    route.method, route.path, route.captures,
                    gate.getAccessToken(
                        asyncRequest(audit->audit(gate.authorize(bindHandler(member, handler), std::move(route.rights)),
                                                  pair.objectType, pair.operation),
                                     background, pool)));
            }
        },
        route.handler);
}

}  // namespace application

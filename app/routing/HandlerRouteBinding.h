#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "app/routing/AsyncRequest.h"
#include "app/routing/BindHandler.h"
#include "app/routing/HandlerRoute.h"
#include "app/routing/RouteAssignments.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "web/auth/AuditHandler.h"
#include "web/auth/RequestAuthHandler.h"
#include "web/rest/AsyncRequestsHandler.h"
#include "web/server/AsioServerBase.h"

namespace application
{

// Binds a call (request, body, token) behind the login gate with the rights: on the pool when there is one
// (answered 202 and fetched later where background says so).
template <typename Inner>
void addGatedRoute(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate, web::AsyncRequestsHandler* pool,
                   bool background, const char* method, const char* path, std::vector<std::string> captures,
                   Inner inner, web::RequestAuthHandler::Rights rights)
{
    webConsole.addRoute(
        method, path, std::move(captures),
        gate.getAccessToken(asyncRequest(gate.authorize(std::move(inner), std::move(rights)), background, pool)));
}

// The same for an audited call (request, body, token, audit context): audit records each call under the pair.
template <typename Inner>
void addAuditedGatedRoute(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate, web::AuditHandler& audit,
                          ah::DatabaseObjectType objectType, ah::ActionHistoryOperation operation,
                          web::AsyncRequestsHandler* pool, bool background, const char* method, const char* path,
                          std::vector<std::string> captures, Inner inner, web::RequestAuthHandler::Rights rights)
{
    webConsole.addRoute(method, path, std::move(captures),
                        gate.getAccessToken(asyncRequest(
                            audit.audit(gate.authorize(std::move(inner), std::move(rights)), objectType, operation),
                            background, pool)));
}

// Binds one route of the handler, which lives as long as the route, as above: an audited member with the pair
// the route assignments give its path. std::logic_error for an audited route without a pair or without audit.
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
                addGatedRoute(webConsole, gate, pool, background, route.method, route.path, std::move(route.captures),
                              bindHandler(member, handler), std::move(route.rights));
            }
            else
            {
                const AuditAssignment& pair = requireAuditAssignment(route.method, route.path, audit.get());
                addAuditedGatedRoute(webConsole, gate, *audit, pair.objectType, pair.operation, pool, background,
                                     route.method, route.path, std::move(route.captures), bindHandler(member, handler),
                                     std::move(route.rights));
            }
        },
        route.handler);
}

}  // namespace application

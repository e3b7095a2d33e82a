#pragma once

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "web/auth/AuditHandler.h"
#include "web/auth/RequestAuthHandler.h"
#include "web/auth/Token.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace impl
{
class AsioServerBase;
}
namespace web
{
class AsyncRequestsHandler;
class AuditHandler;
class RulesAndExclusionsHandler;
}  // namespace web

namespace application
{

// One route of the rules and exclusions handler. Every route runs behind the login gate with its rights
// on the asynchronous pool; an audited member also gets the audit context of the route's audit pair.
struct RulesAndExclusionsRoute
{
    using Plain = web::HttpReply (web::RulesAndExclusionsHandler::*)(const web::HttpRequest&, web::HttpRequestBodyView,
                                                                     const jwt::Token&);
    using Audited = web::HttpReply (web::RulesAndExclusionsHandler::*)(const web::HttpRequest&,
                                                                       web::HttpRequestBodyView, const jwt::Token&,
                                                                       web::AuditHandler::AuditHelper&);

    const char* method;
    const char* path;
    std::vector<std::string> captures;
    std::variant<Plain, Audited> handler;
    web::RequestAuthHandler::Rights rights;
};

// The rule routes, in registration order. Before the data is migrated the rule-matching check and the
// detect-only switch are offered too.
std::vector<RulesAndExclusionsRoute> rulesAndExclusionsRuleRoutes(bool edrDataMigrated);

// Binds the handler's routes; the handler lives as long as they do. std::logic_error for an audited
// route without an audit pair.
void addRulesAndExclusionsRoutes(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate,
                                 const std::shared_ptr<web::RulesAndExclusionsHandler>& handler,
                                 const std::shared_ptr<web::AuditHandler>& audit, web::AsyncRequestsHandler* pool,
                                 bool edrDataMigrated);

// The exclusion routes and the targets routes of rules and exclusions, in registration order.
std::vector<RulesAndExclusionsRoute> rulesAndExclusionsExclusionRoutes();

// Binds one route of either list: a plain member behind the login gate with the route's rights, an audited
// one with the audit pair the route assignments give its path as well. std::logic_error without one.
void bindRulesAndExclusionsRoute(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate,
                                 const std::shared_ptr<web::RulesAndExclusionsHandler>& handler,
                                 const std::shared_ptr<web::AuditHandler>& audit, web::AsyncRequestsHandler* pool,
                                 RulesAndExclusionsRoute& route);

}  // namespace application

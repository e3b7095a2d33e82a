#pragma once

#include <memory>
#include <vector>

#include "app/routing/HandlerRoute.h"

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

// One route of the rules and exclusions handler, on the asynchronous pool.
using RulesAndExclusionsRoute = HandlerRoute<web::RulesAndExclusionsHandler>;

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

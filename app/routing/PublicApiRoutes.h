#pragma once

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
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
class PublicApiHandler;
class SlowRequestReporter;
}  // namespace web

namespace application
{

// What the public API's routes are bound with beside the login gate.
struct PublicApiRouteBindings
{
    // Writes the action-history records of the audited routes.
    std::shared_ptr<web::AuditHandler> audit;
    // The pool of long requests; without one every call runs on the listener's thread.
    web::AsyncRequestsHandler* pool = nullptr;
    // Server.EdrDataMigrated: the executable, rule and exclusion routes are left out once it is set.
    bool edrDataMigrated = false;
    // Logs and stores the calls that take longer than its timeout; without one no route is timed.
    std::shared_ptr<web::SlowRequestReporter> slowRequests{};
};

// One public route. A plain member runs behind the login gate with the route's rights (on the asynchronous
// pool when there is one); an audited member gets the audit context of the route's audit pair as well. Both
// are timed by the slow-request reporter, around the authorisation or the audit, unless the route says not.
struct PublicApiRoute
{
    enum class Timing
    {
        Timed,
        Untimed,
    };

    using Plain = web::HttpReply (web::PublicApiHandler::*)(const web::HttpRequest&, web::HttpRequestBodyView,
                                                            const jwt::Token&) const;
    using Audited = web::HttpReply (web::PublicApiHandler::*)(const web::HttpRequest&, web::HttpRequestBodyView,
                                                              const jwt::Token&, web::AuditHandler::AuditHelper&) const;

    const char* method;
    const char* path;
    std::vector<std::string> captures;
    std::variant<Plain, Audited> handler;
    web::RequestAuthHandler::Rights rights;
    Timing timing = Timing::Timed;
};

// Binds one route through the adapter chain. std::logic_error for an audited route without an audit pair.
void addPublicApiRoute(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate,
                       const std::shared_ptr<web::PublicApiHandler>& handler, const PublicApiRouteBindings& bindings,
                       PublicApiRoute route);

// The action-history pair a public route records itself, for a path whose pair in the route assignments
// is not the public route's own.
struct PublicApiAuditPair
{
    ah::DatabaseObjectType objectType;
    ah::ActionHistoryOperation operation;
};

// Binds one audited route with its own audit pair. std::logic_error for a plain member.
void addPublicApiRoute(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate,
                       const std::shared_ptr<web::PublicApiHandler>& handler, const PublicApiRouteBindings& bindings,
                       PublicApiRoute route, PublicApiAuditPair pair);

// Every public route, in registration order: the login, the detections, then (before the data was
// migrated) the executables, rules and exclusions, then the computers, the incidents, the processes and
// the modules. The handler lives as long as the routes.
void addPublicApiRoutes(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate,
                        const std::shared_ptr<web::PublicApiHandler>& handler, const PublicApiRouteBindings& bindings);

// The families, each registered by its own file.
void registerPublicApiExecutableRoutes(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate,
                                       const std::shared_ptr<web::PublicApiHandler>& handler,
                                       const PublicApiRouteBindings& bindings);
void registerPublicApiRuleRoutes(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate,
                                 const std::shared_ptr<web::PublicApiHandler>& handler,
                                 const PublicApiRouteBindings& bindings);
void registerPublicApiExclusionRoutes(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate,
                                      const std::shared_ptr<web::PublicApiHandler>& handler,
                                      const PublicApiRouteBindings& bindings);
void registerPublicApiComputerRoutes(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate,
                                     const std::shared_ptr<web::PublicApiHandler>& handler,
                                     const PublicApiRouteBindings& bindings);
void registerPublicApiIncidentRoutes(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate,
                                     const std::shared_ptr<web::PublicApiHandler>& handler,
                                     const PublicApiRouteBindings& bindings);
void registerPublicApiProcessRoutes(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate,
                                    const std::shared_ptr<web::PublicApiHandler>& handler,
                                    const PublicApiRouteBindings& bindings);
void registerPublicApiModuleRoutes(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate,
                                   const std::shared_ptr<web::PublicApiHandler>& handler,
                                   const PublicApiRouteBindings& bindings);

}  // namespace application

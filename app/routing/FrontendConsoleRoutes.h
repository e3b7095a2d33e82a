#pragma once

#include <memory>

namespace impl
{
class AsioServerBase;
}
namespace web
{
class AsyncRequestsHandler;
class AuditHandler;
class FrontendRouteFamilies;
class RequestAuthHandler;
}  // namespace web

namespace application
{

// What the console handler's routes are bound with beside the login gate.
struct FrontendRouteBindings
{
    // Writes the action-history records of the audited routes.
    std::shared_ptr<web::AuditHandler> audit;
    // The pool of long requests; without one every call runs on the listener's thread.
    web::AsyncRequestsHandler* pool = nullptr;
    // Server.EdrDataMigrated: the rule tasks' pause and resume routes are left out once it is set.
    bool edrDataMigrated = false;
    // The learning-period exclusion creator is active: its computers route exists.
    bool learningModeActive = false;
};

// Every route of the web console's route families (the tables of FrontendRouteTable.h), each behind the login
// gate with the rights it needs, audited where the route's audit pair says so; "/agents" answers without a
// login. The families live as long as the routes. std::logic_error for an audited route without an
// audit pair.
void addFrontendConsoleRoutes(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate,
                              const std::shared_ptr<web::FrontendRouteFamilies>& families,
                              const FrontendRouteBindings& bindings);

}  // namespace application

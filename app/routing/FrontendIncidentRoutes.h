#pragma once

#include <memory>

#include "app/routing/FrontendConsoleRoutes.h"

namespace web
{
class CommentsHandler;
class IncidentsHandler;
class KelvoIncidentsHandler;
}  // namespace web

namespace application
{

// The web console's incident routes and comment routes, each behind the login gate and on the pool of
// long requests, audited where the route's audit pair says so. The incident routes check their rights in
// the incident's group themselves; changing comments needs the right to edit notes. The handlers live as
// long as the routes. With cloudIncidents (the cloud incident service is in use), the routes it serves are
// bound to it instead of incidents. std::logic_error for an audited route without an audit pair.
void addFrontendIncidentRoutes(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate,
                               const std::shared_ptr<web::IncidentsHandler>& incidents,
                               const std::shared_ptr<web::CommentsHandler>& comments,
                               const FrontendRouteBindings& bindings,
                               const std::shared_ptr<web::KelvoIncidentsHandler>& cloudIncidents = nullptr);

}  // namespace application

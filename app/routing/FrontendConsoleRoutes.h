#pragma once

#include <memory>

namespace impl
{
class AsioServerBase;
}
namespace web
{
class FrontendHandler;
class RequestAuthHandler;
}  // namespace web

namespace application
{

// The web console handler's routes for the user, the home group, the agent count ("/agents", without a
// login), asynchronous results, rule diagnostic tasks and their report archive, target lists of blocked
// hashes and safe modules, and webhook receivers, each behind the login gate with the rights it needs.
// The handler lives as long as the routes.
void addFrontendConsoleRoutes(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate,
                              const std::shared_ptr<web::FrontendHandler>& handler);

}  // namespace application

#include <memory>

#include "app/routing/PublicApiRights.h"
#include "app/routing/PublicApiRoutes.h"
#include "web/publicapi/PublicApiHandler.h"

namespace application
{

void registerPublicApiExecutableRoutes(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate,
                                       const std::shared_ptr<web::PublicApiHandler>& handler,
                                       const PublicApiRouteBindings& bindings)
{
    using web::PublicApiHandler;
    // The route assignments give these paths one pair for both directions; the public routes tell a block
    // from an unblock in the action history.
    constexpr PublicApiAuditPair banned{ah::DatabaseObjectType::Executable, ah::ActionHistoryOperation::Banned};
    constexpr PublicApiAuditPair unbanned{ah::DatabaseObjectType::Executable, ah::ActionHistoryOperation::Unbanned};
    // Both versions bind the same methods.
    addPublicApiRoute(webConsole, gate, handler, bindings,
                      {"POST",
                       R"(/API/V1/EXECUTABLES/(.+)/BLOCK(\?.+)?)",
                       {"MODULE", "QUERY"},
                       &PublicApiHandler::blockExecutable,
                       public_api_rights::executableBlock()},
                      banned);
    addPublicApiRoute(webConsole, gate, handler, bindings,
                      {"POST",
                       R"(/API/V2/EXECUTABLES/(.+)/BLOCK(\?.+)?)",
                       {"MODULE", "QUERY"},
                       &PublicApiHandler::blockExecutable,
                       public_api_rights::executableBlock()},
                      banned);
    addPublicApiRoute(webConsole, gate, handler, bindings,
                      {"POST",
                       R"(/API/V1/EXECUTABLES/(.+)/UNBLOCK(\?.+)?)",
                       {"MODULE", "QUERY"},
                       &PublicApiHandler::unblockExecutable,
                       public_api_rights::executableBlock()},
                      unbanned);
    addPublicApiRoute(webConsole, gate, handler, bindings,
                      {"POST",
                       R"(/API/V2/EXECUTABLES/(.+)/UNBLOCK(\?.+)?)",
                       {"MODULE", "QUERY"},
                       &PublicApiHandler::unblockExecutable,
                       public_api_rights::executableBlock()},
                      unbanned);
}

void registerPublicApiModuleRoutes(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate,
                                   const std::shared_ptr<web::PublicApiHandler>& handler,
                                   const PublicApiRouteBindings& bindings)
{
    using web::PublicApiHandler;
    addPublicApiRoute(
        webConsole, gate, handler, bindings,
        {"GET", "/API/V1/MODULES/([\\w-]+)(\\?.+)?", {"MODULES", "QUERY"}, &PublicApiHandler::getModule, {}});
    addPublicApiRoute(webConsole, gate, handler, bindings,
                      {"GET", "/API/V1/MODULES(\\?.+)?", {"QUERY"}, &PublicApiHandler::getModules, {}});
}

}  // namespace application

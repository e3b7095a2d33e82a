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
    struct BlockRoute
    {
        const char* path;
        PublicApiRoute::Audited member;
        PublicApiAuditPair pair;
    };
    // Both versions bind the same methods.
    const BlockRoute blockRoutes[] = {
        {R"(/API/V1/EXECUTABLES/(.+)/BLOCK(\?.+)?)", &PublicApiHandler::blockExecutable, banned},
        {R"(/API/V2/EXECUTABLES/(.+)/BLOCK(\?.+)?)", &PublicApiHandler::blockExecutable, banned},
        {R"(/API/V1/EXECUTABLES/(.+)/UNBLOCK(\?.+)?)", &PublicApiHandler::unblockExecutable, unbanned},
        {R"(/API/V2/EXECUTABLES/(.+)/UNBLOCK(\?.+)?)", &PublicApiHandler::unblockExecutable, unbanned},
    };
    for (const BlockRoute& route : blockRoutes)
        addPublicApiRoute(webConsole, gate, handler, bindings,
                          {"POST", route.path, {"MODULE", "QUERY"}, route.member, public_api_rights::executableBlock()},
                          route.pair);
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

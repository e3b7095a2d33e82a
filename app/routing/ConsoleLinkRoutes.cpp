#include "app/routing/ConsoleLinkRoutes.h"

#include <utility>

#include "web/handlers/AuditLinkHandler.h"
#include "web/handlers/IPublicBaseUrl.h"
#include "web/server/AsioServerBase.h"

namespace application
{

void addConsoleLinkRoutes(impl::AsioServerBase& server, std::shared_ptr<const web::IPublicBaseUrl> baseUrl)
{
    auto handler = std::make_shared<web::AuditLinkHandler>(*baseUrl);
    // The route owns the address its handler reads, so neither outlives the other.
    server.addRoute(web::AuditLinkHandler::routeMethods, web::AuditLinkHandler::routePath,
                    web::AuditLinkHandler::routeCaptures(),
                    [baseUrl = std::move(baseUrl), handler](const web::HttpRequest& request, web::HttpRequestBodyView,
                                                            std::shared_ptr<web::IConnection>) {
                        return handler->handleAuditLink(request);
                    });
}

}  // namespace application

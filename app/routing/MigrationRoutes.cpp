#include "app/routing/MigrationRoutes.h"

#include "common/utils/UuidText.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "web/auth/RequestAuthHandler.h"
#include "web/handlers/MigrationStatusHandler.h"
#include "web/server/AsioServerBase.h"

namespace application
{

void addMigrationRoutes(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate,
                        std::shared_ptr<web::MigrationStatusHandler> handler)
{
    // "Database Migration (internal)", used.
    const web::RequestAuthHandler::Rights rights = {
        taliso::AccessRight{utils::parseUuid("ffffffff-ffff-ffff-7022-000000000001"), 5}};
    webConsole.addRoute(
        "GET", "/MIGRATION", {},
        gate.getAccessToken(gate.authorize([handler](const web::HttpRequest& request, web::HttpRequestBodyView body,
                                                     const jwt::Token&) { return handler->getStatus(request, body); },
                                           rights)));
    webConsole.addRoute(
        "POST", "/MIGRATION", {},
        gate.getAccessToken(gate.authorize([handler](const web::HttpRequest& request, web::HttpRequestBodyView body,
                                                     const jwt::Token&) { return handler->setStatus(request, body); },
                                           rights)));
}

}  // namespace application

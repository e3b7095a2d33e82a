#include "app/routing/FrontendRouteTable.h"

#include "web/handlers/FrontendHandler.h"

namespace application
{

std::vector<FrontendRoute> frontendServerRoutes()
{
    using web::FrontendHandler;
    return {
        {"GET", "/FRONTEND/ABOUT", {}, &FrontendHandler::about, {}},
    };
}

}  // namespace application

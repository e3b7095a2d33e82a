#include "app/routing/FrontendRouteTable.h"

#include "web/handlers/FrontendHandler.h"

namespace application
{

std::vector<FrontendRoute> frontendDashboardRoutes()
{
    return {};
}

}  // namespace application

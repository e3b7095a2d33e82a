#include "app/routing/FrontendRouteTable.h"

#include "web/handlers/FrontendHandler.h"

namespace application
{

std::vector<FrontendRoute> frontendComputerRoutes()
{
    using web::FrontendHandler;
    return {
        {"GET", "/FRONTEND/ONETIMETOKEN", {}, &FrontendHandler::oneTimeToken, {}},
        {"POST", "/FRONTEND/USERAUTH", {}, &FrontendHandler::authorizeUserToAccessResource, {}},
        {"GET|POST", "/FRONTEND/MACHINES/(\\d+)/(\\d+)", {"GROUP", "PAGE"}, &FrontendHandler::machines, {}},
        {"GET", "/FRONTEND/MACHINE/(\\d+)", {"MACHINE"}, &FrontendHandler::machine, {}},
        {"GET", "/FRONTEND/GROUPPATH/(\\d+)", {"MACHINE"}, &FrontendHandler::groupPath, {}},
        {"GET|POST", "/FRONTEND/GROUPSTREE/(\\d+)", {"GROUP"}, &FrontendHandler::groupsTree, {}},
        {"GET|POST", "/FRONTEND/ERRORS/(\\d+)", {"PAGE"}, &FrontendHandler::errors, {}},
        // Computer event lists.
        {"GET|POST",
         "/FRONTEND/EVENTS/(\\d+)/(\\d+)/(\\d+)",
         {"MACHINE", "PROCESS", "PAGE"},
         &FrontendHandler::events,
         {}},
        {"GET|POST", "/FRONTEND/EVENTS/(\\d+)/(\\d+)/COUNT", {"MACHINE", "PROCESS"}, &FrontendHandler::eventsCount, {}},
        {"POST", "/FRONTEND/DAILYEVENTS/(\\d+)/(\\d+)", {"MACHINE", "PROCESS"}, &FrontendHandler::dailyEvents, {}},
    };
}

}  // namespace application

#include "app/routing/FrontendRouteTable.h"

#include "web/handlers/FrontendHandler.h"

namespace application
{

std::vector<FrontendRoute> frontendShellRoutes()
{
    using web::FrontendHandler;
    // The rights on the computer are checked by the handler, once it knows the computer.
    return {
        {"POST", "/FRONTEND/MACHINES/(\\d+)/SHELL/CONNECT", {"MACHINE"}, &FrontendHandler::shellConnect, {}},
        {"POST", "/FRONTEND/MACHINES/(\\d+)/SHELL/COMMAND", {"MACHINE"}, &FrontendHandler::shellCommand, {}},
        {"POST", "/FRONTEND/MACHINES/(\\d+)/SHELL/DISCONNECT", {"MACHINE"}, &FrontendHandler::shellDisconnect, {}},
        {"POST", "/FRONTEND/MACHINES/(\\d+)/SHELL/OUTPUT", {"MACHINE"}, &FrontendHandler::shellOutput, {}},
        {"POST", "/FRONTEND/MACHINES/(\\d+)/SHELL/RESIZE", {"MACHINE"}, &FrontendHandler::shellResize, {}},
    };
}

}  // namespace application

#include "app/routing/FrontendRouteTable.h"

#include "app/routing/BindHandler.h"
#include "web/handlers/frontend/FrontendRouteFamilies.h"
#include "web/handlers/frontend/FrontendShellRoutes.h"

namespace application
{

std::vector<FrontendRoute> frontendShellRoutes(const std::shared_ptr<web::FrontendRouteFamilies>& families)
{
    const auto shell = shareFamily(families, families->shell());
    // The rights on the computer are checked by the handler, once it knows the computer.
    return {
        {"POST",
         "/FRONTEND/MACHINES/(\\d+)/SHELL/CONNECT",
         {"MACHINE"},
         bindHandler(&web::FrontendShellRoutes::shellConnect, shell),
         {}},
        {"POST",
         "/FRONTEND/MACHINES/(\\d+)/SHELL/COMMAND",
         {"MACHINE"},
         bindHandler(&web::FrontendShellRoutes::shellCommand, shell),
         {}},
        {"POST",
         "/FRONTEND/MACHINES/(\\d+)/SHELL/DISCONNECT",
         {"MACHINE"},
         bindHandler(&web::FrontendShellRoutes::shellDisconnect, shell),
         {}},
        {"POST",
         "/FRONTEND/MACHINES/(\\d+)/SHELL/OUTPUT",
         {"MACHINE"},
         bindHandler(&web::FrontendShellRoutes::shellOutput, shell),
         {}},
        {"POST",
         "/FRONTEND/MACHINES/(\\d+)/SHELL/RESIZE",
         {"MACHINE"},
         bindHandler(&web::FrontendShellRoutes::shellResize, shell),
         {}},
    };
}

}  // namespace application

/*
 * Lists the routes for computers, groups, errors and access tokens, and those for a computer's
 * events. The first set is bound to the computer family and the second to the computer event
 * family. No entry names a right, so whatever a user may see beyond the login is not decided in
 * this table.
 */
#include "app/routing/FrontendRouteTable.h"

#include "app/routing/BindHandler.h"
#include "web/handlers/frontend/FrontendComputerEventRoutes.h"
#include "web/handlers/frontend/FrontendComputerRoutes.h"
#include "web/handlers/frontend/FrontendRouteFamilies.h"

namespace application
{

std::vector<FrontendRoute> frontendComputerRoutes(const std::shared_ptr<web::FrontendRouteFamilies>& families)
{
    const auto computer = shareFamily(families, families->computer());
    const auto computerEvent = shareFamily(families, families->computerEvent());
    // Capture names follow the groups in order: /FRONTEND/MACHINES/5/2 gives GROUP 5 and PAGE 2,
    // and /FRONTEND/EVENTS/5/40/1 gives MACHINE 5, PROCESS 40 and PAGE 1. The number in GROUPPATH
    // is bound as MACHINE, while the one in GROUPSTREE is bound as GROUP, so the two are not
    // interchangeable. The count route ends in a word where the list has its page number, so a
    // request fits one of them and not both.
    return {
        {"GET", "/FRONTEND/ONETIMETOKEN", {}, bindHandler(&web::FrontendComputerRoutes::oneTimeToken, computer), {}},
        {"POST",
         "/FRONTEND/USERAUTH",
         {},
         bindHandler(&web::FrontendComputerRoutes::authorizeUserToAccessResource, computer),
         {}},
        {"GET|POST",
         "/FRONTEND/MACHINES/(\\d+)/(\\d+)",
         {"GROUP", "PAGE"},
         bindHandler(&web::FrontendComputerRoutes::machines, computer),
         {}},
        {"GET",
         "/FRONTEND/MACHINE/(\\d+)",
         {"MACHINE"},
         bindHandler(&web::FrontendComputerRoutes::machine, computer),
         {}},
        {"GET",
         "/FRONTEND/GROUPPATH/(\\d+)",
         {"MACHINE"},
         bindHandler(&web::FrontendComputerRoutes::groupPath, computer),
         {}},
        {"GET|POST",
         "/FRONTEND/GROUPSTREE/(\\d+)",
         {"GROUP"},
         bindHandler(&web::FrontendComputerRoutes::groupsTree, computer),
         {}},
        {"GET|POST",
         "/FRONTEND/ERRORS/(\\d+)",
         {"PAGE"},
         bindHandler(&web::FrontendComputerRoutes::errors, computer),
         {}},
        // Computer event lists.
        {"GET|POST",
         "/FRONTEND/EVENTS/(\\d+)/(\\d+)/(\\d+)",
         {"MACHINE", "PROCESS", "PAGE"},
         bindHandler(&web::FrontendComputerEventRoutes::events, computerEvent),
         {}},
        {"GET|POST",
         "/FRONTEND/EVENTS/(\\d+)/(\\d+)/COUNT",
         {"MACHINE", "PROCESS"},
         bindHandler(&web::FrontendComputerEventRoutes::eventsCount, computerEvent),
         {}},
        {"POST",
         "/FRONTEND/DAILYEVENTS/(\\d+)/(\\d+)",
         {"MACHINE", "PROCESS"},
         bindHandler(&web::FrontendComputerEventRoutes::dailyEvents, computerEvent),
         {}},
    };
}

}  // namespace application

/*
 * Lists the console's script routes: paged lists, a count, groups, and marking scripts as safe or
 * unsafe. One handler family serves them all, and the two marking rows share one write right.
 */
#include "app/routing/FrontendRouteTable.h"

#include "app/routing/BindHandler.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "web/auth/AccessRights.h"
#include "web/handlers/frontend/FrontendRouteFamilies.h"
#include "web/handlers/frontend/FrontendScriptRoutes.h"

namespace application
{

std::vector<FrontendRoute> frontendScriptRoutes(const std::shared_ptr<web::FrontendRouteFamilies>& families)
{
    const auto script = shareFamily(families, families->script());
    // The second number differs from the one used for marking modules, so this is a separate
    // right: a user allowed to mark modules isn't thereby allowed to mark scripts.
    const taliso::AccessRight markScripts{web::consoleRightId(0x7022, 0x16), taliso::AccessType::Write};
    // COUNT, GROUPS, SAFE and UNSAFE can't match the paged list, whose last part is digits only.
    return {
        {"GET|POST",
         "/FRONTEND/SCRIPTS/(\\d+)",
         {"PAGE"},
         bindHandler(&web::FrontendScriptRoutes::scripts, script),
         {}},
        {"POST", "/FRONTEND/SCRIPTS/COUNT", {}, bindHandler(&web::FrontendScriptRoutes::scriptsCount, script), {}},
        {"GET|POST",
         "/FRONTEND/SCRIPTS/GROUPS/(\\d+)",
         {"PAGE"},
         bindHandler(&web::FrontendScriptRoutes::scriptsGroups, script),
         {}},
        {"POST",
         "/FRONTEND/SCRIPTS/SAFE",
         {},
         bindHandler(&web::FrontendScriptRoutes::markScriptsAsSafe, script),
         {markScripts}},
        {"POST",
         "/FRONTEND/SCRIPTS/UNSAFE",
         {},
         bindHandler(&web::FrontendScriptRoutes::markScriptsAsUnsafe, script),
         {markScripts}},
    };
}

}  // namespace application

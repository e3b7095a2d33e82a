#include "app/routing/FrontendRouteTable.h"

#include "common/vocabulary/rights/AccessRight.h"
#include "web/auth/AccessRights.h"
#include "web/handlers/FrontendHandler.h"

namespace application
{

std::vector<FrontendRoute> frontendScriptRoutes()
{
    using web::FrontendHandler;
    const taliso::AccessRight markScripts{web::consoleRightId(0x7022, 0x16), taliso::AccessType::Write};
    return {
        {"GET|POST", "/FRONTEND/SCRIPTS/(\\d+)", {"PAGE"}, &FrontendHandler::scripts, {}},
        {"POST", "/FRONTEND/SCRIPTS/COUNT", {}, &FrontendHandler::scriptsCount, {}},
        {"GET|POST", "/FRONTEND/SCRIPTS/GROUPS/(\\d+)", {"PAGE"}, &FrontendHandler::scriptsGroups, {}},
        {"POST", "/FRONTEND/SCRIPTS/SAFE", {}, &FrontendHandler::markScriptsAsSafe, {markScripts}},
        {"POST", "/FRONTEND/SCRIPTS/UNSAFE", {}, &FrontendHandler::markScriptsAsUnsafe, {markScripts}},
    };
}

}  // namespace application

#include "app/routing/FrontendRouteTable.h"

#include "common/vocabulary/rights/AccessRight.h"
#include "web/auth/AccessRights.h"
#include "web/handlers/FrontendHandler.h"

namespace application
{

std::vector<FrontendRoute> frontendModuleRoutes()
{
    using web::FrontendHandler;
    // "Module/Mark as Safe/Unsafe".
    const taliso::AccessRight markSafe{web::consoleRightId(0x7022, 0x13), taliso::AccessType::Write};
    return {
        {"POST", "/FRONTEND/EXECUTABLES/HASHES", {}, &FrontendHandler::modulesHashes, {}},
        {"POST", "/FRONTEND/EXECUTABLES/SAFE", {}, &FrontendHandler::markModulesAsSafe, {markSafe}},
        {"POST", "/FRONTEND/EXECUTABLES/UNSAFE", {}, &FrontendHandler::markModulesAsUnsafe, {markSafe}},
    };
}

}  // namespace application

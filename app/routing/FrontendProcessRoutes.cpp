#include "app/routing/FrontendRouteTable.h"

#include "common/vocabulary/rights/AccessRight.h"
#include "web/auth/AccessRights.h"
#include "web/handlers/FrontendHandler.h"

namespace application
{

std::vector<FrontendRoute> frontendProcessRoutes()
{
    using web::FrontendHandler;
    // The loaded modules are modules: marking them needs what marking the executables needs,
    // "Module/Mark as Safe/Unsafe".
    const taliso::AccessRight markSafe{web::consoleRightId(0x7022, 0x13), taliso::AccessType::Write};
    // Unblocking them needs what unblocking the executables needs, "Block Module".
    const taliso::AccessRight blockModule{web::consoleRightId(0x7022, 0x6), taliso::AccessType::Write};
    return {
        {"POST", "/FRONTEND/ALERTS/(\\d+)", {"PAGE"}, &FrontendHandler::alerts, {}},
        {"POST", "/FRONTEND/PROCESSES/(\\d+)", {"PAGE"}, &FrontendHandler::processes, {}},
        {"GET|POST",
         "/FRONTEND/PROCESS/([a-zA-Z0-9|-]+)/ACTIONS/(\\d+)",
         {"PROCESS", "PAGE"},
         &FrontendHandler::processActions,
         {}},
        {"GET|POST", "/FRONTEND/PROCESS/([a-zA-Z0-9|-]+)", {"PROCESS"}, &FrontendHandler::process, {}},
        {"POST", "/FRONTEND/PROCESS/(\\d+)/ACCESS", {"PROCESS"}, &FrontendHandler::processAccess, {}},
        {"GET|POST",
         "/FRONTEND/PROCESS/(\\d+)/DLLS/(\\d+)",
         {"PROCESS", "PAGE"},
         &FrontendHandler::processLoadedModules,
         {}},
        {"POST", "/FRONTEND/PROCESS/(\\d+)/DLLS/HASHES", {"PROCESS"}, &FrontendHandler::processLoadedModulesHashes, {}},
        {"POST",
         "/FRONTEND/PROCESS/(\\d+)/DLLS/UNBLOCK",
         {"PROCESS"},
         &FrontendHandler::unblockProcessLoadedModules,
         {blockModule}},
        {"POST",
         "/FRONTEND/PROCESS/(\\d+)/DLLS/SAFE",
         {"PROCESS"},
         &FrontendHandler::markProcessLoadedModulesAsSafe,
         {markSafe}},
        {"POST",
         "/FRONTEND/PROCESS/(\\d+)/DLLS/UNSAFE",
         {"PROCESS"},
         &FrontendHandler::markProcessLoadedModulesAsUnsafe,
         {markSafe}},
        {"GET", "/FRONTEND/PROCESSTREE/([a-zA-Z0-9-]+)/PARENT", {"PROCESS"}, &FrontendHandler::processTreeParent, {}},
        {"GET",
         "/FRONTEND/PROCESSTREE/([a-zA-Z0-9-]+)/NODE/WITHPRIVATEDETECTIONS/(\\d+)/(\\d+)",
         {"PROCESS", "CHILD_LIMIT", "ALARM_LIMIT"},
         &FrontendHandler::processTreeNodeWithPrivateDetections,
         {}},
        {"GET",
         "/FRONTEND/PROCESSTREE/([a-zA-Z0-9-]+)/NODE/(\\d+)/(\\d+)",
         {"PROCESS", "CHILD_LIMIT", "ALARM_LIMIT"},
         &FrontendHandler::processTreeNode,
         {}},
    };
}

}  // namespace application

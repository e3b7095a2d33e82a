/*
 * Lists the console's routes for alerts, processes, their actions, their loaded modules and the
 * process tree. Four handler families supply the members, and each row binds one member to its
 * family. The rows that mark or unblock loaded modules name a write right; the others leave the
 * list empty. The table is only data until the caller registers it.
 */
#include "app/routing/FrontendRouteTable.h"

#include "app/routing/BindHandler.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "web/auth/AccessRights.h"
#include "web/handlers/frontend/FrontendProcessActionRoutes.h"
#include "web/handlers/frontend/FrontendProcessModuleRoutes.h"
#include "web/handlers/frontend/FrontendProcessRoutes.h"
#include "web/handlers/frontend/FrontendProcessTreeRoutes.h"
#include "web/handlers/frontend/FrontendRouteFamilies.h"

namespace application
{

std::vector<FrontendRoute> frontendProcessRoutes(const std::shared_ptr<web::FrontendRouteFamilies>& families)
{
    // All four pointers share one owner, the families object, so a row bound to any of them is
    // enough to keep its family valid after this function returns.
    const auto process = shareFamily(families, families->process());
    const auto processAction = shareFamily(families, families->processAction());
    const auto processModule = shareFamily(families, families->processModule());
    const auto processTree = shareFamily(families, families->processTree());
    // The loaded modules are modules: marking them needs what marking the executables needs,
    // "Module/Mark as Safe/Unsafe".
    const taliso::AccessRight markSafe{web::consoleRightId(0x7022, 0x13), taliso::AccessType::Write};
    // Unblocking them needs what unblocking the executables needs, "Block Module".
    const taliso::AccessRight blockModule{web::consoleRightId(0x7022, 0x6), taliso::AccessType::Write};
    // Process ids come in three forms: digits only, letters, digits and hyphens in the tree
    // routes, or the same with a bar, which is a literal character inside the brackets and not an
    // alternative. None admits a slash, so an id can't swallow the parts after it:
    // /FRONTEND/PROCESS/12/ACTIONS/3 gives PROCESS 12 and PAGE 3. DLLS/(\d+) takes digits only and
    // so leaves HASHES, UNBLOCK, SAFE and UNSAFE to their own rows. In the tree, /NODE/50/10 after
    // the id gives CHILD_LIMIT 50 and ALARM_LIMIT 10.
    return {
        {"POST", "/FRONTEND/ALERTS/(\\d+)", {"PAGE"}, bindHandler(&web::FrontendProcessRoutes::alerts, process), {}},
        {"POST",
         "/FRONTEND/PROCESSES/(\\d+)",
         {"PAGE"},
         bindHandler(&web::FrontendProcessRoutes::processes, process),
         {}},
        {"GET|POST",
         "/FRONTEND/PROCESS/([a-zA-Z0-9|-]+)/ACTIONS/(\\d+)",
         {"PROCESS", "PAGE"},
         bindHandler(&web::FrontendProcessActionRoutes::processActions, processAction),
         {}},
        {"GET|POST",
         "/FRONTEND/PROCESS/([a-zA-Z0-9|-]+)",
         {"PROCESS"},
         bindHandler(&web::FrontendProcessRoutes::process, process),
         {}},
        {"POST",
         "/FRONTEND/PROCESS/(\\d+)/ACCESS",
         {"PROCESS"},
         bindHandler(&web::FrontendProcessRoutes::processAccess, process),
         {}},
        {"GET|POST",
         "/FRONTEND/PROCESS/(\\d+)/DLLS/(\\d+)",
         {"PROCESS", "PAGE"},
         bindHandler(&web::FrontendProcessModuleRoutes::processLoadedModules, processModule),
         {}},
        {"POST",
         "/FRONTEND/PROCESS/(\\d+)/DLLS/HASHES",
         {"PROCESS"},
         bindHandler(&web::FrontendProcessModuleRoutes::processLoadedModulesHashes, processModule),
         {}},
        {"POST",
         "/FRONTEND/PROCESS/(\\d+)/DLLS/UNBLOCK",
         {"PROCESS"},
         bindHandler(&web::FrontendProcessModuleRoutes::unblockProcessLoadedModules, processModule),
         {blockModule}},
        {"POST",
         "/FRONTEND/PROCESS/(\\d+)/DLLS/SAFE",
         {"PROCESS"},
         bindHandler(&web::FrontendProcessModuleRoutes::markProcessLoadedModulesAsSafe, processModule),
         {markSafe}},
        {"POST",
         "/FRONTEND/PROCESS/(\\d+)/DLLS/UNSAFE",
         {"PROCESS"},
         bindHandler(&web::FrontendProcessModuleRoutes::markProcessLoadedModulesAsUnsafe, processModule),
         {markSafe}},
        {"GET",
         "/FRONTEND/PROCESSTREE/([a-zA-Z0-9-]+)/PARENT",
         {"PROCESS"},
         bindHandler(&web::FrontendProcessTreeRoutes::processTreeParent, processTree),
         {}},
        {"GET",
         "/FRONTEND/PROCESSTREE/([a-zA-Z0-9-]+)/NODE/WITHPRIVATEDETECTIONS/(\\d+)/(\\d+)",
         {"PROCESS", "CHILD_LIMIT", "ALARM_LIMIT"},
         bindHandler(&web::FrontendProcessTreeRoutes::processTreeNodeWithPrivateDetections, processTree),
         {}},
        {"GET",
         "/FRONTEND/PROCESSTREE/([a-zA-Z0-9-]+)/NODE/(\\d+)/(\\d+)",
         {"PROCESS", "CHILD_LIMIT", "ALARM_LIMIT"},
         bindHandler(&web::FrontendProcessTreeRoutes::processTreeNode, processTree),
         {}},
    };
}

}  // namespace application

/*
 * Lists the console's routes for executables and modules: hashes and marking, paged lists, where a
 * module was seen and ran, and its events on one computer. The rows draw on three handler
 * families, each fetched once and bound to its members with bindHandler. The function only builds
 * and returns the table, so registering the rows and applying their rights is left to the caller.
 * Only the two marking rows name a right.
 */
#include "app/routing/FrontendRouteTable.h"

#include "app/routing/BindHandler.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "web/auth/AccessRights.h"
#include "web/handlers/frontend/FrontendModuleEventRoutes.h"
#include "web/handlers/frontend/FrontendModuleRoutes.h"
#include "web/handlers/frontend/FrontendModuleSafetyRoutes.h"
#include "web/handlers/frontend/FrontendRouteFamilies.h"

namespace application
{

std::vector<FrontendRoute> frontendModuleRoutes(const std::shared_ptr<web::FrontendRouteFamilies>& families)
{
    // Each pointer addresses a part of the families object while sharing ownership of the whole. A
    // shared_ptr made directly from the family's address would become a second owner and delete
    // something that was not allocated on its own.
    const auto moduleSafety = shareFamily(families, families->moduleSafety());
    const auto module = shareFamily(families, families->module());
    const auto moduleEvent = shareFamily(families, families->moduleEvent());
    // "Module/Mark as Safe/Unsafe".
    const taliso::AccessRight markSafe{web::consoleRightId(0x7022, 0x13), taliso::AccessType::Write};
    // The names follow the groups in order: /FRONTEND/MODULE/7/COMPUTERS/3/EVENTS/2 gives MODULE
    // 7, MACHINE 3 and PAGE 2. When nothing follows the second number it is a page, not a
    // computer: /FRONTEND/MODULE/7/COMPUTERS/2 gives MODULE 7 and PAGE 2. The names are plain
    // strings, so a swapped pair would compile and hand the member the wrong values.
    return {
        {"POST",
         "/FRONTEND/EXECUTABLES/HASHES",
         {},
         bindHandler(&web::FrontendModuleSafetyRoutes::modulesHashes, moduleSafety),
         {}},
        {"POST",
         "/FRONTEND/EXECUTABLES/SAFE",
         {},
         bindHandler(&web::FrontendModuleSafetyRoutes::markModulesAsSafe, moduleSafety),
         {markSafe}},
        {"POST",
         "/FRONTEND/EXECUTABLES/UNSAFE",
         {},
         bindHandler(&web::FrontendModuleSafetyRoutes::markModulesAsUnsafe, moduleSafety),
         {markSafe}},
        {"GET|POST",
         "/FRONTEND/EXECUTABLES/(\\d+)",
         {"PAGE"},
         bindHandler(&web::FrontendModuleRoutes::executables, module),
         {}},
        {"GET|POST",
         "/FRONTEND/EXECUTABLE_INSTANCES/(\\d+)",
         {"PAGE"},
         bindHandler(&web::FrontendModuleRoutes::executableInstances, module),
         {}},
        {"GET|POST",
         "/FRONTEND/MODULE/(\\d+)/COMPUTERS/(\\d+)/PROCESSES/(\\d+)",
         {"MODULE", "MACHINE", "PAGE"},
         bindHandler(&web::FrontendModuleRoutes::executionHistory, module),
         {}},
        // Module activity on a computer.
        {"GET|POST",
         "/FRONTEND/MODULE/(\\d+)/COMPUTERS/(\\d+)/EVENTS/(\\d+)",
         {"MODULE", "MACHINE", "PAGE"},
         bindHandler(&web::FrontendModuleEventRoutes::moduleModifications, moduleEvent),
         {}},
        {"GET|POST",
         "/FRONTEND/MODULE/(\\d+)/COMPUTERS/(\\d+)/RAWEVENTS",
         {"MODULE", "MACHINE"},
         bindHandler(&web::FrontendModuleEventRoutes::moduleRawEvents, moduleEvent),
         {}},
        {"GET|POST",
         "/FRONTEND/MODULE/(\\d+)/COMPUTERS/(\\d+)/EVENTSFILTER",
         {"MODULE", "MACHINE"},
         bindHandler(&web::FrontendModuleEventRoutes::moduleEventsFilter, moduleEvent),
         {}},
        {"GET|POST",
         "/FRONTEND/MODULE/(\\d+)/COMPUTERS/(\\d+)",
         {"MODULE", "PAGE"},
         bindHandler(&web::FrontendModuleRoutes::whereSeen, module),
         {}},
        {"GET|POST",
         "/FRONTEND/MODULE/(\\d+)",
         {"MODULE"},
         bindHandler(&web::FrontendModuleRoutes::module, module),
         {}},
        {"GET|POST",
         "/FRONTEND/MODULE/(\\d+)/ORIGINS",
         {"MODULE"},
         bindHandler(&web::FrontendModuleRoutes::moduleOrigins, module),
         {}},
        {"POST",
         "/FRONTEND/MODULE/FILTERINGRULE",
         {},
         bindHandler(&web::FrontendModuleRoutes::getModuleFilteringRule, module),
         {}},
        {"POST",
         "/FRONTEND/PROCESS/(\\d+)/SCRIPTS",
         {"PROCESS"},
         bindHandler(&web::FrontendModuleRoutes::processScripts, module),
         {}},
    };
}

}  // namespace application

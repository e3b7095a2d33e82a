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
        {"GET|POST", "/FRONTEND/EXECUTABLES/(\\d+)", {"PAGE"}, &FrontendHandler::executables, {}},
        {"GET|POST", "/FRONTEND/EXECUTABLE_INSTANCES/(\\d+)", {"PAGE"}, &FrontendHandler::executableInstances, {}},
        {"GET|POST",
         "/FRONTEND/MODULE/(\\d+)/COMPUTERS/(\\d+)/PROCESSES/(\\d+)",
         {"MODULE", "MACHINE", "PAGE"},
         &FrontendHandler::executionHistory,
         {}},
        // Module activity on a computer.
        {"GET|POST",
         "/FRONTEND/MODULE/(\\d+)/COMPUTERS/(\\d+)/EVENTS/(\\d+)",
         {"MODULE", "MACHINE", "PAGE"},
         &FrontendHandler::moduleModifications,
         {}},
        {"GET|POST",
         "/FRONTEND/MODULE/(\\d+)/COMPUTERS/(\\d+)/RAWEVENTS",
         {"MODULE", "MACHINE"},
         &FrontendHandler::moduleRawEvents,
         {}},
        {"GET|POST",
         "/FRONTEND/MODULE/(\\d+)/COMPUTERS/(\\d+)/EVENTSFILTER",
         {"MODULE", "MACHINE"},
         &FrontendHandler::moduleEventsFilter,
         {}},
        {"GET|POST", "/FRONTEND/MODULE/(\\d+)/COMPUTERS/(\\d+)", {"MODULE", "PAGE"}, &FrontendHandler::whereSeen, {}},
        {"GET|POST", "/FRONTEND/MODULE/(\\d+)", {"MODULE"}, &FrontendHandler::module, {}},
        {"GET|POST", "/FRONTEND/MODULE/(\\d+)/ORIGINS", {"MODULE"}, &FrontendHandler::moduleOrigins, {}},
        {"POST", "/FRONTEND/MODULE/FILTERINGRULE", {}, &FrontendHandler::getModuleFilteringRule, {}},
        {"POST", "/FRONTEND/PROCESS/(\\d+)/SCRIPTS", {"PROCESS"}, &FrontendHandler::processScripts, {}},
    };
}

}  // namespace application

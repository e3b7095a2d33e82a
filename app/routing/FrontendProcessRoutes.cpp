#include "app/routing/FrontendRouteTable.h"

#include "web/handlers/FrontendHandler.h"

namespace application
{

std::vector<FrontendRoute> frontendProcessRoutes()
{
    using web::FrontendHandler;
    return {
        {"POST", "/FRONTEND/ALERTS/(\\d+)", {"PAGE"}, &FrontendHandler::alerts, {}},
        {"POST", "/FRONTEND/PROCESSES/(\\d+)", {"PAGE"}, &FrontendHandler::processes, {}},
        {"GET|POST", "/FRONTEND/PROCESS/([a-zA-Z0-9|-]+)", {"PROCESS"}, &FrontendHandler::process, {}},
        {"POST", "/FRONTEND/PROCESS/(\\d+)/ACCESS", {"PROCESS"}, &FrontendHandler::processAccess, {}},
        {"GET|POST",
         "/FRONTEND/PROCESS/(\\d+)/DLLS/(\\d+)",
         {"PROCESS", "PAGE"},
         &FrontendHandler::processLoadedModules,
         {}},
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

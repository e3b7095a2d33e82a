#include "app/routing/FrontendRouteTable.h"

#include "web/handlers/FrontendHandler.h"

namespace application
{

std::vector<FrontendRoute> frontendDashboardRoutes()
{
    using web::FrontendHandler;
    return {
        {"GET|POST", "/FRONTEND/DASHBOARD/ALARMS/RULES", {}, &FrontendHandler::dashboardRulesTriggeredAlarms, {}},
        {"GET|POST", "/FRONTEND/DASHBOARD/ALARMS/ENDPOINT", {}, &FrontendHandler::dashboardEndpointTriggeredAlarms, {}},
        {"GET|POST", "/FRONTEND/DASHBOARD/ALARMS/COUNTBY", {}, &FrontendHandler::dashboardAlarmsCountBy, {}},
        {"GET|POST",
         "/FRONTEND/DASHBOARD/COMPUTERS/STATUS",
         {},
         &FrontendHandler::dashboardComputersByStatusOrVersion,
         {}},
        {"GET|POST",
         "/FRONTEND/DASHBOARD/COMPUTERS/CONNECTION",
         {},
         &FrontendHandler::dashboardComputersPercentageByLastConnection,
         {}},
        {"GET|POST",
         "/FRONTEND/DASHBOARD/MODULESCOUNT/BYSTATUS",
         {},
         &FrontendHandler::dashboardModuleCountByStatus,
         {}},
        {"GET|POST", "/FRONTEND/DASHBOARD/COMPUTERS/(\\d+)", {"PAGE"}, &FrontendHandler::dashboardComputers, {}},
        {"GET|POST",
         "/FRONTEND/DASHBOARD/TOP_EXECUTABLES/(\\d+)",
         {"PAGE"},
         &FrontendHandler::dashboardTopExecutables,
         {}},
        {"GET|POST",
         "/FRONTEND/DASHBOARD/TOP_EXECUTABLE_INSTANCES/(\\d+)",
         {"PAGE"},
         &FrontendHandler::dashboardTopExecutableInstances,
         {}},
        {"GET|POST", "/FRONTEND/DASHBOARD/EXECUTABLES/(\\d+)", {"PAGE"}, &FrontendHandler::dashboardExecutables, {}},
    };
}

}  // namespace application

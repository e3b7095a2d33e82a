/*
 * Lists the dashboard routes answered by the dashboard grid family. They accept GET and POST alike
 * and name no right, so the table sets no limit beyond what the caller's gate applies. Other
 * routes under the same /FRONTEND/DASHBOARD prefix stand in the hash routes' table and belong to a
 * different family, so a new path has to be distinct from both tables.
 */
#include "app/routing/FrontendRouteTable.h"

#include "app/routing/BindHandler.h"
#include "web/handlers/frontend/FrontendDashboardGridRoutes.h"
#include "web/handlers/frontend/FrontendRouteFamilies.h"

namespace application
{

std::vector<FrontendRoute> frontendDashboardRoutes(const std::shared_ptr<web::FrontendRouteFamilies>& families)
{
    const auto dashboardGrid = shareFamily(families, families->dashboardGrid());
    // Routes that end in a number bind it as PAGE: /FRONTEND/DASHBOARD/COMPUTERS/3 gives PAGE 3.
    // The group takes digits alone, so COMPUTERS/STATUS and COMPUTERS/CONNECTION don't fit that
    // pattern, and neither does EXECUTABLES/POPULARITY of the other table fit EXECUTABLES/(\d+).
    // Widening the group to words would make these paths overlap.
    return {
        {"GET|POST",
         "/FRONTEND/DASHBOARD/ALARMS/RULES",
         {},
         bindHandler(&web::FrontendDashboardGridRoutes::dashboardRulesTriggeredAlarms, dashboardGrid),
         {}},
        {"GET|POST",
         "/FRONTEND/DASHBOARD/ALARMS/ENDPOINT",
         {},
         bindHandler(&web::FrontendDashboardGridRoutes::dashboardEndpointTriggeredAlarms, dashboardGrid),
         {}},
        {"GET|POST",
         "/FRONTEND/DASHBOARD/ALARMS/COUNTBY",
         {},
         bindHandler(&web::FrontendDashboardGridRoutes::dashboardAlarmsCountBy, dashboardGrid),
         {}},
        {"GET|POST",
         "/FRONTEND/DASHBOARD/COMPUTERS/STATUS",
         {},
         bindHandler(&web::FrontendDashboardGridRoutes::dashboardComputersByStatusOrVersion, dashboardGrid),
         {}},
        {"GET|POST",
         "/FRONTEND/DASHBOARD/COMPUTERS/CONNECTION",
         {},
         bindHandler(&web::FrontendDashboardGridRoutes::dashboardComputersPercentageByLastConnection, dashboardGrid),
         {}},
        {"GET|POST",
         "/FRONTEND/DASHBOARD/MODULESCOUNT/BYSTATUS",
         {},
         bindHandler(&web::FrontendDashboardGridRoutes::dashboardModuleCountByStatus, dashboardGrid),
         {}},
        {"GET|POST",
         "/FRONTEND/DASHBOARD/COMPUTERS/(\\d+)",
         {"PAGE"},
         bindHandler(&web::FrontendDashboardGridRoutes::dashboardComputers, dashboardGrid),
         {}},
        {"GET|POST",
         "/FRONTEND/DASHBOARD/TOP_EXECUTABLES/(\\d+)",
         {"PAGE"},
         bindHandler(&web::FrontendDashboardGridRoutes::dashboardTopExecutables, dashboardGrid),
         {}},
        {"GET|POST",
         "/FRONTEND/DASHBOARD/TOP_EXECUTABLE_INSTANCES/(\\d+)",
         {"PAGE"},
         bindHandler(&web::FrontendDashboardGridRoutes::dashboardTopExecutableInstances, dashboardGrid),
         {}},
        {"GET|POST",
         "/FRONTEND/DASHBOARD/EXECUTABLES/(\\d+)",
         {"PAGE"},
         bindHandler(&web::FrontendDashboardGridRoutes::dashboardExecutables, dashboardGrid),
         {}},
    };
}

}  // namespace application

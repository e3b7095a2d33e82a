#pragma once

#include "web/auth/Token.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace web
{

class FrontendRouteContext;
class FrontendDashboardStatisticRoutes;

// The dashboard's counts and short lists that are grid queries over the selected group and what the caller
// may see below it.
class FrontendDashboardGridRoutes
{
public:
    FrontendDashboardGridRoutes(const FrontendRouteContext& context,
                                FrontendDashboardStatisticRoutes& dashboardStatistic);

    // Dashboard grids over the selected group and what the caller may see below it (403 for a group the
    // caller may not see): "GET|POST /FRONTEND/DASHBOARD/ALARMS/RULES", ".../ALARMS/ENDPOINT",
    // ".../ALARMS/COUNTBY", ".../MODULESCOUNT/BYSTATUS", ".../COMPUTERS/STATUS", ".../COMPUTERS/CONNECTION",
    // ".../COMPUTERS/(\d+)" and ".../EXECUTABLES/(\d+)" (PAGE; a "timestamp" member of the filter tree
    // picks the lists' time-bound queries).
    HttpReply dashboardRulesTriggeredAlarms(const HttpRequest& request, HttpRequestBodyView body,
                                            const jwt::Token& token);
    HttpReply dashboardEndpointTriggeredAlarms(const HttpRequest& request, HttpRequestBodyView body,
                                               const jwt::Token& token);
    HttpReply dashboardAlarmsCountBy(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    HttpReply dashboardModuleCountByStatus(const HttpRequest& request, HttpRequestBodyView body,
                                           const jwt::Token& token);
    HttpReply dashboardComputersByStatusOrVersion(const HttpRequest& request, HttpRequestBodyView body,
                                                  const jwt::Token& token);
    HttpReply dashboardComputersPercentageByLastConnection(const HttpRequest& request, HttpRequestBodyView body,
                                                           const jwt::Token& token);
    HttpReply dashboardComputers(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    HttpReply dashboardExecutables(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // The executables with the most events, from the module statistics ("refresh": true recomputes them
    // first): "GET|POST /FRONTEND/DASHBOARD/TOP_EXECUTABLES/(\d+)" (PAGE) in the selected group (403 for a
    // group the caller may not see), and ".../TOP_EXECUTABLE_INSTANCES/(\d+)" (PAGE) per computer, over what
    // the caller may see below the selection.
    HttpReply dashboardTopExecutables(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    HttpReply dashboardTopExecutableInstances(const HttpRequest& request, HttpRequestBodyView body,
                                              const jwt::Token& token);

private:
    const FrontendRouteContext& m_context;
    FrontendDashboardStatisticRoutes& m_dashboardStatistic;
};

}  // namespace web

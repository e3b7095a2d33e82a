/*
 * Lists the two console routes for submitting to the sandbox and reading its API usage report.
 */
#include "app/routing/FrontendRouteTable.h"

#include "app/routing/BindHandler.h"
#include "web/handlers/frontend/FrontendRouteFamilies.h"
#include "web/handlers/frontend/FrontendSandboxRoutes.h"

namespace application
{

std::vector<FrontendRoute> frontendSandboxRoutes(const std::shared_ptr<web::FrontendRouteFamilies>& families)
{
    const auto sandbox = shareFamily(families, families->sandbox());
    // The report's pattern includes the query string, so \? stands for a real question mark:
    // ?hash=ab&key=cd gives HASH ab and KEY cd. Both parameters must be present, in that order.
    return {
        // The route checks the caller's rights on each computer the submission goes to.
        {"POST",
         "/FRONTEND/SUBMITTOSANDVAULT",
         {},
         bindHandler(&web::FrontendSandboxRoutes::submitToSandvault, sandbox),
         {}},
        {"GET",
         R"(/FRONTEND/GETSANDVAULTAPIUSAGEREPORT\?hash=(.+)\&key=(.+))",
         {"HASH", "KEY"},
         bindHandler(&web::FrontendSandboxRoutes::getSandvaultApiUsageReport, sandbox),
         {}},
    };
}

}  // namespace application

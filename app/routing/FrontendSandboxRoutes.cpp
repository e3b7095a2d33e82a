#include "app/routing/FrontendRouteTable.h"

#include "web/handlers/FrontendHandler.h"

namespace application
{

std::vector<FrontendRoute> frontendSandboxRoutes()
{
    using web::FrontendHandler;
    return {
        // The route checks the caller's rights on each computer the submission goes to.
        {"POST", "/FRONTEND/SUBMITTOSANDVAULT", {}, &FrontendHandler::submitToSandvault, {}},
        {"GET",
         R"(/FRONTEND/GETSANDVAULTAPIUSAGEREPORT\?hash=(.+)\&key=(.+))",
         {"HASH", "KEY"},
         &FrontendHandler::getSandvaultApiUsageReport,
         {}},
    };
}

}  // namespace application

#include "app/routing/FrontendRouteTable.h"

#include "common/vocabulary/rights/AccessRight.h"
#include "web/auth/AccessRights.h"
#include "web/handlers/FrontendHandler.h"

namespace application
{

std::vector<FrontendRoute> frontendRemediationRoutes()
{
    using web::FrontendHandler;
    const taliso::AccessRight blockModule{web::consoleRightId(0x7022, 0x6), taliso::AccessType::Write};
    return {
        // The remediation's own handler checks the rights on what it targets.
        {"POST", "/FRONTEND/REMEDIATION", {}, &FrontendHandler::remediation, {}},
        {"POST",
         "/FRONTEND/REMEDIATEINCIDENT/BLOCKHASH",
         {},
         &FrontendHandler::remediateIncidentBlockHash,
         {blockModule}},
        {"POST", "/FRONTEND/REMEDIATEINCIDENT", {}, &FrontendHandler::remediateIncidentAction, {}},
    };
}

}  // namespace application

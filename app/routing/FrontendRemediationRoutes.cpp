/*
 * Lists the three console routes that start a remediation, all served by one handler family. Only
 * the row that blocks hashes names a right in the table.
 */
#include "app/routing/FrontendRouteTable.h"

#include "app/routing/BindHandler.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "web/auth/AccessRights.h"
#include "web/handlers/frontend/FrontendRemediationRoutes.h"
#include "web/handlers/frontend/FrontendRouteFamilies.h"

namespace application
{

std::vector<FrontendRoute> frontendRemediationRoutes(const std::shared_ptr<web::FrontendRouteFamilies>& families)
{
    const auto remediation = shareFamily(families, families->remediation());
    // Built from the same two numbers as the right for unblocking loaded modules in
    // frontendProcessRoutes, so blocking and unblocking ask for the same permission. Change both
    // together, or a user could do one and not the other.
    const taliso::AccessRight blockModule{web::consoleRightId(0x7022, 0x6), taliso::AccessType::Write};
    return {
        // The remediation's own handler checks the rights on what it targets.
        {"POST",
         "/FRONTEND/REMEDIATION",
         {},
         bindHandler(&web::FrontendRemediationRoutes::remediation, remediation),
         {}},
        {"POST",
         "/FRONTEND/REMEDIATEINCIDENT/BLOCKHASH",
         {},
         bindHandler(&web::FrontendRemediationRoutes::remediateIncidentBlockHash, remediation),
         {blockModule}},
        {"POST",
         "/FRONTEND/REMEDIATEINCIDENT",
         {},
         bindHandler(&web::FrontendRemediationRoutes::remediateIncidentAction, remediation),
         {}},
    };
}

}  // namespace application

/*
 * Lists the routes for a single alarm's details and for exclusion proposals made from alarms or
 * scripts. An entry ties a method and path pattern to a handler of one of two route families; the
 * capture names pair with the pattern's groups in order. The table registers nothing itself: the
 * caller adds the gate and the handlers to the server.
 */
#include "app/routing/FrontendRouteTable.h"

#include "app/routing/BindHandler.h"
#include "web/handlers/frontend/FrontendAlarmDetailRoutes.h"
#include "web/handlers/frontend/FrontendExclusionProposalRoutes.h"
#include "web/handlers/frontend/FrontendRouteFamilies.h"

namespace application
{

std::vector<FrontendRoute> frontendAlarmDetailRoutes(const std::shared_ptr<web::FrontendRouteFamilies>& families)
{
    const auto alarmDetail = shareFamily(families, families->alarmDetail());
    const auto exclusionProposal = shareFamily(families, families->exclusionProposal());
    // In the link route the first group stops at the question mark:
    // /FRONTEND/ALARMBYUUID/ab-12?x=1 gives UUID ab-12 and QUERY ?x=1. The query group is
    // optional, so a link without one matches too.
    return {
        {"GET",
         "/FRONTEND/ALARM/(\\d+)",
         {"ALARM"},
         bindHandler(&web::FrontendAlarmDetailRoutes::getAlarm, alarmDetail),
         {}},
        {"GET",
         "/FRONTEND/ALARM/(\\d+)/OBJECTS",
         {"ALARM"},
         bindHandler(&web::FrontendAlarmDetailRoutes::getAlarmObjects, alarmDetail),
         {}},
        {"GET",
         "/FRONTEND/ALARM/(\\d+)/REMEDIATION",
         {"ALARM"},
         bindHandler(&web::FrontendAlarmDetailRoutes::getAlarmRemediationData, alarmDetail),
         {}},
        // Public: followed from links the server hands out; the link's one-time token identifies the user.
        {"GET",
         "/FRONTEND/ALARMBYUUID/([\\w-]+)(\\?.+)?",
         {"UUID", "QUERY"},
         bindHandler(&web::FrontendAlarmDetailRoutes::getAlarmByUuid, alarmDetail),
         {}},
        {"POST",
         "/FRONTEND/ALARMS/EXCLUSION",
         {},
         bindHandler(&web::FrontendExclusionProposalRoutes::getAlarmsExclusion, exclusionProposal),
         {}},
        {"POST",
         "/FRONTEND/SCRIPTS/EXCLUSION",
         {},
         bindHandler(&web::FrontendExclusionProposalRoutes::getScriptsExclusion, exclusionProposal),
         {}},
    };
}

}  // namespace application

// The exclusion and targets routes of the rules and exclusions handler.
#include <utility>

#include "app/routing/HandlerRouteBinding.h"
#include "app/routing/RulesAndExclusionsRoutes.h"
#include "web/auth/AccessRights.h"
#include "web/auth/AuditHandler.h"
#include "web/auth/RequestAuthHandler.h"
#include "web/rest/AsyncRequestsHandler.h"
#include "web/rules/RulesAndExclusionsHandler.h"
#include "web/server/AsioServerBase.h"

namespace application
{

// Each row gives the method pattern, the path pattern, a name for each group in the path, the
// handler's member and the rights asked for. The names stand in the order of the groups, so a new
// group in a pattern needs a new name in the same place. A row with empty rights asks for no
// particular right: here these are the reads and the two validations.
std::vector<RulesAndExclusionsRoute> rulesAndExclusionsExclusionRoutes()
{
    using taliso::AccessType;
    using web::RulesAndExclusionsHandler;
    // Changes need the same rights as the public API's exclusion operations; the handler checks them again
    // on each object's access group and on every target.
    const taliso::AccessRight manage{web::rights::createManageExclusion, AccessType::Write};
    // Only the ENABLE and DISABLE rows ask for this right; creating, changing and deleting go by
    // the manage right instead.
    const taliso::AccessRight enable{web::consoleRightId(0x7022, 0x23), AccessType::Write};
    // Import and export share one right id and differ in the access type: importing changes
    // exclusions and needs Write, while exporting gets by with Read.
    const taliso::AccessRight import{web::rights::importExportExclusions, AccessType::Write};
    const taliso::AccessRight exportRight{web::rights::importExportExclusions, AccessType::Read};
    // Needed because the targets of a rule are changed from this list too: that row goes by the
    // right to manage rules, the row for an exclusion's targets by the right to manage exclusions.
    const taliso::AccessRight manageRules{web::rights::createManageRules, AccessType::Write};
    return {
        {"PUT", "/FRONTEND/EXCLUSION", {}, &RulesAndExclusionsHandler::newExclusion, {manage}},
        {"PUT", "/FRONTEND/EXCLUSION/VALIDATE", {}, &RulesAndExclusionsHandler::checkRuleAdvancedDefinition, {}},
        {"POST", "/FRONTEND/EXCLUSION/(\\d+)", {"EXCLUSION"}, &RulesAndExclusionsHandler::updateExclusion, {manage}},
        {"GET", "/FRONTEND/EXCLUSION/(\\d+)", {"EXCLUSION"}, &RulesAndExclusionsHandler::getExclusion, {}},
        {"GET", "/FRONTEND/EXCLUSIONS/NAMES", {}, &RulesAndExclusionsHandler::getExclusionNames, {}},
        {"GET", "/FRONTEND/EXCLUSIONS/(\\d+)", {"PAGE"}, &RulesAndExclusionsHandler::getExclusions, {}},
        {"POST", "/FRONTEND/EXCLUSIONS/(\\d+)", {"PAGE"}, &RulesAndExclusionsHandler::getExclusions, {}},
        {"POST", "/FRONTEND/EXCLUSIONS/ENABLE", {}, &RulesAndExclusionsHandler::markExclusionAsEnabled, {enable}},
        {"POST", "/FRONTEND/EXCLUSIONS/DISABLE", {}, &RulesAndExclusionsHandler::markExclusionAsDisabled, {enable}},
        {"POST", "/FRONTEND/EXCLUSIONS/DELETE", {}, &RulesAndExclusionsHandler::deleteExclusions, {manage}},
        {"POST", "/FRONTEND/EXCLUSIONS/IMPORT", {}, &RulesAndExclusionsHandler::importExclusions, {import}},
        {"POST", "/FRONTEND/EXCLUSIONS/EXPORT", {}, &RulesAndExclusionsHandler::exportExclusions, {exportRight}},
        {"PUT", "/FRONTEND/SEARCH/VALIDATE", {}, &RulesAndExclusionsHandler::checkSearchQuery, {}},
        {"GET", "/FRONTEND/RULE/(\\d+)/TARGETS", {"RULE"}, &RulesAndExclusionsHandler::getRuleTargetDetails, {}},
        {"POST",
         "/FRONTEND/RULE/(\\d+)/TARGETS",
         {"RULE"},
         &RulesAndExclusionsHandler::updateRuleTargets,
         {manageRules}},
        {"GET",
         "/FRONTEND/EXCLUSION/(\\d+)/TARGETS",
         {"EXCLUSION"},
         &RulesAndExclusionsHandler::getExclusionTargetDetails,
         {}},
        {"POST",
         "/FRONTEND/EXCLUSION/(\\d+)/TARGETS",
         {"EXCLUSION"},
         &RulesAndExclusionsHandler::updateExclusionTargets,
         {manage}},
        {"POST",
         "/FRONTEND/EXCLUSIONS/ACCESS_GROUP",
         {},
         &RulesAndExclusionsHandler::updateExclusionsAccessGroup,
         {manage}},
    };
}

// The route is taken by non-const reference because its contents are moved on to the binding.
// After the call the caller's row is used up and must not be read or bound a second time.
void bindRulesAndExclusionsRoute(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate,
                                 const std::shared_ptr<web::RulesAndExclusionsHandler>& handler,
                                 const std::shared_ptr<web::AuditHandler>& audit, web::AsyncRequestsHandler* pool,
                                 RulesAndExclusionsRoute& route)
{
    addHandlerRoute(webConsole, gate, handler, audit, pool, false, std::move(route));
}

}  // namespace application

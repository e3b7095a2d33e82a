/*
 * Lists the rule routes as a table and binds them, together with the exclusion and targets routes,
 * to the console's server. The table is built afresh on each call, and the migration flag alone
 * decides whether its last rows are present. Binding then walks both tables, rules first, and
 * passes each row with the shared gate, audit handler and pool to the same binding function. The
 * rows are consumed on the way, so a table serves for one registration.
 */
#include "app/routing/RulesAndExclusionsRoutes.h"

#include <string>

#include "common/vocabulary/rights/AccessRight.h"
#include "web/auth/AccessRights.h"
#include "web/auth/AuditHandler.h"
#include "web/auth/RequestAuthHandler.h"
#include "web/rest/AsyncRequestsHandler.h"
#include "web/rules/RulesAndExclusionsHandler.h"
#include "web/server/AsioServerBase.h"

namespace application
{

// The flag is read once, while the list is built. Routes bound from the list don't follow a later
// change of it.
std::vector<RulesAndExclusionsRoute> rulesAndExclusionsRuleRoutes(bool edrDataMigrated)
{
    using web::RulesAndExclusionsHandler;
    // Changes need the rights of the same changes elsewhere; the handler checks them again on each object's
    // access group.
    const taliso::AccessRight manageRules{web::rights::createManageRules, taliso::AccessType::Write};
    // Asked for by the rows that switch rules on or off or restore their default state, and by the
    // detect-only switch. Removing rules goes by the manage right instead.
    const taliso::AccessRight enableRules{web::consoleRightId(0x7022, 0x19), taliso::AccessType::Write};
    // Export asks for Read and import for Write on the same right id, so the access type is what
    // keeps the two apart.
    const taliso::AccessRight exportRules{web::rights::importExportRules, taliso::AccessType::Read};
    const taliso::AccessRight importRules{web::rights::importExportRules, taliso::AccessType::Write};
    // Each group in a path has its name at the same position: for PUT "/FRONTEND/RULE/15/9" RULE
    // is 15 and OLDRULE is 9, so swapping the names would swap the rule to update with the one to
    // delete. The method alone doesn't tell whether a right is needed: DEPENDENCIES and BASICINFO
    // are POST routes with empty rights.
    std::vector<RulesAndExclusionsRoute> routes{
        {"PUT", "/FRONTEND/RULE/VALIDATE", {}, &RulesAndExclusionsHandler::checkRule, {}},
        {"PUT", "/FRONTEND/RULE/(\\d+)/AS", {"RULE"}, &RulesAndExclusionsHandler::saveAsRule, {manageRules}},
        {"PUT", "/FRONTEND/RULE/(\\d+)", {"RULE"}, &RulesAndExclusionsHandler::updateRule, {manageRules}},
        {"PUT",
         "/FRONTEND/RULE/(\\d+)/USERSACTIONS",
         {"RULE"},
         &RulesAndExclusionsHandler::setRuleUsersActions,
         {manageRules}},
        {"PUT",
         "/FRONTEND/RULE/(\\d+)/(\\d+)",
         {"RULE", "OLDRULE"},
         &RulesAndExclusionsHandler::updateAndDeleteOldRule,
         {manageRules}},
        {"PUT", "/FRONTEND/RULE", {}, &RulesAndExclusionsHandler::newRule, {manageRules}},
        {"GET", "/FRONTEND/RULES/DEFAULTSTATE", {}, &RulesAndExclusionsHandler::getRulesDefaultState, {}},
        {"POST",
         "/FRONTEND/RULES/RESTOREDEFAULTSTATE",
         {},
         &RulesAndExclusionsHandler::restoreDefaultState,
         {enableRules}},
        {"POST", "/FRONTEND/RULES/ENABLE", {}, &RulesAndExclusionsHandler::markRulesAsEnabled, {enableRules}},
        {"POST",
         "/FRONTEND/RULES/ENABLENEW/(\\d+)",
         {"SEVERITYSCORE"},
         &RulesAndExclusionsHandler::markNewRulesAsEnabled,
         {enableRules}},
        {"POST", "/FRONTEND/RULES/DISABLE", {}, &RulesAndExclusionsHandler::markRulesAsDisabled, {enableRules}},
        {"POST", "/FRONTEND/RULES/REMOVE", {}, &RulesAndExclusionsHandler::markRulesAsRemoved, {manageRules}},
        {"POST",
         "/FRONTEND/RULES/DEPENDENCIES",
         {},
         &RulesAndExclusionsHandler::getBreakingRulesDependenciesOnRulesRemovalOrDisabling,
         {}},
        {"POST", "/FRONTEND/RULES/EXPORT", {}, &RulesAndExclusionsHandler::exportRules, {exportRules}},
        {"POST", "/FRONTEND/RULES/IMPORT", {}, &RulesAndExclusionsHandler::importRules, {importRules}},
        {"GET", "/FRONTEND/RULE/(\\d+)", {"RULE"}, &RulesAndExclusionsHandler::getRule, {}},
        {"GET", "/FRONTEND/RULES/NAMES", {}, &RulesAndExclusionsHandler::getRulesNames, {}},
        {"GET", "/FRONTEND/RULECURRENT/(\\d+)", {"RULE"}, &RulesAndExclusionsHandler::getCurrentVersionOfRule, {}},
        {"GET", "/FRONTEND/RULEBODY/(\\d+)", {"RULE"}, &RulesAndExclusionsHandler::getRuleBody, {}},
        {"GET",
         "/FRONTEND/RULE/(\\d+)/MALICIOUSPROCESS",
         {"RULE"},
         &RulesAndExclusionsHandler::getRuleMaliciousProcess,
         {}},
        {"GET",
         "/FRONTEND/RULE/(\\d+)/UNRESOLVED",
         {"RULE"},
         &RulesAndExclusionsHandler::getRuleUnresolvedDetectionsCount,
         {}},
        {"GET|POST", "/FRONTEND/RULES/(\\d+)", {"PAGE"}, &RulesAndExclusionsHandler::getRules, {}},
        {"POST", "/FRONTEND/RULES/BASICINFO", {}, &RulesAndExclusionsHandler::getRulesBasicInfo, {}},
        {"POST", "/FRONTEND/RULES/ACCESS_GROUP", {}, &RulesAndExclusionsHandler::updateRulesAccessGroup, {manageRules}},
        {"GET", "/FRONTEND/RULESYNTAX", {}, &RulesAndExclusionsHandler::ruleSyntax, {}},
        {"PUT", "/FRONTEND/EVENTSFILTERINGRULE", {}, &RulesAndExclusionsHandler::newEventsFilteringRule, {manageRules}},
    };
    // The check of a rule-matching task belongs to the rule tasks, which run here only until the data is
    // migrated.
    if (!edrDataMigrated)
        routes.push_back(
            {"POST", "/FRONTEND/RULEMATCHINGTASK/CHECK", {}, &RulesAndExclusionsHandler::checkRuleMatchingTask, {}});
    // Both rows use one path and differ in the method: POST sets the mode and needs the enabling
    // right, GET reads it and asks for no right. With the check above, a server that is not
    // migrated gets three rows more than a migrated one.
    if (!edrDataMigrated)
    {
        routes.push_back(
            {"POST", "/FRONTEND/RULEDETECTONLYMODE", {}, &RulesAndExclusionsHandler::setDetectOnlyMode, {enableRules}});
        routes.push_back(
            {"GET", "/FRONTEND/RULEDETECTONLYMODE", {}, &RulesAndExclusionsHandler::getDetectOnlyMode, {}});
    }
    return routes;
}

void addRulesAndExclusionsRoutes(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate,
                                 const std::shared_ptr<web::RulesAndExclusionsHandler>& handler,
                                 const std::shared_ptr<web::AuditHandler>& audit, web::AsyncRequestsHandler* pool,
                                 bool edrDataMigrated)
{
    // The loop keeps the returned vector alive until it ends, and the rows are bound by non-const
    // reference because binding moves out of them. An exception from one row ends the
    // registration, and nothing here takes back the rows bound before it.
    for (RulesAndExclusionsRoute& route : rulesAndExclusionsRuleRoutes(edrDataMigrated))
        bindRulesAndExclusionsRoute(webConsole, gate, handler, audit, pool, route);
    for (RulesAndExclusionsRoute& route : rulesAndExclusionsExclusionRoutes())
        bindRulesAndExclusionsRoute(webConsole, gate, handler, audit, pool, route);
}

}  // namespace application

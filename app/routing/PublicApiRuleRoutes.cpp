// The public routes of rules, exclusions, computers and response actions.
#include <utility>
#include <vector>

#include "app/routing/PublicApiRoutes.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "web/auth/AccessRights.h"
#include "web/publicapi/PublicApiHandler.h"

namespace application
{

namespace
{

using web::PublicApiHandler;

void addAll(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate,
            const std::shared_ptr<PublicApiHandler>& handler, const PublicApiRouteBindings& bindings,
            std::vector<PublicApiRoute> routes)
{
    for (PublicApiRoute& route : routes)
        addPublicApiRoute(webConsole, gate, handler, bindings, std::move(route));
}

}  // namespace

void registerPublicApiRuleRoutes(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate,
                                 const std::shared_ptr<PublicApiHandler>& handler,
                                 const PublicApiRouteBindings& bindings)
{
    const taliso::AccessRight ruleWrite{web::rights::createManageRules, taliso::AccessType::Write};
    const taliso::AccessRight ruleState{web::consoleRightId(0x7022, 0x19), taliso::AccessType::Write};
    addAll(webConsole, gate, handler, bindings,
           {
               {"POST", "/API/V1/RULES", {}, &PublicApiHandler::newRule, {ruleWrite}},
               {"POST", "/API/V2/RULES", {}, &PublicApiHandler::newRuleTargets, {ruleWrite}},
               {"GET", R"(/API/V1/RULES(\?.+)?)", {"QUERY"}, &PublicApiHandler::getRules, {}},
               {"GET", R"(/API/V1/RULES/([\w-]+)(\?.+)?)", {"RULE", "QUERY"}, &PublicApiHandler::getRule, {}},
               {"PUT", R"(/API/V1/RULES/([\w-]+)(\?.+)?)", {"RULE", "QUERY"}, &PublicApiHandler::editRule, {ruleWrite}},
               {"PUT",
                R"(/API/V2/RULES/([\w-]+)(\?.+)?)",
                {"RULE", "QUERY"},
                &PublicApiHandler::editRuleTargets,
                {ruleWrite}},
               {"PATCH",
                R"(/API/V1/RULES/([\w-]+)(\?.+)?)",
                {"RULE", "QUERY"},
                &PublicApiHandler::enableOrDisableRule,
                {ruleState}},
               {"DELETE",
                R"(/API/V1/RULES/([\w-]+)(\?.+)?)",
                {"RULE", "QUERY"},
                &PublicApiHandler::deleteRule,
                {ruleWrite}},
           });
}

void registerPublicApiExclusionRoutes(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate,
                                      const std::shared_ptr<PublicApiHandler>& handler,
                                      const PublicApiRouteBindings& bindings)
{
    const taliso::AccessRight exclusionWrite{web::rights::createManageExclusion, taliso::AccessType::Write};
    addAll(webConsole, gate, handler, bindings,
           {
               {"GET", R"(/API/V1/EXCLUSIONS(\?.+)?)", {"QUERY"}, &PublicApiHandler::getExclusions, {}},
               {"POST", "/API/V1/EXCLUSIONS", {}, &PublicApiHandler::newExclusion, {exclusionWrite}},
               {"POST", "/API/V2/EXCLUSIONS", {}, &PublicApiHandler::newExclusionTargets, {exclusionWrite}},
               {"GET",
                R"(/API/V1/EXCLUSIONS/([\w-]+)(\?.+)?)",
                {"EXCLUSION", "QUERY"},
                &PublicApiHandler::getExclusion,
                {}},
               {"PUT",
                R"(/API/V1/EXCLUSIONS/([\w-]+)(\?.+)?)",
                {"EXCLUSION", "QUERY"},
                &PublicApiHandler::editExclusion,
                {exclusionWrite}},
               {"PUT",
                R"(/API/V2/EXCLUSIONS/([\w-]+)(\?.+)?)",
                {"EXCLUSION", "QUERY"},
                &PublicApiHandler::editExclusionTargets,
                {exclusionWrite}},
               {"DELETE",
                R"(/API/V1/EXCLUSIONS/([\w-]+)(\?.+)?)",
                {"EXCLUSION", "QUERY"},
                &PublicApiHandler::deleteExclusion,
                {exclusionWrite}},
               {"GET",
                R"(/API/V1/EXCLUSIONS/RULE/([\w-]+)(\?.+)?)",
                {"RULE", "QUERY"},
                &PublicApiHandler::getRuleExclusions,
                {}},
           });
}

void registerPublicApiComputerRoutes(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate,
                                     const std::shared_ptr<PublicApiHandler>& handler,
                                     const PublicApiRouteBindings& bindings)
{
    const taliso::AccessRight groupsUse{web::rights::groupsAndComputers, taliso::AccessType::Use};
    const taliso::AccessRight isolate{web::consoleRightId(0x7004, 0x2043), taliso::AccessType::Write};
    const taliso::AccessRight integrate{web::consoleRightId(0x7004, 0x2044), taliso::AccessType::Write};
    const taliso::AccessRight kill{web::consoleRightId(0x7022, 0x8), taliso::AccessType::Use};
    addAll(
        webConsole, gate, handler, bindings,
        {
            {"POST",
             R"(/API/V1/MACHINES/([\w-]+)/ISOLATE(\?.+)?)",
             {"MACHINE", "QUERY"},
             &PublicApiHandler::isolateMachine,
             {groupsUse, isolate}},
            {"POST",
             R"(/API/V1/MACHINES/([\w-]+)/INTEGRATE(\?.+)?)",
             {"MACHINE", "QUERY"},
             &PublicApiHandler::integrateMachine,
             {groupsUse, integrate}},
            {"POST", R"(/API/V1/MACHINES/([\w-]+)/KILL)", {"PROCESS"}, &PublicApiHandler::killProcess, {kill}},
            {"GET", R"(/API/V1/COMPUTERS/([\w-]+)(\?.+)?)", {"MACHINE", "QUERY"}, &PublicApiHandler::getComputer, {}},
            {"GET", R"(/API/V1/COMPUTERS(\?.+)?)", {"QUERY"}, &PublicApiHandler::getComputers, {}},
            {"POST",
             R"(/API/V1/COMPUTERS/([\w-]+)/INTEGRATE(\?.+)?)",
             {"MACHINE", "QUERY"},
             &PublicApiHandler::integrateMachine,
             {groupsUse, integrate}},
            {"POST",
             R"(/API/V1/COMPUTERS/([\w-]+)/ISOLATE(\?.+)?)",
             {"MACHINE", "QUERY"},
             &PublicApiHandler::isolateMachine,
             {groupsUse, isolate}},
        });
}

}  // namespace application

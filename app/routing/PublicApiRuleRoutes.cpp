// The public routes of rules, exclusions, computers and response actions.
#include <utility>
#include <vector>

#include "app/routing/PublicApiRights.h"
#include "app/routing/PublicApiRoutes.h"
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
    const web::RequestAuthHandler::Rights ruleWrite = public_api_rights::ruleWrite();
    const web::RequestAuthHandler::Rights ruleState = public_api_rights::ruleState();
    addAll(
        webConsole, gate, handler, bindings,
        {
            {"POST", "/API/V1/RULES", {}, &PublicApiHandler::newRule, ruleWrite},
            // The one public route that is not timed.
            {"POST",
             "/API/V2/RULES",
             {},
             &PublicApiHandler::newRuleTargets,
             ruleWrite,
             PublicApiRoute::Timing::Untimed},
            {"GET", R"(/API/V1/RULES(\?.+)?)", {"QUERY"}, &PublicApiHandler::getRules, {}},
            {"GET", R"(/API/V1/RULES/([\w-]+)(\?.+)?)", {"RULE", "QUERY"}, &PublicApiHandler::getRule, {}},
            {"PUT", R"(/API/V1/RULES/([\w-]+)(\?.+)?)", {"RULE", "QUERY"}, &PublicApiHandler::editRule, ruleWrite},
            {"PUT",
             R"(/API/V2/RULES/([\w-]+)(\?.+)?)",
             {"RULE", "QUERY"},
             &PublicApiHandler::editRuleTargets,
             ruleWrite},
            {"PATCH",
             R"(/API/V1/RULES/([\w-]+)(\?.+)?)",
             {"RULE", "QUERY"},
             &PublicApiHandler::enableOrDisableRule,
             ruleState},
            {"DELETE", R"(/API/V1/RULES/([\w-]+)(\?.+)?)", {"RULE", "QUERY"}, &PublicApiHandler::deleteRule, ruleWrite},
        });
}

void registerPublicApiExclusionRoutes(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate,
                                      const std::shared_ptr<PublicApiHandler>& handler,
                                      const PublicApiRouteBindings& bindings)
{
    const web::RequestAuthHandler::Rights exclusionWrite = public_api_rights::exclusionWrite();
    addAll(webConsole, gate, handler, bindings,
           {
               {"GET", R"(/API/V1/EXCLUSIONS(\?.+)?)", {"QUERY"}, &PublicApiHandler::getExclusions, {}},
               {"POST", "/API/V1/EXCLUSIONS", {}, &PublicApiHandler::newExclusion, exclusionWrite},
               {"POST", "/API/V2/EXCLUSIONS", {}, &PublicApiHandler::newExclusionTargets, exclusionWrite},
               {"GET",
                R"(/API/V1/EXCLUSIONS/([\w-]+)(\?.+)?)",
                {"EXCLUSION", "QUERY"},
                &PublicApiHandler::getExclusion,
                {}},
               {"GET",
                R"(/API/V3/EXCLUSIONS/RULE/([\w-]+)(\?.+)?)",
                {"RULE", "QUERY"},
                &PublicApiHandler::getRuleExclusionsV3,
                {}},
               {"PUT",
                R"(/API/V1/EXCLUSIONS/([\w-]+)(\?.+)?)",
                {"EXCLUSION", "QUERY"},
                &PublicApiHandler::editExclusion,
                exclusionWrite},
               {"PUT",
                R"(/API/V2/EXCLUSIONS/([\w-]+)(\?.+)?)",
                {"EXCLUSION", "QUERY"},
                &PublicApiHandler::editExclusionTargets,
                exclusionWrite},
               {"DELETE",
                R"(/API/V1/EXCLUSIONS/([\w-]+)(\?.+)?)",
                {"EXCLUSION", "QUERY"},
                &PublicApiHandler::deleteExclusion,
                exclusionWrite},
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
    const web::RequestAuthHandler::Rights isolate = public_api_rights::isolation();
    const web::RequestAuthHandler::Rights integrate = public_api_rights::integration();
    const web::RequestAuthHandler::Rights kill = public_api_rights::processKill();
    addAll(
        webConsole, gate, handler, bindings,
        {
            {"POST",
             R"(/API/V1/MACHINES/([\w-]+)/ISOLATE(\?.+)?)",
             {"MACHINE", "QUERY"},
             &PublicApiHandler::isolateMachine,
             isolate},
            {"POST",
             R"(/API/V1/MACHINES/([\w-]+)/INTEGRATE(\?.+)?)",
             {"MACHINE", "QUERY"},
             &PublicApiHandler::integrateMachine,
             integrate},
            {"POST", R"(/API/V1/MACHINES/([\w-]+)/KILL)", {"PROCESS"}, &PublicApiHandler::killProcess, kill},
            {"POST", "/API/V1/KELVOPROCESS/KILL", {}, &PublicApiHandler::kelvoKillProcess, kill},
            {"GET", R"(/API/V1/COMPUTERS/([\w-]+)(\?.+)?)", {"MACHINE", "QUERY"}, &PublicApiHandler::getComputer, {}},
            {"GET", R"(/API/V1/COMPUTERS(\?.+)?)", {"QUERY"}, &PublicApiHandler::getComputers, {}},
            {"POST",
             R"(/API/V1/COMPUTERS/([\w-]+)/INTEGRATE(\?.+)?)",
             {"MACHINE", "QUERY"},
             &PublicApiHandler::integrateMachine,
             integrate},
            {"POST",
             R"(/API/V1/COMPUTERS/([\w-]+)/ISOLATE(\?.+)?)",
             {"MACHINE", "QUERY"},
             &PublicApiHandler::isolateMachine,
             isolate},
        });
}

}  // namespace application

#include "app/routing/FrontendConsoleRoutes.h"

#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/routing/AsyncRequest.h"
#include "app/routing/BindHandler.h"
#include "app/routing/FrontendRouteTable.h"
#include "app/routing/RouteAssignments.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "web/auth/AccessRights.h"
#include "web/auth/AuditHandler.h"
#include "web/auth/RequestAuthHandler.h"
#include "web/handlers/FrontendHandler.h"
#include "web/rest/AsyncRequestsHandler.h"
#include "web/server/AsioServerBase.h"

namespace application
{

std::vector<FrontendRoute> frontendOwnRoutes()
{
    using web::FrontendHandler;
    const taliso::AccessRight manageRules{web::rights::createManageRules, taliso::AccessType::Write};
    const taliso::AccessRight changeSettings{web::rights::changeServerSettings, taliso::AccessType::Write};
    return {
        {"GET", "/FRONTEND/USERINFO", {}, &FrontendHandler::getUserInfo, {}},
        {"POST", "/FRONTEND/HOMEGROUP", {}, &FrontendHandler::getHomeGroup, {}},
        {"GET", "/FRONTEND/ASYNCTASK/([\\w-]+)", {"UUID"}, &FrontendHandler::getAsyncTaskResult, {}},
        {"DELETE",
         "/FRONTEND/DB_OPERATIONS/([\\w-]+)",
         {"UUID"},
         &FrontendHandler::stopDatabaseOperationsForRequest,
         {}},
        {"POST", "/FRONTEND/DIAGNOSTICINFO", {}, &FrontendHandler::createRuleDiagnosticTask, {manageRules}},
        {"GET",
         "/FRONTEND/DIAGNOSTICINFOZIP/(\\d+)",
         {"TASK_ID"},
         &FrontendHandler::getDiagnosticReportArchive,
         {manageRules}},
        {"POST",
         "/FRONTEND/DISABLEDIAGNOSTICTASK/(\\d+)",
         {"TASK_ID"},
         &FrontendHandler::disableRuleDiagnosticTask,
         {manageRules}},
        {"GET",
         "/FRONTEND/DIAGNOSTICTASKDETAILS/(\\d+)",
         {"TASK_ID"},
         &FrontendHandler::getDiagnosticTaskDetails,
         {manageRules}},
        {"POST",
         "/FRONTEND/DELETEDIAGNOSTICTASK/(\\d+)",
         {"TASK_ID"},
         &FrontendHandler::deleteRuleDiagnosticTask,
         {manageRules}},
        {"GET",
         "/FRONTEND/RULE/(\\d+)/DIAGNOSTICINFOTASK",
         {"RULE_ID"},
         &FrontendHandler::getRuleDiagnosticTask,
         {manageRules}},
        {"POST", "/FRONTEND/HASH/TARGETS", {}, &FrontendHandler::getBlockedHashTargets, {}},
        {"GET|POST", "/FRONTEND/MODULE/(\\d+)/SAFE_TARGETS", {"MODULE"}, &FrontendHandler::getSafeFlagTargets, {}},
        {"PUT", "/FRONTEND/WEBHOOK", {}, &FrontendHandler::addWebhookReceiver, {changeSettings}},
        // The list shows where the server sends its events: the same right as changing them.
        {"GET", "/FRONTEND/WEBHOOKS", {}, &FrontendHandler::getWebhookReceivers, {changeSettings}},
        {"GET",
         "/FRONTEND/WEBHOOK/(\\d+)/ENABLE",
         {"WEBHOOK"},
         &FrontendHandler::enableWebhookReceiver,
         {changeSettings}},
        {"GET",
         "/FRONTEND/WEBHOOK/(\\d+)/DISABLE",
         {"WEBHOOK"},
         &FrontendHandler::disableWebhookReceiver,
         {changeSettings}},
        // Public: the console asks before anyone has logged in.
        {"GET", "/agents", {}, &FrontendHandler::getActiveAgentsCount, {}},
    };
}

namespace
{

void addRoute(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate,
              const std::shared_ptr<web::FrontendHandler>& handler, const FrontendRouteBindings& bindings,
              FrontendRoute route)
{
    const bool background = isAcceptedInBackground(route.path);
    std::visit(
        [&](auto member) {
            using Member = decltype(member);
            if constexpr (std::is_same_v<Member, FrontendRoute::Public>)
            {
                webConsole.addRoute(route.method, route.path, route.captures, bindHandler(member, handler));
            }
            else if constexpr (std::is_same_v<Member, FrontendRoute::Plain>)
            {
                webConsole.addRoute(route.method, route.path, route.captures,
                                    gate.getAccessToken(asyncRequest(
                                        gate.authorize(bindHandler(member, handler), std::move(route.rights)),
                                        background, bindings.pool)));
            }
            else if constexpr (std::is_same_v<Member, FrontendRoute::Connected>)
            {
                webConsole.addRoute(
                    route.method, route.path, route.captures,
                    gate.getAccessToken(gate.authorizeWithConn(bindHandler(member, handler), std::move(route.rights))));
            }
            else if constexpr (std::is_same_v<Member, FrontendRoute::AuditedConnected>)
            {
                const AuditAssignment* pair = findAuditAssignment(route.method, route.path);
                if (!pair || !bindings.audit)
                    throw std::logic_error(std::string("No audit for the route ") + route.method + " " + route.path);
                webConsole.addRoute(route.method, route.path, route.captures,
                                    gate.getAccessToken(bindings.audit->audit(
                                        gate.authorizeWithConn(bindHandler(member, handler), std::move(route.rights)),
                                        pair->objectType, pair->operation)));
            }
            else
            {
                const AuditAssignment* pair = findAuditAssignment(route.method, route.path);
                if (!pair || !bindings.audit)
                    throw std::logic_error(std::string("No audit for the route ") + route.method + " " + route.path);
                webConsole.addRoute(
                    route.method, route.path, route.captures,
                    gate.getAccessToken(asyncRequest(
                        bindings.audit->audit(gate.authorize(bindHandler(member, handler), std::move(route.rights)),
                                              pair->objectType, pair->operation),
                        background, bindings.pool)));
            }
        },
        route.handler);
}

}  // namespace

void addFrontendConsoleRoutes(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate,
                              const std::shared_ptr<web::FrontendHandler>& handler,
                              const FrontendRouteBindings& bindings)
{
    for (auto family :
         {frontendComputerRoutes, frontendModuleRoutes, frontendHashRoutes, frontendRemediationRoutes,
          frontendProcessRoutes, frontendAlarmRoutes, frontendAlarmDetailRoutes, frontendDashboardRoutes,
          frontendUserSettingsRoutes, frontendShellRoutes, frontendServerRoutes, frontendTagRoutes,
          frontendScriptRoutes, frontendAmsiRoutes, frontendSandboxRoutes, frontendDownloadRoutes, frontendOwnRoutes})
        for (FrontendRoute& route : family())
            addRoute(webConsole, gate, handler, bindings, std::move(route));
    for (FrontendRoute& route : frontendTaskRoutes(bindings.edrDataMigrated))
        addRoute(webConsole, gate, handler, bindings, std::move(route));
    for (FrontendRoute& route : frontendLearningModeRoutes(bindings.learningModeActive))
        addRoute(webConsole, gate, handler, bindings, std::move(route));
}

}  // namespace application

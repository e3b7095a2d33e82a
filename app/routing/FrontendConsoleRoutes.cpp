#include "app/routing/FrontendConsoleRoutes.h"

#include <string>
#include <utility>
#include <vector>

#include "app/routing/BindHandler.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "web/auth/AccessRights.h"
#include "web/auth/RequestAuthHandler.h"
#include "web/handlers/FrontendHandler.h"
#include "web/server/AsioServerBase.h"

namespace application
{

namespace frontend_console_routes_detail
{

using Method = web::HttpReply (web::FrontendHandler::*)(const web::HttpRequest&, web::HttpRequestBodyView,
                                                        const jwt::Token&);

struct Route
{
    const char* method;
    const char* path;
    std::vector<std::string> captures;
    Method handler;
    web::RequestAuthHandler::Rights rights;
};

}  // namespace frontend_console_routes_detail

void addFrontendConsoleRoutes(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate,
                              const std::shared_ptr<web::FrontendHandler>& handler)
{
    using frontend_console_routes_detail::Route;
    using web::FrontendHandler;
    const taliso::AccessRight manageRules{web::rights::createManageRules, taliso::AccessType::Write};
    const taliso::AccessRight changeSettings{web::rights::changeServerSettings, taliso::AccessType::Write};

    const std::vector<Route> routes = {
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
    };
    for (const Route& route : routes)
        webConsole.addRoute(route.method, route.path, route.captures,
                            gate.getAccessToken(gate.authorize(bindHandler(route.handler, handler), route.rights)));

    // Public: the console asks before anyone has logged in.
    webConsole.addRoute("GET", "/agents", bindHandler(&FrontendHandler::getActiveAgentsCount, handler));
}

}  // namespace application

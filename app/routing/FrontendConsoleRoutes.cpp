/*
 * Builds one route table of its own and registers it, with the tables of the other route families,
 * on the web server. addFrontendConsoleRoutes walks the tables and passes entry after entry to
 * addRoute. There the type held in the entry's handler variant decides how it is wrapped: not at
 * all, by the login gate, by the gate with the connection, or by either gate together with an
 * audit. The background flag and the audit pair are looked up by the path pattern, so whoever
 * changes a path must check those assignments too.
 */
#include "app/routing/FrontendConsoleRoutes.h"

#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/routing/AsyncRequest.h"
#include "app/routing/BindHandler.h"
#include "app/routing/FrontendRouteTable.h"
#include "app/routing/HandlerRouteBinding.h"
#include "app/routing/RouteAssignments.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "web/auth/AccessRights.h"
#include "web/auth/AuditHandler.h"
#include "web/auth/RequestAuthHandler.h"
#include "web/handlers/frontend/FrontendDatabaseOperationRoutes.h"
#include "web/handlers/frontend/FrontendDiagnosticRoutes.h"
#include "web/handlers/frontend/FrontendRouteFamilies.h"
#include "web/handlers/frontend/FrontendSessionRoutes.h"
#include "web/handlers/frontend/FrontendTargetRoutes.h"
#include "web/handlers/frontend/FrontendWebhookRoutes.h"
#include "web/rest/AsyncRequestsHandler.h"
#include "web/server/AsioServerBase.h"

namespace application
{

std::vector<FrontendRoute> frontendOwnRoutes(const std::shared_ptr<web::FrontendRouteFamilies>& families)
{
    // The families object is dereferenced here at once, so it must not be null.
    const auto session = shareFamily(families, families->session());
    const auto databaseOperation = shareFamily(families, families->databaseOperation());
    const auto diagnostic = shareFamily(families, families->diagnostic());
    const auto target = shareFamily(families, families->target());
    const auto webhook = shareFamily(families, families->webhook());
    // The diagnostic routes ask for this write right even where they read, so fetching a report
    // takes the same right as creating its task.
    const taliso::AccessRight manageRules{web::rights::createManageRules, taliso::AccessType::Write};
    const taliso::AccessRight changeSettings{web::rights::changeServerSettings, taliso::AccessType::Write};
    // The same number can mean different things: /FRONTEND/DIAGNOSTICINFOZIP/7 sets TASK_ID to 7,
    // while /FRONTEND/RULE/7/DIAGNOSTICINFOTASK sets RULE_ID to 7. An empty rights list does not
    // make a route public; the type of its handler does.
    return {
        {"GET", "/FRONTEND/USERINFO", {}, bindHandler(&web::FrontendSessionRoutes::getUserInfo, session), {}},
        {"POST", "/FRONTEND/HOMEGROUP", {}, bindHandler(&web::FrontendSessionRoutes::getHomeGroup, session), {}},
        {"GET",
         "/FRONTEND/ASYNCTASK/([\\w-]+)",
         {"UUID"},
         bindHandler(&web::FrontendSessionRoutes::getAsyncTaskResult, session),
         {}},
        {"DELETE",
         "/FRONTEND/DB_OPERATIONS/([\\w-]+)",
         {"UUID"},
         bindHandler(&web::FrontendDatabaseOperationRoutes::stopDatabaseOperationsForRequest, databaseOperation),
         {}},
        {"POST",
         "/FRONTEND/DIAGNOSTICINFO",
         {},
         bindHandler(&web::FrontendDiagnosticRoutes::createRuleDiagnosticTask, diagnostic),
         {manageRules}},
        {"GET",
         "/FRONTEND/DIAGNOSTICINFOZIP/(\\d+)",
         {"TASK_ID"},
         bindHandler(&web::FrontendDiagnosticRoutes::getDiagnosticReportArchive, diagnostic),
         {manageRules}},
        {"POST",
         "/FRONTEND/DISABLEDIAGNOSTICTASK/(\\d+)",
         {"TASK_ID"},
         bindHandler(&web::FrontendDiagnosticRoutes::disableRuleDiagnosticTask, diagnostic),
         {manageRules}},
        {"GET",
         "/FRONTEND/DIAGNOSTICTASKDETAILS/(\\d+)",
         {"TASK_ID"},
         bindHandler(&web::FrontendDiagnosticRoutes::getDiagnosticTaskDetails, diagnostic),
         {manageRules}},
        {"POST",
         "/FRONTEND/DELETEDIAGNOSTICTASK/(\\d+)",
         {"TASK_ID"},
         bindHandler(&web::FrontendDiagnosticRoutes::deleteRuleDiagnosticTask, diagnostic),
         {manageRules}},
        {"GET",
         "/FRONTEND/RULE/(\\d+)/DIAGNOSTICINFOTASK",
         {"RULE_ID"},
         bindHandler(&web::FrontendDiagnosticRoutes::getRuleDiagnosticTask, diagnostic),
         {manageRules}},
        {"POST",
         "/FRONTEND/HASH/TARGETS",
         {},
         bindHandler(&web::FrontendTargetRoutes::getBlockedHashTargets, target),
         {}},
        {"GET|POST",
         "/FRONTEND/MODULE/(\\d+)/SAFE_TARGETS",
         {"MODULE"},
         bindHandler(&web::FrontendTargetRoutes::getSafeFlagTargets, target),
         {}},
        {"PUT",
         "/FRONTEND/WEBHOOK",
         {},
         bindHandler(&web::FrontendWebhookRoutes::addWebhookReceiver, webhook),
         {changeSettings}},
        // The list shows where the server sends its events: the same right as changing them.
        {"GET",
         "/FRONTEND/WEBHOOKS",
         {},
         bindHandler(&web::FrontendWebhookRoutes::getWebhookReceivers, webhook),
         {changeSettings}},
        {"GET",
         "/FRONTEND/WEBHOOK/(\\d+)/ENABLE",
         {"WEBHOOK"},
         bindHandler(&web::FrontendWebhookRoutes::enableWebhookReceiver, webhook),
         {changeSettings}},
        {"GET",
         "/FRONTEND/WEBHOOK/(\\d+)/DISABLE",
         {"WEBHOOK"},
         bindHandler(&web::FrontendWebhookRoutes::disableWebhookReceiver, webhook),
         {changeSettings}},
        // Public: the console asks before anyone has logged in.
        {"GET", "/agents", {}, bindHandler(&web::FrontendSessionRoutes::getActiveAgentsCount, session), {}},
    };
}

namespace
{

// Takes the route by value, so that its captures and rights can be moved into the registration.
void addRoute(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate, const FrontendRouteBindings& bindings,
              FrontendRoute route)
{
    // Worked out from the pattern as the table spells it, not from a requested path. The public
    // and the connected kinds make no use of it.
    const bool background = isAcceptedInBackground(route.path);
    // The lambda receives a copy of the stored handler, which the chosen branch then moves on.
    std::visit(
        [&](auto member) {
            using Member = decltype(member);
            // The choice has to be made at compile time, because the lambda is instantiated for
            // each alternative and the calls take different handler types. The last branch catches
            // whatever is not named before it, so a new alternative would be registered as an
            // audited route unless it gets a branch of its own.
            if constexpr (std::is_same_v<Member, FrontendRoute::Public>)
            {
                // The gate is left out and route.rights is not read, so a right listed for a
                // public route would have no effect.
                webConsole.addRoute(route.method, route.path, route.captures, std::move(member));
            }
            else if constexpr (std::is_same_v<Member, FrontendRoute::Plain>)
            {
                addGatedRoute(webConsole, gate, bindings.pool, background, route.method, route.path,
                              std::move(route.captures), std::move(member), std::move(route.rights));
            }
            else if constexpr (std::is_same_v<Member, FrontendRoute::Connected>)
            {
                // The wrappers nest: authorizeWithConn holds the rights and encloses the handler,
                // and getAccessToken encloses both. No pool is passed, so this kind is not handed
                // to the background from here.
                webConsole.addRoute(
                    route.method, route.path, route.captures,
                    gate.getAccessToken(gate.authorizeWithConn(std::move(member), std::move(route.rights))));
            }
            else if constexpr (std::is_same_v<Member, FrontendRoute::AuditedConnected>)
            {
                // Looked up before the route is added, so that a missing pair stops the
                // registration instead of leaving the route without its audit. Routes added
                // earlier stay registered.
                const AuditAssignment& pair = requireAuditAssignment(route.method, route.path, bindings.audit.get());
                // The audit encloses the handler with its rights check, not the bare handler, and
                // the token step stays outermost. Another nesting would change what the audit gets
                // to see.
                webConsole.addRoute(route.method, route.path, route.captures,
                                    gate.getAccessToken(bindings.audit->audit(
                                        gate.authorizeWithConn(std::move(member), std::move(route.rights)),
                                        pair.objectType, pair.operation)));
            }
            else
            {
                const AuditAssignment& pair = requireAuditAssignment(route.method, route.path, bindings.audit.get());
                // The plain kind's registration plus the audit pair. The audit pointer is
                // dereferenced, so bindings.audit must be set as soon as a table holds an audited
                // route.
                addAuditedGatedRoute(webConsole, gate, *bindings.audit, pair.objectType, pair.operation, bindings.pool,
                                     background, route.method, route.path, std::move(route.captures), std::move(member),
                                     std::move(route.rights));
            }
        },
        route.handler);
}

}  // namespace

void addFrontendConsoleRoutes(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate,
                              const std::shared_ptr<web::FrontendRouteFamilies>& families,
                              const FrontendRouteBindings& bindings)
{
    // The braced list needs one common function type, so the two tables that take a further flag
    // are called separately below. The vector a table returns lives until its inner loop ends,
    // which is why its elements can be moved from.
    for (auto family :
         {frontendComputerRoutes, frontendModuleRoutes, frontendHashRoutes, frontendRemediationRoutes,
          frontendProcessRoutes, frontendAlarmRoutes, frontendAlarmDetailRoutes, frontendDashboardRoutes,
          frontendUserSettingsRoutes, frontendShellRoutes, frontendServerRoutes, frontendTagRoutes,
          frontendScriptRoutes, frontendAmsiRoutes, frontendSandboxRoutes, frontendDownloadRoutes, frontendOwnRoutes})
        for (FrontendRoute& route : family(families))
            addRoute(webConsole, gate, bindings, std::move(route));
    for (FrontendRoute& route : frontendTaskRoutes(families, bindings.edrDataMigrated))
        addRoute(webConsole, gate, bindings, std::move(route));
    for (FrontendRoute& route : frontendLearningModeRoutes(families, bindings.learningModeActive))
        addRoute(webConsole, gate, bindings, std::move(route));
}

}  // namespace application

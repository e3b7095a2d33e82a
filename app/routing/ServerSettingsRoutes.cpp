/*
 * Registers the administration routes of the server, handler by handler, and leaves out the groups
 * whose handler is null. Three local helpers cover the routes behind the gate: one for a session
 * with optional rights, one that adds auditing, and one that also passes the connection on. The
 * health and console script routes skip the helpers and go straight to the server. Audited routes
 * find their audit pair by method and path while they are registered, so their entries in the
 * route assignments must exist beforehand.
 */
#include "app/routing/ServerSettingsRoutes.h"

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/routing/BindHandler.h"
#include "app/routing/HandlerRouteBinding.h"
#include "app/routing/RouteAssignments.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "web/assistant/ChatbotHandler.h"
#include "web/auth/AccessRights.h"
#include "web/auth/AuditHandler.h"
#include "web/auth/RequestAuthHandler.h"
#include "web/notifications/NotificationsRestHandler.h"
#include "web/rest/AsyncRequestsHandler.h"
#include "web/server/AsioServerBase.h"
#include "web/settings/ConfigHandler.h"
#include "web/settings/HealthCheckHandler.h"
#include "web/settings/RemlinkRestHandler.h"
#include "web/settings/ServerInfoHandler.h"

namespace application
{

namespace
{

taliso::AccessRight changeServerSettings()
{
    return taliso::AccessRight{web::rights::changeServerSettings, taliso::AccessType::Write};
}

template <typename Member, typename Handler>
void addAuthorized(impl::AsioServerBase& server, web::RequestAuthHandler& gate, web::AsyncRequestsHandler* pool,
                   const char* method, const char* path, std::vector<std::string> captures, Member member,
                   const std::shared_ptr<Handler>& handler, std::vector<taliso::AccessRight> rights)
{
    // The background choice is made here from the path pattern, once per route, not from the path
    // of a request. The pattern must therefore be spelled as it is in the list of background
    // routes.
    addGatedRoute(server, gate, pool, isAcceptedInBackground(path), method, path, std::move(captures),
                  bindHandler(member, handler), std::move(rights));
}

// Without a last argument the route needs the right to change server settings. An explicit empty
// list replaces that default and leaves the route without a required right.
template <typename Member, typename Handler>
void addAudited(impl::AsioServerBase& server, web::RequestAuthHandler& gate, web::AuditHandler& audit,
                web::AsyncRequestsHandler* pool, const char* method, const char* path,
                std::vector<std::string> captures, Member member, const std::shared_ptr<Handler>& handler,
                std::vector<taliso::AccessRight> rights = {changeServerSettings()})
{
    // Throws std::logic_error when no pair fits the method and path, so a missing assignment shows
    // up during registration and not at the first request.
    const AuditAssignment& pair = requireAuditAssignment(method, path, &audit);
    addAuditedGatedRoute(server, gate, audit, pair.objectType, pair.operation, pool, isAcceptedInBackground(path),
                         method, path, std::move(captures), bindHandler(member, handler), std::move(rights));
}

// On the listener's thread, with the request's connection handed to the handler.
template <typename Member, typename Handler>
void addAuditedWithConnection(impl::AsioServerBase& server, web::RequestAuthHandler& gate, web::AuditHandler& audit,
                              const char* method, const char* path, Member member,
                              const std::shared_ptr<Handler>& handler)
{
    const AuditAssignment& pair = requireAuditAssignment(method, path, &audit);
    // The wrappers are nested from the inside out: the rights check encloses the handler, auditing
    // encloses the rights check, and the access token step is outermost. Changing the nesting
    // would change what the audit step encloses.
    server.addRoute(
        method, path, {},
        gate.getAccessToken(audit.audit(gate.authorizeWithConn(bindHandler(member, handler), {changeServerSettings()}),
                                        pair.objectType, pair.operation)));
}

}  // namespace

void addServerSettingsRoutes(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate,
                             const std::shared_ptr<web::AuditHandler>& audit, web::AsyncRequestsHandler* pool,
                             const ServerSettingsHandlers& handlers)
{
    // Checked before any route is added, because the audited groups below dereference the pointer.
    // It throws even when the handlers given have no audited route.
    if (!audit)
        throw std::logic_error("The server settings routes need an audit handler");
    if (const auto& config = handlers.config)
    {
        using web::ConfigHandler;
        addAuthorized(webConsole, gate, pool, "GET", R"(/FRONTEND/CONFIG/(\w+))", {"ENTRY"},
                      &ConfigHandler::getConfigValue, config, {});
        // For "/FRONTEND/CONFIG/abc/1" ENTRY is abc and VALUE is 1. The groups take only letters,
        // digits and underscores, so a value such as "a.b" does not fit the second one; the POST
        // route reaches the same member without captures.
        addAudited(webConsole, gate, *audit, pool, "PUT", R"(/FRONTEND/CONFIG/(\w+)/(\w+))", {"ENTRY", "VALUE"},
                   &ConfigHandler::setConfigValue, config);
        addAudited(webConsole, gate, *audit, pool, "POST", "/FRONTEND/CONFIG", {}, &ConfigHandler::setConfigValue,
                   config);
        addAudited(webConsole, gate, *audit, pool, "DELETE", R"(/FRONTEND/CONFIG/(\w+))", {"ENTRY"},
                   &ConfigHandler::removeConfigValue, config);
    }
    if (const auto& health = handlers.health)
    {
        // Monitors ask without a session.
        webConsole.addRoute("GET", "/health", {}, bindHandler(&web::HealthCheckHandler::fullStatus, health));
        // Like "/health", this is added without the gate and without the pool.
        webConsole.addRoute("GET", "/health/events-ingress", {},
                            bindHandler(&web::HealthCheckHandler::dbOnlyStatus, health));
    }
    // The dot in the script's path is escaped because paths are patterns: a bare dot would stand
    // for any character.
    if (const auto& serverInfo = handlers.serverInfo)
    {
        using web::ServerInfoHandler;
        // The console loads its constants before anyone has logged in.
        webConsole.addRoute("GET", R"(/serverInfo\.js)", {},
                            bindHandler(&ServerInfoHandler::getServerInfoScript, serverInfo));
        addAuthorized(webConsole, gate, pool, "GET", "/FRONTEND/SERVER/SETTINGS", {},
                      &ServerInfoHandler::getServerSettings, serverInfo, {});
        addAudited(webConsole, gate, *audit, pool, "POST", "/FRONTEND/SERVER/SETTINGS", {},
                   &ServerInfoHandler::setServerSettings, serverInfo);
        // Has a path of its own, so it needs its own audit pair beside the one for saving the
        // settings.
        addAudited(webConsole, gate, *audit, pool, "POST", "/FRONTEND/SERVER/SETTINGS/CLEARCASTORE", {},
                   &ServerInfoHandler::clearCaStore, serverInfo);
    }
    // These two use the helper that takes no pool, because their members expect the connection.
    if (const auto& remlink = handlers.remlink)
    {
        using web::RemlinkRestHandler;
        addAuditedWithConnection(webConsole, gate, *audit, "POST", "/FRONTEND/REMLINK/ENABLE",
                                 &RemlinkRestHandler::remlinkEnable, remlink);
        addAuditedWithConnection(webConsole, gate, *audit, "POST", "/FRONTEND/REMLINK/DISABLE",
                                 &RemlinkRestHandler::remlinkDisable, remlink);
    }
    // All three routes ask for a session but no particular right, and none of them is audited.
    if (const auto& chatbot = handlers.chatbot)
    {
        addAuthorized(webConsole, gate, pool, "POST", "/FRONTEND/CHATBOT/AVAILABILITY", {},
                      &web::ChatbotHandler::checkAvailability, chatbot, {});
        addAuthorized(webConsole, gate, pool, "POST", "/FRONTEND/CHATBOT/INCIDENT", {},
                      &web::ChatbotHandler::askIncident, chatbot, {});
        addAuthorized(webConsole, gate, pool, "POST", "/FRONTEND/CHATBOT/RATE", {}, &web::ChatbotHandler::rateResponse,
                      chatbot, {});
    }
    if (const auto& notifications = handlers.notifications)
    {
        using web::NotificationsRestHandler;
        // Any session sees the list; what a resolution changes is checked against the caller's rights.
        addAuthorized(webConsole, gate, pool, "GET|POST", R"(/FRONTEND/NOTIFICATIONS/(\d+))", {"PAGE"},
                      &NotificationsRestHandler::notifications, notifications, {});
        addAuthorized(webConsole, gate, pool, "GET", "/FRONTEND/NOTIFICATIONS/CHECKACTIVE", {},
                      &NotificationsRestHandler::checkActiveNotifications, notifications, {});
        // The empty list at the end is needed: leaving it out would bring back the default right
        // to change server settings and shut out other sessions.
        addAudited(webConsole, gate, *audit, pool, "POST", "/FRONTEND/NOTIFICATIONS/RESOLVE", {},
                   &NotificationsRestHandler::resolveNotifications, notifications, {});
        // The group also admits hyphens, which \w alone would not, so an id such as "news-12" is
        // captured whole.
        addAuthorized(webConsole, gate, pool, "POST", R"(/FRONTEND/ANNOUNCEMENT/CLOSE/([\w-]+))", {"PUBLICID"},
                      &NotificationsRestHandler::closeAnnouncement, notifications, {});
    }
}

}  // namespace application

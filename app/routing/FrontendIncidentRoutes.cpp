/*
 * Builds the tables that tie the console's incident and comment URLs to handler members, and
 * registers them on the web server. Each row gives the HTTP methods, a path pattern, names for its
 * capture groups, the member to call and the rights to ask for. When a cloud handler is passed,
 * its table is compared with the local one by method and path, and a local row with a match is
 * left out. The remaining rows go through one helper, which decides from the path whether a
 * request runs in the background. The comment routes come last and don't depend on which incident
 * handler is in use.
 */
#include "app/routing/FrontendIncidentRoutes.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "app/routing/HandlerRouteBinding.h"
#include "app/routing/RouteAssignments.h"
#include "web/auth/AuditHandler.h"
#include "web/auth/RequestAuthHandler.h"
#include "web/handlers/CommentsHandler.h"
#include "web/handlers/IncidentRights.h"
#include "web/handlers/IncidentsHandler.h"
#include "web/handlers/KelvoIncidentsHandler.h"
#include "web/rest/AsyncRequestsHandler.h"
#include "web/server/AsioServerBase.h"

namespace application
{

namespace incident_routes_detail
{

// The console's read routes that may be answered 202 run in the background.
template <typename Handler>
void addFrontendHandlerRoute(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate,
                             const std::shared_ptr<Handler>& handler, const FrontendRouteBindings& bindings,
                             HandlerRoute<Handler> route)
{
    // Worked out before the call below because arguments are evaluated in no fixed order: a path
    // read beside std::move(route) could come from a moved-from route. Only the path is passed, so
    // rows that share a path but differ in method, such as GET and PUT on GRAPHBLOB, get the same
    // answer.
    const bool background = isAcceptedInBackground(route.path);
    addHandlerRoute(webConsole, gate, handler, bindings.audit, bindings.pool, background, std::move(route));
}

// Builds a new table on each call, so the caller may move rows out of it. The rights list that
// ends each row is empty here; a new row that needs a fixed right has to name it there or check it
// in its member.
std::vector<HandlerRoute<web::IncidentsHandler>> incidentRoutes()
{
    using web::IncidentsHandler;
    // Names pair with capture groups from left to right: /FRONTEND/INCIDENTS/STATUS/3/REASON/7
    // gives STATUS 3 and STATUSREASON 7. The REASON part is optional, so
    // /FRONTEND/INCIDENTS/STATUS/3 matches too and leaves the second group unset; the (?:...)
    // around it doesn't capture and so takes no name. NEW and CURRENT can't be taken for an
    // incident id, as the id pattern admits only digits, the letters a to f and hyphens.
    return {
        {"GET|POST", "/FRONTEND/INCIDENTS/(\\d+)", {"PAGE"}, &IncidentsHandler::incidents, {}},
        {"POST", "/FRONTEND/INCIDENT/NEW", {}, &IncidentsHandler::newIncident, {}},
        {"POST", "/FRONTEND/INCIDENT/CURRENT", {}, &IncidentsHandler::getIncident, {}},
        {"POST",
         "/FRONTEND/INCIDENT/CURRENT/([\\da-f\\-]+)",
         {"INCIDENT_ID"},
         &IncidentsHandler::markCurrentIncident,
         {}},
        {"PUT", "/FRONTEND/INCIDENT/([\\da-f\\-]+)", {"INCIDENT_ID"}, &IncidentsHandler::editIncident, {}},
        {"POST", "/FRONTEND/INCIDENT/([\\da-f\\-]+)", {"INCIDENT_ID"}, &IncidentsHandler::getIncident, {}},
        {"POST", "/FRONTEND/INCIDENTS/ASSIGNEE/([\\w-]+)", {"UUID"}, &IncidentsHandler::incidentsAssignee, {}},
        {"POST",
         "/FRONTEND/INCIDENTS/STATUS/(\\d+)(?:/REASON/(\\d+))?",
         {"STATUS", "STATUSREASON"},
         &IncidentsHandler::incidentsStatus,
         {}},
        {"POST", "/FRONTEND/INCIDENTS/ACCESS_GROUP", {}, &IncidentsHandler::updateIncidentsAccessGroup, {}},
        {"GET", "/FRONTEND/WEB-CONSOLE-USERS", {}, &IncidentsHandler::webConsoleUsers, {}},
        {"GET",
         "/FRONTEND/INCIDENT/([\\da-f\\-]+)/COMPUTERS",
         {"INCIDENT_ID"},
         &IncidentsHandler::getIncidentComputers,
         {}},
        {"GET",
         "/FRONTEND/INCIDENT/([\\da-f\\-]+)/PROCESSES",
         {"INCIDENT_ID"},
         &IncidentsHandler::getIncidentProcesses,
         {}},
        {"GET|POST", "/FRONTEND/DASHBOARD/INCIDENTS/COUNTBY", {}, &IncidentsHandler::dashboardIncidentsCountBy, {}},
        {"POST", "/FRONTEND/DASHBOARD/INCIDENTS/BYAUTHOR", {}, &IncidentsHandler::dashboardIncidentCountByAuthor, {}},
        {"POST", "/FRONTEND/DASHBOARD/INCIDENTS/TIMELINE", {}, &IncidentsHandler::dashboardIncidentsTimeline, {}},
        {"GET",
         "/FRONTEND/INCIDENTS/([\\da-f\\-]+)/OBJECTS",
         {"INCIDENT_ID"},
         &IncidentsHandler::getIncidentObjects,
         {}},
        {"GET", "/FRONTEND/INCIDENTS/([\\da-f\\-]+)/GRAPH", {"INCIDENT_ID"}, &IncidentsHandler::getIncidentGraph, {}},
        {"PUT",
         "/FRONTEND/INCIDENTS/([\\da-f\\-]+)/GRAPHBLOB/([\\w-]+)",
         {"INCIDENT_ID", "GRAPH_HASH"},
         &IncidentsHandler::putIncidentGraphBlob,
         {}},
        {"GET",
         "/FRONTEND/INCIDENTS/([\\da-f\\-]+)/GRAPHBLOB/([\\w-]+)",
         {"INCIDENT_ID", "GRAPH_HASH"},
         &IncidentsHandler::getIncidentGraphBlob,
         {}},
        {"POST", "/FRONTEND/INCIDENTS/([\\da-f\\-]+)/OBJECTS", {"INCIDENT_ID"}, &IncidentsHandler::incidentObjects, {}},
        {"DELETE",
         "/FRONTEND/INCIDENTS/([\\da-f\\-]+)/OBJECTS",
         {"INCIDENT_ID"},
         &IncidentsHandler::removeIncidentObjects,
         {}},
        {"GET",
         "/FRONTEND/INCIDENT/([\\da-f\\-]+)/MODULES",
         {"INCIDENT_ID"},
         &IncidentsHandler::getIncidentModules,
         {}},
    };
}

std::vector<HandlerRoute<web::CommentsHandler>> commentRoutes()
{
    using web::CommentsHandler;
    // Fetched once and copied into the three rows that change comments, so they can't drift apart
    // in what they ask for. Reading comments names no right.
    const taliso::AccessRight editNotes = web::incident_rights::editNotes();
    return {
        {"POST", "/FRONTEND/COMMENTS", {}, &CommentsHandler::getComments, {}},
        {"PUT", "/FRONTEND/COMMENTS/ADD", {}, &CommentsHandler::addComments, {editNotes}},
        {"PUT", "/FRONTEND/COMMENT/UPDATE", {}, &CommentsHandler::updateComment, {editNotes}},
        {"DELETE", "/FRONTEND/COMMENT", {}, &CommentsHandler::deleteComment, {editNotes}},
    };
}

// The routes the cloud incident service answers when it is in use; the others stay with the local handler.
std::vector<HandlerRoute<web::KelvoIncidentsHandler>> cloudIncidentRoutes()
{
    using web::KelvoIncidentsHandler;
    // Method and path have to be spelled exactly as in incidentRoutes, because rows are matched by
    // comparing their text. If one character differed, the local row would stay and both handlers
    // would be registered. As the tables stand, only GET /FRONTEND/WEB-CONSOLE-USERS has no
    // counterpart here.
    return {
        {"GET|POST", "/FRONTEND/INCIDENTS/(\\d+)", {"PAGE"}, &KelvoIncidentsHandler::incidents, {}},
        {"POST", "/FRONTEND/INCIDENT/NEW", {}, &KelvoIncidentsHandler::newIncident, {}},
        {"PUT", "/FRONTEND/INCIDENT/([\\da-f\\-]+)", {"INCIDENT_ID"}, &KelvoIncidentsHandler::editIncident, {}},
        {"POST", "/FRONTEND/INCIDENT/CURRENT", {}, &KelvoIncidentsHandler::getIncident, {}},
        {"POST",
         "/FRONTEND/INCIDENT/CURRENT/([\\da-f\\-]+)",
         {"INCIDENT_ID"},
         &KelvoIncidentsHandler::markCurrentIncident,
         {}},
        {"POST", "/FRONTEND/INCIDENT/([\\da-f\\-]+)", {"INCIDENT_ID"}, &KelvoIncidentsHandler::getIncident, {}},
        {"GET",
         "/FRONTEND/INCIDENT/([\\da-f\\-]+)/COMPUTERS",
         {"INCIDENT_ID"},
         &KelvoIncidentsHandler::getIncidentComputers,
         {}},
        {"GET",
         "/FRONTEND/INCIDENT/([\\da-f\\-]+)/MODULES",
         {"INCIDENT_ID"},
         &KelvoIncidentsHandler::getIncidentModules,
         {}},
        {"GET",
         "/FRONTEND/INCIDENT/([\\da-f\\-]+)/PROCESSES",
         {"INCIDENT_ID"},
         &KelvoIncidentsHandler::getIncidentProcesses,
         {}},
        {"POST", "/FRONTEND/INCIDENTS/ASSIGNEE/([\\w-]+)", {"UUID"}, &KelvoIncidentsHandler::incidentsAssignee, {}},
        {"POST",
         "/FRONTEND/INCIDENTS/STATUS/(\\d+)(?:/REASON/(\\d+))?",
         {"STATUS", "STATUSREASON"},
         &KelvoIncidentsHandler::incidentsStatus,
         {}},
        {"POST", "/FRONTEND/INCIDENTS/ACCESS_GROUP", {}, &KelvoIncidentsHandler::updateIncidentsAccessGroup, {}},
        {"GET|POST",
         "/FRONTEND/DASHBOARD/INCIDENTS/COUNTBY",
         {},
         &KelvoIncidentsHandler::dashboardIncidentsCountBy,
         {}},
        {"POST",
         "/FRONTEND/DASHBOARD/INCIDENTS/BYAUTHOR",
         {},
         &KelvoIncidentsHandler::dashboardIncidentCountByAuthor,
         {}},
        {"POST", "/FRONTEND/DASHBOARD/INCIDENTS/TIMELINE", {}, &KelvoIncidentsHandler::dashboardIncidentsTimeline, {}},
        {"GET",
         "/FRONTEND/INCIDENTS/([\\da-f\\-]+)/OBJECTS",
         {"INCIDENT_ID"},
         &KelvoIncidentsHandler::getIncidentObjects,
         {}},
        {"GET",
         "/FRONTEND/INCIDENTS/([\\da-f\\-]+)/GRAPH",
         {"INCIDENT_ID"},
         &KelvoIncidentsHandler::getIncidentGraph,
         {}},
        {"PUT",
         "/FRONTEND/INCIDENTS/([\\da-f\\-]+)/GRAPHBLOB/([\\w-]+)",
         {"INCIDENT_ID", "GRAPH_HASH"},
         &KelvoIncidentsHandler::putIncidentGraphBlob,
         {}},
        {"GET",
         "/FRONTEND/INCIDENTS/([\\da-f\\-]+)/GRAPHBLOB/([\\w-]+)",
         {"INCIDENT_ID", "GRAPH_HASH"},
         &KelvoIncidentsHandler::getIncidentGraphBlob,
         {}},
        {"POST",
         "/FRONTEND/INCIDENTS/([\\da-f\\-]+)/OBJECTS",
         {"INCIDENT_ID"},
         &KelvoIncidentsHandler::incidentObjects,
         {}},
        {"DELETE",
         "/FRONTEND/INCIDENTS/([\\da-f\\-]+)/OBJECTS",
         {"INCIDENT_ID"},
         &KelvoIncidentsHandler::removeIncidentObjects,
         {}},
    };
}

}  // namespace incident_routes_detail

// Works in three passes: local incident rows without a cloud match, cloud rows, comment rows. The
// local handler is needed even when cloudIncidents is set, because the web console users route
// stays bound to it.
void addFrontendIncidentRoutes(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate,
                               const std::shared_ptr<web::IncidentsHandler>& incidents,
                               const std::shared_ptr<web::CommentsHandler>& comments,
                               const FrontendRouteBindings& bindings,
                               const std::shared_ptr<web::KelvoIncidentsHandler>& cloudIncidents)
{
    using incident_routes_detail::addFrontendHandlerRoute;
    std::vector<HandlerRoute<web::KelvoIncidentsHandler>> cloudRoutes;
    // With a null cloudIncidents the table stays empty: the test below then finds no match, the
    // whole local table is registered and the cloud loop does nothing.
    if (cloudIncidents)
        cloudRoutes = incident_routes_detail::cloudIncidentRoutes();
    // The parameters are generic because local and cloud rows are different HandlerRoute types.
    // Captures, member and rights play no part in the match.
    const auto servedByCloud = [&cloudRoutes](const auto& route) {
        return std::any_of(cloudRoutes.begin(), cloudRoutes.end(), [&route](const auto& cloud) {
            // Making one side a std::string compares characters, where two C string pointers would
            // be compared by address. The method counts as a whole, so a cloud row for GET
            // wouldn't replace a local one for GET|POST.
            return std::string(cloud.method) == route.method && std::string(cloud.path) == route.path;
        });
    };
    // The table returned by the call lives until the loop ends, so its rows can be given away one
    // at a time, each after the test has read it.
    for (auto& route : incident_routes_detail::incidentRoutes())
        if (!servedByCloud(route))
            addFrontendHandlerRoute(webConsole, gate, incidents, bindings, std::move(route));
    // Has to follow the local loop: servedByCloud looks into this same vector, and moving the rows
    // out earlier would leave it comparing against moved-from routes.
    for (auto& route : cloudRoutes)
        addFrontendHandlerRoute(webConsole, gate, cloudIncidents, bindings, std::move(route));
    for (auto& route : incident_routes_detail::commentRoutes())
        addFrontendHandlerRoute(webConsole, gate, comments, bindings, std::move(route));
}

}  // namespace application

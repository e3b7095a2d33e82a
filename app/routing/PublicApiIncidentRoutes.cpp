// The public incident routes (incidents, their comments and their objects) and the public process routes.
#include <string>
#include <vector>

#include "app/routing/PublicApiRoutes.h"
#include "web/handlers/IncidentRights.h"
#include "web/publicapi/PublicApiHandler.h"

namespace application
{

namespace public_incident_routes_detail
{

web::RequestAuthHandler::Rights incidentWrite()
{
    return {web::incident_rights::createEditIncidents()};
}

// "/API/V1/INCIDENTS/<id>/<kind>": add objects of one kind, list them, and remove one.
template <ah::DatabaseObjectType Type>
void registerIncidentObjectRoutes(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate,
                                  const std::shared_ptr<web::PublicApiHandler>& handler,
                                  const PublicApiRouteBindings& bindings, const std::string& kind)
{
    using web::PublicApiHandler;
    const std::string objects = R"(/API/V1/INCIDENTS/([\da-f\-]+)/)" + kind;
    const std::string object = objects + R"(/(\d+))";
    addPublicApiRoute(
        webConsole, gate, handler, bindings,
        {"PUT", objects.c_str(), {"INCIDENT_ID"}, &PublicApiHandler::newIncidentObjects<Type>, incidentWrite()});
    addPublicApiRoute(webConsole, gate, handler, bindings,
                      {"GET", objects.c_str(), {"INCIDENT_ID"}, &PublicApiHandler::getIncidentObjects<Type>, {}});
    addPublicApiRoute(webConsole, gate, handler, bindings,
                      {"DELETE",
                       object.c_str(),
                       {"INCIDENT_ID", "OBJECT_ID"},
                       &PublicApiHandler::deleteIncidentObjects<Type>,
                       incidentWrite()});
}

}  // namespace public_incident_routes_detail

void registerPublicApiIncidentRoutes(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate,
                                     const std::shared_ptr<web::PublicApiHandler>& handler,
                                     const PublicApiRouteBindings& bindings)
{
    using public_incident_routes_detail::incidentWrite;
    using public_incident_routes_detail::registerIncidentObjectRoutes;
    using web::PublicApiHandler;
    const std::vector<PublicApiRoute> routes{
        {"POST", "/API/V1/INCIDENTS", {}, &PublicApiHandler::newIncident, incidentWrite()},
        {"PATCH",
         R"(/API/V1/INCIDENTS/([\da-f\-]+))",
         {"INCIDENT_ID"},
         &PublicApiHandler::editIncident,
         incidentWrite()},
        {"GET", R"(/API/V1/INCIDENTS/([\da-f\-]+))", {"INCIDENT_ID"}, &PublicApiHandler::getIncident, {}},
        {"GET", R"(/API/V1/INCIDENTS(\?.+)?)", {"QUERY"}, &PublicApiHandler::getIncidents, {}},
        {"PUT",
         R"(/API/V1/INCIDENTS/(\d+)/COMMENTS)",
         {"INCIDENT_ID"},
         &PublicApiHandler::newIncidentComment,
         incidentWrite()},
        {"GET", R"(/API/V1/INCIDENTS/(\d+)/COMMENTS)", {"INCIDENT_ID"}, &PublicApiHandler::getIncidentComments, {}},
        {"PATCH",
         R"(/API/V1/INCIDENTS/(\d+)/COMMENTS/([\w-]+))",
         {"INCIDENT_ID", "COMMENT_UUID"},
         &PublicApiHandler::editIncidentComment,
         incidentWrite()},
        {"DELETE",
         R"(/API/V1/INCIDENTS/(\d+)/COMMENTS/([\w-]+))",
         {"INCIDENT_ID", "COMMENT_UUID"},
         &PublicApiHandler::deleteIncidentComment,
         incidentWrite()},
    };
    for (const PublicApiRoute& route : routes)
        addPublicApiRoute(webConsole, gate, handler, bindings, route);
    registerIncidentObjectRoutes<ah::DatabaseObjectType::Executable>(webConsole, gate, handler, bindings, "MODULES");
    registerIncidentObjectRoutes<ah::DatabaseObjectType::Process>(webConsole, gate, handler, bindings, "PROCESSES");
    registerIncidentObjectRoutes<ah::DatabaseObjectType::Computer>(webConsole, gate, handler, bindings, "COMPUTERS");
    registerIncidentObjectRoutes<ah::DatabaseObjectType::Alarm>(webConsole, gate, handler, bindings, "DETECTIONS");
    const std::vector<PublicApiRoute> graphRoutes{
        {"POST",
         R"(/API/V1/INCIDENTS/(\d+)/NODES)",
         {"INCIDENT_ID"},
         &PublicApiHandler::newIncidentNodes,
         incidentWrite()},
        {"DELETE",
         R"(/API/V1/INCIDENTS/(\d+)/NODES/([\w-]+))",
         {"INCIDENT_ID", "NODE_UUID"},
         &PublicApiHandler::deleteIncidentNode,
         incidentWrite()},
        {"GET", R"(/API/V1/INCIDENTS/(\d+)/NODES)", {"INCIDENT_ID"}, &PublicApiHandler::getIncidentNodes, {}},
        {"POST",
         R"(/API/V1/INCIDENTS/(\d+)/EDGES)",
         {"INCIDENT_ID"},
         &PublicApiHandler::newIncidentEdges,
         incidentWrite()},
        {"DELETE",
         R"(/API/V1/INCIDENTS/(\d+)/EDGES/([\w-]+))",
         {"INCIDENT_ID", "EDGE_UUID"},
         &PublicApiHandler::deleteIncidentEdge,
         incidentWrite()},
        {"GET", R"(/API/V1/INCIDENTS/(\d+)/EDGES)", {"INCIDENT_ID"}, &PublicApiHandler::getIncidentEdges, {}},
    };
    for (const PublicApiRoute& route : graphRoutes)
        addPublicApiRoute(webConsole, gate, handler, bindings, route);
}

void registerPublicApiProcessRoutes(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate,
                                    const std::shared_ptr<web::PublicApiHandler>& handler,
                                    const PublicApiRouteBindings& bindings)
{
    using web::PublicApiHandler;
    const std::vector<PublicApiRoute> routes{
        {"GET", R"(/API/V1/PROCESSES/([\w-]+)(\?.+)?)", {"PROCESS", "QUERY"}, &PublicApiHandler::getProcessLegacy, {}},
        {"GET", R"(/API/V2/PROCESSES/([\w-]+)(\?.+)?)", {"PROCESS", "QUERY"}, &PublicApiHandler::getProcess, {}},
        {"POST", "/API/V1/KELVOPROCESSES", {}, &PublicApiHandler::getKelvoProcesses, {}},
        {"POST",
         R"(/API/V1/PROCESSTREE/([\w-]+)(\?.+)?)",
         {"PROCESS", "QUERY"},
         &PublicApiHandler::getProcessTreeLegacy,
         {}},
        {"POST", R"(/API/V2/PROCESSTREE/([\w-]+)(\?.+)?)", {"PROCESS", "QUERY"}, &PublicApiHandler::getProcessTree, {}},
    };
    for (const PublicApiRoute& route : routes)
        addPublicApiRoute(webConsole, gate, handler, bindings, route);
}

}  // namespace application

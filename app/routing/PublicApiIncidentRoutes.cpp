// The public incident routes (incidents, their comments and their objects) and the public process routes.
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

}  // namespace public_incident_routes_detail

void registerPublicApiIncidentRoutes(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate,
                                     const std::shared_ptr<web::PublicApiHandler>& handler,
                                     const PublicApiRouteBindings& bindings)
{
    using public_incident_routes_detail::incidentWrite;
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
        {"PUT",
         R"(/API/V1/INCIDENTS/([\da-f\-]+)/MODULES)",
         {"INCIDENT_ID"},
         &PublicApiHandler::newIncidentModules,
         incidentWrite()},
        {"GET",
         R"(/API/V1/INCIDENTS/([\da-f\-]+)/MODULES)",
         {"INCIDENT_ID"},
         &PublicApiHandler::getIncidentModules,
         {}},
        {"DELETE",
         R"(/API/V1/INCIDENTS/([\da-f\-]+)/MODULES/(\d+))",
         {"INCIDENT_ID", "OBJECT_ID"},
         &PublicApiHandler::deleteIncidentModules,
         incidentWrite()},
        {"PUT",
         R"(/API/V1/INCIDENTS/([\da-f\-]+)/PROCESSES)",
         {"INCIDENT_ID"},
         &PublicApiHandler::newIncidentProcesses,
         incidentWrite()},
        {"GET",
         R"(/API/V1/INCIDENTS/([\da-f\-]+)/PROCESSES)",
         {"INCIDENT_ID"},
         &PublicApiHandler::getIncidentProcesses,
         {}},
        {"DELETE",
         R"(/API/V1/INCIDENTS/([\da-f\-]+)/PROCESSES/(\d+))",
         {"INCIDENT_ID", "OBJECT_ID"},
         &PublicApiHandler::deleteIncidentProcesses,
         incidentWrite()},
        {"PUT",
         R"(/API/V1/INCIDENTS/([\da-f\-]+)/COMPUTERS)",
         {"INCIDENT_ID"},
         &PublicApiHandler::newIncidentComputers,
         incidentWrite()},
        {"GET",
         R"(/API/V1/INCIDENTS/([\da-f\-]+)/COMPUTERS)",
         {"INCIDENT_ID"},
         &PublicApiHandler::getIncidentComputers,
         {}},
        {"DELETE",
         R"(/API/V1/INCIDENTS/([\da-f\-]+)/COMPUTERS/(\d+))",
         {"INCIDENT_ID", "OBJECT_ID"},
         &PublicApiHandler::deleteIncidentComputers,
         incidentWrite()},
        {"PUT",
         R"(/API/V1/INCIDENTS/([\da-f\-]+)/DETECTIONS)",
         {"INCIDENT_ID"},
         &PublicApiHandler::newIncidentDetections,
         incidentWrite()},
        {"GET",
         R"(/API/V1/INCIDENTS/([\da-f\-]+)/DETECTIONS)",
         {"INCIDENT_ID"},
         &PublicApiHandler::getIncidentDetections,
         {}},
        {"DELETE",
         R"(/API/V1/INCIDENTS/([\da-f\-]+)/DETECTIONS/(\d+))",
         {"INCIDENT_ID", "OBJECT_ID"},
         &PublicApiHandler::deleteIncidentDetections,
         incidentWrite()},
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
    for (const PublicApiRoute& route : routes)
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

/*
 * Registers the console's link routes on a server, each a small lambda that passes the request to
 * a handler method and ignores the body and the connection. The handlers are built once, at
 * registration, and shared by the routes that use them. They are held through shared pointers in
 * the lambdas, so nothing local to these functions has to outlive the call.
 */
#include "app/routing/ConsoleLinkRoutes.h"

#include <utility>

#include "web/handlers/AuditLinkHandler.h"
#include "web/handlers/DetectionsLinkHandler.h"
#include "web/handlers/EndpointsLinkHandler.h"
#include "web/handlers/IPublicBaseUrl.h"
#include "web/handlers/IncidentsLinkHandler.h"
#include "web/server/AsioServerBase.h"

namespace application
{

void addConsoleLinkRoutes(impl::AsioServerBase& server, std::shared_ptr<const web::IPublicBaseUrl> baseUrl)
{
    // baseUrl must not be null. The handler is built first because the capture below moves the
    // pointer away.
    auto handler = std::make_shared<web::AuditLinkHandler>(*baseUrl);
    // The route owns the address its handler reads, so neither outlives the other.
    server.addRoute(web::AuditLinkHandler::routeMethods, web::AuditLinkHandler::routePath,
                    web::AuditLinkHandler::routeCaptures(),
                    [baseUrl = std::move(baseUrl), handler](const web::HttpRequest& request, web::HttpRequestBodyView,
                                                            std::shared_ptr<web::IConnection>) {
                        return handler->handleAuditLink(request);
                    });
}

void addConsoleDeepLinkRoutes(impl::AsioServerBase& server, std::shared_ptr<const web::IPublicBaseUrl> baseUrl,
                              ConsoleDeepLinkData data, std::function<bool()> cloudIncidents)
{
    // The order matters: this handler takes a copy of data.machines, and the next one moves the
    // original out.
    auto detections = std::make_shared<web::DetectionsLinkHandler>(data.machines, std::move(data.alarms), *baseUrl);
    auto endpoints = std::make_shared<web::EndpointsLinkHandler>(std::move(data.machines), *baseUrl);
    // cloudIncidents is handed over as a function and not called here, so registration does not
    // fix its answer.
    auto incidents = std::make_shared<web::IncidentsLinkHandler>(*baseUrl, std::move(cloudIncidents));
    // Every route keeps the address its handler reads.
    const auto bind = [&](const char* path, std::vector<std::string> captures, auto handler, auto method) {
        // The outer lambda refers to locals, which is fine because it is used only within this
        // function. The stored one copies baseUrl, handler and method, since it runs after the
        // function has returned.
        server.addRoute(
            "GET", path, std::move(captures),
            [baseUrl, handler, method](const web::HttpRequest& request, web::HttpRequestBodyView,
                                       std::shared_ptr<web::IConnection>) { return ((*handler).*method)(request); });
    };
    bind(web::DetectionsLinkHandler::listPath, web::DetectionsLinkHandler::listCaptures(), detections,
         &web::DetectionsLinkHandler::detectionsLink);
    // The exclusion and the detection routes take the same captures and share one handler; path
    // and method tell them apart.
    bind(web::DetectionsLinkHandler::exclusionPath, web::DetectionsLinkHandler::detailCaptures(), detections,
         &web::DetectionsLinkHandler::detectionExclusionLink);
    bind(web::DetectionsLinkHandler::detectionPath, web::DetectionsLinkHandler::detailCaptures(), detections,
         &web::DetectionsLinkHandler::detectionLink);
    bind(web::EndpointsLinkHandler::endpointPath, web::EndpointsLinkHandler::endpointCaptures(), endpoints,
         &web::EndpointsLinkHandler::endpointLink);
    bind(web::IncidentsLinkHandler::listPath, web::IncidentsLinkHandler::listCaptures(), incidents,
         &web::IncidentsLinkHandler::incidentsLink);
    bind(web::IncidentsLinkHandler::incidentPath, web::IncidentsLinkHandler::incidentCaptures(), incidents,
         &web::IncidentsLinkHandler::incidentLink);
}

}  // namespace application

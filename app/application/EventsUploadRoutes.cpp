/*
 * Connects the PUT paths for event uploads to one upload handler. Each path carries its own route
 * kind, which decides whether a bundle UUID is required and is passed on to the handler. The
 * machine key and UUID are checked before the upload; its outcome then becomes either an error
 * reply or a plain 200.
 */
#include "app/application/EventsUploadRoutes.h"

#include <optional>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "agents/control/MachineKeyArgument.h"
#include "events/ingestion/IEventsUploadHandler.h"
#include "web/http/ErrorReplies.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"
#include "web/server/AsioServerBase.h"

namespace application
{

namespace
{

bool takesUuid(events::UploadRoute route)
{
    return route == events::UploadRoute::WithUuid || route == events::UploadRoute::WithUuidSynchronous;
}

web::HttpReply answerUpload(events::IEventsUploadHandler& handler, events::UploadRoute route,
                            const web::HttpRequest& request, web::HttpRequestBodyView body)
{
    utils::MachineKey computer;
    // Stays all zero on the routes without a UUID and is handed to the handler like that.
    boost::uuids::uuid bundleUuid{};
    if (!control_channel::getMachineKey(request, computer) ||
        (takesUuid(route) && !request.getUuidArgument(bundleUuid, "UUID")))
    {
        // A request refused for its arguments never reaches upload(), so the upload time is
        // touched here instead.
        handler.touchLastUploadTime();
        return web::replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
    return replyForUpload(handler.upload(route, computer, bundleUuid, body.text()));
}

}  // namespace

web::HttpReply replyForUpload(events::UploadOutcome outcome)
{
    // An empty refusal means the upload was accepted.
    const std::optional<utils::ErrorCode> refusal = events::uploadRefusal(outcome);
    return refusal ? web::replyForErrorCode(*refusal) : web::HttpReply::stockReply(200);
}

void addEventsUploadRoutes(impl::AsioServerBase& server, const std::shared_ptr<events::IEventsUploadHandler>& handler)
{
    struct Route
    {
        const char* path;
        std::vector<std::string> captures;
        events::UploadRoute route;
    };
    // The last pattern also fits "/EVENTS/V2/abc", with "V2/abc" as the machine, so the narrower
    // paths are registered ahead of it.
    const Route routes[] = {
        {"/EVENTS_WITH_UUID/SYNCHRONOUSLY/(.+)/(.+)", {"MACHINE", "UUID"}, events::UploadRoute::WithUuidSynchronous},
        {"/EVENTS/SYNCHRONOUSLY/(.+)", {"MACHINE"}, events::UploadRoute::Synchronous},
        {"/EVENTS_WITH_UUID/(.+)/(.+)", {"MACHINE", "UUID"}, events::UploadRoute::WithUuid},
        {"/EVENTS/V2/(.+)", {"MACHINE"}, events::UploadRoute::V2},
        {"/EVENTS/(.+)", {"MACHINE"}, events::UploadRoute::Plain},
    };
    // Each lambda copies the route kind, as the table is gone after this call, and shares
    // ownership of the handler, which thus lives as long as the routes.
    for (const Route& route : routes)
        server.addRoute("PUT", route.path, route.captures,
                        [handler, kind = route.route](const web::HttpRequest& request, web::HttpRequestBodyView body,
                                                      std::shared_ptr<web::IConnection>) {
                            return answerUpload(*handler, kind, request, body);
                        });
}

}  // namespace application

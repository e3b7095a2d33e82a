#pragma once

#include "web/auth/Token.h"
#include "web/handlers/HandlerData.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace events
{
class IStoredEventsSource;
}  // namespace events
namespace da
{
class IProcessesData;
}  // namespace da

namespace web
{

class FrontendRouteContext;

// What a process did, as the process page lists it: files written and read, registry keys changed,
// connections, URLs, dropped executables and DNS resolutions, read from its stored events.
class FrontendProcessActionRoutes
{
public:
    // The database areas the family's routes call.
    using Data = HandlerData<da::IProcessesData>;

    // What the family's routes use beside the shared context; each may be empty (none without the console
    // services), with the effect its comment names.
    struct Collaborators
    {
        // The stored events the routes read; without it those routes answer 503.
        events::IStoredEventsSource* storedEvents = nullptr;
    };

    FrontendProcessActionRoutes(const FrontendRouteContext& context, Data data, Collaborators collaborators);

    // GET|POST "/FRONTEND/PROCESS/([a-zA-Z0-9|-]+)/ACTIONS/(\d+)" (arguments "PROCESS", "PAGE"): {"totalCount",
    // "actions", "computerId"}, what the page of the process's events did ("getTotalCount" true counts the
    // events); 400 without a body or for an id that is no number, 403 when the user may not see the
    // process's computer, 500 for a process that is not stored or events that cannot be read.
    HttpReply processActions(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

private:
    const FrontendRouteContext& m_context;
    Data m_data;
    const Collaborators m_collaborators;
};

}  // namespace web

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

// A computer's stored events as the console's events page reads them: a page of them, how many there are up to a time or
// an event, for the console to open the page that holds it, and the events between two times written
// to a text file that the console downloads later.
class FrontendComputerEventRoutes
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

    FrontendComputerEventRoutes(const FrontendRouteContext& context, Data data, Collaborators collaborators);

    // GET|POST "/FRONTEND/EVENTS/(\d+)/(\d+)/(\d+)" (arguments "MACHINE", "PROCESS", "PAGE"): {"entities"}, a
    // page of the computer's (or the group's) stored events, of the process (and with "includeSubprocesses"
    // its subprocesses) when it is not 0, under the console's column filters. A page past the middle of the
    // "totalCount" the console last counted is read from the end and arrives newest first.
    HttpReply events(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // GET|POST "/FRONTEND/EVENTS/(\d+)/(\d+)/COUNT" (arguments "MACHINE", "PROCESS"): {"totalCount"} of the
    // computer's (or the group's) stored events, of the process when it is not 0, before "date" and up to
    // "eventTo" when given, under the console's column filters. A computer of 0 is the process's own. 400
    // for no body or a "date" that is no ISO time, 403 for a node that is missing or not visible.
    HttpReply eventsCount(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // POST "/FRONTEND/DAILYEVENTS/(\d+)/(\d+)" (arguments "MACHINE", "PROCESS"), body {"date": {"from", "to"}}
    // (ISO times): {"uuid"} of an export that writes the events between the two times to a text file in the
    // downloads directory afterwards. 400 for no body or dates that are missing or no ISO times, 403 as above.
    HttpReply dailyEvents(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

private:
    const FrontendRouteContext& m_context;
    Data m_data;
    const Collaborators m_collaborators;
};

}  // namespace web

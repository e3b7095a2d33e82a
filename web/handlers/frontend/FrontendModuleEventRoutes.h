#pragma once

#include <memory>

#include "web/auth/Token.h"
#include "web/handlers/HandlerData.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace events
{
class FileWriterBase;
}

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
class IEventFilterRuleWriterFactory;

// What a module's processes did on one computer, read from the computer's stored events.
class FrontendModuleEventRoutes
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
        // The writer of the event-filter rule downloads; without it that download answers 503.
        const IEventFilterRuleWriterFactory* eventFilterRules = nullptr;
    };

    FrontendModuleEventRoutes(const FrontendRouteContext& context, Data data, Collaborators collaborators);

    // GET|POST "/FRONTEND/MODULE/(\d+)/COMPUTERS/(\d+)/EVENTS/(\d+)" (arguments "MODULE", "MACHINE", "PAGE"):
    // {"totalCount", "actions"} of the module's processes on the computer, a page of their stored events. 400
    // for an empty body or ids beyond range, 403 for a computer the tree does not hold or the user may not
    // see, 500 when the events cannot be read.
    HttpReply moduleModifications(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // GET|POST "/FRONTEND/MODULE/(\d+)/COMPUTERS/(\d+)/RAWEVENTS" and ".../EVENTSFILTER" (arguments
    // "MODULE", "MACHINE"): {"uuid"} of a download task that writes every stored event of the module's
    // processes on the computer into a file of the downloads directory named by that UUID, as a text dump
    // or as an event-filter rule. 400 for ids beyond range, 403 for a computer the tree does not hold or
    // the user may not see.
    HttpReply moduleRawEvents(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    HttpReply moduleEventsFilter(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // Their shared body, with the writer that makes the file.
    HttpReply processModuleEvents(const HttpRequest& request, const jwt::Token& token,
                                  std::shared_ptr<events::FileWriterBase> writer);

private:
    const FrontendRouteContext& m_context;
    Data m_data;
    const Collaborators m_collaborators;
};

}  // namespace web

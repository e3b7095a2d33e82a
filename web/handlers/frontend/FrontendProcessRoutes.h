#pragma once

#include "web/auth/Token.h"
#include "web/handlers/HandlerData.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace da
{
class IProcessesData;
}  // namespace da

namespace web
{

class FrontendRouteContext;

// The console's process views: the processes list, one process, whether the user may open it, and the
// console alerts of a group.
class FrontendProcessRoutes
{
public:
    // The database areas the family's routes call.
    using Data = HandlerData<da::IProcessesData>;

    FrontendProcessRoutes(const FrontendRouteContext& context, Data data);

    // POST "/FRONTEND/PROCESSES/(\d+)" (argument "PAGE"): the processes of the computers the user sees in
    // the body's group; 403 for a group the user may not see.
    HttpReply processes(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // GET|POST "/FRONTEND/PROCESS/([a-zA-Z0-9|-]+)" (argument "PROCESS", a decimal id): the process as one
    // object; 404 for an id that is no number or no stored process, or a process outside the body's group;
    // 403 when the user may not see the process's computer or the body's group.
    HttpReply process(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // POST "/FRONTEND/PROCESS/(\d+)/ACCESS" (argument "PROCESS"): {"access"}, whether the user may see the
    // process's computer; 404 for a process that is not stored.
    HttpReply processAccess(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // POST "/FRONTEND/ALERTS/(\d+)" (argument "PAGE"): the console alerts of the computers the user sees in
    // the body's group; 403 for a group the user may not see.
    HttpReply alerts(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

private:
    const FrontendRouteContext& m_context;
    Data m_data;
};

}  // namespace web

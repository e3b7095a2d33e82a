#pragma once

#include "web/auth/Token.h"
#include "web/handlers/HandlerData.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace da
{
class IModuleDetailsData;
}  // namespace da

namespace web
{

class FrontendRouteContext;

// The executables lists, one module's details and origins, and where a module was seen and run.
class FrontendModuleRoutes
{
public:
    // The database areas the family's routes call.
    using Data = HandlerData<da::IModuleDetailsData>;

    FrontendModuleRoutes(const FrontendRouteContext& context, Data data);

    // GET|POST "/FRONTEND/EXECUTABLES/(\d+)" (argument "PAGE"): the modules seen on the computers of the
    // request's group that the user sees; 403 for a group the user may not see.
    HttpReply executables(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // GET|POST "/FRONTEND/EXECUTABLE_INSTANCES/(\d+)" (argument "PAGE"): each module on each computer and
    // path under the request's group; 403 for a group the user may not see.
    HttpReply executableInstances(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // POST "/FRONTEND/PROCESS/(\d+)/SCRIPTS" (argument "PROCESS"): the process and its children that ran
    // scripts. The user must see both the request's group and the process's computer (403); 404 for a
    // process that is not stored.
    HttpReply processScripts(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // GET|POST "/FRONTEND/MODULE/(\d+)" (argument "MODULE"): the module's details as seen under the
    // request's group, with "auditLogAccess" telling whether the user may read the audit log there.
    HttpReply module(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // GET|POST "/FRONTEND/MODULE/(\d+)/ORIGINS" (argument "MODULE"): {"originEmails", "originUrls",
    // "originExecutables", "droppedExecutables"} as seen on the computers under the request's group that
    // the user sees.
    HttpReply moduleOrigins(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // GET|POST "/FRONTEND/MODULE/(\d+)/COMPUTERS/(\d+)" (arguments "MODULE", "PAGE"): the computers
    // under the request's group that saw the module.
    HttpReply whereSeen(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // GET|POST "/FRONTEND/MODULE/(\d+)/COMPUTERS/(\d+)/PROCESSES/(\d+)" (arguments "MODULE", "MACHINE",
    // "PAGE"): the processes on the computer that ran the module, or loaded it when it is a library. 500
    // for a computer the tree does not hold, 403 for one the user may not see, 400 for an unknown module or
    // ids beyond range.
    HttpReply executionHistory(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // POST "/FRONTEND/MODULE/FILTERINGRULE", body {"moduleId", "groupId"}: what a filtering rule for the module
    // in the group starts from. A group the user may not see gives way to the user's home group for rule
    // targets (403 when that is not in the tree either); 400 without both members, 500 for an unknown module.
    HttpReply getModuleFilteringRule(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

private:
    const FrontendRouteContext& m_context;
    Data m_data;
};

}  // namespace web

#pragma once

#include "web/auth/Token.h"
#include "web/handlers/HandlerData.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace da
{
class IProcessTreesData;
class IProcessesData;
}  // namespace da

namespace web
{

class FrontendRouteContext;

// The process page's tree: a process with its parent's id, or one node with its children and detections.
class FrontendProcessTreeRoutes
{
public:
    // The database areas the family's routes call.
    using Data = HandlerData<da::IProcessTreesData, da::IProcessesData>;

    FrontendProcessTreeRoutes(const FrontendRouteContext& context, Data data);

    // GET "/FRONTEND/PROCESSTREE/([a-zA-Z0-9-]+)/PARENT" (argument "PROCESS"): the process as a tree node with
    // "parentId"; 400 for an id that is no number, 404 for a process that is not stored, 403 when the user
    // may not see its computer.
    HttpReply processTreeParent(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // GET "/FRONTEND/PROCESSTREE/([a-zA-Z0-9-]+)/NODE/(\d+)/(\d+)" (arguments "PROCESS", "CHILD_LIMIT",
    // "ALARM_LIMIT"): the node with at most that many children and global detections, and the count of
    // its global detections.
    HttpReply processTreeNode(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // GET "/FRONTEND/PROCESSTREE/([a-zA-Z0-9-]+)/NODE/WITHPRIVATEDETECTIONS/(\d+)/(\d+)": the same with the
    // private detections too.
    HttpReply processTreeNodeWithPrivateDetections(const HttpRequest& request, HttpRequestBodyView body,
                                                   const jwt::Token& token);

    // The body of both node routes: 400 for an id or limit that is no number, 500 for a process that is
    // not stored, 403 when the user may not see its computer.
    HttpReply processTreeNodeImpl(const HttpRequest& request, const jwt::Token& token, bool withPrivateDetections);

private:
    const FrontendRouteContext& m_context;
    Data m_data;
};

}  // namespace web

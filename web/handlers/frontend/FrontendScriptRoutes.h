#pragma once

#include "web/auth/AuditHandler.h"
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

// The scripts agents reported: the list, its groupings and count under a computer group, and marking the
// selected scripts safe or unsafe.
class FrontendScriptRoutes
{
public:
    // The database areas the family's routes call.
    using Data = HandlerData<da::IProcessesData>;

    FrontendScriptRoutes(const FrontendRouteContext& context, Data data);

    // Scripts. "GET|POST /FRONTEND/SCRIPTS/(\d+)" and ".../GROUPS/(\d+)" (PAGE), "POST
    // /FRONTEND/SCRIPTS/COUNT": the scripts grid under the request's group (403 for a group the caller may
    // not see).
    HttpReply scripts(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    HttpReply scriptsCount(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    HttpReply scriptsGroups(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // "POST /FRONTEND/SCRIPTS/SAFE" and ".../UNSAFE": marks the selected scripts; {"affectedRows"}, else the
    // selection's status, 500 when a script failed (the others keep their change).
    HttpReply markScriptsAsSafe(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                AuditHandler::AuditHelper& audit);
    HttpReply markScriptsAsUnsafe(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                  AuditHandler::AuditHelper& audit);
    HttpReply markScriptsWithSafe(HttpRequestBodyView body, bool safe, const jwt::Token& token,
                                  AuditHandler::AuditHelper& audit);

private:
    const FrontendRouteContext& m_context;
    Data m_data;
};

}  // namespace web

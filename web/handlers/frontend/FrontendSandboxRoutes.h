#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "web/auth/AuditHandler.h"
#include "web/auth/Token.h"
#include "web/handlers/HandlerData.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace utils
{
class ConfigurationManager;
}

namespace da
{
class IActionHistoryData;
class IBlockedHashesData;
class IModuleInformationData;
class IProcessesData;
}  // namespace da

namespace web
{

class FrontendRouteContext;
class IRemediationRunner;
class FrontendRemediationRoutes;

// Submitting an executable's file to the cloud sandbox through the agents that have seen it.
class FrontendSandboxRoutes
{
public:
    // The database areas the family's routes call.
    using Data =
        HandlerData<da::IActionHistoryData, da::IBlockedHashesData, da::IModuleInformationData, da::IProcessesData>;

    // What the family's routes use beside the shared context; each may be empty (none without the console
    // services), with the effect its comment names.
    struct Collaborators
    {
        // The server's remediation handlers; without them the remediation routes answer 503.
        const IRemediationRunner* remediations = nullptr;
        // Settings that routes read at their point of use; without it every setting has its default.
        const utils::ConfigurationManager* configuration = nullptr;
    };

    FrontendSandboxRoutes(const FrontendRouteContext& context, Data data, FrontendRemediationRoutes& remediation,
                          Collaborators collaborators);

    // POST "/FRONTEND/SUBMITTOSANDVAULT", body {"moduleId", "processId" (optional: its command line goes
    // along)}: asks the agents of up to 200 computers that saw the module, and on which the caller may
    // submit files, to submit its file. 404 for an unknown module or process or a module seen nowhere, 403
    // when the caller may use none of those computers or may not see the process; otherwise the status of
    // the remediation, with the route's own audit record.
    HttpReply submitToSandvault(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                AuditHandler::AuditHelper& audit);

    // GET "/FRONTEND/GETSANDVAULTAPIUSAGEREPORT?hash=...&key=..." (arguments "HASH", "KEY"): the "apilogs" of
    // the "replication_report" of the file's report from the sandbox service (Server.DyvaultServerAddress);
    // 204 when the report has none, 500 without a service address or when the service timed out, 404 when
    // it does not know the file, 400 for its other refusals.
    HttpReply getSandvaultApiUsageReport(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // Runs the "submitToSandvault" remediation for the computers; the remediation's status.
    int requestSandvaultSubmission(const std::vector<std::int32_t>& computers, const std::string& sha1,
                                   const std::string& sha256, const std::string& commandLine, std::int64_t moduleId,
                                   const jwt::Token& token, AuditHandler::AuditHelper& audit);

private:
    const FrontendRouteContext& m_context;
    Data m_data;
    FrontendRemediationRoutes& m_remediation;
    const Collaborators m_collaborators;
};

}  // namespace web

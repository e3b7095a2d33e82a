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
class FrontendModuleSafetyRoutes;
class FrontendHashRoutes;

// The modules a process loaded, as the process page lists them, with their hashes and safe marks.
class FrontendProcessModuleRoutes
{
public:
    // The database areas the family's routes call.
    using Data = HandlerData<da::IProcessesData>;

    FrontendProcessModuleRoutes(const FrontendRouteContext& context, Data data,
                                FrontendModuleSafetyRoutes& moduleSafety, FrontendHashRoutes& hash);

    // GET|POST "/FRONTEND/PROCESS/(\d+)/DLLS/(\d+)" (arguments "PROCESS", "PAGE"): the modules the process
    // loaded; 404 for a process that is not stored, 403 when the user may not see its computer or the
    // body's group.
    HttpReply processLoadedModules(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // POST "/FRONTEND/PROCESS/(\d+)/DLLS/HASHES", ".../SAFE" and ".../UNSAFE" (argument "PROCESS"): the hashes,
    // or the safe marks, of the loaded modules selected in that list, as for the executables; 404 for a
    // process that is not stored, 403 when the user may not see its computer.
    HttpReply processLoadedModulesHashes(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    HttpReply markProcessLoadedModulesAsSafe(const HttpRequest& request, HttpRequestBodyView body,
                                             const jwt::Token& token, AuditHandler::AuditHelper& audit);
    HttpReply markProcessLoadedModulesAsUnsafe(const HttpRequest& request, HttpRequestBodyView body,
                                               const jwt::Token& token, AuditHandler::AuditHelper& audit);

    // POST "/FRONTEND/PROCESS/(\d+)/DLLS/UNBLOCK" (argument "PROCESS"): unblocks the loaded modules selected in
    // that list, as for the executables; 404 for a process that is not stored, 403 when the user may not see
    // its computer.
    HttpReply unblockProcessLoadedModules(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                          AuditHandler::AuditHelper& audit);

private:
    const FrontendRouteContext& m_context;
    Data m_data;
    FrontendModuleSafetyRoutes& m_moduleSafety;
    FrontendHashRoutes& m_hash;
};

}  // namespace web

#pragma once

#include "web/auth/AuditHandler.h"
#include "web/auth/Token.h"
#include "web/handlers/HandlerData.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace da
{
class IComputersData;
class IModuleDetailsData;
class IProcessesData;
}  // namespace da

namespace web
{

class FrontendRouteContext;
class IDownloadRequests;

// Files fetched from the computers for an analyst: a module's file or a script a process ran. The download
// manager does the fetching; these routes start a download, report on it, cancel and restart it.
class FrontendDownloadRoutes
{
public:
    // The database areas the family's routes call.
    using Data = HandlerData<da::IComputersData, da::IModuleDetailsData, da::IProcessesData>;

    // What the family's routes use beside the shared context; each may be empty (none without the console
    // services), with the effect its comment names.
    struct Collaborators
    {
        // The download manager; without it the download routes answer 503.
        IDownloadRequests* downloads = nullptr;
    };

    FrontendDownloadRoutes(const FrontendRouteContext& context, Data data, Collaborators collaborators);

    // Files fetched from the computers. A download belongs to the user who started it; for anyone else
    // the status, cancel and retry routes answer as for an unknown download (400).
    // GET|POST "/FRONTEND/DOWNLOAD/START/(\d+)" (argument "MODULE"), the group selection in the body:
    // {"uuid", "moduleId", "name", "size", "password"}; 403 for a selection the caller may not see, 400 for
    // an unknown module.
    HttpReply downloadStart(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                            AuditHandler::AuditHelper& audit);

    // GET|POST "/FRONTEND/DOWNLOAD/STATUS", body {"uuid", "type"}: the download's {"currentMachine",
    // "status"}, or with "type" "gridExport" the CSV export's {"finished"}.
    HttpReply downloadStatus(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // POST "/FRONTEND/DOWNLOAD/CANCEL", body {"uuid", "remove" (default true: the stored file goes too)}.
    HttpReply downloadCancel(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // POST "/FRONTEND/DOWNLOAD/RETRY", body {"uuid"} and the group selection: asks again, of the computers
    // the caller may use under the selection.
    HttpReply downloadRetry(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // GET|POST "/FRONTEND/DOWNLOAD/SCRIPT/(\d+)/(-?\d+)" (arguments "PROCESS", "CHOICE"): the scripts the
    // process's command line may have run as {"scripts": [[path, confidence]...]}, or, for a chosen one (or
    // the only one its interpreter ran), the started download's {"uuid", "path", "name", "password"}.
    HttpReply downloadScript(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                             AuditHandler::AuditHelper& audit);

private:
    // The download manager; HttpError 503 without one.
    IDownloadRequests& downloads() const;

    const FrontendRouteContext& m_context;
    Data m_data;
    const Collaborators m_collaborators;
};

}  // namespace web

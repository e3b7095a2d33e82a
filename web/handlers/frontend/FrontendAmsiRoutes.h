#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "web/auth/Token.h"
#include "web/handlers/HandlerData.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace da
{
class IComputersData;
struct Process;
}  // namespace da

namespace da
{
class IAlarmRecordsData;
class IComputersData;
class IProcessesData;
}  // namespace da

namespace web
{

class FrontendRouteContext;

// The script text that AMSI showed the agents while a process ran, as a password-protected archive.
class FrontendAmsiRoutes
{
public:
    // The database areas the family's routes call.
    using Data = HandlerData<da::IAlarmRecordsData, da::IComputersData, da::IProcessesData>;

    // What the family's routes use beside the shared context; each may be empty (none without the console
    // services), with the effect its comment names.
    struct Collaborators
    {
        // The password of the archives of script fragments, read for each request; never logged. Without it the script
        // fragment routes answer 503.
        std::function<std::string()> downloadArchivePassword{};
        // Where archive folders are made (a folder "VQ" in it holds one folder per download).
        std::filesystem::path temporaryRoot;
    };

    FrontendAmsiRoutes(const FrontendRouteContext& context, Data data, Collaborators collaborators);

    // AMSI script fragments of a process. The caller must see the process's group (403; 404 for a process
    // whose group is unknown) and its computer (400, also for a process without one).
    // GET "/FRONTEND/PROCESS/(\d+)/AMSISCRIPTFRAGMENTS" (argument "PROCESS"): {"name", "password"} of the
    // archive the download makes; 404 when the process has no fragments.
    HttpReply fetchScriptFragments(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // GET "/FRONTEND/PROCESS/(\d+)/AMSISCRIPTFRAGMENTS/DOWNLOAD": the archive
    // "Script_Fragments_<module>_<pid>.zip", one entry "<module>_<pid>_<fragment>.txt" per fragment, locked
    // with the downloads' archive password; 404 without fragments, 500 when it cannot be made.
    HttpReply downloadScriptFragments(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

private:
    // The script fragment routes' checks; the action gets the process, its archive's name and password.
    using ScriptFragmentsAction = std::function<HttpReply(da::IComputersData& data, const da::Process& process,
                                                          const std::string& archiveName, const std::string& password)>;
    HttpReply scriptFragmentsCommon(const HttpRequest& request, const jwt::Token& token,
                                    const ScriptFragmentsAction& action);

    const FrontendRouteContext& m_context;
    Data m_data;
    const Collaborators m_collaborators;
};

}  // namespace web

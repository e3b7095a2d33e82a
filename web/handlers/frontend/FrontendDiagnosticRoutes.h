#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "web/auth/Token.h"
#include "web/handlers/HandlerData.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace da
{
class IAlarmFloodData;
class IDiagnosticTasksData;
class IStoredRulesData;
}  // namespace da

namespace web
{

class FrontendRouteContext;
class IRulesChangeNotice;

// Diagnostic tasks of detection rules, and the password-protected archive of a task's report.
class FrontendDiagnosticRoutes
{
public:
    // The database areas the family's routes call.
    using Data = HandlerData<da::IAlarmFloodData, da::IDiagnosticTasksData, da::IStoredRulesData>;

    // What the family's routes use beside the shared context; each may be empty (none without the console
    // services), with the effect its comment names.
    struct Collaborators
    {
        // Told when diagnostic tasks change; none without the console services, when the routes answer 503.
        IRulesChangeNotice* rulesChanged = nullptr;
        // The password of the diagnostic report archives, read for each request; never logged.
        std::function<std::string()> archivePassword{};
        // Where archive folders are made (a folder "VQ" in it holds one folder per download).
        std::filesystem::path temporaryRoot;
    };

    FrontendDiagnosticRoutes(const FrontendRouteContext& context, Data data, Collaborators collaborators);

    // POST "/FRONTEND/DIAGNOSTICINFO", body {"ruleId"}: 200; 400 for a rule id out of range or a rule that
    // has a task already.
    HttpReply createRuleDiagnosticTask(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // GET "/FRONTEND/RULE/(\d+)/DIAGNOSTICINFOTASK" (argument "RULE_ID"): {"taskId", "isActive",
    // "numberOfStoredDetections"}, 204 when the rule has no task.
    HttpReply getRuleDiagnosticTask(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // GET "/FRONTEND/DIAGNOSTICTASKDETAILS/(\d+)" (argument "TASK_ID"): {"analysisUuid", "archivePassword"}.
    HttpReply getDiagnosticTaskDetails(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // POST "/FRONTEND/DISABLEDIAGNOSTICTASK/(\d+)" (argument "TASK_ID").
    HttpReply disableRuleDiagnosticTask(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // POST "/FRONTEND/DELETEDIAGNOSTICTASK/(\d+)" (argument "TASK_ID"): stops, unlinks and purges the task,
    // stopping at the first step that fails (500).
    HttpReply deleteRuleDiagnosticTask(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // GET "/FRONTEND/DIAGNOSTICINFOZIP/(\d+)" (argument "TASK_ID"): the report archive as an attachment;
    // 500 when it cannot be built. The archive's folder is removed once it is read.
    HttpReply getDiagnosticReportArchive(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // Writes the archive of the task's report, the rule's body and the bodies of the rule family's
    // exclusions into a new private folder; its path, or none (logged) when anything fails.
    std::optional<std::filesystem::path> createDiagnosticReportArchive(std::int32_t taskId);

private:
    HttpReply afterDiagnosticTaskChange();

    const FrontendRouteContext& m_context;
    Data m_data;
    const Collaborators m_collaborators;
};

}  // namespace web

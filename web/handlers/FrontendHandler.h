#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "common/json/JsonValue.h"
#include "db/access/Target.h"
#include "db/groups/INode.h"
#include "db/statements/ESqlStatement.h"
#include "web/auth/AuditHandler.h"
#include "web/auth/Token.h"
#include "web/handlers/TimingSample.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

class IReporting;
namespace dbc
{
class IConnectionManager;
}
namespace da
{
class IDataAccess;
}
namespace json_generator
{
class JGInputFilters;
}

namespace web
{

class HandlerCapabilityDataAccess;
class HandlerCapabilityJsonGenerator;
class RunningRequestsRegistry;
struct FrontendConsoleServices;
struct HandlerAccessContext;

// The web console's own routes that belong to no single kind of object.
class FrontendHandler
{
public:
    FrontendHandler(IReporting& reporting, const HandlerCapabilityDataAccess& data, RunningRequestsRegistry& running,
                    dbc::IConnectionManager& connections);
    // With the services of the user, diagnostic-task, target and webhook routes; without them those routes
    // answer 503.
    FrontendHandler(IReporting& reporting, const HandlerCapabilityDataAccess& data, RunningRequestsRegistry& running,
                    dbc::IConnectionManager& connections, const FrontendConsoleServices& services);
    ~FrontendHandler();

    // DELETE "/FRONTEND/DB_OPERATIONS/([\w-]+)" (argument "UUID"): stops on the database server the statement
    // that the caller's list request tagged with that identifier is running. Only the user who sent the list
    // request can stop it; for anyone else, for an identifier that is unknown, finished or malformed, nothing
    // happens. The answer is 200 in every case, so that the console need not tell them apart.
    HttpReply stopDatabaseOperationsForRequest(const HttpRequest& request, HttpRequestBodyView body,
                                               const jwt::Token& token);

    // GET "/FRONTEND/USERINFO": {"username", "uuid", "locale"}.
    HttpReply getUserInfo(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // POST "/FRONTEND/HOMEGROUP", body {"accessRight": ["<right uuid>", <type>]}: the user's home group for
    // that right, {"id", "uuid", "name", "isTreeGroup"}; 400 for another shape, 403 when the group is not in
    // the tree.
    HttpReply getHomeGroup(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // GET "/agents" (no login): {"count"} of the computers the server knows; 500 when it cannot be read.
    HttpReply getActiveAgentsCount(const HttpRequest& request, HttpRequestBodyView body);
    // GET "/FRONTEND/ASYNCTASK/([\w-]+)" (argument "UUID"): what the pool of long requests holds for the
    // task; 400 for a missing, malformed or nil UUID; 503 without a pool.
    HttpReply getAsyncTaskResult(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // Diagnostic tasks of rules, and the password-protected archive of a task's report.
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

    // Target lists. POST "/FRONTEND/HASH/TARGETS", body {"hash"}: the targets of a blocked hash; 400 for a
    // text that holds no hash, 404 for a module the server never saw.
    HttpReply getBlockedHashTargets(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // GET|POST "/FRONTEND/MODULE/(\d+)/SAFE_TARGETS" (argument "MODULE"): the targets of a module's safe flag.
    HttpReply getSafeFlagTargets(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // Webhook receivers; the routes need the right to change the server's settings.
    // PUT "/FRONTEND/WEBHOOK", body {"address", "port", "statusAddress", "statusPort"}: 405 on Microsoft
    // SQL Server.
    HttpReply addWebhookReceiver(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // GET "/FRONTEND/WEBHOOKS": every receiver, its "secret" written as null.
    HttpReply getWebhookReceivers(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // GET "/FRONTEND/WEBHOOK/(\d+)/ENABLE" and ".../DISABLE" (argument "WEBHOOK").
    HttpReply enableWebhookReceiver(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    HttpReply disableWebhookReceiver(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // Route families. Each family's members are defined in its own FrontendHandler<Family>.cpp.

    // Computers and groups.

    // Executables and module details, safety marking and module hashes.

    // Hash checking, blocking, cleaning and unblocking.
    // POST "/FRONTEND/HASHES/CHECK", body {"hashes": [...], "doNotIgnore"}: the hashes sorted into
    // {"untrustedExecutables", "trustedExecutables", "ignoredExecutables"} once the cloud reputation of their
    // modules is fetched (at most 60 s); 400 when any element of "hashes" is no hash.
    HttpReply checkHashes(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // PUT "/FRONTEND/HASHES/BLOCK", body {"hashes", "shouldClean", "note", "targets", "resetTargets"}: blocks the
    // hashes for the target groups (the user's home group of the blocking right without "targets"). 400 when
    // no element is a hash or a target is not the user's to block on, 403 when cleaning is asked without the
    // cleaning right on every target, 500 when a hash could not be blocked (the others stay blocked).
    HttpReply blockHash(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                        AuditHandler::AuditHelper& audit);
    // PUT "/FRONTEND/HASHES/CLEAN", a selection of the blocked hashes' list: asks the agents to remove the
    // files too; 500 when one could not be cleaned.
    HttpReply cleanHash(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                        AuditHandler::AuditHelper& audit);
    // PUT "/FRONTEND/HASHES/UNBLOCK" (a selection of the blocked hashes' list) and POST
    // "/FRONTEND/EXECUTABLES/UNBLOCK" (a selection of the executables' list): unblockCommon.
    HttpReply unblockHash(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                          AuditHandler::AuditHelper& audit);
    HttpReply unblockModule(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                            AuditHandler::AuditHelper& audit);
    // GET|POST "/FRONTEND/HASHES/BLOCKED/(\d+)" (argument "PAGE"): the grid of blocked hashes seen in the
    // request's group.
    HttpReply blockedHashes(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // The module id of a selected row; none when the row leads to no module.
    using SelectedModule = std::function<std::optional<std::int64_t>(da::IDataAccess& data, std::int64_t rowId)>;
    // Unblocks the modules of the rows the request selects in the grid query's list. A module's block loses
    // the targets on which the user holds the blocking right (the cleaning right for a block that cleans),
    // only those in onlyTargets when given; a block that loses all of them, or had none, ends. 403 when the
    // user may act on none of a selected block's targets, 500 when a module could not be read or changed,
    // else 200 once the agents are told.
    HttpReply unblockCommon(ESqlStatement query, HttpRequestBodyView body, const jwt::Token& token,
                            AuditHandler::AuditHelper& audit, const json_generator::JGInputFilters* extraInputs,
                            const std::optional<std::set<std::int32_t>>& onlyTargets, const SelectedModule& toModule);

    // Process details, actions, loaded modules and trees.

    // Alarm lists, counts, groupings and marking; dashboard grid queries.

    // Alarm details and exclusion proposals.

    // Dashboard statistics and the reputation wait.
    // Recomputes the module events statistics when the request asks for it with "refresh": true (waiting
    // for a run under way instead of starting another); JsonParserError for a "refresh" that is no boolean.
    void refreshModuleEventsStatsIfRequested(const utils::JsonValuePtr& request) const;
    // GET|POST "/FRONTEND/DASHBOARD/ALARMS/TIMELINE", body {"timeFrame": [{"localTimestamp", "UTCtimestamp"}],
    // "detectionType"}: the detections per interval between consecutive boundaries; 500 without boundaries.
    HttpReply dashboardAlarmsTimeline(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // GET "/FRONTEND/DASHBOARD/PURGE/TIMELINE": {"purges", "events"} of the purge timeline's period.
    HttpReply dashboardPurgeTimeline(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // GET "/FRONTEND/DASHBOARD/ESTIMATED_DB_SIZE": {"estimate", "current"} in bytes; 404 without the dashboard
    // feature, 500 when the database cannot be read.
    HttpReply dashboardEstimatedDbSize(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // GET|POST "/FRONTEND/DASHBOARD/EVENTS_PER_EXECUTABLE" and ".../EVENTS_PER_EXECUTABLE_PER_INSTANCE", body
    // {"refresh"}: {"data": [{"min", "max", "value"}]}; 404 without the dashboard feature.
    HttpReply dashboardEventsPerExecutable(const HttpRequest& request, HttpRequestBodyView body,
                                           const jwt::Token& token);
    HttpReply dashboardEventsPerExecutablePerInstance(const HttpRequest& request, HttpRequestBodyView body,
                                                      const jwt::Token& token);
    // GET|POST "/FRONTEND/DASHBOARD/COMPUTERS/RECEIVEDEVENTS", the group selection: {"entities"}; 403 for a
    // group the user may not see.
    HttpReply dashboardComputersPercentageByReceivedEvents(const HttpRequest& request, HttpRequestBodyView body,
                                                           const jwt::Token& token);
    // GET|POST "/FRONTEND/DASHBOARD/ALARMS2", the group selection and "resolved_bytime_timerange": {"results"}
    // over the computers below the group that the user may see; 400 without a body.
    HttpReply dashboardResolvedUnresolvedAlarms(const HttpRequest& request, HttpRequestBodyView body,
                                                const jwt::Token& token);
    // GET|POST "/FRONTEND/DASHBOARD/EXECUTABLES/POPULARITY", the group selection: {"results": [{"networkPopularity",
    // "repunetPopularity", "count"}]}; 400 without a body, 403 for a group the user may not see.
    HttpReply dashboardModulesPopularity(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // GET "/FRONTEND/WAIT_FOR_REPUNET": 200 once no module awaits its cloud reputation, 500 after 60 s.
    HttpReply waitForRepunet(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // User settings, external search pages and presets.

    // What every route shares.
    // The route's timing sample, named "FrontendHandler::<member>"; none without telemetry. Held on the
    // route's stack, it records the call's duration on every exit.
    std::optional<TimingSample> startTiming(std::string_view member) const;
    // The grid capability; HttpError 503 when the handler was built without one.
    const HandlerCapabilityJsonGenerator& grid() const;
    // The user's groups and rights; HttpError 503 without the console services.
    const HandlerAccessContext& access() const;
    // Whether the user may see the node: a group in the user's visible groups or "Unmanaged"; a computer
    // whose parent group gives the user computer visibility, or is "Unmanaged", or that the user is
    // granted by its own UUID.
    bool canSeeNode(const groups::INodePtr& node, const jwt::Token& token) const;

private:
    HttpReply switchWebhookReceiver(const HttpRequest& request, const jwt::Token& token, bool enabled);
    HttpReply afterDiagnosticTaskChange();

    IReporting& m_reporting;
    const HandlerCapabilityDataAccess& m_data;
    RunningRequestsRegistry& m_running;
    dbc::IConnectionManager& m_connections;
    std::unique_ptr<const FrontendConsoleServices> m_services;
};

}  // namespace web

#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/json/JsonValue.h"
#include "db/access/Target.h"
#include "db/groups/INode.h"
#include "db/statements/SqlStatementId.h"
#include "web/auth/AuditHandler.h"
#include "web/auth/Token.h"
#include "web/handlers/RemediationOutcome.h"
#include "web/handlers/ShellRequestKind.h"
#include "web/handlers/TimingSample.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"
#include "web/http/IConnection.h"

class IReporting;
enum class ESqlStatement : std::int32_t;
namespace dbc
{
class IConnectionManager;
}
namespace da
{
class IDataAccess;
struct Process;
struct SearchTaskInfo;
struct RuleMatchingTaskInfo;
}  // namespace da
namespace events
{
class FileWriterBase;
}
namespace json_generator
{
class JGInputFilters;
}

namespace web
{

class HandlerCapabilityDataAccess;
class HandlerCapabilityJsonGenerator;
class IDownloadRequests;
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
    // caller's task (404 for another user's); 400 for a missing, malformed or nil UUID; 503 without a pool.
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
    // GET "/FRONTEND/ONETIMETOKEN": {"oneTimeToken"} for the caller's session.
    HttpReply oneTimeToken(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // POST "/FRONTEND/USERAUTH", body {"accessRight": ["<right uuid>", <type>], "groupId"?}: 200 when the
    // caller holds the right (in that group when one is named), else 403; 400 for a body without a usable
    // right, 404 for a group that does not exist.
    HttpReply authorizeUserToAccessResource(const HttpRequest& request, HttpRequestBodyView body,
                                            const jwt::Token& token);
    // GET|POST "/FRONTEND/MACHINES/(\d+)/(\d+)" (arguments "GROUP", "PAGE"): the computers of the group (the
    // root for 0) the user may see, and with "localFilters"."subgroups" those of the visible groups below,
    // as a grid page. 403 when the group, or the group the body names, is not visible; 500 for no group.
    HttpReply machines(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // GET "/FRONTEND/MACHINE/(\d+)" (argument "MACHINE"): {"machine", "interfaces"}; 403 for a node that
    // is missing or not visible, 500 when the computer or its interfaces cannot be read.
    HttpReply machine(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // GET "/FRONTEND/GROUPPATH/(\d+)" (argument "MACHINE"): {"machineStatus" for a computer, "path": the
    // nodes from the root down to it}; 500 for no node, 403 when it is not visible.
    HttpReply groupPath(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // GET|POST "/FRONTEND/GROUPSTREE/(\d+)" (argument "GROUP"): the visible groups from the group down
    // (the root for 0), each with "accessible" when the body names an "accessRight"; shared folders only
    // with "includeSharedFolders": true. 500 for no node, 403 when it is not visible.
    HttpReply groupsTree(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // GET|POST "/FRONTEND/ERRORS/(\d+)" (argument "PAGE"): {"totalCount", "entities"} of the errors the
    // agents of the computers the user may see reported, newest first.
    HttpReply errors(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // GET|POST "/FRONTEND/EVENTS/(\d+)/(\d+)/(\d+)" (arguments "MACHINE", "PROCESS", "PAGE"): {"entities"}, a
    // page of the computer's (or the group's) stored events, of the process (and with "includeSubprocesses"
    // its subprocesses) when it is not 0, under the console's column filters. A page past the middle of the
    // "totalCount" the console last counted is read from the end and arrives newest first.
    HttpReply events(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // GET|POST "/FRONTEND/EVENTS/(\d+)/(\d+)/COUNT" (arguments "MACHINE", "PROCESS"): {"totalCount"} of the
    // computer's (or the group's) stored events, of the process when it is not 0, before "date" and up to
    // "eventTo" when given, under the console's column filters. A computer of 0 is the process's own. 400
    // for no body or a "date" that is no ISO time, 403 for a node that is missing or not visible.
    HttpReply eventsCount(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // POST "/FRONTEND/DAILYEVENTS/(\d+)/(\d+)" (arguments "MACHINE", "PROCESS"), body {"date": {"from", "to"}}
    // (ISO times): {"uuid"} of an export that writes the events between the two times to a text file in the
    // downloads directory afterwards. 400 for no body or dates that are missing or no ISO times, 403 as above.
    HttpReply dailyEvents(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // Executables and module details, safety marking and module hashes.
    // Maps one item of a selection grid to the module it names; false when it names none.
    using ModuleOfItem = std::function<bool(da::IDataAccess& data, std::int64_t item, std::int64_t& moduleId)>;
    // For grids whose items are module ids.
    static bool itemIsModule(da::IDataAccess& data, std::int64_t item, std::int64_t& moduleId);
    // Bodies shared with the routes of a process's loaded modules. The query is the grid the console
    // selected in; the extra inputs (may be null) go to its query. Marking needs the right to mark modules
    // safe on every named target ("targets", group ids; 400 for a missing list, a bad id or a group the
    // user may not mark in) and on the list's group; targets in groups the user may not mark in are kept.
    // The agents hear of the change afterwards, whatever came of it. {"affectedRows"}; 500 when an item
    // failed.
    HttpReply markAsSafeCommon(HttpRequestBodyView body, const jwt::Token& token, AuditHandler::AuditHelper& audit,
                               ESqlStatement query, const json_generator::JGInputFilters* extraInputs,
                               const ModuleOfItem& moduleOf);
    HttpReply markAsUnsafeCommon(HttpRequestBodyView body, const jwt::Token& token, AuditHandler::AuditHelper& audit,
                                 ESqlStatement query, const json_generator::JGInputFilters* extraInputs,
                                 const ModuleOfItem& moduleOf);
    // {"totalCount", "hashes"}: each selected module's SHA-1, else its SHA-256, as upper-case hex; 500 when
    // a module cannot be read.
    HttpReply getModulesHashes(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                               ESqlStatement query, const json_generator::JGInputFilters* extraInputs,
                               const ModuleOfItem& moduleOf);
    // POST "/FRONTEND/EXECUTABLES/SAFE" and ".../UNSAFE": the modules selected in the executables list.
    HttpReply markModulesAsSafe(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                AuditHandler::AuditHelper& audit);
    HttpReply markModulesAsUnsafe(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                  AuditHandler::AuditHelper& audit);
    // POST "/FRONTEND/EXECUTABLES/HASHES".
    HttpReply modulesHashes(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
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
    // GET|POST "/FRONTEND/MODULE/(\d+)/COMPUTERS/(\d+)/EVENTS/(\d+)" (arguments "MODULE", "MACHINE", "PAGE"):
    // {"totalCount", "actions"} of the module's processes on the computer, a page of their stored events. 400
    // for an empty body or ids beyond range, 403 for a computer the tree does not hold or the user may not
    // see, 500 when the events cannot be read.
    HttpReply moduleModifications(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // GET|POST "/FRONTEND/MODULE/(\d+)/COMPUTERS/(\d+)/RAWEVENTS" and ".../EVENTSFILTER" (arguments
    // "MODULE", "MACHINE"): {"uuid"} of a download task that writes every stored event of the module's
    // processes on the computer into a file of the downloads directory named by that UUID, as a text dump
    // or as an event-filter rule. 400 for ids beyond range, 403 for a computer the tree does not hold or
    // the user may not see.
    HttpReply moduleRawEvents(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    HttpReply moduleEventsFilter(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // Their shared body, with the writer that makes the file.
    HttpReply processModuleEvents(const HttpRequest& request, const jwt::Token& token,
                                  std::shared_ptr<events::FileWriterBase> writer);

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
    // The same, ending the selected blocks on those target groups only (all of them without a set).
    HttpReply unblockHashOnTargets(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                   AuditHandler::AuditHelper& audit,
                                   const std::optional<std::set<std::int32_t>>& targets);
    HttpReply unblockModule(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                            AuditHandler::AuditHelper& audit);
    // POST "/FRONTEND/REMEDIATION", body {"action", "computer", "alarm", ...}: runs the remediation the
    // request names (dispatchRemediation) after checking that the user may see its "computer" (403 and a
    // FORBIDDEN record when not, 400 for a "computer" that is no computer id). Writes its own audit record
    // (the computer, the remediation kind, the outcome) when the request names a computer; a staff account's
    // remediation tags the detection "alarm" it answers.
    HttpReply remediation(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                          AuditHandler::AuditHelper& audit);
    // POST "/FRONTEND/REMEDIATEINCIDENT" and "/FRONTEND/REMEDIATEINCIDENT/BLOCKHASH": a remediation for an
    // incident, answered as remediation and blockHash answer the same request.
    HttpReply remediateIncidentAction(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                      AuditHandler::AuditHelper& audit);
    HttpReply remediateIncidentBlockHash(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                         AuditHandler::AuditHelper& audit);
    // Finds the handler of the request's "action" (400 without one), checks the user's rights on every
    // computer it targets (403 at the first that fails; without targets, on the whole tree) and runs it.
    RemediationOutcome dispatchRemediation(const utils::JsonValuePtr& request, const jwt::Token& token,
                                           audit_log::IAuditContext& audit);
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
    // POST "/FRONTEND/PROCESSES/(\d+)" (argument "PAGE"): the processes of the computers the user sees in
    // the body's group; 403 for a group the user may not see.
    HttpReply processes(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // GET|POST "/FRONTEND/PROCESS/([a-zA-Z0-9|-]+)" (argument "PROCESS", a decimal id): the process as one
    // object; 404 for an id that is no number or no stored process, or a process outside the body's group;
    // 403 when the user may not see the process's computer or the body's group.
    HttpReply process(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // GET|POST "/FRONTEND/PROCESS/([a-zA-Z0-9|-]+)/ACTIONS/(\d+)" (arguments "PROCESS", "PAGE"): {"totalCount",
    // "actions", "computerId"}, what the page of the process's events did ("getTotalCount" true counts the
    // events); 400 without a body or for an id that is no number, 403 when the user may not see the
    // process's computer, 500 for a process that is not stored or events that cannot be read.
    HttpReply processActions(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // POST "/FRONTEND/PROCESS/(\d+)/ACCESS" (argument "PROCESS"): {"access"}, whether the user may see the
    // process's computer; 404 for a process that is not stored.
    HttpReply processAccess(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // POST "/FRONTEND/ALERTS/(\d+)" (argument "PAGE"): the console alerts of the computers the user sees in
    // the body's group; 403 for a group the user may not see.
    HttpReply alerts(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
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

    // Alarm lists, counts, groupings and marking; dashboard grid queries.
    // Alarm grids over the groups the caller may see (body: the grid request with its group selection;
    // none lists the whole tree). Pages "GET|POST /FRONTEND/ALARMS/(\d+)" (PAGE), ".../ALARMS/GROUPS/(\d+)",
    // "/FRONTEND/ALARMSGROUPEDBYOCCURRENCES/(\d+)" and ".../GROUPS/(\d+)"; counts "POST
    // /FRONTEND/ALARMS/COUNT" and "/FRONTEND/ALARMSGROUPEDBYOCCURRENCES/COUNT", one JSON row each.
    HttpReply alarms(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    HttpReply alarmsCount(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    HttpReply alarmsGroups(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    HttpReply alarmsGroupedByOccurrences(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    HttpReply alarmsGroupedByOccurrencesCount(const HttpRequest& request, HttpRequestBodyView body,
                                              const jwt::Token& token);
    HttpReply alarmsGroupedByOccurrencesGroups(const HttpRequest& request, HttpRequestBodyView body,
                                               const jwt::Token& token);
    // The alarms like the alarm of the capture ALARM: "/FRONTEND/ALARMSBYGROUP/(\d+)/(\d+)" (ALARM, PAGE),
    // ".../(\d+)/COUNT" and ".../(\d+)/GROUPS/(\d+)"; 400 for an ALARM that is no 32-bit number.
    HttpReply alarmsByGroup(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    HttpReply alarmsByGroupCount(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    HttpReply alarmsByGroupGroups(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // "POST /FRONTEND/EXPECTEDCOUNT", body {"query", "objectId"} and the group selection: the count of one of
    // the alarm counts or whereSeenCount ("objectId" required for alarmsByGroupCount and whereSeenCount),
    // over the groups the caller may see. 400 for another query or a malformed body, 403 for a group the
    // caller may not see.
    HttpReply expectedCount(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // Marking the alarms a grid selection picks (body: the selection; "alarmsByGroup" or
    // "alarmsGroupedByOccurrences" name the grid the selection was made in): {"affectedRows"}, else the
    // selection's status (400 no selection, 403 group not visible, 404 nothing selected), 500 when the
    // change failed. "POST /FRONTEND/ALARMS/RESOLVED", ".../UNRESOLVED", ".../PRIORITY_0" to ".../PRIORITY_3".
    HttpReply markAlarmsAsResolved(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                   AuditHandler::AuditHelper& audit);
    HttpReply markAlarmsAsUnresolved(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                     AuditHandler::AuditHelper& audit);
    HttpReply markAlarmsAsPriority0(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                    AuditHandler::AuditHelper& audit);
    HttpReply markAlarmsAsPriority1(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                    AuditHandler::AuditHelper& audit);
    HttpReply markAlarmsAsPriority2(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                    AuditHandler::AuditHelper& audit);
    HttpReply markAlarmsAsPriority3(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                    AuditHandler::AuditHelper& audit);
    // "POST /FRONTEND/ALARMS/GLOBAL": always selects from the plain alarm list.
    HttpReply markAlarmsAsGlobal(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // The bodies of the marking routes, for every caller that builds a selection body (the request is not
    // read). The resolve member records RESOLVED or UNRESOLVED whatever operation the helper was bound to.
    HttpReply markAlarmsWithResolved(const HttpRequest& request, HttpRequestBodyView body, bool resolved,
                                     const jwt::Token& token, AuditHandler::AuditHelper& audit);
    HttpReply markAlarmsWithPriority(const HttpRequest& request, HttpRequestBodyView body, std::int32_t priority,
                                     const jwt::Token& token, AuditHandler::AuditHelper& audit);

    // Dashboard grids over the selected group and what the caller may see below it (403 for a group the
    // caller may not see): "GET|POST /FRONTEND/DASHBOARD/ALARMS/RULES", ".../ALARMS/ENDPOINT",
    // ".../ALARMS/COUNTBY", ".../MODULESCOUNT/BYSTATUS", ".../COMPUTERS/STATUS", ".../COMPUTERS/CONNECTION",
    // ".../COMPUTERS/(\d+)" and ".../EXECUTABLES/(\d+)" (PAGE; a "timestamp" member of the filter tree
    // picks the lists' time-bound queries).
    HttpReply dashboardRulesTriggeredAlarms(const HttpRequest& request, HttpRequestBodyView body,
                                            const jwt::Token& token);
    HttpReply dashboardEndpointTriggeredAlarms(const HttpRequest& request, HttpRequestBodyView body,
                                               const jwt::Token& token);
    HttpReply dashboardAlarmsCountBy(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    HttpReply dashboardModuleCountByStatus(const HttpRequest& request, HttpRequestBodyView body,
                                           const jwt::Token& token);
    HttpReply dashboardComputersByStatusOrVersion(const HttpRequest& request, HttpRequestBodyView body,
                                                  const jwt::Token& token);
    HttpReply dashboardComputersPercentageByLastConnection(const HttpRequest& request, HttpRequestBodyView body,
                                                           const jwt::Token& token);
    HttpReply dashboardComputers(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    HttpReply dashboardExecutables(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // The executables with the most events, from the module statistics ("refresh": true recomputes them
    // first): "GET|POST /FRONTEND/DASHBOARD/TOP_EXECUTABLES/(\d+)" (PAGE) in the selected group (403 for a
    // group the caller may not see), and ".../TOP_EXECUTABLE_INSTANCES/(\d+)" (PAGE) per computer, over what
    // the caller may see below the selection.
    HttpReply dashboardTopExecutables(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    HttpReply dashboardTopExecutableInstances(const HttpRequest& request, HttpRequestBodyView body,
                                              const jwt::Token& token);

    // Alarm details and exclusion proposals.
    // GET "/FRONTEND/ALARM/(\d+)" (argument "ALARM"): the alarm with its rule's texts in the caller's
    // language and its MITRE techniques; 400 for a malformed id, 403 when the caller may not see its
    // computer, 500 when the alarm or its rule body cannot be read.
    HttpReply getAlarm(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // GET "/FRONTEND/ALARM/(\d+)/OBJECTS" (argument "ALARM"): the objects the alarm relates to, as
    // [{"id", "type", "name"}...]: for a rule's alarm those its rule's malicious target or its stored event
    // names, for another alarm those of its kind. 400 for a malformed id, 403 when the caller may not see
    // its computer, 500 for an unknown alarm or when the objects cannot be read, 503 when a rule's alarm
    // needs its event and the handler has no stored events.
    HttpReply getAlarmObjects(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // GET "/FRONTEND/ALARM/(\d+)/REMEDIATION" (argument "ALARM"): the computer, the processes and the
    // process the rule marks as malicious; 400 for a malformed id, 404 for an unknown alarm, 403 when the
    // caller may not see its computer.
    HttpReply getAlarmRemediationData(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // GET "/FRONTEND/ALARMBYUUID/([\w-]+)(\?.+)?" (arguments "UUID", "QUERY"), bound without the login
    // gate: a link that the server hands out. The link's one-time token "ott" identifies the user: 401
    // without a valid one, 404 for an unknown alarm, 403 when the user may not see its computer. Otherwise
    // 302 to the alarm's console page with a fresh one-time token and the "locale"; 400 for an unknown
    // query member or a value holding a line break.
    HttpReply getAlarmByUuid(const HttpRequest& request, HttpRequestBodyView body);
    // POST "/FRONTEND/ALARMS/EXCLUSION": an exclusion proposal from the alarms selected in the grid view
    // the body names ("alarmsByGroup", "alarmsGroupedByOccurrences"); POST "/FRONTEND/SCRIPTS/EXCLUSION":
    // the same from selected scripts. 400 without a selection, 403 for a group the caller may not see, 404
    // when nothing is selected, 500 when the proposal cannot be read.
    HttpReply getAlarmsExclusion(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    HttpReply getScriptsExclusion(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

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
    // GET|PUT "/FRONTEND/USERS/SETTINGS/(\w+)" (argument "SECTION"): the caller's text of the section,
    // stored and returned unread. A section of a switched-off feature reads as 404.
    HttpReply getSettings(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    HttpReply setSettings(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // GET "/FRONTEND/USERS/SEARCHPAGES": [{"searchPageId", "order", "label", "link"}...].
    HttpReply getExternalSearchPages(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // PUT "/FRONTEND/USERS/SEARCHPAGES", body {"engines": [{"label", "link", "order"}...]}: every engine is
    // checked before any is stored; an invalid one answers 400 with a message, an order outside -128..127
    // answers 400.
    HttpReply setExternalSearchPages(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // POST "/FRONTEND/USERS/SEARCHPAGES/DELETE", body {"ids": [...]}: deleted in order up to the first that
    // fails (500).
    HttpReply deleteExternalSearchPages(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // GET|PUT|DELETE "/FRONTEND/USERS/PRESETS/(\w+)" (argument "SECTION"): {"totalCount", "presets":
    // [{"name", "data"}...]} of the caller's presets of the section; a PUT stores and a DELETE removes the
    // preset its body names in "name", the body being the preset's data.
    HttpReply selectPresets(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    HttpReply updatePreset(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    HttpReply deletePreset(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // POST "/FRONTEND/MACHINES/(\d+)/SHELL/CONNECT", ".../COMMAND", ".../DISCONNECT" (audited), ".../OUTPUT" and
    // ".../RESIZE" (argument "MACHINE"): hand the console's remote shell request, with its connection, to the
    // shell commander and answer 102; the shell commander sends the real reply later. 404 while the shell
    // feature is off, 400 for an empty body or an unreadable computer id, 401 for a login without the second
    // factor while Server.ShellRequires2FA holds, 403 without both shell rights on the computer, 503 without
    // a shell commander.
    HttpReply shellConnect(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                           std::shared_ptr<IConnection> connection, AuditHandler::AuditHelper& audit);
    HttpReply shellCommand(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                           std::shared_ptr<IConnection> connection, AuditHandler::AuditHelper& audit);
    HttpReply shellDisconnect(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                              std::shared_ptr<IConnection> connection, AuditHandler::AuditHelper& audit);
    HttpReply shellOutput(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                          std::shared_ptr<IConnection> connection);
    HttpReply shellResize(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                          std::shared_ptr<IConnection> connection);
    // About, the action history, the management console's Probelog logs and the heartbeat.
    // GET "/FRONTEND/ABOUT": {"<module's display name in the caller's language, else its name>": "<version>"}
    // for every module of the framework that reports a version, in the framework's order.
    HttpReply about(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // GET|POST "/FRONTEND/AUDIT/(\d+)" (argument "PAGE"): the action history grid. A user without the audit
    // log right in the request's group sees only the records of the user's own actions; 400 for a token
    // without the permission information the check reads.
    HttpReply getActionHistory(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // GET "/FRONTEND/PBLOGS/(\d+)" (argument "MACHINE"): {"pbLogs": [{"csn", "created"}]} of the computer as
    // the management console lists them, empty without a console. 403 (and a FORBIDDEN record) for an
    // unknown computer or a caller without both Probelog rights on it; 500 when the console call fails.
    HttpReply getProbelogLogs(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                              AuditHandler::AuditHelper& audit);
    // POST "/FRONTEND/PBLOG/(\d+)/(\d+)" (arguments "MACHINE", "CSN"): the log as the attachment
    // "<computer>_<local creation time>.zip". 403 as above; 400 without a console, for a log the console
    // does not list for the computer, a failed console call or content that is no Base64. Every outcome
    // past the rights check leaves one record carrying the log's number.
    HttpReply receiveProbelogLogsFromMendrix(const HttpRequest& request, HttpRequestBodyView body,
                                             const jwt::Token& token, AuditHandler::AuditHelper& audit);
    // POST "/FRONTEND/HEARTBEAT": 200; the login gate has refreshed the caller's token on the way.
    HttpReply heartbeat(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // Server statistics: charts of the last INTERVAL minutes (at least 100) in 100 points. 404 while the
    // statistics feature is switched off; 500 when a series or the purge list cannot be read.
    // GET|POST "/FRONTEND/STATS/MEMORY/(\d+)" and ".../CPU/(\d+)" (argument "INTERVAL"): {"totalCount": 0,
    // "series": [the server's, the database server's]}.
    HttpReply getMemoryStats(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    HttpReply getCPUStats(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // GET "/FRONTEND/STATS/NETWORK/(\d+)": {"totalCount": 0, "series": [in, out, reputation connectivity]},
    // named in the caller's language.
    HttpReply getNetworkStats(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // GET|POST "/FRONTEND/STATS/DB_QUEUE_LENGTH/(\d+)" and ".../DB_EVENT_RATE/(\d+)": {"series": [one],
    // "purges": [...]}, with "purgePercentDone" and "purgeTimeLeftSec" while a purge runs.
    HttpReply getDBQueueStats(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    HttpReply getDBEventStats(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // Tags of the console's objects. The bulk routes take the grid selection with "objectType" (0
    // executables, 1 alarms, 2 scripts, 3 computers, 4 processes with "moduleId", 5 rules, 6 exclusions, 7
    // tasks, 8 blocked hashes, 12 a process's loaded modules with "processId", 13 incidents).
    // POST "/FRONTEND/TAGS/(\d+)" (argument "PAGE"): the tags grid over what the caller may see.
    HttpReply tags(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // POST "/FRONTEND/TAGS/UPDATE", body with "added" and "removed" (texts): attaches and then detaches the
    // tags on every selected object; {"affectedRows"}, 400 for an added tag holding a comma, 500 for an
    // empty body, an unknown type or a failed change (objects changed before it keep their changes). The
    // agents hear of changed executables' and computers' tags.
    HttpReply updateTags(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                         AuditHandler::AuditHelper& audit);
    // POST "/FRONTEND/TAGS/(\d+)/DELETE" (argument "TAG_ID"): detaches the tag from every object. The caller
    // needs the tag right in the access group of every rule, exclusion, task and incident that carries it
    // (403 before anything changes).
    HttpReply removeTag(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                        AuditHandler::AuditHelper& audit);
    // POST "/FRONTEND/TAGS/(\d+)/COUNT" (argument "TAG_ID"): [{"type", "count"}] per object type.
    HttpReply getTagObjectCount(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // POST "/FRONTEND/TAGS/LIST": [{"name", "localizedName"}], each tag of the selected objects once.
    HttpReply getTagsForSpecifiedObjects(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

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
    // Users' background tasks.
    // GET|POST "/FRONTEND/BACKGROUNDTASKS/(\d+)" (argument "PAGE"), a grid request: the page of the tasks in
    // the groups the user may see.
    HttpReply getBackgroundTasks(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // GET "/FRONTEND/BACKGROUNDTASK/(\d+)" (argument "TASK"): the task's JSON; 400 for an unknown task or one
    // without an access group, 403 when the user may not see its group, 500 when the group cannot be read.
    HttpReply getBackgroundTask(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // POST "/FRONTEND/BACKGROUNDTASK/PAUSE|RESUME|REMOVE" and "/FRONTEND/SEARCHTASK/PAUSE|RESUME|REMOVE", the
    // grid's bulk request: {"affectedRows": n} once every task stopped has ended. The search variants skip
    // the tasks that are no search tasks.
    HttpReply pauseBackgroundTasks(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                   AuditHandler::AuditHelper& audit);
    HttpReply resumeBackgroundTasks(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                    AuditHandler::AuditHelper& audit);
    HttpReply deleteBackgroundTasks(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                    AuditHandler::AuditHelper& audit);
    HttpReply pauseSearchTasks(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                               AuditHandler::AuditHelper& audit);
    HttpReply resumeSearchTasks(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                AuditHandler::AuditHelper& audit);
    HttpReply deleteSearchTasks(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                AuditHandler::AuditHelper& audit);
    // POST "/FRONTEND/BACKGROUNDTASK/RENAME", the bulk request and "taskName": every selected task gets the
    // name; 400 for an empty body.
    HttpReply renameBackgroundTask(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                   AuditHandler::AuditHelper& audit);
    // POST "/FRONTEND/BACKGROUNDTASKS/ACCESS_GROUP", the bulk request and "accessGroupId".
    HttpReply updateBackgroundTasksAccessGroup(const HttpRequest& request, HttpRequestBodyView body,
                                               const jwt::Token& token, AuditHandler::AuditHelper& audit);
    // POST "/FRONTEND/SEARCH/RESULTS/(\d+)/(\d+)" (arguments "TASK", "PAGE"), a grid request: the page of a
    // search task's results among the computers the user may see in the selected group; 404 for an unknown
    // task, 500 for a task that is no search, 403 for a group the user may not see.
    HttpReply searchResults(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // POST "/FRONTEND/SEARCHTASK", body the search definition: stores the search in the user's home group for
    // the task right and starts it; {"searchId": id}. 400 without a home group, 403 without the right there,
    // 500 for an empty body or a failed store.
    HttpReply newSearchTask(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                            AuditHandler::AuditHelper& audit);
    // POST "/FRONTEND/RULEMATCHINGTASK", body the console's form: stores a rule matching task over the
    // current versions of the chosen rule families in the user's home group for the task right and starts it
    // unless it is created paused. 400 without a home group or for a form the server cannot take (empty
    // name, no rules, a bad date, an unknown group), 403 without the task right in the home group or when
    // the caller may not see the computers of the chosen group, 500 for a failed store.
    HttpReply newRuleMatchingTask(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                  AuditHandler::AuditHelper& audit);

    // AMSI script fragments of a process. The caller must see the process's group (403; 404 for a process
    // whose group is unknown) and its computer (400, also for a process without one).
    // GET "/FRONTEND/PROCESS/(\d+)/AMSISCRIPTFRAGMENTS" (argument "PROCESS"): {"name", "password"} of the
    // archive the download makes; 404 when the process has no fragments.
    HttpReply fetchScriptFragments(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // GET "/FRONTEND/PROCESS/(\d+)/AMSISCRIPTFRAGMENTS/DOWNLOAD": the archive
    // "Script_Fragments_<module>_<pid>.zip", one entry "<module>_<pid>_<fragment>.txt" per fragment, locked
    // with the downloads' archive password; 404 without fragments, 500 when it cannot be made.
    HttpReply downloadScriptFragments(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // The cloud sandbox.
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

    // What every route shares.
    // The route's timing sample, named "FrontendHandler::<member>"; none without telemetry. Held on the
    // route's stack, it records the call's duration on every exit.
    std::optional<TimingSample> startTiming(std::string_view member) const;
    // The record of a new search task from the console's definition, named in the user's language.
    std::unique_ptr<da::SearchTaskInfo> makeSearchTaskInfo(da::IDataAccess& data, std::string_view body,
                                                           const jwt::Token& token, std::int32_t accessGroupId) const;
    // The record of a new rule matching task from the console's form, with the rule ids of its families.
    std::unique_ptr<da::RuleMatchingTaskInfo> readRuleMatchingTaskRequest(da::IDataAccess& data, std::string_view body,
                                                                          const jwt::Token& token) const;
    // The grid capability; HttpError 503 when the handler was built without one.
    const HandlerCapabilityJsonGenerator& grid() const;
    // The user's groups and rights; HttpError 503 without the console services.
    const HandlerAccessContext& access() const;
    // Whether the user may see the node: a group in the user's visible groups or "Unmanaged"; a computer
    // whose parent group gives the user computer visibility, or is "Unmanaged", or that the user is
    // granted by its own UUID.
    bool canSeeNode(const groups::INodePtr& node, const jwt::Token& token) const;

    // POST "/FRONTEND/MACHINES/LEARNINGMODE": the computers a learning period watches, from the machines
    // grid's selection; no selection on the root group ("groupId" 1) watches all of them again.
    HttpReply storeLearningModeComputers(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                         AuditHandler::AuditHelper& audit);

private:
    // The download manager; HttpError 503 without one.
    IDownloadRequests& downloads() const;
    // The shared body of the shell routes; no audit context for the unaudited ones.
    HttpReply shellRequest(const HttpRequest& request, ShellRequestKind kind, HttpRequestBodyView body,
                           const jwt::Token& token, const std::shared_ptr<IConnection>& connection,
                           AuditHandler::AuditHelper* audit);
    HttpReply twoSeriesStats(const HttpRequest& request, const jwt::Token& token, const char* member,
                             std::int32_t serverKind, std::int32_t databaseKind);
    HttpReply seriesWithPurgesStats(const HttpRequest& request, const jwt::Token& token, const char* member,
                                    std::int32_t kind);
    HttpReply switchWebhookReceiver(const HttpRequest& request, const jwt::Token& token, bool enabled);
    HttpReply afterDiagnosticTaskChange();
    // The script fragment routes' checks; the action gets the process, its archive's name and password.
    using ScriptFragmentsAction = std::function<HttpReply(da::IDataAccess& data, const da::Process& process,
                                                          const std::string& archiveName, const std::string& password)>;
    HttpReply scriptFragmentsCommon(const HttpRequest& request, const jwt::Token& token,
                                    const ScriptFragmentsAction& action);
    // The task routes' bulk run: the action for every selected task, then a wait for every stop it asked for.
    HttpReply runOnSelectedTasks(HttpRequestBodyView body, const jwt::Token& token, AuditHandler::AuditHelper& audit,
                                 bool controlRight,
                                 const std::function<void(da::IDataAccess& data, std::int32_t taskId,
                                                          std::vector<std::shared_future<int>>& stops)>& action);

    IReporting& m_reporting;
    const HandlerCapabilityDataAccess& m_data;
    RunningRequestsRegistry& m_running;
    dbc::IConnectionManager& m_connections;
    std::unique_ptr<const FrontendConsoleServices> m_services;
};

}  // namespace web

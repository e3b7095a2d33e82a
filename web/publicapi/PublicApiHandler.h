#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/errors/ErrorCode.h"
#include "common/json/JsonValue.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "web/auth/AuditHandler.h"
#include "web/auth/Token.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"
#include "web/http/IConnection.h"
#include "web/publicapi/PublicApiHandlerServices.h"

namespace utils
{
class JsonObject;
}
namespace da
{
class IAlarmDashboardsData;
class IAlarmDetailsData;
class IAlarmLookupsData;
class IAlarmObjectsData;
class IAlarmRecordsData;
class IComputersData;
class IIncidentContextData;
class IIncidentGraphData;
class IIncidentsData;
class IModuleInformationData;
class IObjectAccessGroupsData;
class IProcessesData;
struct Target;
}  // namespace da

namespace kelvo_incidents
{
struct IncidentId;
}  // namespace kelvo_incidents

namespace web
{

// The data-access areas the public incident object and graph routes call: views of one object, so that one
// request keeps one connection.
struct PublicIncidentObjectAreas
{
    std::shared_ptr<da::IIncidentsData> incidents;
    std::shared_ptr<da::IIncidentGraphData> graph;
    std::shared_ptr<da::IObjectAccessGroupsData> groups;
    std::shared_ptr<da::IIncidentContextData> context;
    std::shared_ptr<da::IModuleInformationData> modules;
    std::shared_ptr<da::IAlarmDetailsData> alarms;
    std::shared_ptr<da::IAlarmLookupsData> alarmLookups;
    std::shared_ptr<da::IAlarmRecordsData> alarmRecords;
    std::shared_ptr<da::IAlarmObjectsData> alarmObjects;
    std::shared_ptr<da::IAlarmDashboardsData> alarmTargets;
    std::shared_ptr<da::IComputersData> computers;
    std::shared_ptr<da::IProcessesData> processes;
};

// The versioned REST interface for scripts and integrations under "/API/V1" to "/API/V3". Its routes check
// the public request, hand the work to the console's own handlers in this process and reshape their replies
// into the public form; a refusal is thrown as api_helper::ApiError, which the connection answers as
// {"code", "error"}. Shared by every route and never changed after construction, so the methods are const
// and take no lock.
class PublicApiHandler
{
public:
    explicit PublicApiHandler(PublicApiHandlerServices services);

    // POST|PUT "/API/V1/AUTHENTICATE": the console's login (credentials in the body, or a bearer token in
    // "Authorization"); a successful one answers "{}" with the session token in "X-Security-Token".
    HttpReply login(const HttpRequest& request, HttpRequestBodyView body, std::shared_ptr<IConnection> connection,
                    AuditHandler::AuditHelper& audit) const;

    // Detections, executables, modules, login
    HttpReply getDetections(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token) const;
    HttpReply getDetection(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token) const;
    HttpReply updateDetection(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                              AuditHandler::AuditHelper& audit) const;
    HttpReply blockExecutable(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                              AuditHandler::AuditHelper& audit) const;
    HttpReply unblockExecutable(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                AuditHandler::AuditHelper& audit) const;
    HttpReply getModule(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token) const;
    HttpReply getModules(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token) const;

    // The target groups of an executable body: absent without "targetIds" and "targetUuids", else their
    // ids ("targetUuids" found in the groups tree, 404 for an unknown one).
    std::optional<std::set<std::int32_t>> readTargetGroups(const utils::JsonValuePtr& document) const;
    // The module with that hash: 400 (index 19) for a text of the wrong length, 404 when none has it.
    std::int64_t moduleIdBySha1(std::string_view text, const jwt::Token& token) const;
    std::int64_t moduleIdBySha256(std::string_view text, const jwt::Token& token) const;

    // Rules, exclusions, computers
    // Rules. The public id of a rule is its family id; "$idType=uuid" names it by its UUID.
    HttpReply newRule(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                      AuditHandler::AuditHelper& audit) const;
    HttpReply newRuleTargets(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                             AuditHandler::AuditHelper& audit) const;
    HttpReply getRules(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token) const;
    HttpReply getRule(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token) const;
    HttpReply editRule(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                       AuditHandler::AuditHelper& audit) const;
    HttpReply editRuleTargets(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                              AuditHandler::AuditHelper& audit) const;
    HttpReply enableOrDisableRule(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                  AuditHandler::AuditHelper& audit) const;
    HttpReply deleteRule(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                         AuditHandler::AuditHelper& audit) const;
    // Exclusions.
    HttpReply getExclusions(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token) const;
    HttpReply newExclusion(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                           AuditHandler::AuditHelper& audit) const;
    HttpReply newExclusionTargets(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                  AuditHandler::AuditHelper& audit) const;
    HttpReply getExclusion(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token) const;
    HttpReply editExclusion(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                            AuditHandler::AuditHelper& audit) const;
    HttpReply editExclusionTargets(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                   AuditHandler::AuditHelper& audit) const;
    HttpReply deleteExclusion(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                              AuditHandler::AuditHelper& audit) const;
    // The ids of the rule's enabled exclusions, as a bare JSON array.
    HttpReply getRuleExclusions(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token) const;
    // {"value": [...]}: the rule's exclusions, disabled ones too, at most 100, by id.
    HttpReply getRuleExclusionsV3(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token) const;
    // Computers and response actions.
    HttpReply isolateMachine(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                             AuditHandler::AuditHelper& audit) const;
    HttpReply integrateMachine(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                               AuditHandler::AuditHelper& audit) const;
    // The path segment is the database id of the process to kill.
    HttpReply killProcess(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                          AuditHandler::AuditHelper& audit) const;
    // POST "/API/V1/KELVOPROCESS/KILL", body {"process_id", "device_id"}: a kill of the process the cloud
    // incident service names so, as the kill by id; 501 while that service is not in use, 400 for a body
    // without both UUIDs or a process not stored here.
    HttpReply kelvoKillProcess(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                               AuditHandler::AuditHelper& audit) const;
    HttpReply getComputer(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token) const;
    HttpReply getComputers(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token) const;
    // The ids of the groups and computers the user may read, in the order of a walk of the tree.
    std::vector<std::int32_t> accessibleGroupIds(const jwt::Token::UserUuid& user) const;

    // What a rule or exclusion definition is checked as.
    enum class DefinitionKind
    {
        Rule,
        Exclusion,
    };
    // A rule text as it is stored and the groups it applies to.
    struct RuleConversionResult
    {
        std::string xml;
        // 0 converted, 1 unchanged, 2 failed.
        std::int32_t code = 1;
        std::vector<std::int32_t> targets;
    };
    // A rule's text and the groups it applies to, as a body with targets names them.
    struct RuleWithTargets
    {
        std::string xml;
        std::vector<std::int32_t> targets;
    };
    // The members of an exclusion's create or edit body.
    struct ExclusionRequest
    {
        std::optional<bool> enabled;
        std::optional<std::string> note;
        std::optional<std::string> name;
        std::optional<bool> autoResolve;
        std::optional<std::string> body;
    };

    // The target groups of "targetIds" and "targetUuids" (ids first), or the defaults when both are absent
    // or empty; nothing when more than one UUID names no group.
    std::optional<std::vector<std::int32_t>> convertTargets(const utils::JsonValuePtr& targetIds,
                                                            const utils::JsonValuePtr& targetUuids,
                                                            const std::vector<std::int32_t>& defaultTargets) const;
    // The targets a write route's JSON body names ("targetIds", "targetUuids"), the caller's home group for the
    // right when it names none; nothing, with the reason logged, when they cannot be converted.
    std::optional<std::vector<std::int32_t>> readBodyTargets(const utils::JsonValue& document, const jwt::Token& token,
                                                             const taliso::AccessRight& right) const;
    // The "body" and the targets of a rule route's JSON body; nothing, with the reason logged, when either is
    // missing or cannot be read.
    std::optional<RuleWithTargets> readRuleWithTargets(HttpRequestBodyView body, const jwt::Token& token) const;
    void resolveGroupUuids(const std::vector<std::string>& uuids, std::vector<std::int32_t>& targets,
                           std::int32_t& unknown) const;
    RuleConversionResult convertRuleXml(std::string xml, const std::vector<std::int32_t>& defaultTargets) const;
    // ApiError 400 (index 21, "Xml error: ...") when the console's check refuses the definition.
    void validateRuleDefinition(DefinitionKind kind, const HttpRequest& request, const std::string& definition,
                                const jwt::Token& token) const;
    // None when the group exists and the caller holds every right on it, else Forbidden.
    std::optional<utils::ErrorCode> checkGroupAccess(std::int32_t groupId, const jwt::Token& token,
                                                     std::span<const taliso::AccessRight> rights) const;
    // The same for the access group of the rule; Internal when the rule's group cannot be read.
    std::optional<utils::ErrorCode> checkRuleAccess(da::IObjectAccessGroupsData& data, std::int32_t ruleId,
                                                    const jwt::Token& token, const taliso::AccessRight& right) const;
    std::int32_t resolveRuleFamilyId(const HttpRequest& request, const char* argument, const jwt::Token& token) const;
    std::int32_t findRuleFamilyIdByUuid(std::string_view text, const jwt::Token& token) const;
    // The newest rule of the family named by "RULE"; ApiError 404 when the family has none.
    std::int32_t resolveCurrentRuleId(const HttpRequest& request, const jwt::Token& token) const;
    // Adds "targetIds" and "targetUuids" of the targets the caller may see.
    void writeTargets(utils::JsonObject& object, const jwt::Token& token, const std::vector<da::Target>& targets) const;

private:
    bool targetsAllowed(const jwt::Token& token, const taliso::AccessRight& right,
                        const std::vector<std::int32_t>& targets) const;
    void rulesEvaluationDataChanged() const;
    std::int32_t currentRuleOfFamily(std::int32_t family, const jwt::Token& token) const;
    HttpReply createRule(const HttpRequest& request, const std::string& xml, const jwt::Token& token,
                         AuditHandler::AuditHelper& audit, const std::vector<std::int32_t>& targets) const;
    HttpReply updateRuleWithTargets(const HttpRequest& request, const std::string& xml, const jwt::Token& token,
                                    AuditHandler::AuditHelper& audit, const std::vector<std::int32_t>& targets) const;
    ExclusionRequest parseExclusionRequest(const utils::JsonValuePtr& document,
                                           const std::optional<std::string>& currentName, bool readEnabled,
                                           const jwt::Token& token) const;
    void checkExclusionName(const std::string& name, const std::optional<std::string>& currentName,
                            const jwt::Token& token) const;
    std::vector<std::int32_t> readRuleFamilyIds(const utils::JsonValuePtr& document, const jwt::Token& token) const;
    std::int32_t resolveExclusionId(const HttpRequest& request, const jwt::Token& token) const;
    std::int32_t createExclusion(const HttpRequest& request, const std::string& document, const jwt::Token& token,
                                 AuditHandler::AuditHelper& audit) const;
    HttpReply createdExclusionReply(std::int32_t id, bool selectAll, const jwt::Token& token, bool withLocation) const;
    std::string currentExclusionName(const HttpRequest& request, const jwt::Token& token) const;
    HttpReply updateExclusionAndRefetch(std::int32_t id, const std::string& document, const jwt::Token& token,
                                        AuditHandler::AuditHelper& audit, bool selectAll) const;
    std::int32_t resolveComputerId(const HttpRequest& request, const char* argument, const jwt::Token& token) const;
    HttpReply remediate(const HttpRequest& request, const std::string& action, const jwt::Token& token,
                        AuditHandler::AuditHelper& audit) const;

public:
    // Processes, incidents
    // "/API/V1/PROCESSES/<id or derived UUID>" and "/API/V2/PROCESSES/<id or cloud UUID with $device>": the
    // console's process view in the public form; 403 when the caller may not see the process's computer.
    HttpReply getProcessLegacy(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token) const;
    HttpReply getProcess(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token) const;
    // POST "/API/V1/KELVOPROCESSES", body {"uuids": [{"process_id", "device_id"}...]}: the processes by their
    // cloud identities, in the order asked, without those not stored here or on a computer the caller may not
    // see; 501 while the cloud incident service is not in use.
    HttpReply getKelvoProcesses(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token) const;
    // POST "/API/V1/PROCESSTREE/<p>" and "/API/V2/PROCESSTREE/<p>", body {"ancestorDepth", "childrenDepth",
    // "detectionsPerProcessLimit", "processesPerLevelLimit"}: the tree from its top ancestor down.
    HttpReply getProcessTreeLegacy(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token) const;
    HttpReply getProcessTree(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token) const;
    // POST "/API/V1/INCIDENTS": a new incident in the named group, or in the caller's home group; {"id", "uuid"},
    // "uuid" the cloud incident's while the cloud incident service keeps the incidents (500 {"message"} when the
    // group lies in no tenant).
    HttpReply newIncident(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                          AuditHandler::AuditHelper& audit) const;
    // "/API/V1/INCIDENTS/<id>" and the list: the console's incidents in the public form.
    HttpReply getIncident(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token) const;
    HttpReply getIncidents(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token) const;
    HttpReply editIncident(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                           AuditHandler::AuditHelper& audit) const;
    // "/API/V1/INCIDENTS/<id>/COMMENTS[/<comment UUID>]": {"comments": [...]}, and the author's changes.
    HttpReply getIncidentComments(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token) const;
    HttpReply newIncidentComment(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                 AuditHandler::AuditHelper& audit) const;
    HttpReply editIncidentComment(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                  AuditHandler::AuditHelper& audit) const;
    HttpReply deleteIncidentComment(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                    AuditHandler::AuditHelper& audit) const;
    // "/API/V1/INCIDENTS/<id>/<kind>", body {"IDs": [...], "updateGraph"}: objects added, and {"ids": [...]}.
    // Type is the kind's object type: Executable for MODULES, Process, Computer, and Alarm for DETECTIONS.
    template <ah::DatabaseObjectType Type>
    HttpReply newIncidentObjects(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                 AuditHandler::AuditHelper& audit) const
    {
        return addIncidentObjects(Type, request, body, token, audit);
    }
    template <ah::DatabaseObjectType Type>
    HttpReply getIncidentObjects(const HttpRequest& request, HttpRequestBodyView, const jwt::Token& token) const
    {
        return listIncidentObjects(Type, request, token);
    }
    template <ah::DatabaseObjectType Type>
    HttpReply deleteIncidentObjects(const HttpRequest& request, HttpRequestBodyView, const jwt::Token& token,
                                    AuditHandler::AuditHelper& audit) const
    {
        return removeIncidentObject(Type, request, token, audit);
    }
    // "/API/V1/INCIDENTS/<id>/NODES[/<node UUID>]" and ".../EDGES[/<edge UUID>]": the incident's graph as
    // {"nodes": [...]} and {"edges": [...]}, nodes and edges added by the UUIDs the caller gives them, and
    // one of them removed.
    HttpReply getIncidentNodes(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token) const;
    HttpReply newIncidentNodes(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                               AuditHandler::AuditHelper& audit) const;
    HttpReply deleteIncidentNode(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                 AuditHandler::AuditHelper& audit) const;
    HttpReply getIncidentEdges(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token) const;
    HttpReply newIncidentEdges(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                               AuditHandler::AuditHelper& audit) const;
    HttpReply deleteIncidentEdge(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                 AuditHandler::AuditHelper& audit) const;

private:
    // Processes, incidents: the steps the routes share.
    // The process "PROCESS" names: a decimal id, or with "$idType=uuid" the derived UUID (version 1) or the
    // cloud UUID with "$device" (version 2). ApiError 400 or 404 otherwise.
    std::int64_t resolveProcessId(const HttpRequest& request, da::IProcessesData& data, bool version1) const;
    // Whether the cloud incident service keeps the incidents, and so names processes by its identities.
    bool cloudIncidentServiceInUse() const;
    HttpReply getProcessDetails(const HttpRequest& request, const jwt::Token& token, bool version1) const;
    HttpReply buildProcessTree(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                               bool version1) const;
    // The incident "INCIDENT_ID" names; HttpError 400 for no 32-bit number.
    std::int32_t resolveIncidentReference(const HttpRequest& request) const;
    // None when the incident exists, the caller sees its group and holds the rights there; else NotFound,
    // Forbidden or Internal.
    std::optional<utils::ErrorCode> checkIncidentAccess(da::IIncidentsData& incidents,
                                                        da::IObjectAccessGroupsData& groups, std::int32_t incidentId,
                                                        const jwt::Token& token,
                                                        std::span<const taliso::AccessRight> rights) const;
    // The same with the right to edit incidents.
    std::optional<utils::ErrorCode> checkIncidentEdit(da::IIncidentsData& incidents,
                                                      da::IObjectAccessGroupsData& groups, std::int32_t incidentId,
                                                      const jwt::Token& token) const;
    // Changes (with a text) or deletes (without) the caller's own comment on the path's incident.
    // The cloud incident linked to the local one while the cloud incident service is enabled; empty otherwise.
    std::optional<kelvo_incidents::IncidentId> cloudIncidentOf(da::IIncidentsData& data, std::int32_t incidentId) const;
    HttpReply changeIncidentComment(const HttpRequest& request, const std::optional<std::string>& text,
                                    const jwt::Token& token, AuditHandler::AuditHelper& audit) const;
    // None when the object of that kind exists and the caller may see it; InvalidInput or Forbidden otherwise.
    PublicIncidentObjectAreas incidentObjectAreas(const jwt::Token& token) const;
    std::optional<utils::ErrorCode> collectIncidentObject(const PublicIncidentObjectAreas& data,
                                                          ah::DatabaseObjectType type, std::int64_t objectId,
                                                          const jwt::Token& token) const;
    // While the service keeps the incidents it gets every change first (the objects are kept here too);
    // a local incident needs the caller's right to edit incidents.
    std::optional<utils::ErrorCode>
    authorizeIncidentObjectsChange(const PublicIncidentObjectAreas& data, std::int32_t incidentId,
                                   const std::optional<kelvo_incidents::IncidentId>& cloudIncident,
                                   const std::vector<std::pair<std::int64_t, ah::DatabaseObjectType>>& references,
                                   const jwt::Token& token, bool add) const;
    HttpReply addIncidentObjects(ah::DatabaseObjectType type, const HttpRequest& request, HttpRequestBodyView body,
                                 const jwt::Token& token, AuditHandler::AuditHelper& audit) const;
    HttpReply removeIncidentObject(ah::DatabaseObjectType type, const HttpRequest& request, const jwt::Token& token,
                                   AuditHandler::AuditHelper& audit) const;
    HttpReply listIncidentObjects(ah::DatabaseObjectType type, const HttpRequest& request,
                                  const jwt::Token& token) const;
    // While the cloud incident service keeps the incidents: the cloud incident "INCIDENT_ID" names, by the local
    // id (HttpError 404 without a cloud incident), or by its identifier text of a cloud incident this database
    // links to (HttpError 400 otherwise); localId is the local incident's id.
    kelvo_incidents::IncidentId resolveCloudIncidentReference(const HttpRequest& request, da::IIncidentsData& data,
                                                              std::int32_t& localId) const;
    // The ids of the objects of one kind the service holds for the incident, as this database names them; 400
    // when an executable, computer or detection of it is unknown here.
    HttpReply listCloudIncidentObjects(ah::DatabaseObjectType type, const HttpRequest& request, const jwt::Token& token,
                                       const PublicIncidentObjectAreas& data) const;
    // The incident's graph, its nodes or its edges, for a caller who may see the incident.
    HttpReply listIncidentGraph(const HttpRequest& request, const jwt::Token& token, bool edges) const;
    // The incident of a graph or object route, its id set into the audit: with the cloud incident service
    // enabled, the cloud incident the local id names (HttpError 404 without one) and that id; else none and the
    // path's number.
    std::optional<kelvo_incidents::IncidentId> resolveGraphIncident(const HttpRequest& request,
                                                                    da::IIncidentsData& data,
                                                                    AuditHandler::AuditHelper& audit,
                                                                    std::int32_t& incidentId) const;
    // Sends the objects (id and kind) to the service as added to the incident (with their context, once each
    // lies in the incident's tenant) or as removed from it. NotFound when the incident's tenant has no group
    // here; InvalidInput for an object outside that tenant, or one without its cloud identity.
    std::optional<utils::ErrorCode>
    changeCloudIncidentObjects(const PublicIncidentObjectAreas& data, const kelvo_incidents::IncidentId& incident,
                               const std::vector<std::pair<std::int64_t, ah::DatabaseObjectType>>& references,
                               const jwt::Token& token, bool add) const;

private:
    // Counts a call of the named route method among the public API's usage figures.
    void countCall(std::string_view method) const;

    PublicApiHandlerServices m_services;
};

}  // namespace web

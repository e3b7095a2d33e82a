#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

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

namespace da
{
class IDataAccess;
}

namespace web
{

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

    // Processes, incidents
    // "/API/V1/PROCESSES/<id or derived UUID>" and "/API/V2/PROCESSES/<id or cloud UUID with $device>": the
    // console's process view in the public form; 403 when the caller may not see the process's computer.
    HttpReply getProcessLegacy(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token) const;
    HttpReply getProcess(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token) const;
    // POST "/API/V1/KELVOPROCESSES": processes by their cloud identities, 501 while the cloud incident service
    // is not in use.
    HttpReply getKelvoProcesses(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token) const;
    // POST "/API/V1/PROCESSTREE/<p>" and "/API/V2/PROCESSTREE/<p>", body {"ancestorDepth", "childrenDepth",
    // "detectionsPerProcessLimit", "processesPerLevelLimit"}: the tree from its top ancestor down.
    HttpReply getProcessTreeLegacy(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token) const;
    HttpReply getProcessTree(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token) const;
    // POST "/API/V1/INCIDENTS": a new incident in the named group, or in the caller's home group; {"id", "uuid"}.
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
    HttpReply newIncidentModules(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                 AuditHandler::AuditHelper& audit) const;
    HttpReply getIncidentModules(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token) const;
    HttpReply deleteIncidentModules(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                    AuditHandler::AuditHelper& audit) const;
    HttpReply newIncidentProcesses(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                   AuditHandler::AuditHelper& audit) const;
    HttpReply getIncidentProcesses(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token) const;
    HttpReply deleteIncidentProcesses(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                      AuditHandler::AuditHelper& audit) const;
    HttpReply newIncidentComputers(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                   AuditHandler::AuditHelper& audit) const;
    HttpReply getIncidentComputers(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token) const;
    HttpReply deleteIncidentComputers(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                      AuditHandler::AuditHelper& audit) const;
    HttpReply newIncidentDetections(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                    AuditHandler::AuditHelper& audit) const;
    HttpReply getIncidentDetections(const HttpRequest& request, HttpRequestBodyView body,
                                    const jwt::Token& token) const;
    HttpReply deleteIncidentDetections(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                       AuditHandler::AuditHelper& audit) const;

private:
    // Processes, incidents: the steps the routes share.
    // The process "PROCESS" names: a decimal id, or with "$idType=uuid" the derived UUID (version 1) or the
    // cloud UUID with "$device" (version 2). ApiError 400 or 404 otherwise.
    std::int64_t resolveProcessId(const HttpRequest& request, da::IDataAccess& data, bool version1) const;
    HttpReply getProcessDetails(const HttpRequest& request, const jwt::Token& token, bool version1) const;
    HttpReply buildProcessTree(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                               bool version1) const;
    // The incident "INCIDENT_ID" names; HttpError 400 for no 32-bit number.
    std::int32_t resolveIncidentReference(const HttpRequest& request) const;
    // 200 when the incident exists, the caller sees its group and holds the rights there; else 404, 403 or 500.
    int checkIncidentAccess(da::IDataAccess& data, std::int32_t incidentId, const jwt::Token& token,
                            std::span<const taliso::AccessRight> rights) const;
    // Changes (with a text) or deletes (without) the caller's own comment on the path's incident.
    HttpReply changeIncidentComment(const HttpRequest& request, const std::optional<std::string>& text,
                                    const jwt::Token& token, AuditHandler::AuditHelper& audit) const;
    // 200 when the object of that kind exists and the caller may see it; 400 or 403 otherwise.
    int collectIncidentObject(da::IDataAccess& data, DatabaseObjectType type, std::int64_t objectId,
                              const jwt::Token& token) const;
    HttpReply addIncidentObjects(DatabaseObjectType type, const HttpRequest& request, HttpRequestBodyView body,
                                 const jwt::Token& token, AuditHandler::AuditHelper& audit) const;
    HttpReply removeIncidentObject(DatabaseObjectType type, const HttpRequest& request, const jwt::Token& token,
                                   AuditHandler::AuditHelper& audit) const;
    HttpReply listIncidentObjects(DatabaseObjectType type, const HttpRequest& request, const jwt::Token& token) const;

private:
    // Counts a call of the named route method among the public API's usage figures.
    void countCall(std::string_view method) const;

    PublicApiHandlerServices m_services;
};

}  // namespace web

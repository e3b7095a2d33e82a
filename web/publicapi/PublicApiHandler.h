#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/json/JsonValue.h"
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
struct Target;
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
    void resolveGroupUuids(const std::vector<std::string>& uuids, std::vector<std::int32_t>& targets,
                           std::int32_t& unknown) const;
    RuleConversionResult convertRuleXml(std::string xml, const std::vector<std::int32_t>& defaultTargets) const;
    // ApiError 400 (index 21, "Xml error: ...") when the console's check refuses the definition.
    void validateRuleDefinition(DefinitionKind kind, const HttpRequest& request, const std::string& definition,
                                const jwt::Token& token) const;
    // 200 when the group exists and the caller holds every right on it, else 403.
    std::int32_t checkGroupAccess(std::int32_t groupId, const jwt::Token& token,
                                  std::span<const taliso::AccessRight> rights) const;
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

private:
    // Counts a call of the named route method among the public API's usage figures.
    void countCall(std::string_view method) const;

    PublicApiHandlerServices m_services;
};

}  // namespace web

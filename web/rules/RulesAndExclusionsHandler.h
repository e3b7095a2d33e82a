#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/vocabulary/rights/AccessRight.h"
#include "rules/engine/RuleEngineSyncWrapper.h"
#include "web/auth/AuditHandler.h"
#include "web/auth/Token.h"
#include "web/handlers/TimingSample.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

class IReporting;

namespace utils
{
class ConfigurationManager;
}
namespace da
{
class IDataAccess;
}
namespace control_channel
{
class IRulesEvaluationDataChangeHandler;
}
namespace rules
{
class IEngine;
class ITargetsForRulesAndExclusionsHandler;
}  // namespace rules

namespace web
{

class HandlerCapabilityDataAccess;
class HandlerCapabilityJsonGenerator;
class HandlerCapabilityQol;
class HandlerCapabilityRuleHelper;
class HandlerCapabilityTelemetry;
class HandlerCapabilityTranslator;
struct HandlerAccessContext;

// The web console's back end for detection rules and exclusions: reads, writes, validation, bulk
// operations, import and export. Every change reloads the running engine, empties the console's list
// sessions and tells the agents that the rules changed. Routes check the caller's rights on each
// object's access group themselves. The rule routes live in RulesAndExclusionsHandlerRules*.cpp.
class RulesAndExclusionsHandler
{
public:
    // Borrowed from the application; every one outlives the handler.
    struct Collaborators
    {
        IReporting& reporting;
        const utils::ConfigurationManager& configuration;
        const HandlerCapabilityDataAccess& data;
        // Access checks, selections, moves between access groups and the list sessions.
        const HandlerCapabilityJsonGenerator& grid;
        // The user's groups and home groups: where a user's new rules go.
        const HandlerAccessContext& access;
        // Makes a change take effect in the running engine; none where the server evaluates no events.
        const HandlerCapabilityRuleHelper* ruleHelper;
        control_channel::IRulesEvaluationDataChangeHandler& agents;
        // The caller's language for localized messages.
        const HandlerCapabilityTranslator& translator;
        // The tag of staff accounts' objects.
        const HandlerCapabilityQol& staffTags;
        // Whether the token's user is a staff account of the maker.
        std::function<bool(const jwt::Token&)> isStaffAccount;
        // The display name stored as a new rule's author.
        std::function<std::string(const jwt::Token&)> userName;
        // A fresh engine without rules, which compiles the rules the console sends to tell whether they
        // are valid; none leaves every rule unchecked by the compiler (and so invalid).
        std::function<std::unique_ptr<rules::IEngine>()> makeValidationEngine;
        // Where the routes' timing samples go; none records nothing.
        const HandlerCapabilityTelemetry* telemetry = nullptr;
        // The in-memory targets of rule families and exclusions, which evaluation and the agents read; none
        // leaves them to the next full reload.
        rules::ITargetsForRulesAndExclusionsHandler* targets = nullptr;
    };

    explicit RulesAndExclusionsHandler(const Collaborators& collaborators);
    ~RulesAndExclusionsHandler();
    RulesAndExclusionsHandler(const RulesAndExclusionsHandler&) = delete;
    RulesAndExclusionsHandler& operator=(const RulesAndExclusionsHandler&) = delete;

    // Rule reads.
    // GET "/FRONTEND/RULEBODY/(\d+)": the stored XML, indented when it parses.
    HttpReply getRuleBody(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

protected:
    std::optional<TimingSample> startTiming(const char* method) const;
    // The rule's access group must exist and be visible to the caller: 500 when it cannot be read, 400
    // without one, 403 when hidden; nothing when the caller may go on.
    std::optional<HttpReply> checkRuleAccess(da::IDataAccess& data, std::int32_t ruleId, const jwt::Token& token) const;

    const Collaborators m_c;
    const bool m_incidentRulesEnabled;
    // Compiles the console's rules; holds no stored rule and is never reloaded. Its mutex serialises the
    // validations of concurrent requests.
    rules::RuleEngineSyncWrapper m_validationEngine;

public:
    // Exclusions. Every change reloads the running engine, empties the list sessions and tells the agents.
    // PUT "/FRONTEND/EXCLUSION": {"definition", "ruleFamilyIds", "targets"?, "enabled"?}; 200 {"id", "name"}.
    HttpReply newExclusion(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                           AuditHandler::AuditHelper& audit);
    // POST "/FRONTEND/EXCLUSION/(\d+)": the same body; the stored guid, creator and author stay.
    HttpReply updateExclusion(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                              AuditHandler::AuditHelper& audit);
    // GET "/FRONTEND/EXCLUSION/(\d+)": the exclusion with its simple or advanced definition.
    HttpReply getExclusion(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // GET "/FRONTEND/EXCLUSIONS/NAMES": {"names": [...]}.
    HttpReply getExclusionNames(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // GET or POST "/FRONTEND/EXCLUSIONS/(\d+)": a page of the exclusions list.
    HttpReply getExclusions(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // POST "/FRONTEND/EXCLUSIONS/ENABLE", ".../DISABLE", ".../DELETE": the selection; {"affectedRows"}.
    HttpReply markExclusionAsEnabled(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                     AuditHandler::AuditHelper& audit);
    HttpReply markExclusionAsDisabled(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                      AuditHandler::AuditHelper& audit);
    HttpReply deleteExclusions(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                               AuditHandler::AuditHelper& audit);
    // PUT "/FRONTEND/EXCLUSION/VALIDATE": {"advancedDefinition"}; {"valid", "message"}.
    HttpReply checkRuleAdvancedDefinition(const HttpRequest& request, HttpRequestBodyView body,
                                          const jwt::Token& token);
    // PUT "/FRONTEND/SEARCH/VALIDATE": {"complex"}; {"valid", "message"}.
    HttpReply checkSearchQuery(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // POST "/FRONTEND/EXCLUSIONS/IMPORT": an export document; the import summary.
    HttpReply importExclusions(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                               AuditHandler::AuditHelper& audit);

    // Targets of rules and exclusions.
    // GET "/FRONTEND/RULE/(\d+)/TARGETS", "/FRONTEND/EXCLUSION/(\d+)/TARGETS": {"targets", "inaccessibleCount"}.
    HttpReply getRuleTargetDetails(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    HttpReply getExclusionTargetDetails(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // POST the same paths: {"targets": [node ids]}; targets the caller may not manage stay.
    HttpReply updateRuleTargets(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                AuditHandler::AuditHelper& audit);
    HttpReply updateExclusionTargets(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                     AuditHandler::AuditHelper& audit);
    // POST "/FRONTEND/EXCLUSIONS/ACCESS_GROUP": {"accessGroupId", "selection"}.
    HttpReply updateExclusionsAccessGroup(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                          AuditHandler::AuditHelper& audit);

private:
    // The new or changed exclusion made effective: staff tag, list sessions, engine and agents; 200 {"id", "name"}.
    HttpReply finishExclusionSave(da::IDataAccess& data, const jwt::Token& token, AuditHandler::AuditHelper& audit,
                                  std::int32_t id, const std::string& name, bool reloadTargets);
    HttpReply markExclusionWithEnabled(HttpRequestBodyView body, const jwt::Token& token,
                                       AuditHandler::AuditHelper& audit, bool enabled);
    // 200 {"valid", "message"} for a whole rule text compiled by the validation engine.
    HttpReply replyRuleDefinitionValidity(const std::string& ruleText, std::int32_t language);
    // The engine reloads (targets first when asked), the list sessions empty and the agents hear of it.
    void exclusionsChanged(bool full, bool reloadTargets);
    // The id of the caller's group for the right (the top group when the caller has none); -1 when no
    // such group exists.
    std::int32_t callerGroupFor(const jwt::Token& token, const taliso::AccessRight& right) const;
};

}  // namespace web

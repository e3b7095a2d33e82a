#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/json/JsonValue.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "db/access/Exclusion.h"
#include "rules/engine/RuleEngineSyncWrapper.h"
#include "web/auth/AuditHandler.h"
#include "web/auth/Token.h"
#include "web/handlers/HandlerData.h"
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
class IAlarmDetailsData;
class IAlarmFloodData;
class IBackgroundTasksData;
class IConfigurationData;
class IConsoleExclusionsData;
class IConsoleRulesData;
class IConsoleSyncData;
class INotificationsData;
class IObjectAccessGroupsData;
class IObjectTagsData;
class IObjectTargetsData;
class IRuleActionsData;
class IRulesEditingData;
class IStoredRulesData;
struct RuleStatusAndFlags;
}  // namespace da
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

class HandlerCapabilityJsonGenerator;
class HandlerCapabilityQol;
class HandlerCapabilityRuleHelper;
class HandlerCapabilityTelemetry;
class HandlerCapabilityTranslator;
struct HandlerAccessContext;
class IUsersTasksControl;

// The web console's back end for detection rules and exclusions: reads, writes, validation, bulk
// operations, import and export. Every change reloads the running engine, empties the console's list
// sessions and tells the agents that the rules changed. Routes check the caller's rights on each
// object's access group themselves. The rule routes live in RulesAndExclusionsHandlerRules*.cpp.
class RulesAndExclusionsHandler
{
public:
    // The stored rules and exclusions with their edits, targets, tags and access groups, and what the routes
    // read beside them (detection texts, rule families, the minimal score, notifications, tasks, console sync).
    using Data =
        HandlerData<da::IAlarmDetailsData, da::IAlarmFloodData, da::IBackgroundTasksData, da::IConfigurationData,
                    da::IConsoleExclusionsData, da::IConsoleRulesData, da::IConsoleSyncData, da::INotificationsData,
                    da::IObjectAccessGroupsData, da::IObjectTagsData, da::IObjectTargetsData, da::IRuleActionsData,
                    da::IRulesEditingData, da::IStoredRulesData>;

    // Borrowed from the application (but the data, held by value); every one outlives the handler.
    struct Collaborators
    {
        IReporting& reporting;
        const utils::ConfigurationManager& configuration;
        Data data;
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
        // The targets of rule families and exclusions as the engine applies them; none where the server
        // evaluates no events (imported targets are then only stored).
        rules::ITargetsForRulesAndExclusionsHandler* ruleTargets = nullptr;
        // The users' background tasks: an exclusion's detection-resolving task is started and stopped
        // through it; none leaves such tasks stored but not run.
        IUsersTasksControl* usersTasks = nullptr;
        // Where the detect-only switch is stored: the configuration's writable settings (the same manager as
        // `configuration`); none leaves the switch refused.
        utils::ConfigurationManager* settingsWriter = nullptr;
    };

    explicit RulesAndExclusionsHandler(const Collaborators& collaborators);
    ~RulesAndExclusionsHandler();
    RulesAndExclusionsHandler(const RulesAndExclusionsHandler&) = delete;
    RulesAndExclusionsHandler& operator=(const RulesAndExclusionsHandler&) = delete;

    // Rule reads.
    // GET "/FRONTEND/RULEBODY/(\d+)": the stored XML, indented when it parses.
    HttpReply getRuleBody(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // GET "/FRONTEND/RULE/(\d+)": the rule record, with the description texts and MITRE names of its XML.
    HttpReply getRule(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // GET "/FRONTEND/RULECURRENT/(\d+)": the record of the newest version of the rule's family.
    HttpReply getCurrentVersionOfRule(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // GET "/FRONTEND/RULES/NAMES": {"names": [...]}.
    HttpReply getRulesNames(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // GET|POST "/FRONTEND/RULES/(\d+)": a page of the rules grid.
    HttpReply getRules(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // GET "/FRONTEND/RULE/(\d+)/MALICIOUSPROCESS": {"maliciousProcess": "invalid" for a text that does not parse}.
    HttpReply getRuleMaliciousProcess(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // GET "/FRONTEND/RULE/(\d+)/UNRESOLVED": {"unresolvedDetections": n}.
    HttpReply getRuleUnresolvedDetectionsCount(const HttpRequest& request, HttpRequestBodyView body,
                                               const jwt::Token& token);

    // Rule writes. The body is the rule's XML text.
    // PUT "/FRONTEND/RULE": a new rule in the caller's group; stored invalid when it does not compile.
    HttpReply newRule(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                      AuditHandler::AuditHelper& audit);
    // PUT "/FRONTEND/RULE/(\d+)": a new version of the rule.
    HttpReply updateRule(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                         AuditHandler::AuditHelper& audit);
    // PUT "/FRONTEND/RULE/(\d+)/AS": {"body": rule XML, "newRuleName"}; a new rule with the exclusions and
    // targets of the rule, under the new name.
    HttpReply saveAsRule(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                         AuditHandler::AuditHelper& audit);
    // PUT "/FRONTEND/RULE/(\d+)/(\d+)": a new version of RULE, and the version OLDRULE removed.
    HttpReply updateAndDeleteOldRule(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                     AuditHandler::AuditHelper& audit);
    // POST "/FRONTEND/RULES/ACCESS_GROUP": moves the selected rules to "accessGroupId".
    HttpReply updateRulesAccessGroup(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                     AuditHandler::AuditHelper& audit);
    // POST "/FRONTEND/RULEMATCHINGTASK/CHECK": {"ok"}: whether the active rules of "ruleFamilies" can be
    // matched on stored events.
    HttpReply checkRuleMatchingTask(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // PUT "/FRONTEND/RULE/VALIDATE": {"ruleId", "valid", "name", "errorMessage"?}; nothing is stored.
    HttpReply checkRule(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // PUT "/FRONTEND/RULE/(\d+)/USERSACTIONS": {"usersActions": n or null}.
    HttpReply setRuleUsersActions(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                  AuditHandler::AuditHelper& audit);

    // GET "/FRONTEND/RULESYNTAX": {"syntax"}: the rule language as the rule editor completes it.
    HttpReply ruleSyntax(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // PUT "/FRONTEND/EVENTSFILTERINGRULE": {"definition", "targets"?}; a rule that drops the events its simple or
    // advanced definition matches; 200 {"id", "name"}.
    HttpReply newEventsFilteringRule(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                     AuditHandler::AuditHelper& audit);
    // POST "/FRONTEND/RULEDETECTONLYMODE": {"enabled"} stored as "Server.DetectOnlyMode".
    HttpReply setDetectOnlyMode(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // GET "/FRONTEND/RULEDETECTONLYMODE": {"enabled"}.
    HttpReply getDetectOnlyMode(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // Bulk rule operations on a selection of the rules grid.
    // POST "/FRONTEND/RULES/ENABLE": also enables the rules the selected ones refer to.
    HttpReply markRulesAsEnabled(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                 AuditHandler::AuditHelper& audit);
    // POST "/FRONTEND/RULES/DISABLE".
    HttpReply markRulesAsDisabled(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                  AuditHandler::AuditHelper& audit);
    // POST "/FRONTEND/RULES/DEPENDENCIES": the selected rules that enabled rules outside the selection refer
    // to, {"totalCount", "entities": [{"id", "name", "dependingRules": [{"id", "name"}]}]}.
    HttpReply getBreakingRulesDependenciesOnRulesRemovalOrDisabling(const HttpRequest& request,
                                                                    HttpRequestBodyView body, const jwt::Token& token);
    // POST "/FRONTEND/RULES/BASICINFO": [{"ruleId", "ruleFamilyId", "severity", "severityScore", "name", "author",
    // "category", "status"}] of the selected rules.
    HttpReply getRulesBasicInfo(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // POST "/FRONTEND/RULES/REMOVE": {"userRules", "internalRules"}; internal rules stay unless their edition
    // is enabled.
    HttpReply markRulesAsRemoved(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                 AuditHandler::AuditHelper& audit);

    // The built-in rules against their default state (enabled by default: actions MarkAsScript, HideCommandLine
    // or DropEvent, or a score above the database's "newRulesMinimalSeverityScore"; never with status flag 2).
    // GET "/FRONTEND/RULES/DEFAULTSTATE": the rules not in their default state, [{"id", "name", "author", "default"}].
    HttpReply getRulesDefaultState(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // POST "/FRONTEND/RULES/RESTOREDEFAULTSTATE": switches them back.
    HttpReply restoreDefaultState(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                  AuditHandler::AuditHelper& audit);
    // POST "/FRONTEND/RULES/ENABLENEW/(\d+)": new built-in rules above the score on, the others off.
    HttpReply markNewRulesAsEnabled(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                    AuditHandler::AuditHelper& audit);

    // Import and export.
    // POST "/FRONTEND/RULES/EXPORT": the selected rules as one XML file.
    HttpReply exportRules(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // POST "/FRONTEND/RULES/IMPORT": the body is an exported file or one rule; the import summary.
    HttpReply importRules(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                          AuditHandler::AuditHelper& audit);

protected:
    std::optional<TimingSample> startTiming(const char* method) const;
    // The rule's access group must exist and be visible to the caller: 500 when it cannot be read, 400
    // without one, 403 when hidden; nothing when the caller may go on.
    std::optional<HttpReply> checkRuleAccess(da::IObjectAccessGroupsData& data, std::int32_t ruleId,
                                             const jwt::Token& token) const;

    // The caller's language for the localized texts of replies.
    std::int32_t languageOf(const jwt::Token& token) const;
    // 400 {"message"} or {"message", "details"} in the caller's language.
    HttpReply messageReply(const jwt::Token& token, std::int32_t messageId,
                           std::optional<std::int32_t> detailsId = std::nullopt) const;
    // The id of the group where the caller's new objects of that right go; -1 when the caller has none.
    std::int32_t newObjectsGroup(const jwt::Token& token, const taliso::AccessRight& right) const;
    // The caller holds every right on the group (no rights: may see it).
    bool mayAccess(std::int32_t groupId, const jwt::Token& token, std::span<const taliso::AccessRight> rights) const;
    // After every change of rules: the running engine reloads (the targets first when rules were created), the
    // console's lists are read again and the agents hear of it.
    void rulesChanged(bool rulesCreated) const;
    bool internalRuleEditionEnabled() const;
    // 200 {"id", "name"}: what the routes that store a rule or an exclusion reply.
    static HttpReply idAndNameReply(std::int32_t id, const std::string& name);
    // The one path of the routes that store a new version of the rule RULE from its XML text. With
    // removeOldVersion (the console replacing one version by another) the version OLDRULE is removed
    // afterwards, and the duplicate-description check, the incident-rule check and the staff tag are left out.
    HttpReply storeRuleVersion(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                               AuditHandler::AuditHelper& audit, bool removeOldVersion);
    // The caller may switch rules on the root group.
    bool maySwitchAllRules(const jwt::Token& token) const;
    // Switches every built-in rule the predicate picks; 200, or 500 when a switch failed.
    HttpReply switchRulesState(const jwt::Token& token, AuditHandler::AuditHelper& audit,
                               const std::function<bool(const da::RuleStatusAndFlags&)>& pick);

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
    // POST "/FRONTEND/EXCLUSIONS/EXPORT": the selection as an export document, attached.
    HttpReply exportExclusions(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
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
    HttpReply finishExclusionSave(da::IObjectTagsData& data, const jwt::Token& token, AuditHandler::AuditHelper& audit,
                                  std::int32_t id, const std::string& name, bool reloadTargets);
    // With "autoResolve" true (and the data not migrated), stores and starts the task that resolves the
    // detections the exclusion covers; failures only log.
    void startResolvingTask(da::IBackgroundTasksData& data, const jwt::Token& token, AuditHandler::AuditHelper& audit,
                            const utils::JsonValuePtr& request, const da::Exclusion& exclusion,
                            const std::vector<int>& targets);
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

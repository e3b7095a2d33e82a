// The rule editor's syntax description, the rules that drop events, and the detect-only switch.
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <boost/uuid/random_generator.hpp>

#include "common/config/ConfigurationManager.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/localization/LocalizedString.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "db/access/IConsoleRulesData.h"
#include "db/access/IRuleActionsData.h"
#include "db/access/IRulesEditingData.h"
#include "db/access/Rule.h"
#include "db/access/RuleFlags.h"
#include "db/groups/IGroupsManager.h"
#include "rules/definitions/ExclusionRequest.h"
#include "rules/definitions/RuleSyntax.h"
#include "rules/definitions/RuleXmlWriter.h"
#include "web/access/AccessChecker.h"
#include "web/auth/AccessRights.h"
#include "web/handlers/HandlerAccessContext.h"
#include "web/handlers/RequestJsonBody.h"
#include "web/http/ErrorReplies.h"
#include "web/rules/RuleMessageIds.h"
#include "web/rules/RuleStoreRecord.h"
#include "web/rules/RuleSyntaxJson.h"
#include "web/rules/RuleTextCheck.h"
#include "web/rules/RulesAndExclusionsHandler.h"

namespace web
{

namespace
{

// The setter writes this path through the settings writer and the getter reads it through the
// configuration, so both must go on sharing this one constant; otherwise the console would show a
// mode other than the one it stored.
constexpr const char* kDetectOnlyModePath = "Server.DetectOnlyMode";
// Bit 7, that is 128, goes into the stored record's actions, while the rule text carries the same
// action by the name "DropEvent". newEventsFilteringRule sets both, so a change to one needs the
// matching change to the other.
constexpr std::int32_t kDropEventActions = 1 << 7;

// The static is built on the first call and lives until the program ends. Callers rely on that:
// they form a one-element span from the returned reference's address, which a right returned by
// value would leave dangling.
const taliso::AccessRight& manageRulesRight()
{
    static const taliso::AccessRight right{rights::createManageRules, taliso::AccessType::Write};
    return right;
}

}  // namespace

HttpReply RulesAndExclusionsHandler::ruleSyntax(const HttpRequest&, HttpRequestBodyView, const jwt::Token&)
{
    const std::optional<TimingSample> timing = startTiming("ruleSyntax");
    // Without an engine the description would offer no component at all.
    if (!m_validationEngine.hasEngine())
        return replyForErrorCode(utils::ErrorCode::Internal);
    // The syntax version follows the same incident rules switch that newRule and storeRuleVersion
    // consult when they refuse incident-reporting rules, so the editor's description and the
    // store's behaviour agree.
    const auto version = m_incidentRulesEnabled ? rules::xmlEditorUtils::RulesSyntaxVersion::WithIncidentRules
                                                : rules::xmlEditorUtils::RulesSyntaxVersion::WithoutIncidentRules;
    return HttpReply::jsonReply(
        200, ruleSyntaxReplyJson(rules::xmlEditorUtils::createRuleSyntax(m_validationEngine, version)));
}

HttpReply RulesAndExclusionsHandler::newEventsFilteringRule(const HttpRequest&, HttpRequestBodyView body,
                                                            const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    const std::optional<TimingSample> timing = startTiming("newEventsFilteringRule");
    if (body.empty())
    {
        m_c.reporting.info("Cannot create new rule. Empty request received");
        return messageReply(token, rule_messages::newRuleEmpty);
    }
    const std::span<const taliso::AccessRight> manage(&manageRulesRight(), 1);
    // The result -1 stands for no usable group and has to be ruled out before mayAccess is asked
    // about it. Both tests come before the body is parsed, so a caller without the right learns
    // nothing about its contents.
    const std::int32_t group = newObjectsGroup(token, manageRulesRight());
    if (group == -1)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    if (!mayAccess(group, token, manage))
        return replyForErrorCode(utils::ErrorCode::Forbidden);

    const utils::JsonValuePtr request = parseJsonBody(body);
    utils::LocalizedString errors;
    // An empty result means the request did not describe an exclusion. The reasons collected in
    // errors go to the log, while the client gets the bare error code.
    std::optional<da::ExclusionDefinition> definition = rulez::readExclusionDefinition(request, errors);
    if (!definition)
    {
        m_c.reporting.error("Cannot create new rule. {}", errors.render());
        return replyForErrorCode(utils::ErrorCode::Internal);
    }
    // Category and actions are assigned after the request has been read, replacing whatever it
    // supplied. This keeps the endpoint to its one purpose: the rule it creates carries DropEvent
    // as its single action.
    definition->category = "Default";
    definition->actions = {"DropEvent"};

    // A set makes repeated ids collapse, so each group is checked and stored once: a request
    // naming 7, 3 and 7 ends up with the targets 3 and 7.
    std::set<int> requested;
    std::vector<int> targets;
    if (rulez::readTargetIds(request, requested))
    {
        const AccessChecker checker = m_c.access.checkerFor(token.getUserUuid());
        for (const int target : requested)
        {
            // One refused target rejects the whole request. Nothing has been stored at this point,
            // so no rule is left behind with part of the targets the analyst asked for.
            if (!checker.canAccessGroupById(manageRulesRight(), target))
            {
                m_c.reporting.error("Cannot create new rule. Invalid targets provided.");
                return replyForErrorCode(utils::ErrorCode::InvalidInput);
            }
            targets.push_back(target);
        }
    }
    else
        targets.push_back(group);

    const std::string text = rulez::toRuleXml(*definition);
    // The text is the server's own, but an advanced definition is the analyst's: a rule the engine cannot
    // compile is stored as not valid rather than passed off as valid.
    RuleTextCheck check;
    // The chain stops at the first failure, so metadata is read and the rule compiled only from
    // text that parsed. The result does not say which step failed, which is why parsed() is asked
    // separately below: unparsable text ends the request, while any other failure merely clears
    // valid.
    bool valid = check.parse(text) && check.readMetadata(false);
    valid = valid && check.compile(m_validationEngine) && check.valid();
    if (!check.parsed())
    {
        m_c.reporting.error("Cannot create rule body. {}", check.parseResult().description());
        return replyForErrorCode(utils::ErrorCode::Internal);
    }
    if (!valid)
        m_c.reporting.info("The rule dropping events '{}' is stored not valid: {}", definition->name,
                           check.renderedErrors(languageOf(token)));

    da::Rule record;
    // The creator must be the user's own uuid, because a nil creator is what marks a rule as
    // internal when rules are exported, imported or updated.
    record.creatorUuid = token.getUserUuid().uuid();
    record.author = m_c.userName ? m_c.userName(token) : std::string();
    record.name = definition->name;
    record.category = definition->category;
    record.enabled = true;
    record.guid = boost::uuids::random_generator()();
    record.severityScore = 0;
    record.actions = kDropEventActions;

    const auto [consoleRules, ruleEdits] = m_c.data.createData<da::IConsoleRulesData, da::IRulesEditingData>(token);
    const groups::INodePtr node = m_c.access.groups.findById(group);
    int id = -1;
    const bool stored = node != nullptr;
    if (node)
        id = ruleEdits
                 ->updateRuleByGuid(ruleToStore(record, check.metadata(), node->name().uuid), text, valid, targets,
                                    da::RuleFlags(0), true, &audit, boost::none)
                 .ruleId;
    // The id is still -1 if the group was not found. It is handed to the audit before the failure
    // reply, so both outcomes set it.
    audit.setObjectId(id);
    if (!stored)
    {
        m_c.reporting.info("Cannot create new rule because of db error");
        return replyForErrorCode(utils::ErrorCode::Internal);
    }
    // The author is written in a second step because the rule id it is keyed on exists only once
    // the rule has been stored.
    consoleRules->setRuleAuthor(id, record.author);
    // True accompanies a newly added rule, here and in newRule; the calls that follow changes to
    // existing rules or to the mode pass false.
    rulesChanged(true);
    utils::JsonSerializer json(true);
    json.beginObject();
    json.writeName("id").writeNumber(id);
    json.writeName("name").writeString(record.name);
    json.endObject();
    return HttpReply::jsonReply(200, json.takeText());
}

HttpReply RulesAndExclusionsHandler::setDetectOnlyMode(const HttpRequest&, HttpRequestBodyView body,
                                                       const jwt::Token& token)
{
    const std::optional<TimingSample> timing = startTiming("setDetectOnlyMode");
    if (body.empty())
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const bool enabled = utils::JsonObject::get(parseJsonBody(body), "enabled")->asBool();
    // The mode must really change where the engine and the agents read it: a server without a writable
    // settings store says so instead of answering as if it had switched.
    if (!m_c.settingsWriter || !m_c.settingsWriter->setValue(kDetectOnlyModePath, enabled))
    {
        m_c.reporting.error("Cannot store the detect-only mode: the settings cannot be written");
        return replyForErrorCode(utils::ErrorCode::Internal);
    }
    // The order matters: the setting is written and synchronized first, then the revision of all
    // rules is raised, and rulesChanged comes last. Whoever reacts to the new revision should find
    // the new mode already in place.
    m_c.settingsWriter->synchronize();
    if (!m_c.data.createData<da::IRuleActionsData>(token)->incrementAllRulesRevision())
        return replyForErrorCode(utils::ErrorCode::Internal);
    rulesChanged(false);
    return HttpReply::htmlReply(200, "");
}

HttpReply RulesAndExclusionsHandler::getDetectOnlyMode(const HttpRequest&, HttpRequestBodyView, const jwt::Token&)
{
    const std::optional<TimingSample> timing = startTiming("getDetectOnlyMode");
    utils::JsonSerializer json(true);
    json.beginObject();
    // The second argument makes a server where the mode was never set report it as off. writeRaw
    // puts a bare true or false into the reply, where writeString would produce a quoted string.
    json.writeName("enabled").writeRaw(m_c.configuration.getBoolAtPath(kDetectOnlyModePath, false) ? "true" : "false");
    json.endObject();
    return HttpReply::jsonReply(200, json.takeText());
}

}  // namespace web

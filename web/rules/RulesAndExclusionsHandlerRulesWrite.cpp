/*
 * Stores the rule texts sent by the console, checks a text without storing it, and sets a rule's
 * users actions. The text paths share RuleTextCheck: parsing comes first, the other checks run
 * only on text that parsed, and their findings gather in that one object until valid() is asked.
 * Text that fails is still stored, marked not valid, so that the analyst's work is not lost.
 * updateRule and updateAndDeleteOldRule differ only in the flag they give storeRuleVersion. Each
 * write tests the manage right on an access group first, and calls rulesChanged once the store has
 * been altered.
 */
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include <boost/uuid/random_generator.hpp>
#include <pugixml.hpp>

#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/localization/LocalizedMessageText.h"
#include "common/localization/LocalizedString.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "common/utils/TextConversion.h"
#include "db/access/IConsoleRulesData.h"
#include "db/access/IObjectAccessGroupsData.h"
#include "db/access/IObjectTagsData.h"
#include "db/access/IRulesEditingData.h"
#include "db/access/IStoredRulesData.h"
#include "db/access/Rule.h"
#include "db/access/RuleFlags.h"
#include "db/groups/IGroupsManager.h"
#include "web/auth/AccessRights.h"
#include "web/handlers/HandlerAccessContext.h"
#include "web/handlers/HandlerCapabilityQol.h"
#include "web/handlers/RequestJsonBody.h"
#include "web/http/ErrorReplies.h"
#include "web/rules/RuleMessageIds.h"
#include "web/rules/RuleStoreRecord.h"
#include "web/rules/RuleTextCheck.h"
#include "web/rules/RulesAndExclusionsHandler.h"

namespace web
{

namespace
{

// Returned by reference to a static so that the one-element spans built over its address stay
// valid.
const taliso::AccessRight& manageRules()
{
    static const taliso::AccessRight right{rights::createManageRules, taliso::AccessType::Write};
    return right;
}

// The name the console showed for a text that is no usable rule.
std::string nameFromText(const std::string& text)
{
    // Works on text that may not be XML at all, hence a pattern instead of the parser. The capture
    // is lazy and crosses line breaks, with blanks and a CDATA wrapper left outside it: "<name>
    // <![CDATA[My rule]]> </name>" gives "My rule". The first name element in the text wins.
    static const std::regex pattern(R"(<name>\s*(?:<!\[CDATA\[)?([\s\S]*?)(?:\]\]>)?\s*</name>)", std::regex::icase);
    std::smatch match;
    if (std::regex_search(text, match, pattern))
        return match[1].str();
    return "<Invalid Rule Name>";
}

}  // namespace

HttpReply RulesAndExclusionsHandler::newRule(const HttpRequest& request, HttpRequestBodyView body,
                                             const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    const std::optional<TimingSample> timing = startTiming("newRule");
    if (body.empty())
    {
        m_c.reporting.error("Cannot create new rule. Empty request received");
        return messageReply(token, rule_messages::newRuleEmpty);
    }
    const std::int32_t group = newObjectsGroup(token, manageRules());
    if (group == -1)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    if (!mayAccess(group, token, std::span<const taliso::AccessRight>(&manageRules(), 1)))
        return replyForErrorCode(utils::ErrorCode::Forbidden);
    const std::string text(body.text());
    const auto [consoleRulesData, storedRules, ruleEdits, objectTags] =
        m_c.data.createData<da::IConsoleRulesData, da::IStoredRulesData, da::IRulesEditingData, da::IObjectTagsData>(
            token);

    RuleTextCheck check;
    // Here, unlike in storeRuleVersion, a failed check for duplicate descriptions makes the text
    // unusable: metadata, references and compilation are skipped, and the text is stored as not
    // valid.
    const bool usable = check.parse(text) && check.checkDuplicateDescriptions();
    // The text can be unusable although it parsed, and only a parse failure has a position worth
    // logging.
    if (!check.parsed())
        m_c.reporting.error("Error while parsing rule body on position {}: {}", check.parseResult().offset,
                            check.parseResult().description());
    da::Rule record;
    record.creatorUuid = token.getUserUuid().uuid();
    record.author = m_c.userName ? m_c.userName(token) : std::string();
    bool valid = false;
    if (usable)
    {
        check.readMetadata(false);
        check.checkReferences(*storedRules, m_c.reporting);
        // Both early replies in this block leave before anything is stored, so a refused rule
        // creates no record.
        if (!m_incidentRulesEnabled && (check.metadata().actions & rule_bits::reportIncident) != 0)
            return messageReply(token, rule_messages::incidentRulesEnded, rule_messages::incidentRulesEndedWhy);
        copyRuleMetadata(check.metadata(), record);
        std::string enabled;
        // Read after copyRuleMetadata so that the request has the last word. Only the final
        // character counts: "1" enables, while "0", "true" and an empty value disable. Without the
        // parameter the record keeps the value it had.
        if (request.getParameter(enabled, "enabled"))
            record.enabled = !enabled.empty() && enabled.back() == '1';
        if (!check.metadata().ruleGuid.is_nil())
            return messageReply(token, rule_messages::guidForInternalOnly);
        // Compilation is tried only when the earlier checks found nothing wrong, and its result
        // then decides whether the rule counts as valid.
        valid = check.valid() && check.compile(m_validationEngine);
    }
    // Covers both a text whose metadata was never read and a usable one without a name.
    if (record.name.empty())
        record.name = nameFromText(text);
    record.guid = boost::uuids::random_generator()();
    // A valid rule is stored as the parser prints it. Anything else is kept exactly as it was
    // sent, because a reprint of broken text could lose the part the analyst has to mend.
    const std::string stored = valid ? check.printedDocument() : text;

    const groups::INodePtr node = m_c.access.groups.findById(group);
    int id = -1;
    const bool storedOk = node != nullptr;
    if (node)
        id = ruleEdits
                 ->updateRuleByGuid(ruleToStore(record, check.metadata(), node->name().uuid), stored, valid, {group},
                                    da::RuleFlags(record.flag16 ? rule_bits::silentRuleFlag : 0), true, &audit,
                                    boost::none)
                 .ruleId;
    audit.setObjectId(id);
    if (storedOk)
        consoleRulesData->setRuleAuthor(id, record.author);
    // A new valid rule starts enabled; the console may ask for it disabled.
    if (!storedOk || (valid && !record.enabled && !ruleEdits->markRuleWithEnabled(id, false, &audit)))
    {
        // Reached when the group has no node or when switching the new rule off fails. The node
        // test stands first in the condition, so the id -1 is never passed to markRuleWithEnabled.
        m_c.reporting.error("Cannot create new rule because of db error");
        return replyForErrorCode(utils::ErrorCode::Internal);
    }
    rulesChanged(true);
    if (m_c.isStaffAccount && m_c.isStaffAccount(token) &&
        !m_c.staffTags.createQolTags(ah::DatabaseObjectType::Rule, *objectTags, {id}, &audit))
        return replyForErrorCode(utils::ErrorCode::Internal);
    return idAndNameReply(id, record.name);
}

// Gives creating and updating the same reply shape; newEventsFilteringRule builds an object with
// the same two fields, so a change here should be mirrored there.
HttpReply RulesAndExclusionsHandler::idAndNameReply(std::int32_t id, const std::string& name)
{
    utils::JsonSerializer json(true);
    json.beginObject();
    json.writeName("id").writeNumber(id);
    json.writeName("name").writeString(name);
    json.endObject();
    return HttpReply::jsonReply(200, json.takeText());
}

HttpReply RulesAndExclusionsHandler::updateRule(const HttpRequest& request, HttpRequestBodyView body,
                                                const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    const std::optional<TimingSample> timing = startTiming("updateRule");
    return storeRuleVersion(request, body, token, audit, false);
}

HttpReply RulesAndExclusionsHandler::updateAndDeleteOldRule(const HttpRequest& request, HttpRequestBodyView body,
                                                            const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    const std::optional<TimingSample> timing = startTiming("updateAndDeleteOldRule");
    return storeRuleVersion(request, body, token, audit, true);
}

// Does the work behind both update endpoints. RULE names the rule whose record is updated; with
// removeOldVersion set, OLDRULE names a second one that must exist, pass the same rights test and
// is marked removed at the end. The timing sample is taken by the callers, each under its own
// name.
HttpReply RulesAndExclusionsHandler::storeRuleVersion(const HttpRequest& request, HttpRequestBodyView body,
                                                      const jwt::Token& token, AuditHandler::AuditHelper& audit,
                                                      bool removeOldVersion)
{
    if (body.empty())
    {
        m_c.reporting.error("Cannot update rule. Empty request received");
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
    const std::string text(body.text());
    const auto [consoleRulesData, storedRules, ruleEdits, objectTags] =
        m_c.data.createData<da::IConsoleRulesData, da::IStoredRulesData, da::IRulesEditingData, da::IObjectTagsData>(
            token);
    RuleTextCheck check;
    // Unlike in newRule, a failing check does not stop the next one, so the findings add up. A
    // parse failure is not an early exit either: the text can still be stored, marked not valid.
    if (check.parse(text))
    {
        check.readMetadata(false);
        check.compile(m_validationEngine);
        // Replacing one version by another stores the description unchecked: a repeated text there does not
        // make the new version invalid.
        if (!removeOldVersion)
            check.checkDuplicateDescriptions();
        check.checkReferences(*storedRules, m_c.reporting);
    }
    else
        m_c.reporting.error("Error while parsing rule body on position {}: {}", check.parseResult().offset,
                            check.parseResult().description());
    if (!check.metadata().ruleGuid.is_nil())
        return messageReply(token, rule_messages::guidForInternalOnly);
    std::int32_t ruleId = 0;
    std::int32_t oldRuleId = 0;
    // OLDRULE is demanded only when an old version is to be removed; a plain update ignores it.
    if (!request.getUriArgument(ruleId, "RULE") || (removeOldVersion && !request.getUriArgument(oldRuleId, "OLDRULE")))
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    // Not const, because the new text's metadata is copied into this record further down.
    std::optional<da::Rule> storedRecord = consoleRulesData->getRule(ruleId);
    const std::optional<da::Rule> storedOld =
        storedRecord && removeOldVersion ? consoleRulesData->getRule(oldRuleId) : std::nullopt;
    if (!storedRecord || (removeOldVersion && !storedOld))
        return replyForErrorCode(utils::ErrorCode::NotFound);
    da::Rule& record = *storedRecord;
    // Without an old version this is a default record standing in so that the name can be used
    // below; each use of it is guarded by removeOldVersion.
    const da::Rule old = storedOld.value_or(da::Rule{});
    std::vector<const da::Rule*> checked{&record};
    if (removeOldVersion)
        checked.push_back(&old);
    // Both rules must pass, or a user could remove a version in a group they have no right to by
    // pairing it with a rule of their own. The group -1 is refused before mayAccess sees it.
    for (const da::Rule* rule : checked)
    {
        if (rule->accessGroupId == -1)
            return replyForErrorCode(utils::ErrorCode::InvalidInput);
        if (!mayAccess(rule->accessGroupId, token, std::span<const taliso::AccessRight>(&manageRules(), 1)))
            return replyForErrorCode(utils::ErrorCode::Forbidden);
    }
    if (!internalRuleEditionEnabled() &&
        (record.creatorUuid.is_nil() || (removeOldVersion && old.creatorUuid.is_nil())))
    {
        // The failed attempt is audited against the rule that caused the refusal. If the updated
        // rule is internal, that is ruleId, as a modification; otherwise the old version must be
        // the internal one, and oldRuleId is recorded as a deletion. When both are internal, the
        // first branch applies.
        if (record.creatorUuid.is_nil())
        {
            if (removeOldVersion)
                audit.setOperation(ah::ActionHistoryOperation::Modified);
            audit.auditObject(ruleId, ah::ActionHistoryStatus::Failure);
        }
        else
        {
            audit.setOperation(ah::ActionHistoryOperation::Deleted);
            audit.auditObject(oldRuleId, ah::ActionHistoryStatus::Failure);
        }
        return messageReply(token, rule_messages::internalRuleNotUpdated);
    }
    // A rule that already reports incidents may keep doing so; replacing a version accepts it either way.
    if (!removeOldVersion && !m_incidentRulesEnabled && (check.metadata().actions & rule_bits::reportIncident) != 0 &&
        (static_cast<std::uint32_t>(record.actions) & rule_bits::reportIncident) == 0)
        return messageReply(token, rule_messages::incidentRulesEnded, rule_messages::incidentRulesEndedWhy);
    // Saved before copyRuleMetadata writes into the record, since the choice of the stored text
    // below depends on the state of the version being replaced.
    const bool replacedValid = record.valid;
    // Text that did not parse has no metadata to offer, so the record keeps the name and the other
    // values it was loaded with.
    if (check.parsed())
        copyRuleMetadata(check.metadata(), record);
    audit.setObjectId(ruleId);
    // The printed form needs two things: the new text parsed, and the replaced version was valid.
    // If a version that was not valid is replaced, or the new text does not parse, the text is
    // stored as it was sent.
    const std::string stored = check.parsed() && replacedValid ? check.printedDocument() : text;
    // The group comes from the stored record, not from the user's token, so an update leaves the
    // rule in the group it already belongs to.
    const groups::INodePtr node = m_c.access.groups.findById(record.accessGroupId);
    if (!node)
    {
        m_c.reporting.error("Cannot update rule {}: its access group does not exist", ruleId);
        return replyForErrorCode(utils::ErrorCode::Internal);
    }
    const int id =
        ruleEdits
            ->updateRuleByGuid(ruleToStore(record, check.metadata(), node->name().uuid), stored, check.valid(), {},
                               da::RuleFlags(record.flag16 ? rule_bits::silentRuleFlag : 0), false, &audit, boost::none)
            .ruleId;
    if (removeOldVersion)
    {
        // The old version goes only after the new one has been written, so there is no moment
        // without either. rulesChanged runs before the result is tested because the new version is
        // in the store whether or not the removal worked.
        const bool removed = ruleEdits->markRuleWithRemoved(oldRuleId, old.ruleFamilyId, &audit);
        rulesChanged(false);
        if (!removed)
        {
            m_c.reporting.info("Cannot delete old rule in on update and delete operation");
            return replyForErrorCode(utils::ErrorCode::Internal);
        }
        return idAndNameReply(id, record.name);
    }
    rulesChanged(false);
    if (m_c.isStaffAccount && m_c.isStaffAccount(token) &&
        !m_c.staffTags.createQolTags(ah::DatabaseObjectType::Rule, *objectTags, {id}, &audit))
        return replyForErrorCode(utils::ErrorCode::Internal);
    return idAndNameReply(id, record.name);
}

HttpReply RulesAndExclusionsHandler::checkRule(const HttpRequest&, HttpRequestBodyView body, const jwt::Token& token)
{
    const std::optional<TimingSample> timing = startTiming("checkRule");
    const std::int32_t language = languageOf(token);
    utils::JsonSerializer json(true);
    json.beginObject();
    // An empty body is a normal answer here, not an error: status 200 with nothing but a message,
    // and without ruleId, valid or name.
    if (body.empty())
    {
        m_c.reporting.info("{}", utils::localizedMessageText(rule_messages::checkEmpty, 0));
        json.writeName("message").writeString(utils::localizedMessageText(rule_messages::checkEmpty, language));
        json.endObject();
        return HttpReply::jsonReply(200, json.takeText());
    }
    const std::string text(body.text());
    const auto [consoleRulesData, storedRules] =
        m_c.data.createData<da::IConsoleRulesData, da::IStoredRulesData>(token);
    RuleTextCheck check;
    // All checks run whatever the earlier ones found, so the analyst can see several problems in
    // one reply. Nothing is written to the store on this path.
    if (check.parse(text))
    {
        check.readMetadata(true);
        check.compile(m_validationEngine);
        check.checkDuplicateDescriptions();
        check.checkReferences(*storedRules, m_c.reporting);
    }
    else
        m_c.reporting.debug("Error while parsing rule body on position {}: {}", check.parseResult().offset,
                            check.parseResult().description());
    const std::string name = utils::toUtf8(check.metadata().name);
    // The lookup is skipped for an empty name. A ruleId of 0 tells the console that no rule of
    // this name was found, and any other value is the id of the one that was.
    const std::int32_t existing = name.empty() ? 0 : consoleRulesData->checkIfRuleExists(name).value_or(0);
    json.writeName("ruleId").writeNumber(existing);
    json.writeName("valid").writeRaw(check.valid() ? "true" : "false");
    json.writeName("name").writeString(name);
    if (!check.errors().empty())
    {
        // The offset counts into the text as it was sent, so the line has to be worked out from
        // that same string.
        const std::string line = std::to_string(lineOfOffset(text, check.reportedOffset()));
        // "{0} (line {1})." with both arguments in place.
        std::string rendered(utils::localizedMessageText(rule_messages::errorAtLine, language));
        for (const auto& [placeholder, value] :
             {std::pair<std::string, std::string>{"{0}", check.renderedErrors(language)}, {"{1}", line}})
            if (const std::size_t at = rendered.find(placeholder); at != std::string::npos)
                rendered.replace(at, placeholder.size(), value);
        json.writeName("errorMessage").writeString(rendered);
    }
    json.endObject();
    return HttpReply::jsonReply(200, json.takeText());
}

HttpReply RulesAndExclusionsHandler::setRuleUsersActions(const HttpRequest& request, HttpRequestBodyView body,
                                                         const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    const std::optional<TimingSample> timing = startTiming("setRuleUsersActions");
    if (body.empty())
    {
        m_c.reporting.error("Cannot set users actions for rule. Empty request received");
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
    std::int32_t ruleId = 0;
    if (!request.getUriArgument(ruleId, "RULE"))
        return replyForErrorCode(utils::ErrorCode::Internal);
    const auto [consoleRules, accessGroups] =
        m_c.data.createData<da::IConsoleRulesData, da::IObjectAccessGroupsData>(token);
    // The group is looked up from the rule id alone, without loading the rule. A rule for which
    // none is found is answered as invalid input before any right is tested.
    const std::optional<int> accessGroup = accessGroups->getObjectAccessGroup(ruleId, ah::DatabaseObjectType::Rule);
    if (!accessGroup)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    if (!mayAccess(*accessGroup, token, std::span<const taliso::AccessRight>(&manageRules(), 1)))
        return replyForErrorCode(utils::ErrorCode::Forbidden);
    const utils::JsonValuePtr document = parseJsonBody(body);
    const utils::JsonValuePtr value = utils::JsonObject::get(document, "usersActions");
    // An empty optional and a number are different requests: a JSON null passes no value on to
    // updateRuleUsersActions, while 0 is passed as a real 0.
    std::optional<std::int64_t> usersActions;
    if (!value->isNull())
        usersActions = value->asInt();
    // Set before the update, so a failed attempt is tied to the rule as well.
    audit.setObjectId(ruleId);
    if (!consoleRules->updateRuleUsersActions(ruleId, usersActions))
        return replyForErrorCode(utils::ErrorCode::Internal);
    rulesChanged(false);
    return HttpReply::htmlReply(200, "");
}

}  // namespace web

/*
 * Handles three rule requests: storing an edited rule text as a new rule, moving rules to another
 * access group, and telling whether the active rules of given families can be matched against
 * stored events. The copy is the long path: rights and request are checked first, then the rule's
 * XML is renamed in the parsed tree, validated and stored, and only after that do the source
 * rule's exclusions get extended to the new family. Successful changes end in rulesChanged, while
 * the matching question writes nothing and answers with a single flag.
 */
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <boost/uuid/random_generator.hpp>
#include <pugixml.hpp>

#include "common/config/ConfigurationManager.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "common/localization/LocalizedMessageText.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "common/utils/TextConversion.h"
#include "db/access/AuditActor.h"
#include "db/access/IConsoleRulesData.h"
#include "db/access/IConsoleSyncData.h"
#include "db/access/INotificationsData.h"
#include "db/access/IObjectTargetsData.h"
#include "db/access/IRulesEditingData.h"
#include "db/access/IStoredRulesData.h"
#include "db/access/Rule.h"
#include "db/access/RuleFlags.h"
#include "db/groups/IGroupsManager.h"
#include "db/statements/ESqlStatement.h"
#include "web/auth/AccessRights.h"
#include "web/handlers/HandlerAccessContext.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"
#include "web/http/ErrorReplies.h"
#include "web/rules/RuleMessageIds.h"
#include "web/rules/RuleStoreRecord.h"
#include "web/rules/RuleTextCheck.h"
#include "web/rules/RulesAndExclusionsHandler.h"

namespace web
{

namespace
{

// A function-local static keeps one right at a fixed address. Callers build one-element spans over
// &ruleManagement(), so the object has to outlive each call that receives such a span.
const taliso::AccessRight& ruleManagement()
{
    static const taliso::AccessRight right{rights::createManageRules, taliso::AccessType::Write};
    return right;
}

// Gives refusals that carry a number instead of text: errorTypeReply(2) answers status 400 with an
// object whose errorType is 2. saveAsRule uses 1 for a name already taken and 2 for an incident
// action while incident rules are off.
HttpReply errorTypeReply(int errorType)
{
    utils::JsonSerializer json(true);
    json.beginObject();
    json.writeName("errorType").writeNumber(errorType);
    json.endObject();
    return HttpReply::jsonReply(400, json.takeText());
}

}  // namespace

// The rule text and new name come from the JSON body, while the RULE argument names the source
// whose exclusions and targets are taken over. Two groups are therefore checked: the one the new
// rule goes into, with the write right, and the one the source belongs to. Checks that can refuse
// the request come before the first write.
HttpReply RulesAndExclusionsHandler::saveAsRule(const HttpRequest& request, HttpRequestBodyView body,
                                                const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    const std::optional<TimingSample> timing = startTiming("saveAsRule");
    if (body.empty())
    {
        m_c.reporting.error("Cannot create new rule. Empty request received");
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
    // A result of -1 means no group could be determined for the new rule, which is answered as bad
    // input before any right is tested.
    const std::int32_t group = newObjectsGroup(token, ruleManagement());
    if (group == -1)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    if (!mayAccess(group, token, std::span<const taliso::AccessRight>(&ruleManagement(), 1)))
        return replyForErrorCode(utils::ErrorCode::Forbidden);
    std::string text;
    std::string newName;
    try
    {
        const utils::JsonValuePtr document = utils::JsonValue::parseTextDefault(body.text());
        text = utils::JsonObject::get(document, "body")->asString();
        newName = utils::JsonObject::get(document, "newRuleName")->asString();
    }
    catch (const utils::JsonParserError& error)
    {
        m_c.reporting.error("Cannot create new rule, because of JSON error. {}",
                            error.describe("saveAsRule", body.text()));
        return replyForErrorCode(utils::ErrorCode::Internal);
    }
    RuleTextCheck check;
    if (!check.parse(text))
    {
        m_c.reporting.error("Error while parsing rule body on position {}: {}", check.parseResult().offset,
                            check.parseResult().description());
        // The parse position and reason go to the log, and the caller gets status 400 with an
        // empty message.
        utils::JsonSerializer json(true);
        json.beginObject();
        json.writeName("message").writeString("");
        json.endObject();
        return HttpReply::jsonReply(400, json.takeText());
    }
    pugi::xml_node description = check.rule().child("description");
    if (!description)
    {
        m_c.reporting.error("There was not possible to parse rule and add {} tag.\nRule body: {}", "name", text);
        utils::JsonSerializer json(true);
        json.beginObject();
        std::string message(utils::localizedMessageText(172, languageOf(token)));
        // The three characters of the placeholder are swapped for the tag name, so a text like
        // "Missing {0} tag" becomes "Missing name tag". A text without the placeholder is sent
        // unchanged.
        if (const std::size_t at = message.find("{0}"); at != std::string::npos)
            message.replace(at, 3, "name");
        json.writeName("message").writeString(message);
        json.endObject();
        return HttpReply::jsonReply(400, json.takeText());
    }
    // A filled name is overwritten in place, which keeps its position in the description. An
    // absent or empty one is replaced by a new element at the end, and the name under the rule's
    // body element is dropped as well, so the new name is not contradicted there. Removing a child
    // that does not exist does nothing in pugixml.
    if (pugi::xml_node name = description.child("name"); name && !name.text().empty())
        name.text().set(newName.c_str());
    else
    {
        description.remove_child("name");
        description.append_child("name").text().set(newName.c_str());
        check.rule().child("body").remove_child("name");
    }
    // The copy must not keep the identifier from the submitted text; the record gets a fresh
    // random one further down.
    description.remove_child("guid");

    const auto [consoleRules, notifications, storedRules, ruleTargets, ruleEdits] =
        m_c.data.createData<da::IConsoleRulesData, da::INotificationsData, da::IStoredRulesData, da::IObjectTargetsData,
                            da::IRulesEditingData>(token);
    std::int32_t sourceId = 0;
    std::optional<da::Rule> storedSource;
    // The order matters: the rule is looked up only once sourceId has been read, and the
    // assignment inside the condition keeps the result for the code below. A missing argument and
    // an unknown rule share one answer.
    if (!request.getUriArgument(sourceId, "RULE") || !(storedSource = consoleRules->getRule(sourceId)))
    {
        m_c.reporting.error("Cannot create new rule because of db error");
        return replyForErrorCode(utils::ErrorCode::Internal);
    }
    const da::Rule& source = *storedSource;
    // The copy takes the source's exclusions and targets: the source must be the caller's to see.
    if (!mayAccess(source.accessGroupId, token, {}))
        return replyForErrorCode(utils::ErrorCode::Forbidden);
    check.readMetadata(true);
    check.checkReferences(*storedRules, m_c.reporting);
    // Set after readMetadata, so the record carries the requested name whatever was read from the
    // text.
    check.metadata().name = utils::toWideReplacing(newName);
    // Compilation is tried only when the earlier checks passed. A false result does not refuse the
    // request: the rule is still stored, with this flag passed along.
    const bool valid = check.valid() && check.compile(m_validationEngine);
    da::Rule record;
    copyRuleMetadata(check.metadata(), record);
    record.guid = boost::uuids::random_generator()();
    record.creatorUuid = token.getUserUuid().uuid();
    record.author = m_c.userName ? m_c.userName(token) : std::string();

    if (consoleRules->checkIfRuleExists(newName))
        return errorTypeReply(1);
    if (!m_incidentRulesEnabled && (check.metadata().actions & rule_bits::reportIncident) != 0)
        return errorTypeReply(2);

    std::vector<int> exclusions;
    std::vector<int> targets;
    // The group was known by number so far, but the record needs its UUID, which comes from the
    // node. If the node cannot be found, nothing is written, both ids stay -1 and the request ends
    // as a database error.
    const groups::INodePtr node = m_c.access.groups.findById(group);
    int id = -1;
    int family = -1;
    const da::AuditActor actor{audit.getUserUuid(), [&audit] { audit.markWritten(); }};
    const bool stored = node != nullptr;
    if (node)
    {
        // The two lookups use different keys: exclusions are read by the id of the source rule,
        // targets by its family id. Swapping them would fetch the links of an unrelated rule.
        exclusions = storedRules->getExclusionsIdsForRule(sourceId);
        targets = ruleTargets->getTargetsForObject(ah::DatabaseObjectType::Rule, source.ruleFamilyId);
        // The printed document is stored rather than the received text, because the new name and
        // the removed guid exist only in the parsed tree.
        const sql_common::RuleIds ids = ruleEdits->updateRuleByGuid(
            ruleToStore(record, check.metadata(), node->name().uuid), check.printedDocument(), valid, targets,
            da::RuleFlags(record.flag16 ? rule_bits::silentRuleFlag : 0), true, &audit, boost::none);
        id = ids.ruleId;
        family = ids.ruleFamilyId;
    }
    audit.setObjectId(id);
    if (stored)
        consoleRules->setRuleAuthor(id, record.author);
    // With no exclusions the update is skipped and counts as success. Otherwise the new family is
    // added to the exclusions found for the source, which needs the family id returned by the
    // store call.
    if (!stored || (!exclusions.empty() && !notifications->updateExclusionsIdsForRules(exclusions, {family}, nullptr)))
    {
        m_c.reporting.error("Cannot create new rule because of db error");
        return replyForErrorCode(utils::ErrorCode::Internal);
    }
    rulesChanged(true);
    return idAndNameReply(id, newName);
}

HttpReply RulesAndExclusionsHandler::updateRulesAccessGroup(const HttpRequest&, HttpRequestBodyView body,
                                                            const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    const std::optional<TimingSample> timing = startTiming("updateRulesAccessGroup");
    HttpReply reply =
        m_c.grid.updateItemsAccessGroup(body, token, dbc::sqlStatement<"rules">(), ah::DatabaseObjectType::Rule,
                                        std::span<const taliso::AccessRight>(&ruleManagement(), 1), &audit);
    // Other components are told only when the grid reports success. The call passes false here,
    // unlike saveAsRule, which passes true after adding a rule.
    if (reply.getStatus() == 200)
        rulesChanged(false);
    return reply;
}

// Answers ok as true unless some active rule of the families cannot be matched. The first such
// rule decides, so the loop stops there. Rules whose text is missing or does not parse are passed
// over and leave the answer as it is.
HttpReply RulesAndExclusionsHandler::checkRuleMatchingTask(const HttpRequest&, HttpRequestBodyView body,
                                                           const jwt::Token& token)
{
    const std::optional<TimingSample> timing = startTiming("checkRuleMatchingTask");
    const utils::JsonValuePtr document = utils::JsonValue::parseTextDefault(body.text());
    // The set drops repeated families, so a request with 7, 7 and 9 looks up 7 and 9.
    std::set<std::int64_t> families;
    for (const std::int64_t family : utils::JsonObject::get(document, "ruleFamilies")->asInt64Vector())
        families.insert(family);
    const auto [consoleSync, storedRules] = m_c.data.createData<da::IConsoleSyncData, da::IStoredRulesData>(token);
    const std::set<std::int64_t> ruleIds = consoleSync->getActiveRuleIdsForFamilyIds(families);
    if (ruleIds.empty())
    {
        m_c.reporting.error("No active rule found for all family IDs");
        return replyForErrorCode(utils::ErrorCode::Internal);
    }
    const int filter = m_c.configuration.getIntAtPath("Server.filterOutDatabaseEvents", 0);
    // Accepted values are 0, -1 and 1 to 32767; -2 or 40000, for example, ends the request with an
    // exception.
    if (filter != 0 && filter != -1 && (filter < 1 || filter > 0x7fff))
        throw std::runtime_error("not supported value to initialize event filters!");
    bool ok = true;
    for (const std::int64_t ruleId : ruleIds)
    {
        std::optional<std::string> body = storedRules->getRuleBody(static_cast<int>(ruleId));
        if (!body)
            continue;
        std::string& text = *body;
        // Filtered-out events are missing from the store: no rule can be matched on it then.
        if (filter != 0)
        {
            ok = false;
            break;
        }
        // XPath comparison is case-sensitive, so the whole text is lowered before parsing: a
        // component written "RegistryItem" then equals the literal 'registryitem', and element and
        // attribute names match too. Only ASCII letters change, which leaves multibyte UTF-8
        // characters intact.
        for (char& c : text)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        pugi::xml_document parsed;
        if (!parsed.load_buffer(text.data(), text.size(),
                                pugi::parse_default | pugi::parse_comments | pugi::parse_cdata))
            continue;
        // One endpoint condition anywhere in the rule is enough. Registry conditions count only
        // when they test stringvalue or intvalue; one on another property leaves the rule
        // matchable.
        bool unmatchable = !parsed.select_nodes("//condition[@component='endpoint']").empty();
        for (const pugi::xpath_node& condition : parsed.select_nodes("//condition[@component='registryitem']"))
        {
            const std::string property = condition.node().attribute("property").value();
            unmatchable = unmatchable || property == "stringvalue" || property == "intvalue";
        }
        if (unmatchable)
        {
            ok = false;
            break;
        }
    }
    utils::JsonSerializer json(true);
    json.beginObject();
    // Written raw so that the reply holds a JSON boolean and not the string "true".
    json.writeName("ok").writeRaw(ok ? "true" : "false");
    json.endObject();
    return HttpReply::jsonReply(200, json.takeText());
}

}  // namespace web

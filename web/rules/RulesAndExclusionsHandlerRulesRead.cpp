/*
 * Answers read requests about rules: the text, the full record, the newest version in a family,
 * the names, the grid list, the malicious process and the count of unresolved detections. Handlers
 * for a single rule read the RULE argument, create their data objects for the caller's token, and
 * test access to the rule's group before replying with its content. That test is checkRuleAccess
 * where only the id is at hand, and mayAccess where the record with its group has been loaded.
 * Texts are parsed on each request, and the changes made to a loaded record or text affect the
 * reply alone.
 */
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "common/utils/TextConversion.h"
#include "db/access/IAlarmDetailsData.h"
#include "db/access/IAlarmFloodData.h"
#include "db/access/IConsoleRulesData.h"
#include "db/access/IObjectAccessGroupsData.h"
#include "db/access/IObjectTagsData.h"
#include "db/access/IStoredRulesData.h"
#include "db/access/Rule.h"
#include "db/statements/SqlStatementId.h"
#include "rules/definitions/RuleInfoReader.h"
#include "web/access/AccessChecker.h"
#include "web/auth/AccessRights.h"
#include "web/grid/JGInputFilters.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"
#include "web/handlers/RequestJsonBody.h"
#include "web/http/ErrorReplies.h"
#include "web/rules/RuleRecordJson.h"
#include "web/rules/RulesAndExclusionsHandler.h"

namespace web
{

namespace
{

// Comments are what this adds, since pugixml's default options already keep CDATA sections. With
// comments kept, a document can have a comment node ahead of its rule element.
constexpr unsigned int kRuleParseOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_cdata;

// The rule element of a stored text: the document's first element.
pugi::xml_node ruleElementOf(const pugi::xml_document& document)
{
    // Taking the first child would return a leading comment when comments are kept, hence the test
    // of the node type. A document without elements gives a null node, which pugixml lets callers
    // query as if it were empty.
    return document.find_child([](const pugi::xml_node& node) { return node.type() == pugi::node_element; });
}

}  // namespace

// Returns the stored XML re-indented for reading. A text that cannot be parsed is still returned,
// exactly as stored, so a broken rule can be looked at too.
HttpReply RulesAndExclusionsHandler::getRuleBody(const HttpRequest& request, HttpRequestBodyView,
                                                 const jwt::Token& token)
{
    const std::optional<TimingSample> timing = startTiming("getRuleBody");
    std::int32_t ruleId = 0;
    if (!request.getUriArgument(ruleId, "RULE"))
        return replyForErrorCode(utils::ErrorCode::Internal);
    const auto [data, accessGroups] = m_c.data.createData<da::IStoredRulesData, da::IObjectAccessGroupsData>(token);
    std::optional<std::string> body = data->getRuleBody(ruleId);
    if (!body)
        return replyForErrorCode(utils::ErrorCode::Internal);
    // A value here means refusal, and it is the finished reply. The explicit move is needed
    // because returning a dereferenced optional would otherwise copy it.
    if (std::optional<HttpReply> refused = checkRuleAccess(*accessGroups, ruleId, token))
        return std::move(*refused);
    std::string& text = *body;
    pugi::xml_document document;
    // parse_full keeps comments, processing instructions, the declaration and the doctype; with
    // the default options these would vanish from the printed result. load_buffer works on its own
    // copy, so text can be overwritten while the document still exists.
    if (document.load_buffer(text.data(), text.size(), pugi::parse_full))
    {
        std::ostringstream printed;
        // Indents by four spaces. pugixml adds an XML declaration of its own when the document has
        // none, so the reply can differ from the stored text by more than whitespace.
        document.save(printed, "    ", pugi::format_default);
        text = printed.str();
    }
    HttpReply reply(200, std::move(text));
    reply.addHeader("Content-Type", "application/xml");
    return reply;
}

// Builds the record in layers: the database row first, then tags, then description texts and
// technique names that depend on the rule's XML. Only a missing argument, a missing row or refused
// access ends the request; without a usable text the reply simply lacks the last layer.
HttpReply RulesAndExclusionsHandler::getRule(const HttpRequest& request, HttpRequestBodyView, const jwt::Token& token)
{
    const std::optional<TimingSample> timing = startTiming("getRule");
    std::int32_t ruleId = 0;
    if (!request.getUriArgument(ruleId, "RULE"))
        return replyForErrorCode(utils::ErrorCode::Internal);
    const auto [alarmDetails, consoleRules, objectTags, storedRules] =
        m_c.data.createData<da::IAlarmDetailsData, da::IConsoleRulesData, da::IObjectTagsData, da::IStoredRulesData>(
            token);
    std::optional<da::Rule> stored = consoleRules->getRule(ruleId);
    if (!stored)
        return replyForErrorCode(utils::ErrorCode::Internal);
    // A reference, so the status, tags and texts set below end up in the record that is serialized
    // at the end.
    da::Rule& rule = *stored;
    if (!mayAccess(rule.accessGroupId, token, {}))
        return replyForErrorCode(utils::ErrorCode::Forbidden);
    // While internal rules cannot be edited the console shows them as such.
    if (rule.creatorUuid.is_nil() && !internalRuleEditionEnabled() && rule.status != 1)
        rule.status = 3;
    // Tags have no localized counterpart, so the second part of each entry stays empty.
    for (std::string& tag : objectTags->getTagsForObject(rule.id, ah::DatabaseObjectType::Rule))
        rule.tags.push_back(da::LocalizedName{std::move(tag), std::nullopt});
    const std::optional<std::string> text = storedRules->getRuleBody(ruleId);
    pugi::xml_document document;
    if (text && document.load_buffer(text->data(), text->size(), kRuleParseOptions))
    {
        const pugi::xml_node element = ruleElementOf(document);
        // Description texts in the database take precedence. The ones inside the XML are read only
        // when that load returns false.
        if (!alarmDetails->loadRuleDescriptionFromDatabase(rule))
            rulez::readDescriptionTexts(rule.description, rule.maliciousCauses, rule.benignCauses,
                                        &rule.recommendedActions, element);
        // The ids in the text only decide whether to ask: a rule that names no techniques is
        // spared the query, while the names themselves come from the database by rule id. They are
        // appended, keeping entries the record already had.
        if (!rulez::readMitreAttackIds(element).empty())
        {
            std::vector<da::MitreField> techniques = alarmDetails->getMitreNames(rule.id);
            rule.mitreFields.insert(rule.mitreFields.end(), std::make_move_iterator(techniques.begin()),
                                    std::make_move_iterator(techniques.end()));
        }
    }
    return HttpReply::jsonReply(200, ruleRecordJson(rule));
}

// Accepts the id of any version: it is mapped to its family, and the family to its most recent
// rule. If rules 12 and 40 share a family and 40 is the recent one, asking for 12 returns 40. The
// record is sent as loaded, without the tags and texts that getRule adds.
HttpReply RulesAndExclusionsHandler::getCurrentVersionOfRule(const HttpRequest& request, HttpRequestBodyView,
                                                             const jwt::Token& token)
{
    const std::optional<TimingSample> timing = startTiming("getCurrentVersionOfRule");
    std::int32_t ruleId = 0;
    if (!request.getUriArgument(ruleId, "RULE"))
        return replyForErrorCode(utils::ErrorCode::Internal);
    const auto [alarmFlood, consoleRules] = m_c.data.createData<da::IAlarmFloodData, da::IConsoleRulesData>(token);
    const std::optional<std::int32_t> family = alarmFlood->getRuleFamilyIdFromRuleId(ruleId);
    if (!family)
        return replyForErrorCode(utils::ErrorCode::Internal);
    const std::optional<std::int32_t> newest = consoleRules->getRecentRuleIdByFamilyId(*family);
    // A family without a recent rule gives an empty record, so the one test below covers that case
    // and a failed load alike.
    const std::optional<da::Rule> rule = newest ? consoleRules->getRule(*newest) : std::nullopt;
    if (!rule)
        return replyForErrorCode(utils::ErrorCode::Internal);
    // Access is judged by the group of the version being returned, which may differ from that of
    // the version asked for.
    if (!mayAccess(rule->accessGroupId, token, {}))
        return replyForErrorCode(utils::ErrorCode::Forbidden);
    return HttpReply::jsonReply(200, ruleRecordJson(*rule));
}

HttpReply RulesAndExclusionsHandler::getRulesNames(const HttpRequest&, HttpRequestBodyView, const jwt::Token& token)
{
    const std::optional<TimingSample> timing = startTiming("getRulesNames");
    const std::vector<std::string> names = m_c.data.createData<da::IConsoleRulesData>(token)->getRulesNames();
    utils::JsonSerializer json(true);
    json.beginObject();
    json.writeName("names").beginArray();
    for (const std::string& name : names)
    {
        // Called before each value to begin a new array element; with no names the loop is skipped
        // and the array stays empty.
        json.nextElement();
        json.writeString(name);
    }
    json.endArray();
    json.endObject();
    return HttpReply::jsonReply(200, json.takeText());
}

HttpReply RulesAndExclusionsHandler::getRules(const HttpRequest& request, HttpRequestBodyView body,
                                              const jwt::Token& token)
{
    const std::optional<TimingSample> timing = startTiming("getRules");
    // The parsed request is needed twice, first to derive the group parameters and then to produce
    // the list, so it is kept in a variable.
    const utils::JsonValuePtr gridRequest = parseJsonBody(body);
    // The list's query joins the rules to the subgroups of the requested group: it needs that group.
    json_generator::JGInputFilters inputs = m_c.grid.makeGroupScopedQueryParameters(
        gridRequest, token, group_rights::computerVisibility(), AccessChecker::Collect::SubtreeGroups);
    // The parameters are handed over by move, so inputs must not be used after this call.
    return m_c.grid.produceCancellableResult(request, dbc::sqlStatement<"rules">(), gridRequest, token.getUserUuid(),
                                             token, std::move(inputs));
}

// A missing argument counts as invalid input here, whereas getRule and getRuleBody answer it with
// an internal error. Access is checked before the text is read.
HttpReply RulesAndExclusionsHandler::getRuleMaliciousProcess(const HttpRequest& request, HttpRequestBodyView,
                                                             const jwt::Token& token)
{
    const std::optional<TimingSample> timing = startTiming("getRuleMaliciousProcess");
    std::int32_t ruleId = 0;
    if (!request.getUriArgument(ruleId, "RULE"))
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const auto [data, accessGroups] = m_c.data.createData<da::IStoredRulesData, da::IObjectAccessGroupsData>(token);
    if (std::optional<HttpReply> refused = checkRuleAccess(*accessGroups, ruleId, token))
        return std::move(*refused);
    const std::optional<std::string> text = data->getRuleBody(ruleId);
    if (!text)
        return replyForErrorCode(utils::ErrorCode::Internal);
    pugi::xml_document document;
    // Stays "invalid" when the text does not parse, so the caller gets status 200 with that word
    // and not an error. A rule with no stored text is an error.
    std::string value = "invalid";
    if (document.load_buffer(text->data(), text->size()))
        value = utils::toUtf8(rulez::getMaliciousProcess(ruleElementOf(document)));
    utils::JsonSerializer json(true);
    json.beginObject();
    json.writeName("maliciousProcess").writeString(value);
    json.endObject();
    return HttpReply::jsonReply(200, json.takeText());
}

HttpReply RulesAndExclusionsHandler::getRuleUnresolvedDetectionsCount(const HttpRequest& request, HttpRequestBodyView,
                                                                      const jwt::Token& token)
{
    const std::optional<TimingSample> timing = startTiming("getRuleUnresolvedDetectionsCount");
    std::int32_t ruleId = 0;
    if (!request.getUriArgument(ruleId, "RULE"))
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const auto [consoleRulesData, accessGroups] =
        m_c.data.createData<da::IConsoleRulesData, da::IObjectAccessGroupsData>(token);
    // Tested before counting, so a refused caller learns nothing about the number of detections.
    if (std::optional<HttpReply> refused = checkRuleAccess(*accessGroups, ruleId, token))
        return std::move(*refused);
    const std::int64_t count = consoleRulesData->getRuleUnresolvedDetectionsCount(ruleId);
    utils::JsonSerializer json(true);
    json.beginObject();
    json.writeName("unresolvedDetections").writeNumber(count);
    json.endObject();
    return HttpReply::jsonReply(200, json.takeText());
}

}  // namespace web

// The public rule routes: rules named by family id or UUID, their target groups and their state. The rule
// texts themselves are checked, stored and loaded by the console's rule handler.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/config/ConfigurationManager.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/utils/UuidText.h"
#include "db/access/AuditActor.h"
#include "db/access/GroupRecords.h"
#include "db/access/IAlarmFloodData.h"
#include "db/access/IConsoleExclusionsData.h"
#include "db/access/IConsoleRulesData.h"
#include "db/access/IGroupsData.h"
#include "db/access/IObjectAccessGroupsData.h"
#include "db/access/IRulesEditingData.h"
#include "db/access/IStoredRulesData.h"
#include "db/access/RulesContentRecords.h"
#include "db/access/Target.h"
#include "db/groups/IGroupsManager.h"
#include "rules/definitions/ChainedRuleConverter.h"
#include "rules/definitions/IsSetToIsNotEmptyConverter.h"
#include "rules/definitions/ParsingError.h"
#include "rules/definitions/RuleDocument.h"
#include "rules/definitions/RuleGroupConditions.h"
#include "rules/definitions/RuleToTargetsConverter.h"
#include "rules/engine/IRulesEvaluationDataChangeHandler.h"
#include "rules/engine/ITargetsForRulesAndExclusionsHandler.h"
#include "rules/install/IncidentToDetectionConverter.h"
#include "web/api/ApiError.h"
#include "web/api/FilterExpression.h"
#include "web/api/QueryParameters.h"
#include "web/api/RequestTemplates.h"
#include "web/auth/AccessRights.h"
#include "web/http/ErrorReplies.h"
#include "web/publicapi/BodyReaders.h"
#include "web/publicapi/CreatedObjectReply.h"
#include "web/publicapi/HomeGroup.h"
#include "web/publicapi/MemberShaping.h"
#include "web/publicapi/PublicApiHandler.h"
#include "web/publicapi/PublicBody.h"
#include "web/rules/RulesAndExclusionsHandler.h"

namespace web
{

namespace rule_routes
{

// kRuleWrite chooses the home group and checks the targets when a rule is created or edited.
// kRuleState guards enabling, disabling and deleting, and kRead guards showing a single rule.
const taliso::AccessRight kRuleWrite{rights::createManageRules, taliso::AccessType::Write};
const taliso::AccessRight kRuleState{consoleRightId(0x7022, 0x19), taliso::AccessType::Write};
const taliso::AccessRight kRead{rights::groupsAndComputers, taliso::AccessType::Read};

constexpr ah::DatabaseObjectType kRuleType = ah::DatabaseObjectType::Rule;
// getRule treats a rule with this status as not found, although its record can still be read.
constexpr int kRemovedRuleStatus = 2;

// The request carries one argument and no query string. What the number means depends on the
// receiver: under "RULE" the getRule of this class expects a family id, while the console's
// getRule and updateRule are given a rule id.
HttpRequest requestWithArgument(const char* name, std::int64_t value)
{
    HttpRequest request;
    request.arguments.emplace_back(name, std::to_string(value));
    return request;
}

// The view points into the string and owns nothing, so the string has to live until the console
// call has returned.
HttpRequestBodyView viewOf(const std::string& text)
{
    return HttpRequestBodyView{text.c_str(), text.size()};
}

// The status to answer a console refusal of a read with: its own, or 404 where it failed itself.
std::int32_t readFailureStatus(std::int32_t status)
{
    // For example, 503 becomes 404 while 403 stays 403.
    return status >= 500 ? 404 : status;
}

// The callback holds the audit helper by reference, so the actor must not outlive the request's
// helper. The database layer gets the user's UUID and, through the callback, a way to mark the
// audit entry as written.
da::AuditActor actorOf(AuditHandler::AuditHelper& audit)
{
    return da::AuditActor{audit.getUserUuid(), [&audit] { audit.markWritten(); }};
}

// A member that is not there is left alone: with a "$select", a list entry need not have all the
// members that are renamed.
void renameIn(utils::JsonObject& object, std::string_view from, const char* to)
{
    if (object.find(from))
        object.rename(from, to);
}

// The fields a rule list's "$filter" may name, besides the fixed condition of the route.
constexpr std::string_view kRuleFilterFields[] = {"STATUS",        "RULEFAMILYID", "NAME", "ENABLED",   "SEVERITY",
                                                  "SEVERITYSCORE", "ISINTERNAL",   "GUID", "AUTHORUUID"};

}  // namespace rule_routes

// Merges the two ways of naming groups into one list: numeric ids first, then the groups found by
// UUID. Ids 5 and 7 with a UUID of group 9 give 5, 7, 9. Duplicates are not removed. An explicit
// null counts as absent, and when nothing is named in either list the default targets are
// returned.
std::optional<std::vector<std::int32_t>>
PublicApiHandler::convertTargets(const utils::JsonValuePtr& targetIds, const utils::JsonValuePtr& targetUuids,
                                 const std::vector<std::int32_t>& defaultTargets) const
{
    const bool haveIds = targetIds && !targetIds->isNull();
    const bool haveUuids = targetUuids && !targetUuids->isNull();
    std::vector<std::int32_t> ids;
    std::vector<std::string> uuids;
    // This block covers just the reading of the two arrays, where a wrong element type becomes a
    // 400. Errors thrown by resolveGroupUuids further down pass through with their own status.
    try
    {
        if (haveIds)
            ids = targetIds->asIntVector();
        if (haveUuids)
            uuids = targetUuids->asStringVector();
    }
    catch (const std::exception&)
    {
        throw api_helper::ApiError(400, api_helper::api_message::IncorrectBodyParameter);
    }
    if (ids.empty() && uuids.empty())
    {
        m_services.reporting.debug("No target IDs nor UUIDs provided. Assuming default value.");
        return defaultTargets;
    }
    std::vector<std::int32_t> targets(ids.begin(), ids.end());
    std::int32_t unknown = 0;
    resolveGroupUuids(uuids, targets, unknown);
    if (unknown > 1)
        return std::nullopt;
    return targets;
}

// The fallback is the caller's home group for the given right, so a body that names no targets
// puts the rule there. An empty result means the targets could not be converted, which is not the
// same as an empty list.
std::optional<std::vector<std::int32_t>> PublicApiHandler::readBodyTargets(const utils::JsonValue& document,
                                                                           const jwt::Token& token,
                                                                           const taliso::AccessRight& right) const
{
    const std::int32_t home = api_helper::findHomeGroupId(m_services.access, token, right);
    const utils::JsonObject& object = document.asObject();
    std::optional<std::vector<std::int32_t>> targets =
        convertTargets(object.find("targetIds"), object.find("targetUuids"), {home});
    if (!targets)
        m_services.reporting.error("Couldn't convert target IDs/UUIDs");
    return targets;
}

// Reads the JSON form of a rule, with its text in "body" and its targets beside it. An empty
// result has already been logged, and the callers answer it as invalid input. Malformed target
// members do not come back this way but leave as an ApiError.
std::optional<PublicApiHandler::RuleWithTargets> PublicApiHandler::readRuleWithTargets(HttpRequestBodyView body,
                                                                                       const jwt::Token& token) const
{
    const utils::JsonValuePtr document = api_helper::parseBodyJson(body.text());
    std::optional<std::string> xml = api_helper::readBodyString(document, "body");
    if (!xml)
    {
        m_services.reporting.error("No rule body provided!");
        return std::nullopt;
    }
    std::optional<std::vector<std::int32_t>> targets = readBodyTargets(*document, token, rule_routes::kRuleWrite);
    if (!targets)
        return std::nullopt;
    return RuleWithTargets{std::move(*xml), std::move(*targets)};
}

// Appends to "targets" without clearing it, so ids already collected stay in front, and adds to
// "unknown" once per group not found. A text that is no UUID ends the request, while a well-formed
// UUID of no group is counted and the loop goes on.
void PublicApiHandler::resolveGroupUuids(const std::vector<std::string>& uuids, std::vector<std::int32_t>& targets,
                                         std::int32_t& unknown) const
{
    for (const std::string& text : uuids)
    {
        if (!api_helper::isStrictUuidText(text))
            throw api_helper::ApiError(400, api_helper::api_message::IncorrectBodyParameter);
        const groups::INodePtr node = m_services.access.groups.findByUuid(utils::parseUuid(text));
        if (node)
        {
            targets.push_back(node->getId());
            continue;
        }
        m_services.reporting.error("Couldn't find group with uuid: {}!", text);
        ++unknown;
        // Kept in place so that the target check refuses the list rather than silently dropping a group.
        targets.push_back(-1);
    }
}

// Returns normally when the console's check finds the definition valid and throws a 400 otherwise.
// The verdict is taken from the "valid" member of the answer and not from its HTTP status, so an
// answer without that member counts as a refusal too.
void PublicApiHandler::validateRuleDefinition(DefinitionKind kind, const HttpRequest& request,
                                              const std::string& definition, const jwt::Token& token) const
{
    HttpReply reply;
    const char* messageKey = "errorMessage";
    if (kind == DefinitionKind::Rule)
        reply = m_services.rules->checkRule(request, rule_routes::viewOf(definition), token);
    else
    {
        const utils::JsonValuePtr document = api_helper::parseBodyJson(definition);
        const utils::JsonValuePtr value = utils::JsonObject::get(document, "definition");
        // The console's advanced check takes the definition alone, so the member is cut out of the
        // document and written as a text of its own. That answer keeps its explanation under
        // "message" instead of "errorMessage".
        const std::string text = utils::JsonValue::writeShared(value);
        reply = m_services.rules->checkRuleAdvancedDefinition(request, rule_routes::viewOf(text), token);
        messageKey = "message";
    }
    utils::JsonValuePtr answer;
    try
    {
        // The check may answer with something that is no JSON. That is logged with its status and
        // then refused like an invalid rule, without a reason to show.
        answer = utils::JsonValue::parseTextDefault(reply.joinedContent());
    }
    catch (const std::exception&)
    {
        m_services.reporting.error("The definition check answered {} without a readable verdict", reply.status);
        throw api_helper::ApiError(400, 21, "Xml error: Unknown reason");
    }
    const std::optional<bool> valid = api_helper::readBodyBool(answer, "valid");
    if (valid && *valid)
        return;
    const std::optional<std::string> message = api_helper::readBodyString(answer, messageKey);
    // A console message "bad tag" reaches the caller as "Xml error: bad tag"; without a message
    // the text ends in "Unknown reason".
    const std::string text = fmt::format("Xml error: {}", message ? *message : std::string("Unknown reason"));
    throw api_helper::ApiError(400, 21, text.c_str());
}

// The span refers to the caller's vector and copies nothing. A group UUID that was not found
// stands in this list as -1, so the check has to see the whole list and not a filtered one.
bool PublicApiHandler::targetsAllowed(const jwt::Token& token, const taliso::AccessRight& right,
                                      const std::vector<std::int32_t>& targets) const
{
    return AccessChecker::canUserAccessGroups(m_services.access.rights, m_services.access.groups, right, token,
                                              std::span<const int>(targets.data(), targets.size()));
}

// Called after a stored change to a rule, its targets or its state, so that the agents' side does
// not go on with old evaluation data. The handler is optional and its absence is no error.
void PublicApiHandler::rulesEvaluationDataChanged() const
{
    if (m_services.agents)
        m_services.agents->rulesEvaluationDataChanged();
}

// Stores the rule through the console, finds the family it belongs to, replaces its targets and
// answers with the rule as getRule shows it. Both creation routes end here. A failure after the
// console has stored the rule returns an error but does not take the rule back, so an error reply
// does not prove that nothing was created.
HttpReply PublicApiHandler::createRule(const HttpRequest& request, const std::string& xml, const jwt::Token& token,
                                       AuditHandler::AuditHelper& audit, const std::vector<std::int32_t>& targets) const
{
    // Checked before anything is stored, so that refused targets leave no rule behind.
    if (!targetsAllowed(token, rule_routes::kRuleWrite, targets))
    {
        m_services.reporting.error("Cannot create new rule. Invalid targets provided.");
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
    const HttpReply created = m_services.rules->newRule(request, rule_routes::viewOf(xml), token, audit);
    if (created.status != 200)
        return created;
    std::int64_t ruleId = 0;
    utils::JsonObject::getInt64(created.contentAsJson(), "id", ruleId);

    const auto [alarmFlood, consoleExclusions] =
        m_services.data.createData<da::IAlarmFloodData, da::IConsoleExclusionsData>(token);
    // The console answers with a rule id, while the public routes name rules by family. The family
    // is needed for the read below and for the address of the new object.
    const std::optional<std::int32_t> foundFamily =
        alarmFlood->getRuleFamilyIdFromRuleId(static_cast<std::int32_t>(ruleId));
    if (!foundFamily)
    {
        m_services.reporting.error("Did not found ruleFamilyId for given rule.");
        return replyForErrorCode(utils::ErrorCode::Internal);
    }
    std::int32_t family = *foundFamily;
    // The console gave the new rule the caller's group; the requested targets replace it in one step.
    const da::AuditActor actor = rule_routes::actorOf(audit);
    const std::optional<int> changedFamily =
        consoleExclusions->updateTargetsForRule(static_cast<std::int32_t>(ruleId), targets, &actor);
    if (!changedFamily)
    {
        m_services.reporting.error("Couldn't insert converted targets for rule");
        return replyForErrorCode(utils::ErrorCode::Internal);
    }
    // The database already holds the new targets. This passes the same list to the target handler,
    // where one is set, before the evaluation data is announced as changed.
    if (m_services.ruleTargets)
        m_services.ruleTargets->setRuleFamilyTargets(*changedFamily, targets);
    rulesEvaluationDataChanged();

    // The rule is read back through the public route, so the creation reply has the shape of a
    // normal read. This also runs that route's access check and its countCall. The request has no
    // "$idType", so the number is taken as a family id.
    HttpReply reply = getRule(rule_routes::requestWithArgument("RULE", family), {}, token);
    if (reply.status >= 300)
        return reply;
    api_helper::markCreated(reply, m_services.publicAddress, "rules", family);
    return reply;
}

// An empty result means access is granted. The caller needs all the given rights on the group, and
// the first one lacking ends the check. A group that is not found gives the same Forbidden as a
// missing right, so the answer does not tell the two apart.
std::optional<utils::ErrorCode> PublicApiHandler::checkGroupAccess(std::int32_t groupId, const jwt::Token& token,
                                                                   std::span<const taliso::AccessRight> rights) const
{
    const groups::INodePtr node = m_services.access.groups.findById(groupId);
    if (!node)
        return utils::ErrorCode::Forbidden;
    const AccessChecker checker = m_services.access.checkerFor(token.getUserUuid());
    for (const taliso::AccessRight& right : rights)
        if (!checker.canAccessGroup(node, right))
            return utils::ErrorCode::Forbidden;
    return std::nullopt;
}

// Yields the family and not the rule that carries the UUID. A caller that goes on to
// currentRuleOfFamily therefore works on the family's current rule, which need not be the one the
// UUID was taken from.
std::int32_t PublicApiHandler::findRuleFamilyIdByUuid(std::string_view text, const jwt::Token& token) const
{
    if (!api_helper::isStrictUuidText(text))
        throw api_helper::ApiError(400, api_helper::api_message::IncorrectBodyParameter);
    const std::shared_ptr<da::IAlarmFloodData> data = m_services.data.createData<da::IAlarmFloodData>(token);
    const std::vector<sql_common::RuleIds> found = data->getRuleIdsFamilyIdsByUuids({utils::parseUuid(text)});
    if (found.empty())
        throw api_helper::ApiError(404, api_helper::api_message::ElementNotFound);
    return found.front().ruleFamilyId;
}

// The right is checked on the group the rule belongs to. As in checkGroupAccess, an empty result
// means access is granted, and a group id that matches no node is Forbidden.
std::optional<utils::ErrorCode> PublicApiHandler::checkRuleAccess(da::IObjectAccessGroupsData& data,
                                                                  std::int32_t ruleId, const jwt::Token& token,
                                                                  const taliso::AccessRight& right) const
{
    // A rule that does not exist is checked as one in group -1.
    const int group = data.getObjectAccessGroup(ruleId, rule_routes::kRuleType).value_or(-1);
    // Wraps the single right as a span of one. The span points at the caller's object, which lives
    // for the whole call.
    return checkGroupAccess(group, token, std::span(&right, 1));
}

// Reads the id type from the query string and the id from the named argument. A UUID is looked up,
// the hash types are refused because a rule has no such identity here, and without a type the text
// has to be a number. A numeric family is not checked for existence; currentRuleOfFamily does
// that.
std::int32_t PublicApiHandler::resolveRuleFamilyId(const HttpRequest& request, const char* argument,
                                                   const jwt::Token& token) const
{
    std::string query;
    request.getParameter(query, "QUERY");
    const api_helper::QueryParameters parameters = api_helper::parseQueryParameters(query);
    std::string text;
    request.getParameter(text, argument);
    switch (parameters.getIdType())
    {
    case api_helper::QueryParameters::IdType::Uuid:
        return findRuleFamilyIdByUuid(text, token);
    case api_helper::QueryParameters::IdType::Sha1:
    case api_helper::QueryParameters::IdType::Sha256:
        throw api_helper::ApiError(400, api_helper::api_message::InvalidIdType);
    case api_helper::QueryParameters::IdType::None:
        break;
    }
    // The text is put into a small request of its own so that getUriArgument does the number
    // parsing, and its refusal becomes a 400.
    HttpRequest numeric;
    numeric.arguments.emplace_back("ID", text);
    std::int32_t family = 0;
    if (!numeric.getUriArgument(family, "ID"))
        throw api_helper::ApiError(400, api_helper::api_message::IdOutOfRange);
    return family;
}

std::int32_t PublicApiHandler::currentRuleOfFamily(std::int32_t family, const jwt::Token& token) const
{
    const std::shared_ptr<da::IConsoleRulesData> data = m_services.data.createData<da::IConsoleRulesData>(token);
    // A family with no rule is as unknown as a UUID that names none.
    const std::optional<std::int32_t> ruleId = data->getRecentRuleIdByFamilyId(family);
    // An id of zero or below is treated like no id at all, so callers can rely on a positive one.
    if (!ruleId || *ruleId <= 0)
        throw api_helper::ApiError(404, api_helper::api_message::ElementNotFound);
    return *ruleId;
}

// Callers name a family, while the console and the database calls for changing a rule take a rule
// id. This step between the two raises 404 for a family without a rule, so the routes that use it
// need no such check.
std::int32_t PublicApiHandler::resolveCurrentRuleId(const HttpRequest& request, const jwt::Token& token) const
{
    return currentRuleOfFamily(resolveRuleFamilyId(request, "RULE", token), token);
}

// Fills two parallel arrays: position n in one and in the other describe the same group. Groups
// the caller may not see are left out of both, so the lists can be shorter than the stored
// targets.
void PublicApiHandler::writeTargets(utils::JsonObject& object, const jwt::Token& token,
                                    const std::vector<da::Target>& targets) const
{
    const AccessChecker checker = m_services.access.checkerFor(token.getUserUuid());
    auto ids = std::make_shared<utils::JsonArray>();
    auto uuids = std::make_shared<utils::JsonArray>();
    for (const da::Target& target : targets)
    {
        if (!checker.canAccessObject(m_services.access.groups.findById(target.id)))
            continue;
        // The id and the UUID are added together to keep the arrays aligned. A group without a
        // UUID adds an empty string: groups 4 and 9, where 9 has none, give ids 4, 9 and a UUID
        // list whose second entry is empty.
        ids->elements().push_back(utils::JsonValue::makeInt(target.id));
        uuids->elements().push_back(
            utils::JsonValue::makeString(target.uuid ? utils::toUuidString(*target.uuid) : std::string()));
    }
    object.set("targetIds", ids);
    object.set("targetUuids", uuids);
}

// Takes the rule as plain XML. The older forms are converted first and the check runs on the
// converted text, because that is what gets stored. The targets come out of the conversion, with
// the caller's home group as the default.
HttpReply PublicApiHandler::newRule(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                    AuditHandler::AuditHelper& audit) const
{
    countCall("newRule");
    const std::int32_t home = api_helper::findHomeGroupId(m_services.access, token, rule_routes::kRuleWrite);
    const RuleConversionResult converted = convertRuleXml(std::string(body.text()), {home});
    validateRuleDefinition(DefinitionKind::Rule, request, converted.xml, token);
    return createRule(request, converted.xml, token, audit, converted.targets);
}

// Returns the text to store, a flag and the targets. The flag is 1 where the text is passed on as
// it was sent and 0 where it was rewritten. Text that does not parse as XML comes back untouched,
// so callers have to validate the result before storing it.
PublicApiHandler::RuleConversionResult
PublicApiHandler::convertRuleXml(std::string xml, const std::vector<std::int32_t>& defaultTargets) const
{
    // Scripts still send rules of older forms: conditions on computer names and groups become targets, and
    // the isset keyword its successor. The incident action turns into a detection only where the cloud
    // keeps the incidents.
    const std::optional<da::Groups> stored =
        m_services.data.createDefaultLanguageData<da::IGroupsData>()->getRootGroupId();
    if (!stored)
        m_services.reporting.error("Couldn't fetch all groups from database");
    // If the groups cannot be read, the conversion goes on with an empty set after the error is
    // logged, instead of failing the request here.
    const da::Groups groups = stored.value_or(da::Groups{});
    rulez::ChainedRuleConverter chain;
    chain.add(std::make_unique<rulez::RuleToTargetsConverter>(groups.groups, groups.rootGroupId, defaultTargets));
    if (m_services.configuration.getBool("Server", "Cloud", false))
        chain.add(std::make_unique<rulez::IncidentToDetectionConverter>(false));
    chain.add(std::make_unique<rulez::IsSetToIsNotEmptyConverter>());

    rulez::RuleDocument document;
    try
    {
        document = rulez::loadRuleDocument(xml, true);
    }
    catch (const utils::xml::ParsingError&)
    {
        // Text that is no XML is the validation's to refuse, with its message and position (400).
        return RuleConversionResult{std::move(xml), 1, defaultTargets};
    }
    rulez::RuleConversionResult converted;
    try
    {
        // The converters change the loaded document in place, which is why the same document is
        // printed further down once the chain reports a conversion.
        converted = chain.convert(document);
    }
    catch (const utils::xml::ParsingError& e)
    {
        // A computer condition the conversion cannot read is the script's mistake, not the server's.
        throw api_helper::ApiError(400, 21, e.what());
    }
    switch (converted.status)
    {
    case rulez::RuleConversionStatus::Invalid:
        throw api_helper::ApiError(400, 21, "");
    case rulez::RuleConversionStatus::Unchanged:
        return RuleConversionResult{std::move(xml), 1, converted.targets};
    case rulez::RuleConversionStatus::Converted:
        break;
    }
    // A conversion that yields no targets of its own falls back to the defaults: with a default of
    // group 12 and none found in the rule, the rule goes to group 12.
    return RuleConversionResult{rulez::printConvertedDocument(document), 0,
                                converted.targets.empty() ? defaultTargets : converted.targets};
}

// Here the targets come from the JSON members next to the rule text, so the text skips
// convertRuleXml and reaches the console's newRule as it was sent. The check of the targets is
// left to createRule.
HttpReply PublicApiHandler::newRuleTargets(const HttpRequest& request, HttpRequestBodyView body,
                                           const jwt::Token& token, AuditHandler::AuditHelper& audit) const
{
    countCall("newRuleTargets");
    const std::optional<RuleWithTargets> rule = readRuleWithTargets(body, token);
    if (!rule)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    return createRule(request, rule->xml, token, audit, rule->targets);
}

// Builds the public form of a family's current rule from several sources: the console's record for
// the plain members, the stored body, and the target groups the caller may see. It is also the
// read-back step of creating and editing, so a change to its checks or its shape affects those
// replies as well.
HttpReply PublicApiHandler::getRule(const HttpRequest& request, HttpRequestBodyView, const jwt::Token& token) const
{
    countCall("getRule");
    const std::int32_t ruleId = resolveCurrentRuleId(request, token);
    // "RULE" holds the rule id here, not the family id of the incoming request, because the
    // console looks rules up by rule.
    const HttpReply console = m_services.rules->getRule(rule_routes::requestWithArgument("RULE", ruleId), {}, token);
    if (console.status != 200)
        throw api_helper::ApiError(rule_routes::readFailureStatus(console.status),
                                   api_helper::api_message::ElementNotFound);

    const auto [consoleExclusions, accessGroups, storedRules] =
        m_services.data.createData<da::IConsoleExclusionsData, da::IObjectAccessGroupsData, da::IStoredRulesData>(
            token);
    // The console has delivered the record by now, but nothing of it is in the reply until this
    // check has passed.
    if (const std::optional<utils::ErrorCode> refusal =
            checkRuleAccess(*accessGroups, ruleId, token, rule_routes::kRead))
        return replyForErrorCode(*refusal);

    const utils::JsonValuePtr record = console.contentAsJson();
    int status = 0;
    utils::JsonObject::getInt(record, "status", status);
    // This comes after the access check, so a caller without access gets Forbidden and does not
    // learn that the rule was removed.
    if (status == rule_routes::kRemovedRuleStatus)
        throw api_helper::ApiError(404, api_helper::api_message::ElementNotFound);

    auto rule = std::make_shared<utils::JsonObject>();
    for (const auto& [from, to] : {std::pair<const char*, const char*>{"ruleFamilyId", "id"},
                                   {"guid", "uuid"},
                                   {"name", "name"},
                                   {"enabled", "enabled"},
                                   {"severity", "severity"},
                                   {"severityScore", "severityScore"},
                                   {"isInternal", "isBuiltIn"}})
        if (const utils::JsonValuePtr value = record->asObject().find(from))
            rule->set(to, value);
    // A rule without a stored body is shown with an empty string, so the member is present either
    // way. Missing target details likewise become two empty lists.
    rule->set("body", utils::JsonValue::makeString(storedRules->getRuleBody(ruleId).value_or(std::string())));
    writeTargets(*rule, token, consoleExclusions->getTargetsDetailsForRule(ruleId).value_or(std::vector<da::Target>()));

    auto wrapper = std::make_shared<utils::JsonObject>();
    wrapper->set("RULE", rule);
    return HttpReply::jsonReply(200, utils::JsonValue::writeShared(wrapper));
}

// Translates the public query into a request for the console's rule grid and the grid's answer
// back into a list. The names are mapped in both directions: in "$select" on the way in, and in
// the returned entries on the way out.
HttpReply PublicApiHandler::getRules(const HttpRequest& request, HttpRequestBodyView, const jwt::Token& token) const
{
    countCall("getRules");
    std::string query;
    request.getParameter(query, "QUERY");
    api_helper::QueryParameters parameters = api_helper::parseQueryParameters(query);
    // A "$select" names the members as the reply shows them; the console's grid knows them by its own names.
    static constexpr std::array<api_helper::NamePair, 3> kSelectPairs{
        {{"ruleFamilyId", "id"}, {"guid", "uuid"}, {"isInternal", "isBuiltIn"}}};
    // A "$select" of "id" becomes "ruleFamilyId" for the grid. The renaming of the entries below
    // reverses the same three pairs, so a change here has to be made there as well.
    api_helper::mapSelectNames(parameters, kSelectPairs);
    std::string filter = "status EQ 0";
    if (parameters.filter && !parameters.filter->empty())
        filter = fmt::format("{} and {}", filter, *parameters.filter);
    const std::string tree = api_helper::filterToJson(filter, rule_routes::kRuleFilterFields);
    static const std::vector<std::string> defaults{"ruleFamilyId",  "name",       "enabled", "severity",
                                                   "severityScore", "isInternal", "guid"};
    static const std::vector<std::string> extras{"ruleBody", "authorUuid"};
    const std::string grid = api_helper::buildGridRequestJson(parameters, tree, defaults, extras);

    const HttpReply console = m_services.rules->getRules(request, rule_routes::viewOf(grid), token);
    if (console.status != 200)
        throw api_helper::ApiError(rule_routes::readFailureStatus(console.status),
                                   api_helper::api_message::ElementNotFound);
    const utils::JsonValuePtr answer = console.contentAsJson();
    auto list = std::make_shared<utils::JsonObject>();
    const utils::JsonValuePtr entities = answer->asObject().find("entities");
    // An answer without a usable "entities" array gives an empty list, so "value" is an array in
    // the reply either way.
    auto value = entities && entities->isArray() ? entities : std::make_shared<utils::JsonArray>();
    for (const utils::JsonValuePtr& entry : value->asArray().elements())
        if (entry && entry->isObject())
        {
            rule_routes::renameIn(entry->asObject(), "ruleFamilyId", "id");
            rule_routes::renameIn(entry->asObject(), "guid", "uuid");
            rule_routes::renameIn(entry->asObject(), "isInternal", "isBuiltIn");
        }
    list->set("value", value);
    // The count appears when the query asked for it and the console sent a total. It is the
    // console's "totalCount" and not the number of entries in this reply.
    if (parameters.count.value_or(false))
        if (const utils::JsonValuePtr total = answer->asObject().find("totalCount"))
            list->set("count", total);
    return HttpReply::jsonReply(200, utils::JsonValue::writeShared(list));
}

// The XML form of an edit: it converts, validates and checks targets as a creation does, and then
// hands over to updateRuleWithTargets. Nothing is stored before that, so a refusal up to this
// point leaves the rule as it was.
HttpReply PublicApiHandler::editRule(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                     AuditHandler::AuditHelper& audit) const
{
    countCall("editRule");
    const std::int32_t home = api_helper::findHomeGroupId(m_services.access, token, rule_routes::kRuleWrite);
    const RuleConversionResult converted = convertRuleXml(std::string(body.text()), {home});
    validateRuleDefinition(DefinitionKind::Rule, request, converted.xml, token);
    // The new targets are checked before the rule changes, as a creation checks them.
    if (!targetsAllowed(token, rule_routes::kRuleWrite, converted.targets))
    {
        m_services.reporting.error("Cannot update rule. Invalid targets provided.");
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
    return updateRuleWithTargets(request, converted.xml, token, audit, converted.targets);
}

// The JSON form of an edit. Rule text and targets come from the body, so there is no conversion,
// and the targets are checked here because updateRuleWithTargets does not check them.
HttpReply PublicApiHandler::editRuleTargets(const HttpRequest& request, HttpRequestBodyView body,
                                            const jwt::Token& token, AuditHandler::AuditHelper& audit) const
{
    countCall("editRuleTargets");
    const std::optional<RuleWithTargets> rule = readRuleWithTargets(body, token);
    if (!rule)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    if (!targetsAllowed(token, rule_routes::kRuleWrite, rule->targets))
    {
        m_services.reporting.error("Cannot update rule. Invalid targets provided.");
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
    return updateRuleWithTargets(request, rule->xml, token, audit, rule->targets);
}

// Common end of both edit routes: it changes the text through the console, then the targets, then
// tells the handlers, and answers with the rule read again. The callers must have checked the
// targets. The text and the targets are stored in separate steps, so an error from the second one
// leaves the new text in place.
HttpReply PublicApiHandler::updateRuleWithTargets(const HttpRequest& request, const std::string& xml,
                                                  const jwt::Token& token, AuditHandler::AuditHelper& audit,
                                                  const std::vector<std::int32_t>& targets) const
{
    const std::int32_t ruleId = resolveCurrentRuleId(request, token);
    // The rule must be one the caller may read before it is changed.
    HttpReply current = getRule(request, {}, token);
    // Part of the refusals of getRule come back as a reply and part as an ApiError, which ends the
    // request by itself. This test handles the first kind, so neither reaches the update.
    if (current.status != 200)
        return current;
    // The incoming request names a family, perhaps by UUID, so the console gets a fresh request
    // with the resolved rule id.
    const HttpReply updated = m_services.rules->updateRule(rule_routes::requestWithArgument("RULE", ruleId),
                                                           rule_routes::viewOf(xml), token, audit);
    if (updated.status != 200)
        return updated;
    const std::shared_ptr<da::IConsoleExclusionsData> data =
        m_services.data.createData<da::IConsoleExclusionsData>(token);
    const da::AuditActor actor = rule_routes::actorOf(audit);
    const std::optional<int> family = data->updateTargetsForRule(ruleId, targets, &actor);
    if (!family)
    {
        m_services.reporting.error("Couldn't insert converted targets for rule");
        return replyForErrorCode(utils::ErrorCode::Internal);
    }
    if (m_services.ruleTargets)
        m_services.ruleTargets->setRuleFamilyTargets(*family, targets);
    rulesEvaluationDataChanged();
    return getRule(request, {}, token);
}

// Switches the family's current rule on or off. A body without "enabled" is refused instead of
// being read as false, so an incomplete request cannot disable a rule.
HttpReply PublicApiHandler::enableOrDisableRule(const HttpRequest& request, HttpRequestBodyView body,
                                                const jwt::Token& token, AuditHandler::AuditHelper& audit) const
{
    countCall("enableOrDisableRule");
    const std::int32_t ruleId = resolveCurrentRuleId(request, token);
    const std::optional<bool> enabled = api_helper::readBodyBool(api_helper::parseBodyJson(body.text()), "enabled");
    if (!enabled)
        throw api_helper::ApiError(400, api_helper::api_message::MissingBody);
    const auto [accessGroups, data] =
        m_services.data.createData<da::IObjectAccessGroupsData, da::IRulesEditingData>(token);
    if (const std::optional<utils::ErrorCode> refusal =
            checkRuleAccess(*accessGroups, ruleId, token, rule_routes::kRuleState))
        return replyForErrorCode(*refusal);
    // The audit helper is told the rule's id before it is passed to the database call, so that the
    // entry names its object when the change is recorded.
    audit.setObjectId(ruleId);
    if (!data->markRuleWithEnabled(ruleId, *enabled, &audit))
    {
        m_services.reporting.error("Cannot switch rule {}", ruleId);
        return replyForErrorCode(utils::ErrorCode::Internal);
    }
    // Enabling a rule also enables the rules it refers to. Disabling leaves those as they are.
    if (*enabled)
        data->enableReferencedRules(ruleId);
    rulesEvaluationDataChanged();
    return HttpReply::stockReply(204);
}

// The family and the rule are resolved in two steps because the removal takes both ids. It marks
// the rule as removed, and a mark that fails is answered with 404 instead of the internal error
// used when switching a rule fails.
HttpReply PublicApiHandler::deleteRule(const HttpRequest& request, HttpRequestBodyView, const jwt::Token& token,
                                       AuditHandler::AuditHelper& audit) const
{
    countCall("deleteRule");
    const std::int32_t family = resolveRuleFamilyId(request, "RULE", token);
    const std::int32_t ruleId = currentRuleOfFamily(family, token);
    const auto [accessGroups, data] =
        m_services.data.createData<da::IObjectAccessGroupsData, da::IRulesEditingData>(token);
    if (const std::optional<utils::ErrorCode> refusal =
            checkRuleAccess(*accessGroups, ruleId, token, rule_routes::kRuleState))
        return replyForErrorCode(*refusal);
    audit.setObjectId(ruleId);
    if (!data->markRuleWithRemoved(ruleId, family, &audit))
        throw api_helper::ApiError(404, api_helper::api_message::ElementNotFound);
    // Reached once the removal is stored; a failed one has thrown above, so the agents' side is
    // not told of a change that did not happen.
    rulesEvaluationDataChanged();
    return HttpReply::stockReply(204);
}

}  // namespace web

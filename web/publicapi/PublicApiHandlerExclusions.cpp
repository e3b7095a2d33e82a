// The public exclusion routes. The exclusion document is checked here and handed to the console's exclusion
// handler, which validates the targets and stores the exclusion with them in one transaction.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/utils/TextEscaping.h"
#include "common/utils/UuidText.h"
#include "db/access/Exclusion.h"
#include "db/access/IAlarmFloodData.h"
#include "db/access/IConsoleExclusionsData.h"
#include "db/access/IStoredRulesData.h"
#include "db/access/RulesContentRecords.h"
#include "db/access/Target.h"
#include "web/api/ApiError.h"
#include "web/api/FilterExpression.h"
#include "web/api/QueryParameters.h"
#include "web/api/RequestTemplates.h"
#include "web/auth/AccessRights.h"
#include "web/http/ErrorReplies.h"
#include "web/publicapi/BodyReaders.h"
#include "web/publicapi/CreatedObjectReply.h"
#include "web/publicapi/HomeGroup.h"
#include "web/publicapi/ParameterLengths.h"
#include "web/publicapi/PublicApiHandler.h"
#include "web/publicapi/PublicBody.h"
#include "web/rules/RulesAndExclusionsHandler.h"

namespace web
{

namespace exclusion_routes
{

const taliso::AccessRight kExclusionWrite{rights::createManageExclusion, taliso::AccessType::Write};
const taliso::AccessRight kRead{rights::groupsAndComputers, taliso::AccessType::Read};

constexpr std::size_t kMaxNoteLength = 2048;
constexpr std::size_t kMaxNameLength = 256;
constexpr std::int32_t kDeletedState = 1;

HttpRequestBodyView viewOf(const std::string& text)
{
    return HttpRequestBodyView{text.c_str(), text.size()};
}

HttpRequest exclusionRequest(std::int32_t id, bool selectAll)
{
    HttpRequest request;
    request.arguments.emplace_back("EXCLUSION", std::to_string(id));
    if (selectAll)
        request.arguments.emplace_back("QUERY", "?$select=*");
    return request;
}

api_helper::QueryParameters queryOf(const HttpRequest& request)
{
    std::string query;
    request.getParameter(query, "QUERY");
    return api_helper::parseQueryParameters(query);
}

bool selectsAll(const api_helper::QueryParameters& parameters)
{
    return parameters.select && *parameters.select == "*";
}

std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t\r\n\f\v");
    return text.substr(first, last - first + 1);
}

// The text the console takes as the advanced definition: the "definition" element of a rule document as
// written (entity references untouched), or the body itself when it is no such document.
std::string definitionText(const std::string& body)
{
    pugi::xml_document document;
    const unsigned options = pugi::parse_comments | pugi::parse_cdata | pugi::parse_eol | pugi::parse_wconv_attribute;
    if (!document.load_buffer(body.data(), body.size(), options, pugi::encoding_utf8))
        return body;
    const pugi::xml_node rule = document.document_element();
    const pugi::xml_node definition =
        std::string_view(rule.name()) == "rule" ? rule.child("definition") : pugi::xml_node();
    if (!definition)
        return body;
    std::ostringstream printed;
    definition.print(printed, "    ", pugi::format_indent | pugi::format_no_escapes, pugi::encoding_utf8);
    return printed.str();
}

void requireReply(const HttpReply& reply, const char* failure)
{
    if (reply.status != 200)
        throw api_helper::ApiError(reply.status, 21, failure);
}

}  // namespace exclusion_routes

PublicApiHandler::ExclusionRequest
PublicApiHandler::parseExclusionRequest(const utils::JsonValuePtr& document,
                                        const std::optional<std::string>& currentName, bool readEnabled,
                                        const jwt::Token& token) const
{
    ExclusionRequest parsed;
    if (document)
    {
        parsed.body = api_helper::readBodyString(document, "body");
        parsed.autoResolve = api_helper::readBodyBool(document, "autoResolve");
        parsed.name = api_helper::readBodyString(document, "name");
        parsed.note = api_helper::readBodyString(document, "note");
        if (readEnabled)
            parsed.enabled = api_helper::readBodyBool(document, "enabled");
    }
    if (!parsed.body || !parsed.autoResolve || !parsed.name)
        throw api_helper::ApiError(400, api_helper::api_message::MissingBody);
    parsed.name = exclusion_routes::trimmed(*parsed.name);
    const api_helper::ParameterLength lengths[] = {{&parsed.note, "note", exclusion_routes::kMaxNoteLength},
                                                   {&parsed.name, "name", exclusion_routes::kMaxNameLength}};
    api_helper::checkParameterLengths(lengths);
    checkExclusionName(*parsed.name, currentName, token);
    return parsed;
}

void PublicApiHandler::checkExclusionName(const std::string& name, const std::optional<std::string>& currentName,
                                          const jwt::Token& token) const
{
    const std::shared_ptr<da::IConsoleExclusionsData> data =
        m_services.data.createData<da::IConsoleExclusionsData>(token);
    for (const std::string& existing : data->getExclusionsNames())
        if (existing == name && (!currentName || existing != *currentName))
            throw api_helper::ApiError(400, api_helper::api_message::ElementExists);
}

std::vector<std::int32_t> PublicApiHandler::readRuleFamilyIds(const utils::JsonValuePtr& document,
                                                              const jwt::Token& token) const
{
    if (!document || !document->isObject())
        throw api_helper::ApiError(400, api_helper::api_message::MissingBody);
    const utils::JsonValuePtr ruleIds = document->asObject().find("ruleIds");
    const utils::JsonValuePtr ruleUuids = document->asObject().find("ruleUuids");
    if (!ruleIds && !ruleUuids)
        throw api_helper::ApiError(400, 20);
    const std::shared_ptr<da::IAlarmFloodData> data = m_services.data.createData<da::IAlarmFloodData>(token);
    std::set<std::int32_t> families;
    if (ruleIds && ruleIds->isArray())
        for (const utils::JsonValuePtr& item : ruleIds->asArray().elements())
        {
            if (!item || item->kind() != utils::JsonValue::Int)
                continue;
            if (item->intValue() < 0 || item->intValue() > INT32_MAX)
                throw api_helper::ApiError(400, 22);
            const std::optional<std::int32_t> family =
                data->getRuleFamilyIdFromRuleId(static_cast<std::int32_t>(item->intValue()));
            if (!family)
                throw api_helper::ApiError(400, 22);
            families.insert(*family);
        }
    std::vector<boost::uuids::uuid> uuids;
    if (ruleUuids && ruleUuids->isArray())
        for (const utils::JsonValuePtr& item : ruleUuids->asArray().elements())
        {
            if (!item || !item->isString())
                continue;
            if (!api_helper::isStrictUuidText(item->text()))
                throw api_helper::ApiError(400, api_helper::api_message::IncorrectBodyParameter);
            uuids.push_back(utils::parseUuid(item->text()));
        }
    if (!uuids.empty())
    {
        const std::vector<sql_common::RuleIds> found = data->getRuleIdsFamilyIdsByUuids(uuids);
        if (found.empty())
            throw api_helper::ApiError(404, api_helper::api_message::ElementNotFound);
        for (const sql_common::RuleIds& ids : found)
            families.insert(ids.ruleFamilyId);
    }
    return std::vector<std::int32_t>(families.begin(), families.end());
}

std::int32_t PublicApiHandler::resolveExclusionId(const HttpRequest& request, const jwt::Token& token) const
{
    const std::shared_ptr<da::IConsoleExclusionsData> data =
        m_services.data.createData<da::IConsoleExclusionsData>(token);
    return static_cast<std::int32_t>(api_helper::parseQueryWithId(
        request, "EXCLUSION", [&data](const boost::uuids::uuid& uuid) -> std::optional<std::int64_t> {
            if (const std::optional<int> id = data->getExclusionIdByUuid(uuid))
                return *id;
            return std::nullopt;
        }));
}

std::int32_t PublicApiHandler::createExclusion(const HttpRequest& request, const std::string& document,
                                               const jwt::Token& token, AuditHandler::AuditHelper& audit) const
{
    validateRuleDefinition(DefinitionKind::Exclusion, request, document, token);
    const HttpReply created = m_services.rules->newExclusion(request, exclusion_routes::viewOf(document), token, audit);
    exclusion_routes::requireReply(created, "Creating new exclusion failed");
    std::int64_t id = 0;
    utils::JsonObject::getInt64(created.contentAsJson(), "id", id);
    return static_cast<std::int32_t>(id);
}

HttpReply PublicApiHandler::createdExclusionReply(std::int32_t id, bool selectAll, const jwt::Token& token,
                                                  bool withLocation) const
{
    HttpReply reply = getExclusion(exclusion_routes::exclusionRequest(id, selectAll), {}, token);
    if (reply.status < 300)
        reply.status = 201;
    if (reply.status != 201)
        throw api_helper::ApiError(reply.status, 21, "Getting exclusion failed");
    if (withLocation)
        api_helper::markCreated(reply, m_services.publicAddress, "exclusions", id);
    return reply;
}

HttpReply PublicApiHandler::newExclusion(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                         AuditHandler::AuditHelper& audit) const
{
    countCall("newExclusion");
    const utils::JsonValuePtr document = api_helper::parseBodyJson(body.text());
    const ExclusionRequest parsed = parseExclusionRequest(document, std::nullopt, true, token);
    const std::int32_t home = api_helper::findHomeGroupId(m_services.access, token, exclusion_routes::kExclusionWrite);
    const RuleConversionResult converted = convertRuleXml(*parsed.body, {home});
    const std::vector<std::int32_t> families = readRuleFamilyIds(document, token);
    // The targets go with the exclusion itself, so that they are checked before it is stored and stored in
    // the same transaction; version 1 exclusions always start enabled.
    const std::string console = api_helper::buildRuleRequestJson(
        0, *parsed.autoResolve, *parsed.name, parsed.note.value_or(""),
        utils::jsonEscape(exclusion_routes::definitionText(converted.xml)), families, converted.targets, true);
    const std::int32_t id = createExclusion(request, console, token, audit);
    return createdExclusionReply(id, false, token, false);
}

HttpReply PublicApiHandler::newExclusionTargets(const HttpRequest& request, HttpRequestBodyView body,
                                                const jwt::Token& token, AuditHandler::AuditHelper& audit) const
{
    countCall("newExclusionTargets");
    const utils::JsonValuePtr document = api_helper::parseBodyJson(body.text());
    const ExclusionRequest parsed = parseExclusionRequest(document, std::nullopt, true, token);
    const std::optional<std::vector<std::int32_t>> targets =
        readBodyTargets(*document, token, exclusion_routes::kExclusionWrite);
    if (!targets)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const std::vector<std::int32_t> families = readRuleFamilyIds(document, token);
    const std::string console =
        api_helper::buildRuleRequestJson(0, *parsed.autoResolve, *parsed.name, parsed.note.value_or(""),
                                         utils::jsonEscape(exclusion_routes::definitionText(*parsed.body)), families,
                                         *targets, parsed.enabled.value_or(true));
    const std::int32_t id = createExclusion(request, console, token, audit);
    return createdExclusionReply(id, exclusion_routes::selectsAll(exclusion_routes::queryOf(request)), token, true);
}

HttpReply PublicApiHandler::getExclusion(const HttpRequest& request, HttpRequestBodyView, const jwt::Token& token) const
{
    countCall("getExclusion");
    const api_helper::QueryParameters parameters = exclusion_routes::queryOf(request);
    const std::int32_t id = resolveExclusionId(request, token);
    const auto [consoleExclusions, storedRules] =
        m_services.data.createData<da::IConsoleExclusionsData, da::IStoredRulesData>(token);
    const std::optional<da::StoredExclusion> stored = storedRules->getExclusion(id);
    if (!stored)
        throw api_helper::ApiError(404, api_helper::api_message::ElementNotFound);
    const da::Exclusion& exclusion = stored->exclusion;
    const std::string& xml = stored->xml;
    if (const std::optional<utils::ErrorCode> refusal =
            checkGroupAccess(exclusion.valueB, token, std::span(&exclusion_routes::kRead, 1)))
        return replyForErrorCode(*refusal);
    if (exclusion.state == exclusion_routes::kDeletedState)
        throw api_helper::ApiError(404, api_helper::api_message::ElementNotFound);

    auto object = std::make_shared<utils::JsonObject>();
    object->set("id", utils::JsonValue::makeInt(exclusion.id));
    object->set("uuid", utils::JsonValue::makeString(utils::toUuidString(exclusion.guid)));
    object->set("name", utils::JsonValue::makeString(exclusion.definition.name));
    object->set("enabled", utils::JsonValue::makeBool(exclusion.enabled));
    object->set("note", utils::JsonValue::makeString(exclusion.definition.comment));
    object->set("body", utils::JsonValue::makeString(xml));
    auto ruleIds = std::make_shared<utils::JsonArray>();
    auto ruleUuids = std::make_shared<utils::JsonArray>();
    std::set<std::int32_t> listed;
    for (const da::ExclusionRuleSummary& rule : exclusion.rulesSummary)
    {
        if (!listed.insert(rule.ruleFamilyId).second)
            continue;
        ruleIds->elements().push_back(utils::JsonValue::makeInt(rule.ruleFamilyId));
        ruleUuids->elements().push_back(utils::JsonValue::makeString(utils::toUuidString(rule.guid)));
    }
    object->set("ruleIds", ruleIds);
    object->set("ruleUuids", ruleUuids);
    if (exclusion_routes::selectsAll(parameters))
    {
        object->set("creatorUuid", utils::JsonValue::makeString(utils::toUuidString(exclusion.creatorUuid)));
        object->set("editorUuid", utils::JsonValue::makeString(utils::toUuidString(exclusion.editorUuid)));
    }
    writeTargets(*object, token, consoleExclusions->getTargetsDetailsForExclusion(id));
    auto wrapper = std::make_shared<utils::JsonObject>();
    wrapper->set("EXCLUSION", object);
    return HttpReply::jsonReply(200, utils::JsonValue::writeShared(wrapper));
}

HttpReply PublicApiHandler::getExclusions(const HttpRequest& request, HttpRequestBodyView,
                                          const jwt::Token& token) const
{
    countCall("getExclusions");
    api_helper::QueryParameters parameters = exclusion_routes::queryOf(request);
    // The console's list keeps deleted exclusions out itself; its columns "guid" and "comment" are the
    // public "uuid" and "note".
    static const std::map<std::string, std::string, std::less<>> kInternalNames{{"uuid", "guid"}, {"note", "comment"}};
    if (parameters.select && *parameters.select != "*")
    {
        std::string mapped;
        std::string_view rest = *parameters.select;
        while (true)
        {
            const std::size_t comma = rest.find(',');
            const std::string_view name = rest.substr(0, comma);
            const auto internal = kInternalNames.find(name);
            mapped += internal == kInternalNames.end() ? std::string(name) : internal->second;
            if (comma == std::string_view::npos)
                break;
            mapped += ',';
            rest.remove_prefix(comma + 1);
        }
        parameters.select = mapped;
    }
    static constexpr std::string_view kFilterFields[] = {"ID", "GUID", "NAME", "ENABLED", "COMMENT", "CATEGORY"};
    const std::string tree = parameters.filter && !parameters.filter->empty()
                                 ? api_helper::filterToJson(*parameters.filter, kFilterFields)
                                 : std::string();
    static const std::vector<std::string> defaults{"id", "guid", "name", "enabled", "comment"};
    static const std::vector<std::string> extras{"creatorUuid", "editorUuid"};
    const std::string grid = api_helper::buildGridRequestJson(parameters, tree, defaults, extras);
    const HttpReply console = m_services.rules->getExclusions(request, exclusion_routes::viewOf(grid), token);
    if (console.status != 200)
        throw api_helper::ApiError(console.status >= 500 ? 404 : console.status,
                                   api_helper::api_message::ElementNotFound);
    const utils::JsonValuePtr answer = console.contentAsJson();
    auto list = std::make_shared<utils::JsonObject>();
    const utils::JsonValuePtr entities = answer->asObject().find("entities");
    const utils::JsonValuePtr value = entities && entities->isArray() ? entities : std::make_shared<utils::JsonArray>();
    for (const utils::JsonValuePtr& entry : value->asArray().elements())
        if (entry && entry->isObject())
            for (const auto& [publicName, internalName] : kInternalNames)
                if (entry->asObject().find(internalName))
                    entry->asObject().rename(internalName, publicName);
    list->set("value", value);
    if (parameters.count.value_or(false))
        if (const utils::JsonValuePtr total = answer->asObject().find("totalCount"))
            list->set("count", total);
    return HttpReply::jsonReply(200, utils::JsonValue::writeShared(list));
}

HttpReply PublicApiHandler::getRuleExclusions(const HttpRequest& request, HttpRequestBodyView,
                                              const jwt::Token& token) const
{
    countCall("getRuleExclusions");
    const std::int32_t ruleId = resolveCurrentRuleId(request, token);
    const std::shared_ptr<da::IStoredRulesData> data = m_services.data.createData<da::IStoredRulesData>(token);
    auto enabled = std::make_shared<utils::JsonArray>();
    for (const int id : data->getExclusionsIdsForRule(ruleId))
    {
        const std::optional<da::StoredExclusion> stored = data->getExclusion(id);
        if (stored && stored->exclusion.enabled && stored->exclusion.state != exclusion_routes::kDeletedState)
            enabled->elements().push_back(utils::JsonValue::makeInt(id));
    }
    return HttpReply(200, utils::JsonValue::writeShared(enabled));
}

HttpReply PublicApiHandler::getRuleExclusionsV3(const HttpRequest& request, HttpRequestBodyView,
                                                const jwt::Token& token) const
{
    countCall("getRuleExclusionsV3");
    constexpr std::size_t kMaxListed = 100;
    const std::int32_t ruleId = resolveCurrentRuleId(request, token);
    const std::shared_ptr<da::IStoredRulesData> data = m_services.data.createData<da::IStoredRulesData>(token);
    // Disabled exclusions too, by id, those the caller may read.
    auto value = std::make_shared<utils::JsonArray>();
    for (const int id : data->getExclusionsIdsForRule(ruleId))
    {
        if (value->elements().size() == kMaxListed)
            break;
        const std::optional<da::StoredExclusion> stored = data->getExclusion(id);
        if (!stored || stored->exclusion.state == exclusion_routes::kDeletedState ||
            checkGroupAccess(stored->exclusion.valueB, token, std::span(&exclusion_routes::kRead, 1)))
            continue;
        const da::Exclusion& exclusion = stored->exclusion;
        auto entry = std::make_shared<utils::JsonObject>();
        entry->set("id", utils::JsonValue::makeInt(exclusion.id));
        entry->set("uuid", utils::JsonValue::makeString(utils::toUuidString(exclusion.guid)));
        entry->set("name", utils::JsonValue::makeString(exclusion.definition.name));
        entry->set("enabled", utils::JsonValue::makeBool(exclusion.enabled));
        entry->set("note", utils::JsonValue::makeString(exclusion.definition.comment));
        value->elements().push_back(entry);
    }
    auto list = std::make_shared<utils::JsonObject>();
    list->set("value", value);
    return HttpReply::jsonReply(200, utils::JsonValue::writeShared(list));
}

HttpReply PublicApiHandler::editExclusion(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                          AuditHandler::AuditHelper& audit) const
{
    countCall("editExclusion");
    const std::string currentName = currentExclusionName(request, token);
    const utils::JsonValuePtr document = api_helper::parseBodyJson(body.text());
    const ExclusionRequest parsed = parseExclusionRequest(document, currentName, true, token);
    const std::int32_t home = api_helper::findHomeGroupId(m_services.access, token, exclusion_routes::kExclusionWrite);
    const RuleConversionResult converted = convertRuleXml(*parsed.body, {home});
    // A body that names its target groups keeps them: a client that resends an exclusion to switch it
    // would otherwise move it to its own home group.
    std::vector<std::int32_t> targets = converted.targets;
    const utils::JsonValuePtr targetIds = document->asObject().find("targetIds");
    const utils::JsonValuePtr targetUuids = document->asObject().find("targetUuids");
    if (targetIds || targetUuids)
    {
        const std::optional<std::vector<std::int32_t>> named = convertTargets(targetIds, targetUuids, targets);
        if (!named)
        {
            m_services.reporting.error("Couldn't convert target IDs/UUIDs");
            return replyForErrorCode(utils::ErrorCode::InvalidInput);
        }
        targets = *named;
    }
    const std::int32_t id = resolveExclusionId(request, token);
    const std::vector<std::int32_t> families = readRuleFamilyIds(document, token);
    const std::string console =
        api_helper::buildRuleRequestJson(id, *parsed.autoResolve, *parsed.name, parsed.note.value_or(""),
                                         utils::jsonEscape(exclusion_routes::definitionText(converted.xml)), families,
                                         targets, parsed.enabled.value_or(true));
    return updateExclusionAndRefetch(id, console, token, audit,
                                     exclusion_routes::selectsAll(exclusion_routes::queryOf(request)));
}

HttpReply PublicApiHandler::editExclusionTargets(const HttpRequest& request, HttpRequestBodyView body,
                                                 const jwt::Token& token, AuditHandler::AuditHelper& audit) const
{
    countCall("editExclusionTargets");
    const std::string currentName = currentExclusionName(request, token);
    const utils::JsonValuePtr document = api_helper::parseBodyJson(body.text());
    const ExclusionRequest parsed = parseExclusionRequest(document, currentName, false, token);
    const std::optional<std::vector<std::int32_t>> targets =
        readBodyTargets(*document, token, exclusion_routes::kExclusionWrite);
    if (!targets)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const std::vector<std::int32_t> families = readRuleFamilyIds(document, token);
    const std::int32_t id = resolveExclusionId(request, token);
    const std::string console = api_helper::buildRuleRequestJson(
        id, *parsed.autoResolve, *parsed.name, parsed.note.value_or(""),
        utils::jsonEscape(exclusion_routes::definitionText(*parsed.body)), families, *targets, true);
    return updateExclusionAndRefetch(id, console, token, audit, false);
}

std::string PublicApiHandler::currentExclusionName(const HttpRequest& request, const jwt::Token& token) const
{
    const HttpReply current = getExclusion(request, {}, token);
    if (current.status != 200)
        throw api_helper::ApiError(404, api_helper::api_message::ElementNotFound);
    const utils::JsonValuePtr object = utils::JsonValue::findPath(current.contentAsJson(), "EXCLUSION.name");
    if (!object || !object->isString())
        throw api_helper::ApiError(404, api_helper::api_message::ElementNotFound);
    return object->text();
}

HttpReply PublicApiHandler::updateExclusionAndRefetch(std::int32_t id, const std::string& document,
                                                      const jwt::Token& token, AuditHandler::AuditHelper& audit,
                                                      bool selectAll) const
{
    const HttpRequest console = exclusion_routes::exclusionRequest(id, false);
    validateRuleDefinition(DefinitionKind::Exclusion, console, document, token);
    // The console checks the targets against the caller's rights and replaces them with the exclusion, in
    // one transaction, before the engine and the agents reload.
    const HttpReply updated =
        m_services.rules->updateExclusion(console, exclusion_routes::viewOf(document), token, audit);
    if (updated.status != 200)
        return updated;
    return getExclusion(exclusion_routes::exclusionRequest(id, selectAll), {}, token);
}

HttpReply PublicApiHandler::deleteExclusion(const HttpRequest& request, HttpRequestBodyView, const jwt::Token& token,
                                            AuditHandler::AuditHelper& audit) const
{
    countCall("deleteExclusion");
    const std::int32_t id = resolveExclusionId(request, token);
    const std::string selection = fmt::format(
        R"({{"groupId": 1, "selection": [{{"groupColumn": "", "groupValue": "", "column": "id", "uniqueIds": [{}], "selectAll": false}}]}})",
        id);
    HttpReply reply = m_services.rules->deleteExclusions(request, exclusion_routes::viewOf(selection), token, audit);
    if (reply.status < 300 && reply.joinedContent().empty())
        return HttpReply::stockReply(204);
    return reply;
}

}  // namespace web

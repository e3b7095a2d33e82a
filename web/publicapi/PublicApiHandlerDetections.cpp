// The detection routes: the list, one detection and the change of a detection's priority and resolved state.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/filters/Filter.h"
#include "common/filters/FilterParsers.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonError.h"
#include "common/json/JsonObject.h"
#include "common/reporting/IReporting.h"
#include "db/access/IAlarmDashboardsData.h"
#include "db/access/IAlarmFloodData.h"
#include "db/access/IAlarmLookupsData.h"
#include "db/access/IAlarmRecordsData.h"
#include "db/access/IProcessesData.h"
#include "db/groups/IGroupsManager.h"
#include "web/api/ApiError.h"
#include "web/api/QueryParameters.h"
#include "web/api/RequestTemplates.h"
#include "web/grid/FilterLeafValidation.h"
#include "web/grid/JsonGeneratorError.h"
#include "web/handlers/frontend/FrontendAlarmDetailRoutes.h"
#include "web/handlers/frontend/FrontendAlarmListRoutes.h"
#include "web/handlers/frontend/FrontendAlarmMarkingRoutes.h"
#include "web/handlers/frontend/FrontendRouteFamilies.h"
#include "web/publicapi/ConsoleReplyAdoption.h"
#include "web/publicapi/DerivedObjectUuid.h"
#include "web/publicapi/KelvoProcessUuids.h"
#include "web/publicapi/MemberShaping.h"
#include "web/publicapi/PublicApiHandler.h"
#include "web/publicapi/PublicBody.h"
#include "web/publicapi/PublicGridRequest.h"
#include "web/publicapi/PublicRequest.h"

namespace web
{
namespace public_detections_detail
{

using api_helper::ApiError;
namespace api_message = api_helper::api_message;

const std::vector<std::string> kListFields{"uuid",
                                           "severity",
                                           "severityScore",
                                           "id",
                                           "type",
                                           "priority",
                                           "creationTime",
                                           "resolved",
                                           "autoResolved",
                                           "moduleRpReputation",
                                           "moduleRpPopularity",
                                           "moduleRpAge",
                                           "moduleId",
                                           "moduleName",
                                           "processId",
                                           "processName",
                                           "processCommandLine",
                                           "processUser",
                                           "parentProcessName",
                                           "event",
                                           "computerId",
                                           "computerUuid",
                                           "computerName",
                                           "computerIp",
                                           "threatName",
                                           "moduleSha1",
                                           "moduleSha256",
                                           "threatUri",
                                           "moduleSigner",
                                           "moduleSignatureType",
                                           "note",
                                           "ruleFamilyId",
                                           "ruleUuid",
                                           "ruleName",
                                           "occurrenceCount",
                                           "occurrences",
                                           "resolvedOccurrences"};

const std::vector<std::string> kListExtraFields{"parentProcess",
                                                "changeDate",
                                                "mitreFields",
                                                "parentProcessId",
                                                "userDescription",
                                                "triggerEvent",
                                                "triggerEventArgument",
                                                "triggerEventDetails",
                                                "changedBy",
                                                "parentProcessSignType",
                                                "threatType",
                                                "changeType",
                                                "parentProcessSignerName",
                                                "parentProcessCommandLine",
                                                "systemParentProcessId",
                                                "blockedUrl",
                                                "tags",
                                                "taskName",
                                                "processIntegrityLevel",
                                                "actionsTaken",
                                                "process",
                                                "parentProcessSha1",
                                                "parentProcessSha256",
                                                "alarmHasActionsTaken",
                                                "triggerTime",
                                                "processCompromised",
                                                "resolveTaskId",
                                                "systemProcessId",
                                                "jobPosition",
                                                "isGlobal",
                                                "ruleHasActiveActions",
                                                "scannerId",
                                                "description",
                                                "ruleFamilyName",
                                                "ruleFlags",
                                                "descriptionId",
                                                "taskId",
                                                "primaryId",
                                                "userRealName",
                                                "ruleEffectiveActions",
                                                "category",
                                                "orgPosition",
                                                "userType",
                                                "isSilent",
                                                "eventId"};

const std::vector<std::string> kGroupedFields{"count", "maxSeverityScore", "maxSeverity", "lastRuleFamilyName",
                                              "lastRuleFamilyRuleId"};
const std::vector<std::string> kGroupedExtraFields{"computerName", "infosCnt", "warningsCnt", "threatsCnt",
                                                   "processUser",  "isSilent", "description"};

const std::vector<std::string> kDetailFields{"uuid",
                                             "severity",
                                             "severityScore",
                                             "id",
                                             "type",
                                             "priority",
                                             "creationTime",
                                             "resolved",
                                             "autoResolved",
                                             "moduleRpReputation",
                                             "moduleRpPopularity",
                                             "moduleRpAge",
                                             "moduleId",
                                             "moduleName",
                                             "moduleFirstSeenLocally",
                                             "moduleLastExecutedLocally",
                                             "processId",
                                             "processName",
                                             "processCommandLine",
                                             "processPath",
                                             "processUser",
                                             "computerId",
                                             "computerUuid",
                                             "computerName",
                                             "threatName",
                                             "moduleSha1",
                                             "moduleSha256",
                                             "threatUri",
                                             "handled",
                                             "moduleSigner",
                                             "moduleSignatureType",
                                             "ruleId",
                                             "ruleUuid",
                                             "ruleName",
                                             "alarmNote"};

const std::vector<std::string> kDetailExtraFields{"dstPort",
                                                  "actionDeferred",
                                                  "computerParentGroupName",
                                                  "dstMac",
                                                  "blockedHash",
                                                  "resolveTaskId",
                                                  "alarmHistory",
                                                  "triggerTime",
                                                  "dstIp",
                                                  "maliciousCauses",
                                                  "changedBy",
                                                  "trigger",
                                                  "arpMac",
                                                  "isModuleElf",
                                                  "threatType",
                                                  "foreskScore",
                                                  "historicalCloudVqReputation",
                                                  "mitreFields",
                                                  "childModuleFileDescription",
                                                  "ruleStatus",
                                                  "isModuleMacho",
                                                  "childUser",
                                                  "childPath",
                                                  "isGlobal",
                                                  "firewallFlags",
                                                  "historicalCloudVqPopularity",
                                                  "parentProcessPath",
                                                  "parentProcessId",
                                                  "processNote",
                                                  "ruleId",
                                                  "userInfo",
                                                  "tags",
                                                  "taskName",
                                                  "computerAgentVersion",
                                                  "alarmNote",
                                                  "srcIp",
                                                  "userType",
                                                  "computerStatus",
                                                  "isComputerIsolated",
                                                  "computerLastEvent",
                                                  "recommendedActions",
                                                  "blocked",
                                                  "childCommandLine",
                                                  "computerOs",
                                                  "signatureTypeOnAlarm",
                                                  "signerNameOnAlarm",
                                                  "childModuleSha1",
                                                  "childModuleSha256",
                                                  "blockedUrl",
                                                  "isInspected",
                                                  "moduleStatus",
                                                  "description",
                                                  "count",
                                                  "childModuleProcessSignType",
                                                  "childModuleProcessSignerName",
                                                  "childModuleCloudVqPopularity",
                                                  "systemProcessId",
                                                  "fileDescription",
                                                  "alarmDescription",
                                                  "srcMac",
                                                  "processIntegrityLevel",
                                                  "moduleNote",
                                                  "scannerId",
                                                  "computerStatusScore",
                                                  "childModuleCloudVqReputation",
                                                  "taskId",
                                                  "benignCauses",
                                                  "ipProtocolNumber",
                                                  "computerOsFamily",
                                                  "computerLastConnected",
                                                  "referer",
                                                  "srcPort",
                                                  "executedRuleActions",
                                                  "childModuleName",
                                                  "childId",
                                                  "childModuleId",
                                                  "childSystemProcessId",
                                                  "childName",
                                                  "category",
                                                  "moduleSeenOn",
                                                  "isSilent"};

const std::vector<std::string> kOccurrenceFields{"parentProcessName", "event",       "computerIp",
                                                 "occurrenceCount",   "occurrences", "resolvedOccurrences"};
const std::vector<std::string> kOccurrenceExtraFields{"triggerEvent",
                                                      "triggerEventArgument",
                                                      "triggerEventDetails",
                                                      "changeDate",
                                                      "orgPosition",
                                                      "ruleHasActiveActions",
                                                      "jobPosition",
                                                      "userDescription",
                                                      "systemParentProcessId",
                                                      "primaryId",
                                                      "parentProcessSignType",
                                                      "parentProcess",
                                                      "parentProcessCommandLine",
                                                      "processCompromised",
                                                      "process",
                                                      "changeType",
                                                      "ruleFamilyName",
                                                      "ruleEffectiveActions",
                                                      "ruleFlags",
                                                      "parentProcessSha1",
                                                      "parentProcessSha256",
                                                      "userRealName",
                                                      "descriptionId",
                                                      "actionsTaken",
                                                      "alarmHasActionsTaken",
                                                      "parentProcessSignerName",
                                                      "isSilent",
                                                      "eventId"};

constexpr std::array<api_helper::NamePair, 1> kListSelectPairs{{{"ruleFamilyId", "ruleId"}}};
constexpr std::array<api_helper::NamePair, 1> kDetailSelectPairs{{{"alarmNote", "note"}}};
constexpr std::array<api_helper::NamePair, 2> kListTopPairs{{{"entities", "value"}, {"totalCount", "count"}}};
constexpr std::array<api_helper::NamePair, 1> kListElementPairs{{{"ruleFamilyId", "ruleId"}}};
constexpr std::array<api_helper::NamePair, 1> kDetailTopPairs{{{"alarmNote", "note"}}};
constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kKelvoPairs{
    {{"processId", "processKelvoUuid"}, {"parentProcessId", "parentProcessKelvoUuid"}}};

constexpr std::string_view kTotalCountVariant = R"(, "sessionContextVariant": "totalCount")";

// What the caller's "$filter" adds to the global, non-silent detections: naming "isSilent" itself lifts the
// non-silent condition, so that silent detections can be listed. An empty "$filter" (the connect API's search
// without a filter sends one) adds nothing: joined on, it would leave a dangling "and".
std::string buildDetectionsFilter(const api_helper::QueryParameters& parameters)
{
    if (!parameters.filter || parameters.filter->empty())
        return fmt::format("{} and {}", "isGlobal EQ 1", "isSilent EQ 0");
    if (parameters.filter->find("isSilent") != std::string::npos)
        return fmt::format("{} and {}", "isGlobal EQ 1", *parameters.filter);
    return fmt::format("{} and {} and {}", "isGlobal EQ 1", "isSilent EQ 0", *parameters.filter);
}

// The columns a detection filter may compare beside its keywords: those the list can show.
const std::vector<std::string>& detectionFilterColumns()
{
    static const std::vector<std::string> columns = [] {
        std::vector<std::string> all;
        for (std::string_view field : filter_parsers::detectionsFilterFields())
            all.emplace_back(field);
        for (const auto* list : {&kListFields, &kListExtraFields, &kGroupedFields, &kGroupedExtraFields})
            for (const std::string& field : *list)
                all.push_back(json_generator::upperAscii(field));
        return all;
    }();
    return columns;
}

void markPartlyResolved(utils::JsonValue& reply)
{
    if (!reply.isObject())
        return;
    const utils::JsonValuePtr values = reply.asObject().find("value");
    if (!values || !values->isArray())
        return;
    for (const utils::JsonValuePtr& element : values->asArray().elements())
    {
        if (!element || !element->isObject())
            continue;
        const utils::JsonValuePtr occurrences = element->asObject().find("occurrenceCount");
        const utils::JsonValuePtr resolved = element->asObject().find("resolvedOccurrences");
        if (!occurrences || !resolved || occurrences->isNull() || resolved->isNull())
            continue;
        if (resolved->asInt() > 0 && resolved->asInt() != occurrences->asInt())
            element->asObject().set("resolved", utils::JsonValue::makeNull());
    }
}

void dropProcessUuids(utils::JsonValue& object)
{
    object.asObject().members().erase("processUuid");
    object.asObject().members().erase("parentProcessUuid");
}

void writeDetectionUuids(utils::JsonValue& object)
{
    api_helper::writeDerivedUuid(object, api_helper::derived_kind::Executable, "moduleId", "moduleUuid");
    api_helper::writeDerivedUuid(object, api_helper::derived_kind::Process, "processId", "processUuid");
    api_helper::writeDerivedUuid(object, api_helper::derived_kind::Process, "parentProcessId", "parentProcessUuid");
}

// A member of the change body as a signed 32-bit number: integers (a wider one cut to 32 bits), booleans,
// reals cut toward zero and decimal texts; anything else is no number (400, index 9).
std::optional<std::int32_t> readBodyInt(const utils::JsonValuePtr& document, std::string_view name)
{
    if (!document || !document->isObject())
        return std::nullopt;
    const utils::JsonValuePtr value = document->asObject().find(name);
    if (!value)
        return std::nullopt;
    switch (value->kind())
    {
    case utils::JsonValue::Int:
    case utils::JsonValue::UInt:
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value->asUInt64()));
    case utils::JsonValue::True:
        return 1;
    case utils::JsonValue::False:
        return 0;
    case utils::JsonValue::Double: {
        const double number = std::trunc(value->doubleValue());
        if (!std::isfinite(number) || number < std::numeric_limits<std::int32_t>::min() ||
            number > std::numeric_limits<std::int32_t>::max())
            throw ApiError(400, api_message::IncorrectBodyParameter);
        return static_cast<std::int32_t>(number);
    }
    case utils::JsonValue::String: {
        std::string_view text = value->text();
        if (!text.empty() && text.front() == '+')
            text.remove_prefix(1);
        std::int32_t number = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        if (text.empty() || error != std::errc() || end != text.data() + text.size())
            throw ApiError(400, api_message::IncorrectBodyParameter);
        return number;
    }
    default:
        throw ApiError(400, api_message::IncorrectBodyParameter);
    }
}

std::optional<std::int32_t> parseInt32(std::string_view text)
{
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The detection a path names: its UUID with "$idType" "uuid", else its decimal id (400, index 5, for
// another text).
std::int32_t resolveDetectionId(da::IAlarmLookupsData& data, const api_helper::QueryParameters& parameters,
                                std::string_view text)
{
    if (parameters.getIdType() == api_helper::QueryParameters::IdType::Uuid)
    {
        const std::int64_t id = api_helper::parseUuid(text, [&data](const boost::uuids::uuid& uuid) {
            const std::optional<std::int32_t> alarmId = data.getAlarmByUuid(uuid);
            return alarmId && *alarmId != 0 ? std::optional<std::int64_t>(*alarmId) : std::nullopt;
        });
        return static_cast<std::int32_t>(id);
    }
    const std::optional<std::int32_t> id = parseInt32(text);
    if (!id)
        throw ApiError(400, api_message::InvalidIdType);
    return *id;
}

std::string selectionDocument(std::int32_t alarmId, bool primary)
{
    return fmt::format(R"({{"groupId": 1, "localFilters": {{"filterTree": {{"isGlobal": {{"EQ": 1}}}}}}, )"
                       R"("selection": [{{"groupColumn": "", "groupValue": "", "column": "id", "uniqueIds": [{}], )"
                       R"("selectAll": false}}], "alarmsGroupedByOccurrences": {}}})",
                       alarmId, primary);
}

}  // namespace public_detections_detail

HttpReply PublicApiHandler::getDetections(const HttpRequest& request, HttpRequestBodyView,
                                          const jwt::Token& token) const
{
    using namespace public_detections_detail;
    countCall("getDetections");
    api_helper::QueryParameters parameters =
        api_helper::parseQueryParameters(api_helper::pathArgument(request, "QUERY"));
    api_helper::mapSelectNames(parameters, kListSelectPairs);
    const bool grouped = parameters.apply && parameters.apply->find("groupby") != std::string::npos;

    groups::IGroupsManager& tree = m_services.access.groups;
    const filter_parsers::ComputerIdLookup computerIdOf = [&tree](const boost::uuids::uuid& uuid) -> std::int64_t {
        const groups::INodePtr node = tree.findByUuid(uuid);
        return node ? node->getId() : 0;
    };
    const std::vector<std::string>& columns = detectionFilterColumns();
    const std::vector<std::string_view> plainFields(columns.begin(), columns.end());
    std::string filterTree;
    try
    {
        filterTree = api_helper::translateFilter(buildDetectionsFilter(parameters), [&](std::string_view upper) {
            return filter_parsers::parseDetectionsFilter(upper, computerIdOf, plainFields);
        });
    }
    catch (const utils::JsonError& e)
    {
        // The detection list answers a column it does not have as an invalid filter, as it answers the grid's
        // own refusals; the grid's wording goes to the log only.
        throw ApiError(400, api_message::FilterInvalid, nullptr, e.what());
    }
    const std::string grid =
        api_helper::buildGridRequestJson(parameters, filterTree, grouped ? kGroupedFields : kListFields,
                                         grouped ? kGroupedExtraFields : kListExtraFields);

    FrontendAlarmListRoutes& console = m_services.frontend->alarmList();
    const auto list = grouped ? &FrontendAlarmListRoutes::alarmsGroupedByOccurrencesGroups
                              : &FrontendAlarmListRoutes::alarmsGroupedByOccurrences;
    HttpReply reply = (console.*list)(request, api_helper::bodyOf(grid), token);
    // A refusal of the console (a group the caller may not see, say) is the caller's answer, not a body to parse.
    if (reply.status >= 300)
        return reply;

    utils::JsonValuePtr object = api_helper::parseBodyJson(reply.joinedContent());
    const bool wantCount = parameters.count.value_or(false);
    std::vector<std::string_view> kept{"entities"};
    if (wantCount)
        kept.emplace_back("totalCount");
    api_helper::keepMembers(object, kept);
    if (!object)
        throw ApiError(400, api_message::BodyNotJson);

    if (wantCount && object->asObject().find("totalCount"))
    {
        std::string countRequest = grid;
        countRequest.insert(countRequest.rfind('}'), kTotalCountVariant);
        const HttpReply counted = (console.*list)(request, api_helper::bodyOf(countRequest), token);
        std::int64_t total = api_helper::readTotalCount(counted.joinedContent());
        if (parameters.top)
            total = std::min(static_cast<std::uint32_t>(total), *parameters.top);
        object->asObject().set("totalCount", utils::JsonValue::makeInt(total));
    }

    if (const utils::JsonValuePtr entities = object->asObject().find("entities"); entities && entities->isArray())
        for (const utils::JsonValuePtr& element : entities->asArray().elements())
            if (element)
                writeDetectionUuids(*element);
    api_helper::renameMembers(object, kListTopPairs, kListElementPairs);
    markPartlyResolved(*object);
    api_helper::replaceContent(reply, utils::JsonValue::writeShared(object));
    return reply;
}

HttpReply PublicApiHandler::getDetection(const HttpRequest& request, HttpRequestBodyView, const jwt::Token& token) const
{
    using namespace public_detections_detail;
    countCall("getDetection");
    api_helper::QueryParameters parameters =
        api_helper::parseQueryParameters(api_helper::pathArgument(request, "QUERY"));
    const auto [alarmFlood, alarmLookupsData, processes] =
        m_services.data.createData<da::IAlarmFloodData, da::IAlarmLookupsData, da::IProcessesData>(token);
    const std::int32_t alarmId =
        resolveDetectionId(*alarmLookupsData, parameters, api_helper::pathArgument(request, "ALARM"));

    const HttpRequest alarmRequest = api_helper::requestWithArgument(request, "ALARM", std::to_string(alarmId));
    HttpReply reply = m_services.frontend->alarmDetail().getAlarm(alarmRequest, HttpRequestBodyView{}, token);
    if (reply.status != 200)
        throw ApiError(reply.status >= 500 ? 404 : reply.status, api_message::ElementNotFound);

    api_helper::mapSelectNames(parameters, kDetailSelectPairs);
    utils::JsonValuePtr object = api_helper::parseBodyJson(reply.joinedContent());
    if (!object || !object->isObject())
        throw ApiError(400, api_message::BodyNotJson);
    if (const utils::JsonValuePtr resolution = object->asObject().find("resolutionType"))
    {
        const bool automatic = !resolution->isNull() && resolution->asInt() == 5;
        object->asObject().set("autoResolved", utils::JsonValue::makeBool(automatic));
        object->asObject().members().erase("resolutionType");
    }
    api_helper::selectMembers(object, parameters, kDetailFields, kDetailExtraFields);
    dropProcessUuids(*object);
    // The detail's event is the console's rendering; the grid's own event comes with the occurrence members.
    object->asObject().members().erase("event");

    const std::string occurrences =
        api_helper::buildSingleObjectRequestJson(parameters, alarmId, kOccurrenceFields, kOccurrenceExtraFields);
    if (!occurrences.empty())
    {
        HttpReply grid;
        try
        {
            grid = m_services.frontend->alarmList().alarms(request, api_helper::bodyOf(occurrences), token);
        }
        catch (const utils::JsonError& e)
        {
            // The grid's wording stays in the log: it names our own columns and statements.
            m_services.reporting.logWithException(Error, e, "Public API: the detection's occurrence query failed");
            throw ApiError(400, api_message::FilterInvalid);
        }
        catch (const json_generator::JsonGeneratorError& e)
        {
            m_services.reporting.logWithException(Error, e, "Public API: the detection's occurrence query failed");
            throw ApiError(400, 24, "The detection's details could not be queried");
        }
        if (grid.status >= 300)
            return grid;
        api_helper::mergeFirstEntity(grid.joinedContent(), object);
    }

    if (const utils::JsonValuePtr rule = object->asObject().find("ruleId"); rule && !rule->isNull())
    {
        // A rule without a family has no public id: null rather than the console's version id under its name.
        const std::optional<std::int32_t> family =
            alarmFlood->getRuleFamilyIdFromRuleId(static_cast<std::int32_t>(rule->asInt()));
        object->asObject().set("ruleId", family ? utils::JsonValue::makeInt(*family) : utils::JsonValue::makeNull());
    }
    writeDetectionUuids(*object);
    api_helper::addKelvoProcessUuids(*processes, *object, kKelvoPairs);
    api_helper::renameMembers(object, kDetailTopPairs, {});

    auto wrapped = std::make_shared<utils::JsonObject>();
    wrapped->set("DETECTION", object);
    api_helper::replaceContent(reply, utils::JsonValue::writeShared(wrapped));
    return reply;
}

HttpReply PublicApiHandler::updateDetection(const HttpRequest& request, HttpRequestBodyView body,
                                            const jwt::Token& token, AuditHandler::AuditHelper& audit) const
{
    using namespace public_detections_detail;
    countCall("updateDetection");
    const utils::JsonValuePtr document = api_helper::parseBodyJson(body.text());
    const std::optional<std::int32_t> resolved = readBodyInt(document, "resolved");
    const std::optional<std::int32_t> priority = readBodyInt(document, "priority");
    if (!resolved && !priority)
        throw ApiError(400, api_message::MissingBody);
    // Checked before anything changes: a refused value must not leave a priority change behind.
    if (resolved && *resolved != 0 && *resolved != 1)
        throw ApiError(400, api_message::IncorrectBodyParameter);

    const api_helper::QueryParameters parameters =
        api_helper::parseQueryParameters(api_helper::pathArgument(request, "QUERY"));
    const auto [alarmDashboards, alarmLookups, alarmRecords] =
        m_services.data.createData<da::IAlarmDashboardsData, da::IAlarmLookupsData, da::IAlarmRecordsData>(token);
    const std::int32_t alarmId =
        resolveDetectionId(*alarmLookups, parameters, api_helper::pathArgument(request, "ALARM"));
    if (!alarmRecords->getGroupIdForAlarm(alarmId))
        throw ApiError(404, api_message::ElementNotFound);
    const std::optional<bool> primary = alarmDashboards->isAlarmPrimary(alarmId);
    if (!primary)
        throw ApiError(404, api_message::ElementNotFound);
    audit.setObjectId(alarmId);

    const std::string selection = selectionDocument(alarmId, *primary);
    HttpReply reply;
    if (priority)
        reply = m_services.frontend->alarmMarking().markAlarmsWithPriority(request, api_helper::bodyOf(selection),
                                                                           std::clamp(*priority, 0, 3), token, audit);
    if (resolved && (!priority || reply.status == 200))
        reply = m_services.frontend->alarmMarking().markAlarmsWithResolved(request, api_helper::bodyOf(selection),
                                                                           *resolved == 1, token, audit);
    return api_helper::adoptConsoleReply(std::move(reply), 204);
}

}  // namespace web

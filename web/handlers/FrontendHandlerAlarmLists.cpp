// The alarm grids: the plain list, the list grouped by occurrences and the alarms of one such group, each as
// pages, counts and groups, and the expected count of the console's count-ahead requests.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "db/statements/SqlStatementId.h"
#include "web/access/AccessChecker.h"
#include "web/grid/JGInputFilters.h"
#include "web/grid/SingleDbResultJsonSerializer.h"
#include "web/handlers/FrontendHandler.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"
#include "web/handlers/RequestJsonBody.h"
#include "web/http/HttpError.h"

namespace web
{

namespace alarm_lists_detail
{

// How one alarm grid route runs its query.
struct AlarmGrid
{
    std::string_view member;
    ESqlStatement query;
    // The alarms like the alarm of the capture ALARM.
    bool byGroup = false;
    // One row with the count instead of a page.
    bool count = false;
};

// The caller's groups under the selected one, and what every alarm grid adds: the alarm of a by-group
// route and whether removed computers' alarms are left out.
json_generator::JGInputFilters alarmGridInputs(const HandlerCapabilityJsonGenerator& grid,
                                               const utils::JsonValuePtr& document, const jwt::Token& token,
                                               const std::optional<std::int32_t>& alarmId)
{
    json_generator::JGInputFilters inputs = grid.makeGroupScopedQueryParameters(
        document, token, group_rights::computerVisibility(), AccessChecker::Collect::SubtreeGroupsAndComputers);
    if (alarmId)
        inputs.add(json_generator::input::NamedParameter{"ALARM.ID", std::to_string(*alarmId)});
    inputs.add(json_generator::input::ExcludeRemoved{grid.excludeRemovedMachinesObjects()});
    return inputs;
}

// A count runs through the page session like a list; the session takes its row window from the first
// range of the inputs.
HttpReply produceCount(const HandlerCapabilityJsonGenerator& grid, ESqlStatement query,
                       const utils::JsonValuePtr& document, const jwt::Token& token,
                       json_generator::JGInputFilters inputs)
{
    inputs.add(json_generator::input::Range{0, 1});
    return grid.produceResultUsingSession(std::make_shared<json_generator::SingleDbResultJsonSerializer>(), query,
                                          document, token.getUserUuid(), token, std::move(inputs));
}

HttpReply runAlarmGrid(const HandlerCapabilityJsonGenerator& grid, IReporting& reporting, const AlarmGrid& route,
                       const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token)
{
    std::optional<std::int32_t> alarmId;
    if (route.byGroup)
    {
        std::int32_t captured = 0;
        // An id that is no 32-bit number names no alarm: the request is malformed, and the body is not read.
        if (!request.getUriArgument(captured, "ALARM"))
        {
            reporting.info("{}, unable to get detection ID", route.member);
            return HttpReply::stockReply(400);
        }
        alarmId = captured;
    }
    const utils::JsonValuePtr document = parseJsonBody(body);
    json_generator::JGInputFilters inputs = alarmGridInputs(grid, document, token, alarmId);
    if (route.count)
        return produceCount(grid, route.query, document, token, std::move(inputs));
    return grid.produceCancellableResult(request, route.query, document, token.getUserUuid(), token, std::move(inputs));
}

// The counts the console asks for ahead of a list, and the filter each takes from "objectId".
struct ExpectedCountQuery
{
    std::string_view name;
    ESqlStatement query;
    // The named pattern "objectId" fills; none for a count that takes no id.
    std::string_view idPattern;
    bool idRequired = false;
    // The alarm ids are 32-bit; a module id keeps all its 64 bits.
    bool idIs32Bit = false;
};

const std::array<ExpectedCountQuery, 4> kExpectedCountQueries = {{
    {"alarmsCount", dbc::sqlStatement<"alarmsCount">(), "ALARM.ID", false, true},
    {"alarmsGroupedByOccurrencesCount", dbc::sqlStatement<"alarmsGroupedByOccurrencesCount">(), "ALARM.ID", false,
     true},
    {"alarmsByGroupCount", dbc::sqlStatement<"alarmsByGroupCount">(), "ALARM.ID", true, true},
    {"whereSeenCount", dbc::sqlStatement<"whereSeenCount">(), "MODULE.ID", true, false},
}};

const ExpectedCountQuery* findExpectedCountQuery(std::string_view name)
{
    for (const ExpectedCountQuery& query : kExpectedCountQueries)
        if (query.name == name)
            return &query;
    return nullptr;
}

}  // namespace alarm_lists_detail

HttpReply FrontendHandler::alarms(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token)
{
    const auto timing = startTiming("alarms");
    return alarm_lists_detail::runAlarmGrid(grid(), m_reporting, {"alarms", dbc::sqlStatement<"alarms">()}, request,
                                            body, token);
}

HttpReply FrontendHandler::alarmsCount(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token)
{
    const auto timing = startTiming("alarmsCount");
    return alarm_lists_detail::runAlarmGrid(
        grid(), m_reporting, {"alarmsCount", dbc::sqlStatement<"alarmsCount">(), false, true}, request, body, token);
}

HttpReply FrontendHandler::alarmsGroups(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token)
{
    const auto timing = startTiming("alarmsGroups");
    return alarm_lists_detail::runAlarmGrid(grid(), m_reporting, {"alarmsGroups", dbc::sqlStatement<"alarmsGroups">()},
                                            request, body, token);
}

HttpReply FrontendHandler::alarmsGroupedByOccurrences(const HttpRequest& request, HttpRequestBodyView body,
                                                      const jwt::Token& token)
{
    const auto timing = startTiming("alarmsGroupedByOccurrences");
    return alarm_lists_detail::runAlarmGrid(
        grid(), m_reporting, {"alarmsGroupedByOccurrences", dbc::sqlStatement<"alarmsGroupedByOccurrences">()}, request,
        body, token);
}

HttpReply FrontendHandler::alarmsGroupedByOccurrencesCount(const HttpRequest& request, HttpRequestBodyView body,
                                                           const jwt::Token& token)
{
    const auto timing = startTiming("alarmsGroupedByOccurrencesCount");
    return alarm_lists_detail::runAlarmGrid(
        grid(), m_reporting,
        {"alarmsGroupedByOccurrencesCount", dbc::sqlStatement<"alarmsGroupedByOccurrencesCount">(), false, true},
        request, body, token);
}

HttpReply FrontendHandler::alarmsGroupedByOccurrencesGroups(const HttpRequest& request, HttpRequestBodyView body,
                                                            const jwt::Token& token)
{
    const auto timing = startTiming("alarmsGroupedByOccurrencesGroups");
    return alarm_lists_detail::runAlarmGrid(
        grid(), m_reporting,
        {"alarmsGroupedByOccurrencesGroups", dbc::sqlStatement<"alarmsGroupedByOccurrencesGroups">()}, request, body,
        token);
}

HttpReply FrontendHandler::alarmsByGroup(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token)
{
    const auto timing = startTiming("alarmsByGroup");
    return alarm_lists_detail::runAlarmGrid(
        grid(), m_reporting, {"alarmsByGroup", dbc::sqlStatement<"alarmsByGroup">(), true}, request, body, token);
}

HttpReply FrontendHandler::alarmsByGroupCount(const HttpRequest& request, HttpRequestBodyView body,
                                              const jwt::Token& token)
{
    const auto timing = startTiming("alarmsByGroupCount");
    return alarm_lists_detail::runAlarmGrid(
        grid(), m_reporting, {"alarmsByGroupCount", dbc::sqlStatement<"alarmsByGroupCount">(), true, true}, request,
        body, token);
}

HttpReply FrontendHandler::alarmsByGroupGroups(const HttpRequest& request, HttpRequestBodyView body,
                                               const jwt::Token& token)
{
    const auto timing = startTiming("alarmsByGroupGroups");
    return alarm_lists_detail::runAlarmGrid(grid(), m_reporting,
                                            {"alarmsByGroupGroups", dbc::sqlStatement<"alarmsByGroupGroups">(), true},
                                            request, body, token);
}

HttpReply FrontendHandler::expectedCount(const HttpRequest&, HttpRequestBodyView body, const jwt::Token& token)
{
    const auto timing = startTiming("expectedCount");
    const HandlerCapabilityJsonGenerator& queries = grid();
    const utils::JsonValuePtr document = parseJsonBody(body);
    if (!document)
        return HttpReply::stockReply(400);
    const utils::JsonValuePtr name = document->asObject().find("query");
    if (!name)
        throw utils::JsonParserError(0, "The requested field can not be found: expectedCount");
    // Only the counts the console asks ahead for: any other grid query would run unscoped and unchecked.
    const alarm_lists_detail::ExpectedCountQuery* query = alarm_lists_detail::findExpectedCountQuery(name->asString());
    if (!query)
    {
        m_reporting.info("Unknown query in expected count request");
        return HttpReply::stockReply(400);
    }
    const utils::JsonValuePtr objectId = document->asObject().find("objectId");
    if (query->idRequired && (!objectId || objectId->isNull()))
    {
        m_reporting.info("{}, unable to get object ID", query->name);
        return HttpReply::stockReply(400);
    }

    json_generator::JGInputFilters inputs = queries.makeGroupScopedQueryParameters(
        document, token, group_rights::computerVisibility(), AccessChecker::Collect::SubtreeGroupsAndComputers);
    inputs.add(json_generator::input::ExcludeRemoved{queries.excludeRemovedMachinesObjects()});
    if (objectId && !objectId->isNull())
    {
        const std::int64_t id = objectId->asInt();
        inputs.add(json_generator::input::NamedParameter{
            std::string(query->idPattern),
            query->idIs32Bit ? std::to_string(static_cast<std::int32_t>(id)) : std::to_string(id)});
    }
    return alarm_lists_detail::produceCount(queries, query->query, document, token, std::move(inputs));
}

}  // namespace web

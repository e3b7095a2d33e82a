/*
 * Runs the console's alarm lists and counts, each as one named SQL statement handed to the shared
 * grid generator. The route methods only choose a statement and two flags; runAlarmGrid reads the
 * captured id and the body, builds the filters and goes on to a page or a count. The expectedCount
 * route takes the name of its count from the body instead, looks it up in a fixed table and joins
 * the others at produceCount. On both ways the group scope of the caller and the setting for
 * removed computers are added before a statement runs.
 */
#include "web/handlers/frontend/FrontendAlarmListRoutes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/errors/ErrorCode.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "db/statements/SqlStatementId.h"
#include "web/access/AccessChecker.h"
#include "web/auth/Token.h"
#include "web/grid/JGInputFilters.h"
#include "web/grid/SingleDbResultJsonSerializer.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"
#include "web/handlers/RequestJsonBody.h"
#include "web/handlers/frontend/FrontendRouteContext.h"
#include "web/http/ErrorReplies.h"
#include "web/http/HttpError.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace web
{

namespace alarm_lists_detail
{

// How one alarm grid route runs its query.
struct AlarmGrid
{
    // Used only to name the route in the log when its captured id cannot be read. It is a view, so
    // it has to refer to text that outlives the call, as the literals below do.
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
    // The generator supplies the part that limits the query to what the caller may see; the code
    // below only adds to it. A new filter belongs after this call.
    json_generator::JGInputFilters inputs = grid.makeGroupScopedQueryParameters(
        document, token, group_rights::computerVisibility(), AccessChecker::Collect::SubtreeGroupsAndComputers);
    // Filter values travel as text: alarm 42 becomes the pair "ALARM.ID" and "42". Without an id
    // no such filter is added.
    if (alarmId)
        inputs.add(json_generator::input::NamedParameter{"ALARM.ID", std::to_string(*alarmId)});
    // Added on every call with the current value of the setting, be it true or false, so the query
    // is told in both cases.
    inputs.add(json_generator::input::ExcludeRemoved{grid.excludeRemovedMachinesObjects()});
    return inputs;
}

// A count runs through the page session like a list; the session takes its row window from the first
// range of the inputs.
HttpReply produceCount(const HandlerCapabilityJsonGenerator& grid, ESqlStatement query,
                       const utils::JsonValuePtr& document, const jwt::Token& token,
                       json_generator::JGInputFilters inputs)
{
    // A count has a single row, so a window of one is enough. A caller that put a range of its own
    // into the inputs beforehand would have that one used instead.
    inputs.add(json_generator::input::Range{0, 1});
    // The serializer for a single result takes the place of a page's; a new one is made for each
    // call, so no state carries over between requests.
    return grid.produceResultUsingSession(std::make_shared<json_generator::SingleDbResultJsonSerializer>(), query,
                                          document, token.getUserUuid(), token, std::move(inputs));
}

// The common path of all grid routes. The two flags of the route work independently: byGroup
// decides whether an id is captured and filtered on, count decides how the result is produced.
HttpReply runAlarmGrid(const HandlerCapabilityJsonGenerator& grid, IReporting& reporting, const AlarmGrid& route,
                       const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token)
{
    std::optional<std::int32_t> alarmId;
    if (route.byGroup)
    {
        // Read into a plain number first and copied to the optional only on success, so alarmId is
        // either empty or a valid id.
        std::int32_t captured = 0;
        // An id that is no 32-bit number names no alarm: the request is malformed, and the body is not read.
        if (!request.getUriArgument(captured, "ALARM"))
        {
            reporting.info("{}, unable to get detection ID", route.member);
            return replyForErrorCode(utils::ErrorCode::InvalidInput);
        }
        alarmId = captured;
    }
    const utils::JsonValuePtr document = parseJsonBody(body);
    // Built once for both outcomes, so a list and its count are filtered by the same rules and
    // their numbers can agree.
    json_generator::JGInputFilters inputs = alarmGridInputs(grid, document, token, alarmId);
    if (route.count)
        return produceCount(grid, route.query, document, token, std::move(inputs));
    return grid.produceCancellableResult(request, route.query, document, token.getUserUuid(), token, std::move(inputs));
}

// The counts the console asks for ahead of a list, and the filter each takes from "objectId".
struct ExpectedCountQuery
{
    // Compared exactly, including case, with the "query" member of the request.
    std::string_view name;
    ESqlStatement query;
    // The named pattern "objectId" fills; none for a count that takes no id.
    std::string_view idPattern;
    // When set, a request without an id is refused; otherwise the count runs without the id
    // filter.
    bool idRequired = false;
    // The alarm ids are 32-bit; a module id keeps all its 64 bits.
    bool idIs32Bit = false;
};

// Also serves as the list of what a request may run: a row added here makes its statement callable
// by name from the body, so it has to be a count that works with the group scope. The array's size
// must be raised along with the rows.
const std::array<ExpectedCountQuery, 4> kExpectedCountQueries = {{
    {"alarmsCount", dbc::sqlStatement<"alarmsCount">(), "ALARM.ID", false, true},
    {"alarmsGroupedByOccurrencesCount", dbc::sqlStatement<"alarmsGroupedByOccurrencesCount">(), "ALARM.ID", false,
     true},
    {"alarmsByGroupCount", dbc::sqlStatement<"alarmsByGroupCount">(), "ALARM.ID", true, true},
    {"whereSeenCount", dbc::sqlStatement<"whereSeenCount">(), "MODULE.ID", true, false},
}};

// Returns a pointer into the constant table, so the result stays valid after the name passed in is
// gone. An unknown name gives null, which the caller has to test.
const ExpectedCountQuery* findExpectedCountQuery(std::string_view name)
{
    for (const ExpectedCountQuery& query : kExpectedCountQueries)
        if (query.name == name)
            return &query;
    return nullptr;
}

}  // namespace alarm_lists_detail

// Only a reference to the context is kept, so the context must outlive this object.
FrontendAlarmListRoutes::FrontendAlarmListRoutes(const FrontendRouteContext& context) : m_context(context) {}

// Leaves both flags at false: no id is captured and the result is a page.
HttpReply FrontendAlarmListRoutes::alarms(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token)
{
    const auto timing = m_context.startTiming("alarms");
    return alarm_lists_detail::runAlarmGrid(m_context.grid(), m_context.reporting(),
                                            {"alarms", dbc::sqlStatement<"alarms">()}, request, body, token);
}

// The flags are given by position, byGroup before count, so the first must be written out as false
// to reach the second.
HttpReply FrontendAlarmListRoutes::alarmsCount(const HttpRequest& request, HttpRequestBodyView body,
                                               const jwt::Token& token)
{
    const auto timing = m_context.startTiming("alarmsCount");
    return alarm_lists_detail::runAlarmGrid(m_context.grid(), m_context.reporting(),
                                            {"alarmsCount", dbc::sqlStatement<"alarmsCount">(), false, true}, request,
                                            body, token);
}

// A list of groups is still a list: it takes the page path like alarms and differs only in its
// statement.
HttpReply FrontendAlarmListRoutes::alarmsGroups(const HttpRequest& request, HttpRequestBodyView body,
                                                const jwt::Token& token)
{
    const auto timing = m_context.startTiming("alarmsGroups");
    return alarm_lists_detail::runAlarmGrid(m_context.grid(), m_context.reporting(),
                                            {"alarmsGroups", dbc::sqlStatement<"alarmsGroups">()}, request, body,
                                            token);
}

HttpReply FrontendAlarmListRoutes::alarmsGroupedByOccurrences(const HttpRequest& request, HttpRequestBodyView body,
                                                              const jwt::Token& token)
{
    const auto timing = m_context.startTiming("alarmsGroupedByOccurrences");
    return alarm_lists_detail::runAlarmGrid(
        m_context.grid(), m_context.reporting(),
        {"alarmsGroupedByOccurrences", dbc::sqlStatement<"alarmsGroupedByOccurrences">()}, request, body, token);
}

// Differs from alarmsGroupedByOccurrences in the statement and the count flag; the filters are
// built in the same way.
HttpReply FrontendAlarmListRoutes::alarmsGroupedByOccurrencesCount(const HttpRequest& request, HttpRequestBodyView body,
                                                                   const jwt::Token& token)
{
    const auto timing = m_context.startTiming("alarmsGroupedByOccurrencesCount");
    return alarm_lists_detail::runAlarmGrid(
        m_context.grid(), m_context.reporting(),
        {"alarmsGroupedByOccurrencesCount", dbc::sqlStatement<"alarmsGroupedByOccurrencesCount">(), false, true},
        request, body, token);
}

HttpReply FrontendAlarmListRoutes::alarmsGroupedByOccurrencesGroups(const HttpRequest& request,
                                                                    HttpRequestBodyView body, const jwt::Token& token)
{
    const auto timing = m_context.startTiming("alarmsGroupedByOccurrencesGroups");
    return alarm_lists_detail::runAlarmGrid(
        m_context.grid(), m_context.reporting(),
        {"alarmsGroupedByOccurrencesGroups", dbc::sqlStatement<"alarmsGroupedByOccurrencesGroups">()}, request, body,
        token);
}

// The true sets byGroup, so the route must capture ALARM; the id reaches the statement as the
// "ALARM.ID" filter.
HttpReply FrontendAlarmListRoutes::alarmsByGroup(const HttpRequest& request, HttpRequestBodyView body,
                                                 const jwt::Token& token)
{
    const auto timing = m_context.startTiming("alarmsByGroup");
    return alarm_lists_detail::runAlarmGrid(m_context.grid(), m_context.reporting(),
                                            {"alarmsByGroup", dbc::sqlStatement<"alarmsByGroup">(), true}, request,
                                            body, token);
}

// Sets both flags: the id is captured and filtered on, and the result is a single count.
HttpReply FrontendAlarmListRoutes::alarmsByGroupCount(const HttpRequest& request, HttpRequestBodyView body,
                                                      const jwt::Token& token)
{
    const auto timing = m_context.startTiming("alarmsByGroupCount");
    return alarm_lists_detail::runAlarmGrid(
        m_context.grid(), m_context.reporting(),
        {"alarmsByGroupCount", dbc::sqlStatement<"alarmsByGroupCount">(), true, true}, request, body, token);
}

// Needs the captured id like alarmsByGroup, but leaves count unset, so its groups come as a page.
HttpReply FrontendAlarmListRoutes::alarmsByGroupGroups(const HttpRequest& request, HttpRequestBodyView body,
                                                       const jwt::Token& token)
{
    const auto timing = m_context.startTiming("alarmsByGroupGroups");
    return alarm_lists_detail::runAlarmGrid(m_context.grid(), m_context.reporting(),
                                            {"alarmsByGroupGroups", dbc::sqlStatement<"alarmsByGroupGroups">(), true},
                                            request, body, token);
}

// Checks the body step by step before any query is built: the document, the name, the table entry,
// then the id where the entry demands one. The request itself is not used, as the id comes from
// the body and not from the address.
HttpReply FrontendAlarmListRoutes::expectedCount(const HttpRequest&, HttpRequestBodyView body, const jwt::Token& token)
{
    const auto timing = m_context.startTiming("expectedCount");
    const HandlerCapabilityJsonGenerator& queries = m_context.grid();
    const utils::JsonValuePtr document = parseJsonBody(body);
    // The members are read from the document right below, so a null one has to be refused first.
    if (!document)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const utils::JsonValuePtr name = document->asObject().find("query");
    // A missing name is thrown as a parser error, whereas a name that is present but not in the
    // table gets the InvalidInput reply below.
    if (!name)
        throw utils::JsonParserError(0, "The requested field can not be found: expectedCount");
    // Only the counts the console asks ahead for: any other grid query would run unscoped and unchecked.
    const alarm_lists_detail::ExpectedCountQuery* query = alarm_lists_detail::findExpectedCountQuery(name->asString());
    if (!query)
    {
        m_context.reporting().info("Unknown query in expected count request");
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
    const utils::JsonValuePtr objectId = document->asObject().find("objectId");
    // A JSON null counts as absent. Without an "objectId", whereSeenCount is refused, while
    // alarmsCount goes on and counts without an id filter.
    if (query->idRequired && (!objectId || objectId->isNull()))
    {
        m_context.reporting().info("{}, unable to get object ID", query->name);
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }

    // The same scope and the same setting as in alarmGridInputs, which cannot be used here because
    // it fixes the filter's name to "ALARM.ID", while whereSeenCount needs "MODULE.ID".
    json_generator::JGInputFilters inputs = queries.makeGroupScopedQueryParameters(
        document, token, group_rights::computerVisibility(), AccessChecker::Collect::SubtreeGroupsAndComputers);
    inputs.add(json_generator::input::ExcludeRemoved{queries.excludeRemovedMachinesObjects()});
    if (objectId && !objectId->isNull())
    {
        // Read with 64 bits for every count, and the table entry decides the width of the text:
        // for whereSeenCount the id 5000000000, too large for 32 bits, is passed on as
        // "5000000000".
        const std::int64_t id = objectId->asInt();
        inputs.add(json_generator::input::NamedParameter{
            std::string(query->idPattern),
            query->idIs32Bit ? std::to_string(static_cast<std::int32_t>(id)) : std::to_string(id)});
    }
    // Joins the path of the count routes, so the row window and the serializer are the same as
    // theirs.
    return alarm_lists_detail::produceCount(queries, query->query, document, token, std::move(inputs));
}

}  // namespace web

/*
 * Serves the dashboard figures that are written directly as JSON instead of going through the
 * grid: timelines, database size, event histograms, and counts of computers, alarms and modules. A
 * typical handler parses the body, works out the group nodes the caller may see, reads records
 * through a data object created for the caller's token, and serializes them. Access checks come
 * before the data calls, and a requested refresh of the module statistics comes before they are
 * read. Some failures are returned as error replies and others leave as exceptions, so a caller
 * must handle both. Collaborator functions may be absent and are tested before they are called.
 */
#include "web/handlers/frontend/FrontendDashboardStatisticRoutes.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/config/ConfigurationManager.h"
#include "common/errors/DomainError.h"
#include "common/errors/ErrorCode.h"
#include "common/errors/LogCaught.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "db/SQLException.h"
#include "db/access/AlarmDashboardRecords.h"
#include "db/access/ComputersByReceivedEvents.h"
#include "db/access/DataAccessRecords.h"
#include "db/access/IAlarmDashboardsData.h"
#include "db/access/IComputersData.h"
#include "db/access/IDatabaseServerData.h"
#include "db/access/IHashBlockingData.h"
#include "db/access/IPurgeData.h"
#include "db/access/ModulesByPopularity.h"
#include "db/access/StoredEventsRecords.h"
#include "db/groups/IGroupsManager.h"
#include "db/groups/INode.h"
#include "web/access/AccessChecker.h"
#include "web/auth/Token.h"
#include "web/handlers/FeatureSwitch.h"
#include "web/handlers/FrontendConsoleServices.h"
#include "web/handlers/GroupSelection.h"
#include "web/handlers/HandlerAccessContext.h"
#include "web/handlers/RequestJsonBody.h"
#include "web/handlers/TimingSample.h"
#include "web/handlers/frontend/FrontendRouteContext.h"
#include "web/http/ErrorReplies.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"
#include "web/serialization/SharedValueWriters.h"

namespace web
{
namespace
{

// Gates the database size route and the two event histograms, which answer NotFound while it is
// off; the other routes here do not test it.
constexpr std::uint32_t kDashboardFeature = 0x2;

// Tells a missing member from one of the wrong type: a missing one gives an empty text and lets
// the caller choose a default, while a number, for example, raises a parser error.
std::string stringMember(const utils::JsonObject& object, const char* name)
{
    const utils::JsonValuePtr value = object.find(name);
    if (!value)
        return {};
    // The error carries the line of the offending value, so the message can point into the request
    // body.
    if (!value->isString())
        throw utils::JsonParserError(value->line(), "The value can not be converted to string type");
    return value->text();
}

// The console's interval boundaries: its local timestamp of each to the UTC one, the first element with a
// given local timestamp winning.
std::map<std::string, std::string> readTimeFrame(const utils::JsonValuePtr& request)
{
    std::map<std::string, std::string> frame;
    if (!request || !request->isObject())
        return frame;
    const utils::JsonValuePtr elements = request->asObject().find("timeFrame");
    // A missing list is not an error at this point; the caller sees an empty frame and decides
    // what that means.
    if (!elements)
        return frame;
    for (const utils::JsonValuePtr& element : elements->asArray().elements())
    {
        const utils::JsonObject& boundary = element->asObject();
        // emplace leaves an existing key alone, which is what makes the first boundary win;
        // operator[] would let the last one win. Elements without a "localTimestamp" share the
        // empty key, so at most one of them is kept.
        frame.emplace(stringMember(boundary, "localTimestamp"), stringMember(boundary, "UTCtimestamp"));
    }
    return frame;
}

// A date text of the form YYYY-MM-DD, with an optional time after it; the default for anything else.
std::string readResolutionDate(const utils::JsonValuePtr& request)
{
    // As a starting date, the first day of year 1 lies before any real alarm, so a missing or
    // malformed value does not narrow the period.
    const std::string fallback = "0001-01-01";
    if (!request || !request->isObject())
        return fallback;
    const std::string text = stringMember(request->asObject(), "resolved_bytime_timerange");
    // The length test must come before the loop, which reads the characters at indexes 0 to 9
    // without checking again.
    if (text.size() < 10)
        return fallback;
    for (std::size_t i = 0; i < 10; ++i)
    {
        // Indexes 4 and 7 must be dashes and the other eight digits: "2024-03-15" passes, while
        // "15/03/2024" fails at index 2 and gives the default.
        const bool dash = i == 4 || i == 7;
        if (dash ? text[i] != '-' : (text[i] < '0' || text[i] > '9'))
            return fallback;
    }
    // Anything after the date is dropped, so "2024-03-15T10:30:00" becomes "2024-03-15".
    return text.substr(0, 10);
}

// Writes an object with a single named array and leaves the elements to the callback, which must
// call nextElement before each one. A callback that writes nothing yields an empty array, still
// with status 200.
HttpReply entitiesReply(const char* name, const std::function<void(utils::JsonSerializer&)>& writeElements)
{
    utils::JsonSerializer json(false, "");
    json.beginObject();
    json.writeName(name);
    json.beginArray();
    // The callback runs here, before the function returns, which is why callers can capture their
    // local record vectors by reference.
    writeElements(json);
    json.endArray();
    json.endObject();
    return HttpReply::jsonReply(200, json.takeText());
}

// The histogram of stored events per executable, or per running instance.
HttpReply eventsPerExecutableReply(da::IComputersData& data, bool perInstance)
{
    // The flag is the only difference between the two histogram routes; the shape of the reply is
    // the same for both.
    const std::vector<da::EventsPerExecutableBin> bins = data.getEventsPerExecutable(perInstance);
    return entitiesReply("data", [&bins](utils::JsonSerializer& json) {
        for (const da::EventsPerExecutableBin& bin : bins)
        {
            // Needed before each element, the first included, so that the serializer can keep the
            // array's elements apart.
            json.nextElement();
            json.beginObject();
            json.writeName("min");
            json.writeNumber(bin.lower);
            json.writeName("max");
            json.writeNumber(bin.upper);
            json.writeName("value");
            json.writeNumber(bin.value);
            json.endObject();
        }
    });
}

}  // namespace

FrontendDashboardStatisticRoutes::FrontendDashboardStatisticRoutes(const FrontendRouteContext& context, Data data,
                                                                   Collaborators collaborators)
    : m_context(context), m_data(std::move(data)), m_collaborators(std::move(collaborators))
{
}

// Lets a request ask for fresh module statistics before they are read. It acts only when the body
// is an object whose "refresh" member reads as true; otherwise it returns without effect. The
// histogram routes here and the top executables grids call it first, then run their queries.
void FrontendDashboardStatisticRoutes::refreshModuleEventsStatsIfRequested(const utils::JsonValuePtr& request) const
{
    // Callers pass the parsed body on without testing it, so a missing document has to be accepted
    // here.
    if (!request || !request->isObject())
        return;
    const utils::JsonValuePtr refresh = request->asObject().find("refresh");
    if (!refresh || !refresh->asBool())
        return;
    // Without the collaborator the request is not refused: the route goes on with the statistics
    // as they stand.
    if (m_collaborators.refreshModuleEventsStats)
        m_collaborators.refreshModuleEventsStats();
}

// Counts alarms for the intervals the console sends, since the boundaries depend on its local
// time. The frame maps each local timestamp to its UTC one and goes to the data layer with the
// detection type; the daily counts that come back form one chart series.
HttpReply FrontendDashboardStatisticRoutes::dashboardAlarmsTimeline(const HttpRequest&, HttpRequestBodyView body,
                                                                    const jwt::Token& token)
{
    const std::optional<TimingSample> timing = m_context.startTiming("dashboardAlarmsTimeline");
    const utils::JsonValuePtr request = parseJsonBody(body);
    const std::map<std::string, std::string> frame = readTimeFrame(request);
    // Stays 0 when the body has no "detectionType".
    da::AlarmTimelineType type = 0;
    if (request)
        if (const utils::JsonValuePtr detectionType = request->asObject().find("detectionType"))
            type = static_cast<da::AlarmTimelineType>(detectionType->asInt());
    // Without boundaries there is nothing to count over, so the route logs this and fails before
    // creating a data object. A missing body, a missing "timeFrame" and an empty list all end
    // here.
    if (frame.empty())
    {
        m_context.reporting().info("Unable to get alarms amount by timeline");
        return replyForErrorCode(utils::ErrorCode::Internal);
    }
    const std::vector<da::DailyObjects> timeline =
        m_data.createData<da::IAlarmDashboardsData>(token)->getAlarmsTimeline(frame, type);
    utils::JsonSerializer json(false, "");
    json.beginObject();
    // "totalCount" is a fixed 0 and does not count the values. The chart data is in "series",
    // which holds exactly one entry: {"key": "Detections per day", "values": ...}.
    json.writeName("totalCount");
    json.writeNumber(0);
    json.writeName("series");
    json.beginArray();
    json.nextElement();
    json.beginObject();
    json.writeName("key");
    json.writeString("Detections per day");
    json.writeName("values");
    serializeDailyCounts(json, timeline);
    json.endObject();
    json.endArray();
    json.endObject();
    return HttpReply::jsonReply(200, json.takeText());
}

// Returns two independent arrays, the purge runs and the daily event counts, each with its own
// dates; nothing here matches a purge to a day.
HttpReply FrontendDashboardStatisticRoutes::dashboardPurgeTimeline(const HttpRequest&, HttpRequestBodyView,
                                                                   const jwt::Token& token)
{
    const std::optional<TimingSample> timing = m_context.startTiming("dashboardPurgeTimeline");
    // One call creates both data objects for the same token, and the bindings keep them for the
    // rest of the handler.
    const auto [computersData, purgeData] = m_data.createData<da::IComputersData, da::IPurgeData>(token);
    const std::vector<da::PurgeStats> purges = purgeData->getPurgeStats();
    // Without a purge timeline there are no days to show the purges against.
    const std::optional<std::vector<da::DailyEventsStats>> timeline = computersData->getDailyEventsStats();
    // Only an absent result is a failure. A timeline that is present but has no days passes this
    // test and gives an empty "events" array with status 200.
    if (!timeline)
        return replyForErrorCode(utils::ErrorCode::Internal);
    const std::vector<da::DailyEventsStats>& days = *timeline;
    utils::JsonSerializer json(false, "");
    json.beginObject();
    json.writeName("purges");
    json.beginArray();
    for (const da::PurgeStats& purge : purges)
    {
        json.nextElement();
        json.beginObject();
        json.writeName("start");
        json.writeDateTime(purge.startTime);
        json.writeName("stop");
        json.writeDateTime(purge.endTime);
        json.writeName("message");
        json.writeString(purge.statusText);
        json.writeName("status");
        json.writeNumber(purge.status);
        json.endObject();
    }
    json.endArray();
    json.writeName("events");
    json.beginArray();
    for (const da::DailyEventsStats& day : days)
    {
        json.nextElement();
        json.beginObject();
        json.writeName("date");
        json.writeDateTime(day.day);
        json.writeName("eventsStored");
        json.writeNumber(day.stored);
        json.writeName("eventsReceived");
        json.writeNumber(day.received);
        json.endObject();
    }
    json.endArray();
    json.endObject();
    return HttpReply::jsonReply(200, json.takeText());
}

// Reports the estimated size beside the current one. The two are read in separate steps, so that
// an estimate that cannot be worked out does not hide the current size, while a database error
// fails the whole request.
HttpReply FrontendDashboardStatisticRoutes::dashboardEstimatedDbSize(const HttpRequest&, HttpRequestBodyView,
                                                                     const jwt::Token& token)
{
    const utils::ConfigurationManager* configuration = m_collaborators.configuration;
    // Tested before any data object is created, so a disabled feature costs no database work.
    if (!isFeatureEnabled(configuration, kDashboardFeature))
        return replyForErrorCode(utils::ErrorCode::NotFound);
    std::int64_t estimate = 0;
    // Both totals are declared outside the try block because the reply is written after it; the
    // estimate keeps its 0 when no calculation takes place.
    std::int64_t current = 0;
    // A database that cannot be read is a failure of the route; settings the estimate cannot work with
    // leave the estimate at 0.
    try
    {
        const auto [server, purge] = m_data.createData<da::IDatabaseServerData, da::IPurgeData>(token);
        // The inner block covers the estimate alone. SQLException is caught first and rethrown to
        // the outer handler, so that the runtime_error clause after it cannot take a database
        // failure for an unusable setting and answer with an estimate of 0.
        try
        {
            const std::optional<da::StoredEventsStats> stats = purge->getEventsStoredStats(false);
            // Without stored event statistics or the calculating function the estimate stays 0.
            // The function's result is in GiB and is multiplied by 2^30 to give bytes: 1.5 becomes
            // 1610612736. The cast drops any fraction of a byte.
            if (stats && m_collaborators.requiredDatabaseSizeGiB)
                estimate = static_cast<std::int64_t>(m_collaborators.requiredDatabaseSizeGiB(*server, *purge, *stats) *
                                                     1073741824.0);
        }
        catch (const dbc::SQLException&)
        {
            throw;
        }
        catch (const std::runtime_error& e)
        {
            m_context.reporting().debug("No database size estimate: {}", exceptionTextForLog(e.what()));
        }
        // Placed after the inner handlers, so it also runs when the estimate failed on a
        // runtime_error; an SQLException from this call goes to the outer handler.
        current = server->getDatabaseTotalSize();
    }
    catch (const dbc::SQLException&)
    {
        utils::logCaughtException(m_context.reporting(), "Unable to read the database size");
        return replyForErrorCode(utils::ErrorCode::Internal);
    }
    utils::JsonSerializer json(false, "");
    json.beginObject();
    json.writeName("estimate");
    json.writeNumber(estimate);
    json.writeName("current");
    json.writeNumber(current);
    json.endObject();
    return HttpReply::jsonReply(200, json.takeText());
}

// Checks the feature, then refreshes on request, then reads the histogram of events per
// executable. The refresh must stay ahead of the read, or the reply would hold the figures from
// before it.
HttpReply FrontendDashboardStatisticRoutes::dashboardEventsPerExecutable(const HttpRequest&, HttpRequestBodyView body,
                                                                         const jwt::Token& token)
{
    const std::optional<TimingSample> timing = m_context.startTiming("dashboardEventsPerExecutable");
    if (!isFeatureEnabled(m_collaborators.configuration, kDashboardFeature))
        return replyForErrorCode(utils::ErrorCode::NotFound);
    refreshModuleEventsStatsIfRequested(parseJsonBody(body));
    // The object returned by createData is a temporary that lives until the end of this full
    // expression, so the reference passed on stays valid for the whole call.
    return eventsPerExecutableReply(*m_data.createData<da::IComputersData>(token), false);
}

// Takes the same steps as the route above, but passes true, so the bins are counted per running
// instance.
HttpReply FrontendDashboardStatisticRoutes::dashboardEventsPerExecutablePerInstance(const HttpRequest&,
                                                                                    HttpRequestBodyView body,
                                                                                    const jwt::Token& token)
{
    const std::optional<TimingSample> timing = m_context.startTiming("dashboardEventsPerExecutablePerInstance");
    if (!isFeatureEnabled(m_collaborators.configuration, kDashboardFeature))
        return replyForErrorCode(utils::ErrorCode::NotFound);
    refreshModuleEventsStatsIfRequested(parseJsonBody(body));
    return eventsPerExecutableReply(*m_data.createData<da::IComputersData>(token), true);
}

// Sorts the computers the caller may see into buckets by received events. It refuses a selection
// the caller may not access, then collects the visible nodes below it and lets the data layer
// count over those with a configured threshold.
HttpReply FrontendDashboardStatisticRoutes::dashboardComputersPercentageByReceivedEvents(const HttpRequest&,
                                                                                         HttpRequestBodyView body,
                                                                                         const jwt::Token& token)
{
    const std::optional<TimingSample> timing = m_context.startTiming("dashboardComputersPercentageByReceivedEvents");
    const utils::JsonValuePtr request = parseJsonBody(body);
    const HandlerAccessContext& context = m_context.access();
    const groups::INodePtr group = parseGroupSelection(request, context.groups);
    const AccessChecker checker = context.checkerFor(token.getUserUuid());
    // The refusal is a returned reply here, whereas the modules popularity route throws for the
    // same condition.
    if (!checker.canAccessObject(group))
        return replyForErrorCode(utils::ErrorCode::Forbidden);
    const std::vector<groups::INodePtr> nodes = checker.getAccessibleGroups(
        group, group_rights::computerVisibility(), AccessChecker::Collect::SubtreeGroupsAndComputers);
    // The threshold is 10 in two cases: when there is no configuration object, and when the lookup
    // falls back on the default it is given. A configured 25 would be passed on as 25.
    const std::uint32_t threshold =
        m_collaborators.configuration
            ? m_collaborators.configuration->getUIntAtPath("Server.ReceivedEventsThresholdPercentage", 10)
            : 10;
    const std::vector<da::ComputersByReceivedEvents> buckets =
        m_data.createData<da::IComputersData>(token)->getComputersPercentageByReceivedEvents(nodes, threshold);
    return entitiesReply("entities", [&buckets](utils::JsonSerializer& json) {
        for (const da::ComputersByReceivedEvents& bucket : buckets)
        {
            json.nextElement();
            json.beginObject();
            json.writeName("count");
            json.writeNumber(bucket.count);
            json.writeName("eventsRate");
            json.writeNumber(bucket.eventsRate);
            json.writeName("eventsReceivedLowerThreshold");
            json.writeNumber(bucket.eventsReceivedLowerThreshold);
            json.writeName("eventsReceivedUpperThreshold");
            json.writeNumber(bucket.eventsReceivedUpperThreshold);
            json.writeName("eventsStoredLowerThreshold");
            json.writeNumber(bucket.eventsStoredLowerThreshold);
            json.writeName("eventsStoredUpperThreshold");
            json.writeNumber(bucket.eventsStoredUpperThreshold);
            json.endObject();
        }
    });
}

// Counts resolved and unresolved alarms over the nodes the caller may see below the selection,
// starting from a date taken from the body. Visibility is applied through the node list, which may
// turn out empty.
HttpReply FrontendDashboardStatisticRoutes::dashboardResolvedUnresolvedAlarms(const HttpRequest&,
                                                                              HttpRequestBodyView body,
                                                                              const jwt::Token& token)
{
    const std::optional<TimingSample> timing = m_context.startTiming("dashboardResolvedUnresolvedAlarms");
    const utils::JsonValuePtr request = parseJsonBody(body);
    // A missing body is refused as invalid input, unlike in the received events route, which
    // passes it on to the group selection.
    if (!request)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const HandlerAccessContext& context = m_context.access();
    // No test on the selection itself: a group the user may not see still shows what below it the user
    // may see.
    const groups::INodePtr group = parseGroupSelection(request, context.groups);
    const std::vector<groups::INodePtr> nodes =
        context.checkerFor(token.getUserUuid())
            .getAccessibleGroups(group, group_rights::computerVisibility(),
                                 AccessChecker::Collect::SubtreeGroupsAndComputers);
    // What reaches the data layer is either ten characters in date form or the default, not the
    // raw text of the body.
    const std::string since = readResolutionDate(request);
    const std::vector<da::ResolvedUnresolvedAlarms> cells =
        m_data.createData<da::IAlarmDashboardsData>(token)->getResolvedUnresolvedAlarms(since, nodes);
    return entitiesReply("results", [&cells](utils::JsonSerializer& json) {
        for (const da::ResolvedUnresolvedAlarms& cell : cells)
        {
            json.nextElement();
            json.beginObject();
            json.writeName("resolvedAlarms");
            json.writeNumber(cell.resolvedAlarms);
            json.writeName("unresolvedAlarms");
            json.writeNumber(cell.unresolvedAlarms);
            json.writeName("computersCount");
            json.writeNumber(cell.computersCount);
            json.endObject();
        }
    });
}

// Reads popularity cells for a single group. Since only that group's id goes to the data layer,
// access is checked on that node and no list of visible nodes is collected.
HttpReply FrontendDashboardStatisticRoutes::dashboardModulesPopularity(const HttpRequest&, HttpRequestBodyView body,
                                                                       const jwt::Token& token)
{
    const std::optional<TimingSample> timing = m_context.startTiming("dashboardModulesPopularity");
    const utils::JsonValuePtr request = parseJsonBody(body);
    if (!request)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const HandlerAccessContext& context = m_context.access();
    const groups::INodePtr group = parseGroupSelection(request, context.groups);
    // Thrown before the data object is created, so the query does not run for a group the caller
    // may not access.
    if (!context.checkerFor(token.getUserUuid()).canAccessObject(group))
        throw utils::DomainError(utils::ErrorCode::Forbidden, "No access to the selected group");
    const std::vector<da::ModulesByPopularity> cells =
        m_data.createData<da::IHashBlockingData>(token)->getModulesByPopularity(group->getId());
    return entitiesReply("results", [&cells](utils::JsonSerializer& json) {
        for (const da::ModulesByPopularity& cell : cells)
        {
            json.nextElement();
            json.beginObject();
            json.writeName("networkPopularity");
            json.writeNumber(cell.networkPopularity);
            json.writeName("repunetPopularity");
            json.writeNumber(cell.repunetPopularity);
            json.writeName("count");
            json.writeNumber(cell.count);
            json.endObject();
        }
    });
}

// Succeeds at once when the collaborator is absent. When it is present, its result decides: true
// gives a plain 200, false the internal error reply. The test for the function comes first because
// calling an empty std::function throws.
HttpReply FrontendDashboardStatisticRoutes::waitForRepunet(const HttpRequest&, HttpRequestBodyView, const jwt::Token&)
{
    const std::optional<TimingSample> timing = m_context.startTiming("waitForRepunet");
    if (m_collaborators.waitForModuleReputation && !m_collaborators.waitForModuleReputation())
        return replyForErrorCode(utils::ErrorCode::Internal);
    return HttpReply::stockReply(200);
}

}  // namespace web

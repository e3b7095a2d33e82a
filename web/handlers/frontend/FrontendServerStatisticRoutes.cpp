/*
 * Serves the console's server charts: memory, processor and network load, database queue length
 * and event rate. Each public route picks its measurement kinds; memory and CPU share a two-series
 * helper, queue and events share one that adds purge data, and network builds its three series
 * itself. Each path first checks the statistics feature, then reads the series for the request's
 * INTERVAL and writes JSON only when they have all been read. A chart is therefore answered whole
 * or not at all.
 */
#include "web/handlers/frontend/FrontendServerStatisticRoutes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/errors/ErrorCode.h"
#include "common/json/JsonValue.h"
#include "common/localization/LocalizedMessageText.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "common/serialization/OptionalMembers.h"
#include "db/access/DataAccessRecords.h"
#include "db/access/IDatabaseServerData.h"
#include "db/access/IPerformanceStatsData.h"
#include "db/access/IPurgeData.h"
#include "web/auth/Token.h"
#include "web/handlers/FeatureSwitch.h"
#include "web/handlers/FrontendConsoleServices.h"
#include "web/handlers/TimingSample.h"
#include "web/handlers/frontend/FrontendRouteContext.h"
#include "web/http/ErrorReplies.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"
#include "web/serialization/TaskWriters.h"

namespace web
{
namespace
{

constexpr std::uint32_t kStatisticsFeature = 0x1;

// The kinds of stored measurement the charts read.
constexpr std::int32_t kServerCpu = 0;
constexpr std::int32_t kDatabaseCpu = 1;
constexpr std::int32_t kServerMemory = 2;
constexpr std::int32_t kDatabaseMemory = 3;
constexpr std::int32_t kNetworkIn = 4;
constexpr std::int32_t kNetworkOut = 5;
constexpr std::int32_t kEventRate = 6;
constexpr std::int32_t kQueueLength = 7;
// Drawn by getNetworkStats beside the two network kinds.
constexpr std::int32_t kReputationConnectivity = 8;

// The console messages that name the network series.
constexpr std::int32_t kNetworkInName = 91;
constexpr std::int32_t kNetworkOutName = 92;
constexpr std::int32_t kReputationConnectivityName = 142;

// One curve of a chart. A curve without points is still written, with an empty "values" array.
struct MeasurementSeries
{
    std::string name;
    std::vector<da::Measurement> values;
};

// Writes one element of an array that the caller has already opened and will close, giving {"key":
// name, "values": [...]}. Both the plain reply and the reply with purges use it, so a curve looks
// the same in each.
void writeMeasurementSeries(utils::JsonSerializer& json, const MeasurementSeries& series)
{
    json.nextElement();
    json.beginObject();
    json.writeName("key");
    json.writeString(series.name);
    json.writeName("values");
    json.beginArray();
    for (const da::Measurement& point : series.values)
    {
        json.nextElement();
        json.beginObject();
        // A point may lack a value, but its timestamp is written regardless.
        utils::writeOptionalNumber(json, "value", point.value);
        json.writeName("timestamp");
        json.writeDateTime(point.time);
        json.endObject();
    }
    json.endArray();
    json.endObject();
}

// The body shared by the memory, CPU and network charts. The curves appear in the order of the
// vector.
std::string seriesReply(const std::vector<MeasurementSeries>& series)
{
    utils::JsonSerializer json(false, "");
    json.beginObject();
    json.writeName("totalCount");
    // A constant, not the number of curves or points.
    json.writeNumber(0);
    json.writeName("series");
    json.beginArray();
    for (const MeasurementSeries& one : series)
        writeMeasurementSeries(json, one);
    json.endArray();
    json.endObject();
    return json.takeText();
}

// Fills one series with the chart of the request's INTERVAL; false (logged) when it cannot be read.
bool readSeries(IReporting& reporting, da::IPerformanceStatsData& data, const HttpRequest& request, std::int32_t kind,
                MeasurementSeries& series)
{
    std::int32_t interval = 0;
    // Only a missing or unreadable argument counts as failure. A chart without measurements is a
    // success with no points, so an empty period does not turn into an error reply.
    if (request.getUriArgument(interval, "INTERVAL"))
    {
        series.values = data.getServerPerformanceStatistics(kind, interval);
        return true;
    }
    reporting.info("Cannot get stats");
    return false;
}

}  // namespace

FrontendServerStatisticRoutes::FrontendServerStatisticRoutes(const FrontendRouteContext& context, Data data,
                                                             Collaborators collaborators)
    : m_context(context), m_data(std::move(data)), m_collaborators(std::move(collaborators))
{
}

// Draws the server's curve and the database's curve over the same interval. The member string is
// the name under which the call is timed.
HttpReply FrontendServerStatisticRoutes::twoSeriesStats(const HttpRequest& request, const jwt::Token& token,
                                                        const char* member, std::int32_t serverKind,
                                                        std::int32_t databaseKind)
{
    // Tested before any data access is created, so a switched-off feature costs no database work
    // and answers 404.
    if (!isFeatureEnabled(m_collaborators.configuration, kStatisticsFeature))
        return replyForErrorCode(utils::ErrorCode::NotFound);
    const std::optional<TimingSample> timing = m_context.startTiming(member);
    const auto [databaseServer, performanceStats] =
        m_data.createData<da::IDatabaseServerData, da::IPerformanceStatsData>(token);
    // Both elements exist from the start, so they can be named and filled by index.
    std::vector<MeasurementSeries> series(2);
    // The server's curve has a fixed key, while the database's takes the name of its process,
    // which depends on the database server in use.
    series[0].name = "VqServer";
    series[1].name = databaseServer->getSqlProcessName();
    // Stops at the first failure: if the server's curve cannot be read, the database's is not
    // attempted and no half-filled chart is sent.
    if (!readSeries(m_context.reporting(), *performanceStats, request, serverKind, series[0]) ||
        !readSeries(m_context.reporting(), *performanceStats, request, databaseKind, series[1]))
        return replyForErrorCode(utils::ErrorCode::Internal);
    return HttpReply::jsonReply(200, seriesReply(series));
}

// Draws one database curve together with the purges, so that both can be shown in one chart. It
// writes its own JSON instead of using seriesReply because "purges" and the progress members sit
// beside "series", and there is no "totalCount".
HttpReply FrontendServerStatisticRoutes::seriesWithPurgesStats(const HttpRequest& request, const jwt::Token& token,
                                                               const char* member, std::int32_t kind)
{
    if (!isFeatureEnabled(m_collaborators.configuration, kStatisticsFeature))
        return replyForErrorCode(utils::ErrorCode::NotFound);
    const std::optional<TimingSample> timing = m_context.startTiming(member);
    const auto [server, performance, purge] =
        m_data.createData<da::IDatabaseServerData, da::IPerformanceStatsData, da::IPurgeData>(token);
    MeasurementSeries series;
    series.name = server->getSqlProcessName();
    // Read before the purge records, so a request without an interval ends here without querying
    // them.
    if (!readSeries(m_context.reporting(), *performance, request, kind, series))
        return replyForErrorCode(utils::ErrorCode::Internal);
    // Takes no interval, so the purges are not narrowed to the period of the curve.
    const std::vector<da::PurgeStats> purges = purge->getPurgeStats();

    utils::JsonSerializer json(false, "");
    json.beginObject();
    json.writeName("series");
    json.beginArray();
    writeMeasurementSeries(json, series);
    json.endArray();
    json.writeName("purges");
    json.beginArray();
    // The loop variable hides the purge data handle of the same name, which therefore cannot be
    // reached inside the loop.
    for (const da::PurgeStats& purge : purges)
    {
        json.nextElement();
        serializePurgeStats(json, purge);
    }
    json.endArray();
    // Progress is an optional extra: without a source for it the reply is complete with the curve
    // and the purges.
    if (m_collaborators.purgeProgress)
    {
        // Without a value both progress members are left out, so a reader must accept their
        // absence and not expect zeros.
        if (const std::optional<PurgeProgress> progress = m_collaborators.purgeProgress(*server))
        {
            json.writeName("purgePercentDone");
            json.writeNumber(progress->percentDone);
            json.writeName("purgeTimeLeftSec");
            // Milliseconds become seconds here: 90000 is written as 90.
            json.writeNumber(progress->msLeft / 1000);
        }
    }
    json.endObject();
    return HttpReply::jsonReply(200, json.takeText());
}

HttpReply FrontendServerStatisticRoutes::getMemoryStats(const HttpRequest& request, HttpRequestBodyView,
                                                        const jwt::Token& token)
{
    // The server's kind goes first and the database's second; swapped, each curve would appear
    // under the other's name.
    return twoSeriesStats(request, token, "getMemoryStats", kServerMemory, kDatabaseMemory);
}

HttpReply FrontendServerStatisticRoutes::getCPUStats(const HttpRequest& request, HttpRequestBodyView,
                                                     const jwt::Token& token)
{
    // Same order as for memory: kind 0 is drawn as the server's curve and kind 1 as the
    // database's.
    return twoSeriesStats(request, token, "getCPUStats", kServerCpu, kDatabaseCpu);
}

HttpReply FrontendServerStatisticRoutes::getNetworkStats(const HttpRequest& request, HttpRequestBodyView,
                                                         const jwt::Token& token)
{
    if (!isFeatureEnabled(m_collaborators.configuration, kStatisticsFeature))
        return replyForErrorCode(utils::ErrorCode::NotFound);
    const std::optional<TimingSample> timing = m_context.startTiming("getNetworkStats");
    // The names of these curves are console messages, so they follow the caller's language, unlike
    // the process names used as keys in the other charts.
    const std::int32_t language = m_data.users().getLanguage(token);
    const std::shared_ptr<da::IPerformanceStatsData> data = m_data.createData<da::IPerformanceStatsData>(token);
    std::vector<MeasurementSeries> series;
    // Each pair joins a measurement kind to the message that names it, for example kind 4 to
    // message 91. The numbers come from separate ranges and must not be mixed. The order of the
    // pairs is the order of the curves in the reply.
    for (const auto& [kind, name] : {std::pair{kNetworkIn, kNetworkInName}, std::pair{kNetworkOut, kNetworkOutName},
                                     std::pair{kReputationConnectivity, kReputationConnectivityName}})
    {
        // Growing the vector can move its elements, so this reference is good only until the next
        // emplace_back; each pass takes a new one.
        MeasurementSeries& next = series.emplace_back();
        next.name = std::string(utils::localizedMessageText(name, language));
        // The three curves use the same INTERVAL argument, so a request without it already fails
        // on the first.
        if (!readSeries(m_context.reporting(), *data, request, kind, next))
            return replyForErrorCode(utils::ErrorCode::Internal);
    }
    return HttpReply::jsonReply(200, seriesReply(series));
}

HttpReply FrontendServerStatisticRoutes::getDBQueueStats(const HttpRequest& request, HttpRequestBodyView,
                                                         const jwt::Token& token)
{
    // Draws kind 7, the queue length, next to the purges.
    return seriesWithPurgesStats(request, token, "getDBQueueStats", kQueueLength);
}

HttpReply FrontendServerStatisticRoutes::getDBEventStats(const HttpRequest& request, HttpRequestBodyView,
                                                         const jwt::Token& token)
{
    // Differs from the queue chart only in the kind, here 6 for the event rate, and in the timing
    // name.
    return seriesWithPurgesStats(request, token, "getDBEventStats", kEventRate);
}

}  // namespace web

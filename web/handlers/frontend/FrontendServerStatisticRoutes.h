#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "web/auth/Token.h"
#include "web/handlers/HandlerData.h"
#include "web/handlers/PurgeProgress.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace utils
{
class ConfigurationManager;
}
namespace da
{
class IDatabaseServerData;
}  // namespace da

namespace da
{
class IDatabaseServerData;
class IPerformanceStatsData;
class IPurgeData;
}  // namespace da

namespace web
{

class FrontendRouteContext;

// The charts of the server's own load: memory, CPU, network, the event queue and rate, and the purges.
class FrontendServerStatisticRoutes
{
public:
    // The database areas the family's routes call.
    using Data = HandlerData<da::IDatabaseServerData, da::IPerformanceStatsData, da::IPurgeData>;

    // What the family's routes use beside the shared context; each may be empty (none without the console
    // services), with the effect its comment names.
    struct Collaborators
    {
        // Settings that routes read at their point of use; without it every setting has its default.
        const utils::ConfigurationManager* configuration = nullptr;
        // How far the purge that runs now has got, none while none runs; database errors reach the caller. Without it
        // no progress is reported.
        std::function<std::optional<PurgeProgress>(da::IDatabaseServerData& data)> purgeProgress{};
    };

    FrontendServerStatisticRoutes(const FrontendRouteContext& context, Data data, Collaborators collaborators);

    // Server statistics: charts of the last INTERVAL minutes (at least 100) in 100 points. 404 while the
    // statistics feature is switched off; 500 when a series or the purge list cannot be read.
    // GET|POST "/FRONTEND/STATS/MEMORY/(\d+)" and ".../CPU/(\d+)" (argument "INTERVAL"): {"totalCount": 0,
    // "series": [the server's, the database server's]}.
    HttpReply getMemoryStats(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    HttpReply getCPUStats(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // GET "/FRONTEND/STATS/NETWORK/(\d+)": {"totalCount": 0, "series": [in, out, reputation connectivity]},
    // named in the caller's language.
    HttpReply getNetworkStats(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // GET|POST "/FRONTEND/STATS/DB_QUEUE_LENGTH/(\d+)" and ".../DB_EVENT_RATE/(\d+)": {"series": [one],
    // "purges": [...]}, with "purgePercentDone" and "purgeTimeLeftSec" while a purge runs.
    HttpReply getDBQueueStats(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    HttpReply getDBEventStats(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

private:
    HttpReply twoSeriesStats(const HttpRequest& request, const jwt::Token& token, const char* member,
                             std::int32_t serverKind, std::int32_t databaseKind);
    HttpReply seriesWithPurgesStats(const HttpRequest& request, const jwt::Token& token, const char* member,
                                    std::int32_t kind);

    const FrontendRouteContext& m_context;
    Data m_data;
    const Collaborators m_collaborators;
};

}  // namespace web

#include "app/statistics/ServerPerformanceStore.h"

#include <algorithm>

#include "db/access/DataAccessRecords.h"
#include "db/access/IPerformanceStatsData.h"

using events::EventsCounters;

namespace statistics
{

// The stored row and the counters name the same figures in the same order.
static_assert(std::tuple_size_v<da::StatisticsInfo> == std::tuple_size_v<EventsCounters>);

std::optional<EventsCounters> ServerPerformanceStore::getServerPerformanceInfo()
{
    da::StatisticsInfo info{};
    if (!m_stats()->getServerPerformanceInfo(&info))
        return std::nullopt;
    EventsCounters counters{};
    std::copy(info.begin(), info.end(), counters.begin());
    return counters;
}

bool ServerPerformanceStore::storeServerPerformanceInfo(const EventsCounters& counters)
{
    da::StatisticsInfo info{};
    std::copy(counters.begin(), counters.end(), info.begin());
    return m_stats()->storeServerPerformanceInfo(info);
}

}  // namespace statistics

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
    const std::optional<da::StatisticsInfo> info = m_stats()->getServerPerformanceInfo();
    if (!info)
        return std::nullopt;
    EventsCounters counters{};
    std::copy(info->begin(), info->end(), counters.begin());
    return counters;
}

bool ServerPerformanceStore::storeServerPerformanceInfo(const EventsCounters& counters)
{
    da::StatisticsInfo info{};
    std::copy(counters.begin(), counters.end(), info.begin());
    // More than one changed row means the saved counters were doubled.
    return m_stats()->storeServerPerformanceInfo(info) <= 1;
}

}  // namespace statistics

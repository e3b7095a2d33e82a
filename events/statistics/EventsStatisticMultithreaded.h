#pragma once

#include <memory>
#include <mutex>

#include "common/utils/ITimeSource.h"
#include "common/utils/Ticks.h"
#include "events/statistics/EventsStatistic.h"

namespace utils
{
class ConfigurationManager;
}
class IReporting;

namespace events
{

class IServerPerformanceStore;

// The server-wide event counters: loaded at start, merged with every upload run and written back
// at most once per period. Shared by all upload threads and the settings page.
class EventsStatisticMultithreaded
{
public:
    static constexpr utils::Ticks kDefaultStorePeriod = std::chrono::seconds(60);

    // Reads the stored counters; null (after logging) when they cannot be read, and the server must
    // not start then.
    static std::unique_ptr<EventsStatisticMultithreaded> create(IReporting& reporting, IServerPerformanceStore& store,
                                                                utils::Ticks storePeriod, utils::ITimeSource& time);
    // "Server.EventStatisticsWritePeriod", 60 s by default.
    static utils::Ticks readStorePeriod(const utils::ConfigurationManager& configuration);

    EventsStatisticMultithreaded(IReporting& reporting, IServerPerformanceStore& store, const EventsCounters& counters,
                                 utils::Ticks storePeriod, utils::ITimeSource& time);

    void merge(const EventsStatistic& run);
    // As numbers, or each as a whole percentage of "Total" (all 0 while "Total" is 0).
    EventsCounters getCounters(bool asPercent) const;
    // Writes the totals when the period since the last write has passed; failures are logged.
    void storeIfDue();

private:
    IReporting& m_reporting;
    IServerPerformanceStore& m_store;
    mutable std::mutex m_totalsLock;
    EventsStatistic m_totals;
    std::mutex m_storeLock;
    utils::Ticks m_storePeriod;
    std::int64_t m_lastStoreTime = 0;
    utils::ITimeSource& m_time;
};

}  // namespace events

/*
 * Keeps one set of totals for many threads. Each run counts into its own EventsStatistic without
 * locking and is then added here by merge(), once per run, or its events count twice. One mutex
 * guards the totals and another the time of the last write; they are not held together, and
 * neither is held during a database write.
 */
#include "events/statistics/EventsStatisticMultithreaded.h"

#include <algorithm>

#include "common/config/ConfigurationManager.h"
#include "common/errors/LogCaught.h"
#include "common/reporting/IReporting.h"
#include "db/SQLException.h"
#include "events/statistics/IServerPerformanceStore.h"

namespace events
{

std::unique_ptr<EventsStatisticMultithreaded> EventsStatisticMultithreaded::create(IReporting& reporting,
                                                                                   IServerPerformanceStore& store,
                                                                                   utils::Ticks storePeriod,
                                                                                   utils::ITimeSource& time)
{
    // A thrown error and an empty answer end the same way, with a log entry and null, so counting
    // cannot start from zero and later overwrite the stored totals.
    std::optional<EventsCounters> stored;
    try
    {
        stored = store.getServerPerformanceInfo();
    }
    catch (const std::exception&)
    {
        utils::logCaughtException(reporting, "Cannot read server performance information from database");
        return nullptr;
    }
    if (!stored)
    {
        reporting.error("Cannot read server performance information from database");
        return nullptr;
    }
    return std::make_unique<EventsStatisticMultithreaded>(reporting, store, *stored, storePeriod, time);
}

utils::Ticks EventsStatisticMultithreaded::readStorePeriod(const utils::ConfigurationManager& configuration)
{
    return configuration.getDurationAtPath("Server.EventStatisticsWritePeriod", kDefaultStorePeriod);
}

EventsStatisticMultithreaded::EventsStatisticMultithreaded(IReporting& reporting, IServerPerformanceStore& store,
                                                           const EventsCounters& counters, utils::Ticks storePeriod,
                                                           utils::ITimeSource& time)
    : m_reporting(reporting), m_store(store), m_totals(counters), m_storePeriod(storePeriod), m_time(time)
{
}

void EventsStatisticMultithreaded::merge(const EventsStatistic& run)
{
    std::lock_guard lock(m_totalsLock);
    EventsCounters& totals = m_totals.counters();
    for (std::size_t i = 0; i < totals.size(); ++i)
        totals[i] += run.counters()[i];
    // A run without counted events still has the extreme start values, which min and max ignore,
    // so it leaves the range as it was.
    m_totals.setTimeRange(std::min(m_totals.minTimestamp(), run.minTimestamp()),
                          std::max(m_totals.maxTimestamp(), run.maxTimestamp()));
}

EventsCounters EventsStatisticMultithreaded::getCounters(bool asPercent) const
{
    EventsCounters counters;
    {
        std::lock_guard lock(m_totalsLock);
        counters = m_totals.counters();
    }
    if (asPercent)
    {
        // Copied before the loop, because Total is the first element and becomes 100 itself. With
        // Total 200, a counter of 50 gives 25; fractions are cut, so 1 of 3 gives 33.
        const std::uint64_t total = counters[EventsCounter_Total];
        for (std::uint64_t& counter : counters)
            counter =
                total == 0
                    ? 0
                    : static_cast<std::uint64_t>(static_cast<double>(counter) * 100.0 / static_cast<double>(total));
    }
    return counters;
}

void EventsStatisticMultithreaded::storeIfDue()
{
    {
        std::lock_guard lock(m_storeLock);
        const std::int64_t now = m_time.now().time_since_epoch().count();
        if (now <= m_lastStoreTime + m_storePeriod.count())
            return;
        // Set before the write and under the lock, so one thread per period gets through. A failed
        // write also uses up the period; the totals stay in memory for the next one.
        m_lastStoreTime = now;
    }
    const EventsCounters counters = getCounters(false);
    try
    {
        if (!m_store.storeServerPerformanceInfo(counters))
            m_reporting.error("Cannot store server performance information in database");
    }
    catch (const dbc::SQLException& e)
    {
        m_reporting.error("{}", exceptionTextForLog(e.describe(false)));
    }
}

}  // namespace events

/*
 * Gathers statement statistics from per-key collectors into two sums, one for the current interval
 * and one running total. Callers get a shared collector by key; each report first merges the
 * collectors into both sums, then drops the collectors nobody else holds. The interval sum
 * restarts with each interval report, the total only through resetTotals.
 */
#include "db/decorators/StatementsStatisticsManager.h"

namespace dbc
{

StatementsStatisticsManager::StatementsStatisticsManager(utils::ITimeSource& time)
    : m_time(time), m_totals(time), m_interval(time)
{
    m_collectors.max_load_factor(1.0f);
}

std::shared_ptr<StatementsStatisticsCollector> StatementsStatisticsManager::getCollector(std::uint64_t key)
{
    std::lock_guard lock(m_mutex);
    auto& slot = m_collectors[key];
    if (!slot)
        slot = std::make_shared<StatementsStatisticsCollector>(m_time);
    return slot;
}

// Takes no lock, as callers already hold the non-recursive m_mutex. Total reports feed m_interval
// too, so they take nothing away from the next interval report.
void StatementsStatisticsManager::gather()
{
    for (auto& [key, collector] : m_collectors)
        collector->mergeInto(m_interval, false);
    for (auto& [key, collector] : m_collectors)
        collector->mergeInto(m_totals, true);
}

void StatementsStatisticsManager::purge()
{
    // A use count of 1 means that only the map still holds the collector.
    std::erase_if(m_collectors, [](const auto& entry) { return entry.second.use_count() == 1; });
}

StatementsStatisticsReport StatementsStatisticsManager::getIntervalReport(const ReportLimits& limits)
{
    std::lock_guard lock(m_mutex);
    gather();
    auto report = m_interval.buildReport(limits);
    m_interval.reset();
    purge();
    return report;
}

StatementsStatisticsReport StatementsStatisticsManager::getTotalReport(const ReportLimits& limits)
{
    std::lock_guard lock(m_mutex);
    gather();
    purge();
    return m_totals.buildReport(limits);
}

StatementsStatisticsReport StatementsStatisticsManager::getTotalStatistics()
{
    std::lock_guard lock(m_mutex);
    gather();
    purge();
    StatementsStatisticsReport report;
    report.periodStart = m_totals.periodStart();
    m_totals.collect(report);
    return report;
}

void StatementsStatisticsManager::resetTotals()
{
    std::lock_guard lock(m_mutex);
    m_totals.reset();
    purge();
}

std::size_t StatementsStatisticsManager::collectorCount()
{
    std::lock_guard lock(m_mutex);
    return m_collectors.size();
}

}  // namespace dbc

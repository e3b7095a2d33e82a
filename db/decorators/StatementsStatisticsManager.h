#pragma once

#include <mutex>
#include <unordered_map>

#include "db/decorators/IStatementsStatisticsManager.h"
#include "db/decorators/StatementsStatisticsCollector.h"

namespace dbc
{

class StatementsStatisticsManager : public IStatementsStatisticsManager
{
public:
    // The clock of the collectors' periods; must outlive the manager and its collectors.
    explicit StatementsStatisticsManager(utils::ITimeSource& time);

    std::shared_ptr<StatementsStatisticsCollector> getCollector(std::uint64_t key) override;
    StatementsStatisticsReport getIntervalReport(const ReportLimits& limits) override;
    StatementsStatisticsReport getTotalReport(const ReportLimits& limits) override;
    StatementsStatisticsReport getTotalStatistics() override;
    void resetTotals() override;

    // Collectors still held by a connection (tests watch them being dropped).
    std::size_t collectorCount();

private:
    void gather();
    void purge();

    utils::ITimeSource& m_time;
    std::unordered_map<std::uint64_t, std::shared_ptr<StatementsStatisticsCollector>> m_collectors;
    StatementsStatisticsCollector m_totals;
    StatementsStatisticsCollector m_interval;
    std::mutex m_mutex;
};

}  // namespace dbc

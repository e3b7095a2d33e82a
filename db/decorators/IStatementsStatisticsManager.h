#pragma once

#include <cstdint>
#include <memory>

#include "db/decorators/StatementStatistics.h"

namespace dbc
{

class StatementsStatisticsCollector;

// The process-wide statement statistics: one collector per connection, merged on demand.
class IStatementsStatisticsManager
{
public:
    // The collector of a key (a connection), created when there is none.
    virtual std::shared_ptr<StatementsStatisticsCollector> getCollector(std::uint64_t key) = 0;
    // Everything since the previous interval report; starts a new interval.
    virtual StatementsStatisticsReport getIntervalReport(const ReportLimits& limits) = 0;
    virtual StatementsStatisticsReport getTotalReport(const ReportLimits& limits) = 0;
    // Every record of the totals with a call, unsorted and untrimmed.
    virtual StatementsStatisticsReport getTotalStatistics() = 0;
    virtual void resetTotals() = 0;
    virtual ~IStatementsStatisticsManager() = default;
};

}  // namespace dbc

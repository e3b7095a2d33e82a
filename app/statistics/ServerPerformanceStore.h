#pragma once

#include <optional>
#include <utility>

#include "db/access/DataAreaSupplier.h"
#include "events/statistics/IServerPerformanceStore.h"

namespace da
{
class IPerformanceStatsData;
}  // namespace da

namespace statistics
{

// The server-wide event counters in the database's server performance information, each call over a fresh
// data-access object of the supplier.
class ServerPerformanceStore : public events::IServerPerformanceStore
{
public:
    explicit ServerPerformanceStore(da::DataAreaSupplier<da::IPerformanceStatsData> stats) : m_stats(std::move(stats))
    {
    }

    std::optional<events::EventsCounters> getServerPerformanceInfo() override;
    bool storeServerPerformanceInfo(const events::EventsCounters& counters) override;

private:
    da::DataAreaSupplier<da::IPerformanceStatsData> m_stats;
};

}  // namespace statistics

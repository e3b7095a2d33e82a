#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <unordered_set>
#include <utility>

#include "common/config/ConfigurationManager.h"
#include "common/containers/ShardedMap.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/Ticks.h"

class IReporting;
namespace utils
{
class PeriodicTask;
}
namespace utils
{
class StopEvent;
}

namespace dbc
{

class IStatementsStatisticsManager;

// Keeps the usual duration of each statement, from the statement statistics, and says how long a
// throttled call waits before and after it.
class DbThrottlingProvider
{
public:
    // Follows the `DatabaseThrottling` settings.
    class Listener : public utils::ConfigurationManager::Listener
    {
    public:
        void onConfigurationChanged() override;

        std::int64_t statisticInterval() const noexcept { return m_statisticInterval.load(); }
        double throttlingFactor() const noexcept { return m_throttlingFactor.load(); }
        bool isExcluded(std::int32_t statementId) const;

    private:
        std::atomic<std::int64_t> m_statisticInterval{0};
        std::atomic<double> m_throttlingFactor{0.0};
        std::unordered_set<std::int32_t> m_excludedStatements;
        mutable std::mutex m_mutex;
    };

    struct StatementDuration
    {
        std::int64_t averageTicks = 0;
        utils::TimePoint expiresAt{};
    };

    // stopEvent: what the waits end on; null is the process-wide stop event. time dates the durations' expiry.
    DbThrottlingProvider(IReporting& sink, IStatementsStatisticsManager* statistics, utils::StopEvent* stopEvent,
                         utils::ITimeSource& time);

    // The periodic "DbThrottling" task, at the interval read so far, first due half an interval from now.
    std::unique_ptr<utils::PeriodicTask> getUpdateStatementsDurationTask();
    void updateStatementsDuration();
    // (before, after) in ticks, or nothing when the statement is not delayed.
    std::optional<std::pair<std::int64_t, std::int64_t>> getDelays(std::int32_t statementId);

    std::shared_ptr<Listener> getListener() const { return m_listener; }
    utils::StopEvent& stopEvent() const noexcept { return *m_stopEvent; }
    std::optional<StatementDuration> findDuration(std::int32_t statementId) const;

private:
    IReporting& m_sink;
    IStatementsStatisticsManager* m_statistics;
    std::shared_ptr<Listener> m_listener;
    containers::ShardedMap<std::int32_t, StatementDuration> m_durations;
    std::mt19937 m_random;
    std::mutex m_randomMutex;
    utils::StopEvent* m_stopEvent;
    utils::ITimeSource& m_time;
};

}  // namespace dbc

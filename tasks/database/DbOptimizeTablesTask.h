#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "db/access/DataAreaSupplier.h"
#include "db/manager/DbPurgeListener.h"
#include "tasks/database/ClockedPeriodicTask.h"

namespace utils
{
class ConfigurationManager;
}

namespace da
{
class IPurgeData;
}  // namespace da

namespace tasks
{

// Optimises the tables the database queues for it, one by one, only in the allowed time window (every day
// or on weekends only, UTC) and never while a purge of event partitions runs.
class DbOptimizeTablesTask : public tasks::ClockedPeriodicTask
{
public:
    // Follows the purge task: set while a purge runs.
    class Listener : public dbc::DbPurgeListener
    {
    public:
        void onPurgeStart() override { m_purgeRunning.exchange(1); }
        void onPurgeComplete(std::int32_t) override { m_purgeRunning.exchange(0); }
        bool purgeRunning() const { return m_purgeRunning.load() != 0; }

    private:
        std::atomic<std::int32_t> m_purgeRunning{0};
    };

    enum OperationMode : std::int32_t
    {
        Daily = 0,
        Weekend = 1,
    };

    // storage: the tables queued for optimising, one object per run.
    DbOptimizeTablesTask(IReporting& reporting, da::DataAreaSupplier<da::IPurgeData> storage,
                         const utils::ConfigurationManager& configuration, utils::ITimeSource& clock);
    ~DbOptimizeTablesTask() override = default;

    std::shared_ptr<Listener> getListener() const { return m_listener; }
    std::int32_t operationMode() const noexcept { return m_operationMode; }

    bool mayRun() const;
    void task();

private:
    da::DataAreaSupplier<da::IPurgeData> m_storage;
    std::int32_t m_operationMode;
    utils::Ticks m_lessOftenThan;
    std::shared_ptr<Listener> m_listener;
};

}  // namespace tasks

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
namespace eventwriter
{
class IDelayedRowsWriter;
}  // namespace eventwriter
namespace utils
{
class StopEvent;
}

namespace da
{
class IPurgeData;
}  // namespace da

namespace tasks
{

// After each finished purge of event partitions, deletes the process records older than the purge's
// boundary, in batches sized so that one batch takes about the configured operation period, pausing
// between batches so that the database stays responsive.
class DbPurgeProcessTask : public tasks::ClockedPeriodicTask
{
public:
    // Follows the purge task: the id of the purge still to be followed up, -1 for none.
    class Listener : public dbc::DbPurgeListener
    {
    public:
        explicit Listener(std::int32_t purgeId) : m_purgeId(purgeId) {}
        void onPurgeStart() override { m_purgeId.exchange(-1); }
        void onPurgeComplete(std::int32_t purgeId) override { m_purgeId.exchange(purgeId); }
        std::int32_t purgeId() const { return m_purgeId.load(); }
        std::int32_t take() { return m_purgeId.exchange(-1); }
        void set(std::int32_t purgeId) { m_purgeId.exchange(purgeId); }

    private:
        std::atomic<std::int32_t> m_purgeId;
    };

    // commandLinesWriter may be null (no event store writer); stopEvent defaults to the process's.
    // storage: the purges' records and the process rows, one object per call.
    DbPurgeProcessTask(IReporting& reporting, da::DataAreaSupplier<da::IPurgeData> storage,
                       const utils::ConfigurationManager& configuration,
                       eventwriter::IDelayedRowsWriter* commandLinesWriter, utils::ITimeSource& clock,
                       utils::StopEvent* stopEvent = nullptr);
    ~DbPurgeProcessTask() override = default;

    std::shared_ptr<Listener> getListener() const { return m_listener; }
    void task();

    std::int64_t currentLimit() const { return m_currentLimit; }

    // The batch after one that deleted `deleted` records in `batchMs`: scaled to the operation period when
    // the batch was full-sized and measurable, else the initial limit.
    static std::int64_t nextLimit(std::int64_t deleted, std::int64_t batchMs, std::int64_t initialLimit,
                                  std::int64_t operationPeriodMs);

private:
    da::DataAreaSupplier<da::IPurgeData> m_storage;
    eventwriter::IDelayedRowsWriter* m_commandLinesWriter;
    utils::StopEvent& m_stopEvent;
    std::int64_t m_initialLimit;
    utils::Ticks m_operationPeriod;
    utils::Ticks m_snoozePeriod;
    std::int64_t m_operationPeriodMs;
    std::int64_t m_currentLimit;
    std::shared_ptr<Listener> m_listener;
};

}  // namespace tasks

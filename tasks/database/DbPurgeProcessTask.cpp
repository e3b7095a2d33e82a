/*
 * Deletes the process records older than a finished event purge's boundary, batch by batch. The
 * listener holds the id of the purge to follow up; each periodic run reads it, checks that purge's
 * record and then starts deleting. The time a batch took sets the size of the next one, and the
 * rate over a whole run sets the first batch of the next run. Afterwards the id goes back to -1,
 * so later runs do nothing until another purge completes.
 */
#include "tasks/database/DbPurgeProcessTask.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "common/threads/StopEvent.h"
#include "db/SQLException.h"
#include "db/access/DataAccessTime.h"
#include "db/access/IPurgeData.h"
#include "db/statements/RetrySqlCall.h"
#include "eventwriter/delayed/IDelayedRowsWriter.h"

namespace tasks
{

namespace
{

constexpr const char* kTaskName = "DbPurgeProcessesTask";

// Asks for the record under id -1 and returns the id that this record carries, so a purge can be
// followed up even if it completed before the listener existed. No record or a SQLException gives
// -1, which task() takes as nothing to do, so neither stops the constructor.
std::int32_t purgeIdAtStart(const da::DataAreaSupplier<da::IPurgeData>& storage, IReporting& log)
{
    try
    {
        if (const std::optional<da::PurgeStats> stats = storage()->getPurgeStatsById(-1))
            return stats->purgeId;
    }
    catch (const dbc::SQLException& e)
    {
        dbc::errorLocalized(log, e);
    }
    return -1;
}

// Checks each field on its own before the boundary is formatted or converted. Months count from 0
// in std::tm but days from 1, so a zeroed struct is refused for its tm_mday of 0.
bool isValidBoundary(const std::tm& time)
{
    return time.tm_mon >= 0 && time.tm_mon <= 11 && time.tm_mday >= 1 && time.tm_mday <= 31 && time.tm_hour >= 0 &&
           time.tm_hour <= 23 && time.tm_min >= 0 && time.tm_min <= 59 && time.tm_sec >= 0 && time.tm_sec <= 59;
}

std::int64_t milliseconds(utils::Ticks ticks)
{
    return ticks.count() / utils::kTicksPerMillisecond;
}

}  // namespace

// The order of the members matters here: m_listener is built from m_storage, m_operationPeriodMs
// from m_operationPeriod and m_currentLimit from m_initialLimit, so each source must stay declared
// before its user.
DbPurgeProcessTask::DbPurgeProcessTask(IReporting& reporting, da::DataAreaSupplier<da::IPurgeData> storage,
                                       const utils::ConfigurationManager& configuration,
                                       eventwriter::IDelayedRowsWriter* commandLinesWriter, utils::ITimeSource& clock,
                                       utils::StopEvent* stopEvent)
    : tasks::ClockedPeriodicTask([this] { task(); }, reporting, kTaskName,
                                 configuration.getDuration("Database", "PurgeProcessesTaskInterval",
                                                           utils::Ticks(30 * utils::kTicksPerMinute)),
                                 clock.now() + configuration.getDuration("Database", "PurgeProcessesStartTaskDelay",
                                                                         utils::Ticks(5 * utils::kTicksPerMinute)),
                                 clock),
      m_storage(std::move(storage)),
      m_commandLinesWriter(commandLinesWriter),
      m_stopEvent(stopEvent != nullptr ? *stopEvent : utils::getStopEvent()),
      m_initialLimit(configuration.getSectionInt("Database", "PurgeProcessesInitialLimit", 10000)),
      m_operationPeriod(configuration.getDuration("Database", "PurgeProcessesOperationPeriod",
                                                  utils::Ticks(3 * utils::kTicksPerSecond))),
      m_snoozePeriod(
          configuration.getDuration("Database", "PurgeProcessesSnoozePeriod", utils::Ticks(utils::kTicksPerSecond))),
      m_operationPeriodMs(milliseconds(m_operationPeriod)),
      m_currentLimit(m_initialLimit),
      m_listener(std::make_shared<Listener>(purgeIdAtStart(m_storage, log())))
{
    if (m_commandLinesWriter != nullptr)
        m_commandLinesWriter->setCompletedPeriodically(true);
}

// With an initial limit of 10000 and a period of 3000 ms, 10000 records in 1500 ms give 10000 *
// 3000 / 1500 = 20000, and in 6000 ms they give 5000. A batch of 5000 is then below the initial
// limit, so the one after it is 10000 again. Requiring at least 1 ms also keeps the division from
// dividing by zero.
std::int64_t DbPurgeProcessTask::nextLimit(std::int64_t deleted, std::int64_t batchMs, std::int64_t initialLimit,
                                           std::int64_t operationPeriodMs)
{
    if (deleted >= initialLimit && batchMs >= 1)
        return deleted * operationPeriodMs / batchMs;
    return initialLimit;
}

void DbPurgeProcessTask::task()
{
    const std::int32_t purgeId = m_listener->purgeId();
    if (purgeId == -1)
    {
        log().debug("{}: skip cleaning of process records", getName());
        return;
    }
    try
    {
        const std::shared_ptr<da::IPurgeData> data = m_storage();
        const std::optional<da::PurgeStats> found = data->getPurgeStatsById(purgeId);
        if (!found || found->purgeId != purgeId || found->status != 0 || !isValidBoundary(found->boundaryTime))
        {
            log().debug("{}: skip cleaning of process records (no valid data for purgeId={})", getName(), purgeId);
            m_listener->set(-1);
            return;
        }
        const da::PurgeStats& stats = *found;
        log().debug("{}: delete process records to {}", getName(),
                    fmt::format("{:%Y-%m-%d %H:%M:%S}", stats.boundaryTime));
        // The database keeps its times in UTC, so the boundary is read as UTC.
        const utils::TimePoint boundary = da::fromUtcTm(stats.boundaryTime).value_or(utils::TimePoint{});

        std::int64_t limit = m_currentLimit;
        std::int64_t total = 0;
        utils::Ticks busy{0};
        for (;;)
        {
            // The clock starts before the writer's complete(), so the time that call takes counts
            // towards the batch and makes the next one smaller.
            const auto t0 = clock().steadyNow();
            if (m_commandLinesWriter != nullptr)
                m_commandLinesWriter->complete();
            const da::ProcessesPurged purged = data->purgeProcesses(boundary, limit);
            const bool done = purged.finished;
            const auto t1 = clock().steadyNow();
            const std::int64_t deleted = purged.removed;
            total += deleted;
            log().debug("{}: {} process records deleted", getName(), deleted);
            const auto batch = std::chrono::duration_cast<utils::Ticks>(t1 - t0);
            busy += batch;
            if (done)
                break;
            limit = nextLimit(deleted, milliseconds(batch), m_initialLimit, m_operationPeriodMs);
            // The wait is both the pause between batches and the point where a stop request ends
            // the loop; a batch already under way is not interrupted.
            if (m_stopEvent.waitFor(m_snoozePeriod.count()))
                break;
        }
        log().debug("{}: in total {} process records deleted", getName(), total);
        // Uses the whole run's rate rather than the last batch's. The pauses are not in busy, so
        // they don't lower the result: 40000 records in 8000 ms of work give 15000 for a 3000 ms
        // period. After an exception this line is not reached and the old limit stays.
        m_currentLimit = total < m_initialLimit
                             ? m_initialLimit
                             : nextLimit(total, milliseconds(busy), m_initialLimit, m_operationPeriodMs);
    }
    catch (const dbc::SQLException& e)
    {
        dbc::errorLocalized(log(), e);
    }
    // One purge is followed up once; a failed follow-up is covered by the next purge's boundary.
    m_listener->set(-1);
}

}  // namespace tasks

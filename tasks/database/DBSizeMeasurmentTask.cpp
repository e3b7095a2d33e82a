/*
 * Takes the database's sizes and the state of its volumes and stores each figure as a statistics
 * row. The task method wraps measure, which passes every figure to record as soon as it is known,
 * so an error midway loses only the later ones. Volume figures need local directories; the two
 * data sizes are asked for in any case.
 */
#include "tasks/database/DBSizeMeasurmentTask.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <tuple>

#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "db/access/IDatabaseServerData.h"
#include "db/access/IPerformanceStatsData.h"

namespace tasks
{

DBSizeMeasurmentTask::DBSizeMeasurmentTask(IReporting& reporting, DataAccessSupplier dataAccess,
                                           const utils::ConfigurationManager& configuration, utils::ITimeSource& clock)
    : tasks::ClockedPeriodicTask(
          [this] { task(); }, reporting, "DBSizeMeasurmentTask",
          configuration.getDuration("Server", "DBSizeMeasurmentTaskInterval", utils::Ticks(4 * utils::kTicksPerHour)),
          clock.now(), clock),
      m_dataAccess(std::move(dataAccess))
{
}

bool DBSizeMeasurmentTask::isEnabled(const utils::ConfigurationManager& configuration)
{
    return configuration.getBool("Server", "DBSizeMeasurmentTask", true);
}

void DBSizeMeasurmentTask::record(std::uint64_t bytes, std::int32_t type)
{
    // The shift turns bytes into whole MiB, rounding down: 5,242,880 becomes 5 and 1,048,575
    // becomes 0.
    std::get<1>(m_dataAccess())->addStat(bytes >> 20, type);
}

void DBSizeMeasurmentTask::measure()
{
    record(static_cast<std::uint64_t>(std::get<0>(m_dataAccess())->getDbDataSize()), DataSize);

    if (const std::optional<da::DbDirectoryPaths> found = std::get<0>(m_dataAccess())->getLocalDbTempDirPath())
    {
        const da::DbDirectoryPaths& paths = *found;
        log().debug("Database path: {}", paths.datadir.string());
        log().debug("Database temp path: {}", paths.tmpdir.string());
        // With an error code, space does not throw but sets its results to the largest value on
        // failure, so they are recorded only after the test. A later success clears the code, so
        // one unreadable volume does not hide the other.
        std::error_code error;
        const auto data = std::filesystem::space(paths.datadir, error);
        if (!error)
        {
            record(data.capacity, DataVolumeCapacity);
            record(data.free, DataVolumeFree);
        }
        const auto temp = std::filesystem::space(paths.tmpdir, error);
        if (!error)
        {
            record(temp.capacity, TempVolumeCapacity);
            record(temp.free, TempVolumeFree);
        }
    }

    // Stands outside the block above because this size comes from the database, not from a local
    // directory.
    if (const auto tempSize = std::get<0>(m_dataAccess())->getDbTempDataSize())
        record(static_cast<std::uint64_t>(*tempSize), TempDataSize);
    else
        log().debug("Unable to get temp database size");
}

void DBSizeMeasurmentTask::task()
{
    try
    {
        measure();
    }
    catch (const std::runtime_error& e)
    {
        // The database layer's errors are runtime errors too; the figures recorded before stay.
        log().logWithException(Debug, e, "Failed retrieving temp database size");
    }
    catch (...)
    {
        log().debug("Unexpected error. Task finished.");
    }
}

}  // namespace tasks

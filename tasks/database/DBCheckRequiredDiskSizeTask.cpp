/*
 * Estimates how large the database will become and warns when its volume cannot take the missing
 * part. Each run reads the stored events statistics, lets DiskSizeEstimate turn them into a size,
 * and compares that with the present size. The volume is looked at only when the database's
 * directories are local; the two summary lines are logged for a remote server too. Missing
 * statistics or an unreadable volume end the run before the summary.
 */
#include "tasks/database/DBCheckRequiredDiskSizeTask.h"

#include <filesystem>
#include <tuple>

#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "db/SQLException.h"
#include "db/access/IDatabaseServerData.h"
#include "db/access/IPurgeData.h"
#include "db/statements/RetrySqlCall.h"
#include "tasks/database/DiskSizeEstimate.h"
#include "tasks/database/IDbNotifications.h"

namespace tasks
{

DBCheckRequiredDiskSizeTask::DBCheckRequiredDiskSizeTask(IReporting& reporting, DataAccessSupplier dataAccess,
                                                         const utils::ConfigurationManager& configuration,
                                                         tasks::IDbNotifications* notifications,
                                                         utils::ITimeSource& clock, VolumeSpace volumeSpace)
    : tasks::ClockedPeriodicTask(
          [this] { task(); }, reporting, "DBCheckRequiredDiskSizeTask",
          configuration.getDuration("Server", "DBCheckRequiredDiskSizeInterval", utils::Ticks(utils::kTicksPerHour)),
          clock.now(), clock),
      m_dataAccess(std::move(dataAccess)),
      m_configuration(configuration),
      m_notifications(notifications),
      m_volumeSpace(volumeSpace ? std::move(volumeSpace) : VolumeSpace([](const std::filesystem::path& directory) {
          // Takes the space available to an unprivileged process, which can be less than all free
          // space. This overload of space throws on failure, as task expects.
          return std::filesystem::space(directory).available;
      }))
{
}

bool DBCheckRequiredDiskSizeTask::isEnabled(const utils::ConfigurationManager& configuration)
{
    return configuration.getBool("Server", "DBCheckRequiredDiskSize", true);
}

void DBCheckRequiredDiskSizeTask::task()
{
    try
    {
        const auto [data, storage] = m_dataAccess();
        const auto stats = storage->getEventsStoredStats(false);
        if (!stats)
        {
            // A new installation has its storage periods but no stored events yet: nothing to estimate from, and
            // nothing wrong. Without the periods the database lacks what its own set-up writes.
            if (storage->getStorageDays())
                log().info("No events are stored yet: the required DB size is estimated once agents have sent some");
            else
                log().error("Cannot get crucial data to estimate required DB size");
            return;
        }
        DiskSizeEstimate estimator(*data, *storage, m_configuration, data->getDbmsType() == dbc::EDbmsType_MicrosoftSQL,
                                   DiskSizeEstimate::readEventFilters(m_configuration));
        const double estimate = estimator.requiredSizeGiB(*stats);
        // Converted to whole bytes, dropping any fraction, so that it can be compared with the
        // present size.
        const auto required = static_cast<std::int64_t>(estimate * kBytesPerGiB);

        const std::optional<da::DbDirectoryPaths> localPaths = data->getLocalDbTempDirPath();
        const bool local = localPaths.has_value();
        const std::int64_t present = data->getDatabaseTotalSize();
        // Also keeps the subtraction below positive, so the cast to unsigned cannot wrap.
        if (local && required > present)
        {
            const auto missing = static_cast<std::uint64_t>(required - present);
            try
            {
                // With 120 GiB required and 100 present, 20 are missing: 15 available raises the
                // notification, exactly 20 does not. The volume is read before the pointer is
                // tested, so an unreadable one ends the run even without a receiver.
                if (missing > m_volumeSpace(localPaths->datadir) && m_notifications != nullptr)
                    m_notifications->onTooLargeEstimatedDbSize(localPaths->datadir, missing);
            }
            catch (const std::filesystem::filesystem_error& e)
            {
                log().errorWithException(e, "Cannot obtain database size");
                return;
            }
        }

        const da::StoredEventsStats& shown = *stats;
        log().info("Estimate of required complete DB size: {:.2f} GiB (avg endpoints: {}, max endpoints: {}, daily "
                   "events: {}, avg per endpoint: {}) storage days: {}, X factor: {}, bing_logs: {:.2f} GiB)",
                   estimate, shown.avgEndpoints, shown.maxEndpoints, shown.dailyEvents, shown.avgPerEndpoint,
                   shown.storageDays, estimator.xFactor(), estimator.binLogsEstimateGiB());
        // Only chooses the word in the log line; whether the volume was checked depended on the
        // local paths found above.
        const bool serverLocal = std::get<0>(m_dataAccess())->isDbServerLocal();
        // A temporary size that cannot be had is shown as 0.00 rather than dropping the line.
        log().info("Current complete {} DB size: {:.2f} GiB (tables: {:.2f}, tmp: {:.2f}, inno_logs: {:.2f}, bin_logs: "
                   "{:.2f})",
                   serverLocal ? "local" : "remote", bytesToGiB(present), bytesToGiB(data->getDbDataSize()),
                   bytesToGiB(data->getDbTempDataSize().value_or(0)), bytesToGiB(data->getRedoLogSize()),
                   bytesToGiB(data->getBinLogsSize()));
    }
    catch (const dbc::SQLException& e)
    {
        // Ends this run only; the figures are read afresh in the next one.
        dbc::errorLocalized(log(), e);
    }
}

}  // namespace tasks

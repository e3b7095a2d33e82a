/*
 * Estimates the disk space in GiB that the event database needs, from the storage days and the
 * daily number of events. The table size is scaled by a factor for filtered-out events, and
 * temporary data, redo log and binary logs are added unscaled.
 */
#include "tasks/database/DiskSizeEstimate.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "common/config/ConfigurationManager.h"
#include "db/access/IDatabaseServerData.h"
#include "db/access/IPurgeData.h"

namespace tasks
{

namespace
{

constexpr std::int64_t kSecondsPerDay = 86400;

}  // namespace

// msSql only picks the default of m_xFactor; the growth step depends on the type the server itself
// reports. Both data areas are held by reference and must outlive this object.
DiskSizeEstimate::DiskSizeEstimate(da::IDatabaseServerData& server, da::IPurgeData& storage,
                                   const utils::ConfigurationManager& configuration, bool msSql,
                                   std::uint32_t eventFilters)
    : m_data(server),
      m_storage(storage),
      m_eventFilters(eventFilters),
      m_xFactor(configuration.getDouble("DiskSizeEstimate.XFactor", msSql ? 0.039 : 0.035)),
      m_binLogFactor(configuration.getDouble("DiskSizeEstimate.BinLogFactor", 0.5)),
      m_fileSystemFilter(configuration.getDouble("DiskSizeEstimate.FileSystemFilter", 0.6)),
      m_registryFilter(configuration.getDouble("DiskSizeEstimate.RegistryFilter", 0.4)),
      m_allEventsFilter(configuration.getDouble("DiskSizeEstimate.AllEventsFilter", 0.2))
{
}

// Both -1 and 0xFFFFFFFF mean that all bits are set. Otherwise only 0 to 32767 is accepted, and
// anything else throws.
std::uint32_t DiskSizeEstimate::readEventFilters(const utils::ConfigurationManager& configuration)
{
    const std::int64_t value = configuration.getInt64AtPath("Server.filterOutDatabaseEvents", 0);
    if (value == -1 || value == 0xFFFFFFFFLL)
        return 0xFFFFFFFFu;
    if (value < 0 || value > 32767)
        throw std::runtime_error("not supported value to initialize event filters!");
    return static_cast<std::uint32_t>(value);
}

// Both bits together have a factor of their own: by default 0.2, not the product 0.6 * 0.4 = 0.24.
double DiskSizeEstimate::filterFactor() const noexcept
{
    const bool fileSystem = (m_eventFilters & 1u) != 0;
    const bool registry = (m_eventFilters & 2u) != 0;
    if (fileSystem && registry)
        return m_allEventsFilter;
    if (fileSystem)
        return m_fileSystemFilter;
    if (registry)
        return m_registryFilter;
    return 1.0;
}

double DiskSizeEstimate::requiredSizeGiB(const da::StoredEventsStats& stats)
{
    // Days are widened to 64 bits before multiplying. For 30 days of 1000000 events and a factor
    // of 0.039 this gives 30000000 * 0.039 / 86400, about 13.54 GiB.
    double tables = static_cast<double>(static_cast<std::int64_t>(stats.storageDays) * stats.dailyEvents) * m_xFactor /
                    kSecondsPerDay;
    const std::optional<std::uint32_t> step =
        m_data.getDbmsType() == dbc::EDbmsType_MicrosoftSQL ? m_data.getGrowthStep("events") : std::nullopt;
    if (step)
    {
        // Raised to the next whole growth unit above it; without a unit there is nothing to round to.
        const double unit = static_cast<double>(static_cast<std::uint32_t>(stats.storageDays) * *step) / 1024.0;
        // With 30 days and a step of 64 the unit is 30 * 64 / 1024 = 1.875, so 13.54 becomes 8 *
        // 1.875 = 15 GiB. An exact multiple also moves up by one unit.
        if (unit > 0)
            tables = (std::floor(tables / unit) + 1) * unit;
    }
    const double temporary = bytesToGiB(m_data.getDbTempDataSize().value_or(0));
    const double redo = bytesToGiB(m_data.getRedoLogSize());
    return temporary + tables * filterFactor() + redo + binLogsEstimateGiB();
}

double DiskSizeEstimate::binLogsEstimateGiB()
{
    const auto stats = m_storage.getEventsStoredStats(false);
    const double present = bytesToGiB(m_data.getBinLogsSize());
    const da::TransactionLogSettings transactionLog = m_data.getTransactionLogSettings();
    const std::optional<std::int32_t>& retentionDays = transactionLog.retentionDays;
    if (transactionLog.kept && retentionDays && stats)
    {
        const double expected =
            static_cast<double>(stats->dailyEvents) * m_xFactor / kSecondsPerDay * m_binLogFactor * *retentionDays;
        // The larger value wins, so logs that already exceed the expected size are still counted
        // in full.
        return std::max(expected, present);
    }
    return present;
}

}  // namespace tasks

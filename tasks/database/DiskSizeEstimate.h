#pragma once

#include <cstdint>

#include "db/access/DataAccessRecords.h"

namespace utils
{
class ConfigurationManager;
}

namespace da
{
class IDatabaseServerData;
class IPurgeData;
}  // namespace da

namespace tasks
{

// How large the database grows when the events of the whole storage period are kept, from the stored
// events statistics, configurable factors and the sizes of the database's logs.
class DiskSizeEstimate
{
public:
    // server answers the sizes of the database's files and logs, storage the stored events statistics.
    // eventFilters: bit 0 file-system events filtered out, bit 1 registry events filtered out.
    DiskSizeEstimate(da::IDatabaseServerData& server, da::IPurgeData& storage,
                     const utils::ConfigurationManager& configuration, bool msSql, std::uint32_t eventFilters);

    // Server.filterOutDatabaseEvents: 0 to 32767, or all ones; std::runtime_error for anything else.
    static std::uint32_t readEventFilters(const utils::ConfigurationManager& configuration);

    double requiredSizeGiB(const da::StoredEventsStats& stats);
    double binLogsEstimateGiB();
    double xFactor() const noexcept { return m_xFactor; }
    double filterFactor() const noexcept;

private:
    da::IDatabaseServerData& m_data;
    da::IPurgeData& m_storage;
    std::uint32_t m_eventFilters;
    double m_xFactor;
    double m_binLogFactor;
    double m_fileSystemFilter;
    double m_registryFilter;
    double m_allEventsFilter;
};

inline constexpr double kBytesPerGiB = 1024.0 * 1024.0 * 1024.0;

inline double bytesToGiB(std::int64_t bytes)
{
    return static_cast<double>(bytes) / kBytesPerGiB;
}

}  // namespace tasks

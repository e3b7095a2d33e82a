#pragma once

#include <functional>
#include <memory>

#include "db/access/DataAreaSupplier.h"
#include "tasks/database/ClockedPeriodicTask.h"

namespace utils
{
class ConfigurationManager;
}

namespace da
{
class IDatabaseServerData;
class IPerformanceStatsData;
}  // namespace da

namespace tasks
{

// Records every few hours the size of the database's data and temporary data and the capacity and free
// space of their volumes, each as one row of the server statistics.
class DBSizeMeasurmentTask : public tasks::ClockedPeriodicTask
{
public:
    // The server's sizes and paths, and the statistics the figures go to, of one object per call.
    using DataAccessSupplier = da::DataAreasSupplier<da::IDatabaseServerData, da::IPerformanceStatsData>;

    // The figures' measurement types.
    enum Measurement : std::int32_t
    {
        DataVolumeFree = 10,
        TempVolumeFree = 11,
        DataVolumeCapacity = 12,
        DataSize = 13,
        TempDataSize = 14,
        TempVolumeCapacity = 15,
    };

    // The interval is Server.DBSizeMeasurmentTaskInterval; the first run is due at once.
    DBSizeMeasurmentTask(IReporting& reporting, DataAccessSupplier dataAccess,
                         const utils::ConfigurationManager& configuration, utils::ITimeSource& clock);
    ~DBSizeMeasurmentTask() override = default;

    // Registered only when this is true.
    static bool isEnabled(const utils::ConfigurationManager& configuration);

    void task();

private:
    void measure();
    void record(std::uint64_t bytes, std::int32_t type);

    DataAccessSupplier m_dataAccess;
};

}  // namespace tasks

#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "db/access/DataAreaSupplier.h"
#include "tasks/database/ClockedPeriodicTask.h"

namespace utils
{
class ConfigurationManager;
}
namespace tasks
{
class IDbNotifications;
}  // namespace tasks

namespace da
{
class IDatabaseServerData;
class IPurgeData;
}  // namespace da

namespace tasks
{

// Every hour compares the database's expected complete size with its present size and with the free space
// of the volume that holds it; raises a console notification when the volume cannot take the growth.
class DBCheckRequiredDiskSizeTask : public tasks::ClockedPeriodicTask
{
public:
    // The server's sizes and paths, and the stored events statistics, of one object per call.
    using DataAccessSupplier = da::DataAreasSupplier<da::IDatabaseServerData, da::IPurgeData>;
    // The bytes free for the database on the volume that holds a directory; throws
    // std::filesystem::filesystem_error when the volume cannot be read.
    using VolumeSpace = std::function<std::uintmax_t(const std::filesystem::path&)>;

    // notifications may be null (nothing is raised). The interval is Server.DBCheckRequiredDiskSizeInterval;
    // the first run is due at once. Without volumeSpace the volume's own available space is read.
    DBCheckRequiredDiskSizeTask(IReporting& reporting, DataAccessSupplier dataAccess,
                                const utils::ConfigurationManager& configuration,
                                tasks::IDbNotifications* notifications, utils::ITimeSource& clock,
                                VolumeSpace volumeSpace = {});
    ~DBCheckRequiredDiskSizeTask() override = default;

    // Registered only when this is true.
    static bool isEnabled(const utils::ConfigurationManager& configuration);

    void task();

private:
    DataAccessSupplier m_dataAccess;
    const utils::ConfigurationManager& m_configuration;
    tasks::IDbNotifications* m_notifications;
    VolumeSpace m_volumeSpace;
};

}  // namespace tasks

#pragma once

#include <functional>
#include <memory>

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
class IDataAccess;
}

// Every hour compares the database's expected complete size with its present size and with the free space
// of the volume that holds it; raises a console notification when the volume cannot take the growth.
class DBCheckRequiredDiskSizeTask : public tasks::ClockedPeriodicTask
{
public:
    using DataAccessSupplier = std::function<std::shared_ptr<da::IDataAccess>()>;

    // notifications may be null (nothing is raised). The interval is Server.DBCheckRequiredDiskSizeInterval;
    // the first run is due at once.
    DBCheckRequiredDiskSizeTask(IReporting& reporting, DataAccessSupplier dataAccess,
                                const utils::ConfigurationManager& configuration,
                                tasks::IDbNotifications* notifications,
                                utils::ITimeSource& clock = utils::defaultTimeSource());
    ~DBCheckRequiredDiskSizeTask() override = default;

    // Registered only when this is true.
    static bool isEnabled(const utils::ConfigurationManager& configuration);

    void task();

private:
    DataAccessSupplier m_dataAccess;
    const utils::ConfigurationManager& m_configuration;
    tasks::IDbNotifications* m_notifications;
};

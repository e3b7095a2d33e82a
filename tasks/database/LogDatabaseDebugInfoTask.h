#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "db/access/DataAreaSupplier.h"
#include "tasks/database/ClockedPeriodicTask.h"
#include "tasks/database/PurgeLogger.h"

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

// Every few hours writes the state of the database into text files of the "Logs" folder of the application
// data folder, for later diagnosis: table dumps, the saved event counters, the data folder's files, the
// partitions and tables, the database's folders and the data collection profile.
class LogDatabaseDebugInfoTask : public tasks::ClockedPeriodicTask
{
public:
    using BodyWriter = std::function<void(std::ofstream&)>;
    // The server's tables, files and partitions, and the saved event counters, of one object per run.
    using Data = da::DataAreasSupplier<da::IDatabaseServerData, da::IPerformanceStatsData>;

    // The interval is Server.LogDatabaseDebugMessagesPeriodInHours; the first run is due at once.
    LogDatabaseDebugInfoTask(IReporting& reporting, Data data, const utils::ConfigurationManager& configuration,
                             utils::ITimeSource& clock);
    ~LogDatabaseDebugInfoTask() override = default;

    // Both debug-information tasks exist only when this is true.
    static bool isEnabled(const utils::ConfigurationManager& configuration);
    // Server.LogDatabaseDebugMessagesPeriodInHours (4) hours.
    static utils::Ticks readInterval(const utils::ConfigurationManager& configuration);

    void task();
    void writeDailyDatabaseConfigLogs(da::IDatabaseServerData& server);
    void writeLogFile(const std::string& fileName, const std::string& header, const BodyWriter& body);

    const std::filesystem::path& logDirectory() const noexcept { return m_logDirectory; }

private:
    Data m_data;
    const utils::ConfigurationManager& m_configuration;
    std::filesystem::path m_logDirectory;
};

// In cloud mode: passes the new purge rows of the database debug table to a purge logger, which writes the
// purge progress into the server log.
class LogDatabaseDebugInfoCloudTask : public tasks::ClockedPeriodicTask
{
public:
    LogDatabaseDebugInfoCloudTask(IReporting& reporting, da::DataAreaSupplier<da::IDatabaseServerData> server,
                                  utils::Ticks interval, utils::ITimeSource& clock);
    ~LogDatabaseDebugInfoCloudTask() override = default;

    void task();
    const tasks::PurgeLogger& purgeLogger() const noexcept { return m_purgeLogger; }

private:
    da::DataAreaSupplier<da::IDatabaseServerData> m_server;
    tasks::PurgeLogger m_purgeLogger;
};

}  // namespace tasks

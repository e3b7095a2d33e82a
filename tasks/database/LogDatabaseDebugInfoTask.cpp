/*
 * Two periodic tasks that bring the state of the database out for diagnosis. The first replaces a
 * set of text files in the log folder on each run: table dumps come straight from the data area,
 * and the other files go through one helper that writes a header, lets a callback fill in the rows
 * and keeps a database error from stopping the files after it. The second writes no files. It
 * hands rows of the debug table to a purge logger and takes the lower time bound of its next query
 * from that same logger.
 */
#include "tasks/database/LogDatabaseDebugInfoTask.h"

#include <memory>
#include <system_error>
#include <tuple>

#include <fmt/format.h>
#include <fmt/ostream.h>

#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "common/system/PrivateFiles.h"
#include "db/SQLException.h"
#include "db/access/IDatabaseServerData.h"
#include "db/access/IPerformanceStatsData.h"
#include "db/statements/RetrySqlCall.h"

namespace tasks
{

namespace
{

// MySQL's "table doesn't exist".
constexpr std::int32_t kNoSuchTable = 1146;

// Dumped in this order on each run; a name that the database does not know is skipped in task().
constexpr const char* kDumpedTables[] = {"config",       "background_task", "debug_table",  "perf_stats",
                                         "daily_events", "purge_status",    "notifications"};

// The header line of the counters file. The values under it are written by index and carry no
// names, so the order here has to match the order of the counters in da::StatisticsInfo.
constexpr const char* kEventKinds =
    "Total,File,Registry,Tcp,Http,Dns,Process,CodeInjection,Dll,Traffic,Info,Metadata,Repunet,OriginUrl,Alarm,"
    "UserActivity,Wmi,AmsiTrigger,ModuleDrop,OpenProcess,TrafficSize,TrafficInterval,Execution,Subprocess,"
    "Connection,LoadUnloadDriver,SystemApiCall,MultipleFilesChanged,Other";

}  // namespace

// The base class is built before the members, so the lambda may only capture this here; task()
// uses members that do not exist until the constructor is done.
LogDatabaseDebugInfoTask::LogDatabaseDebugInfoTask(IReporting& reporting, Data data,
                                                   const utils::ConfigurationManager& configuration,
                                                   utils::ITimeSource& clock)
    : tasks::ClockedPeriodicTask([this] { task(); }, reporting, "LogDatabaseDebugInfoTask", readInterval(configuration),
                                 clock.now(), clock),
      m_data(std::move(data)),
      m_configuration(configuration),
      m_logDirectory(configuration.appDataDirectory(true) / "Logs")
{
}

bool LogDatabaseDebugInfoTask::isEnabled(const utils::ConfigurationManager& configuration)
{
    return configuration.getBool("Server", "LogDatabaseDebugInfo", true);
}

utils::Ticks LogDatabaseDebugInfoTask::readInterval(const utils::ConfigurationManager& configuration)
{
    // The cast makes the product 64-bit, so a large number of hours is not multiplied in int. The
    // default of 4 gives four times kTicksPerHour.
    return utils::Ticks(
        static_cast<std::int64_t>(configuration.getInt("Server", "LogDatabaseDebugMessagesPeriodInHours", 4)) *
        utils::kTicksPerHour);
}

void LogDatabaseDebugInfoTask::writeLogFile(const std::string& fileName, const std::string& header,
                                            const BodyWriter& body)
{
    // Truncating means that a file holds the result of the latest run only, not a history.
    std::ofstream out(m_logDirectory / fileName, std::ios::out | std::ios::trunc);
    if (!out)
    {
        // A file that cannot be opened costs only itself: the caller goes on with the next one.
        log().error("Failed to write to {} in LogDatabaseDebugInfoTask", fileName);
        return;
    }
    // The header goes out before the query runs, so a file with nothing but a header means that
    // there were no rows or that the query failed; the log tells which.
    out << header << "\n";
    try
    {
        body(out);
    }
    catch (const dbc::SQLException& e)
    {
        // What was written before the error stays; the next file is still written.
        log().error("Unable to fetch data in LogDatabaseDebugInfoTask: {} ({}). Error code: {}", e.describe(true),
                    fileName, e.getErrorCode());
    }
}

void LogDatabaseDebugInfoTask::task()
{
    // The supplier is called once, so the whole run works on one set of data areas. The two
    // references below point into this object, which therefore has to live until the end of the
    // run.
    const auto areas = m_data();
    const std::shared_ptr<da::IDatabaseServerData>& data = std::get<0>(areas);
    const std::shared_ptr<da::IPerformanceStatsData>& performance = std::get<1>(areas);
    std::error_code error;
    if (!std::filesystem::is_directory(m_logDirectory, error))
    {
        // The server's log folder: open to the service user alone, whoever makes it first.
        utils::createPrivateDirectory(m_logDirectory, error);
        // Checked again because creation can fail without leaving a folder, for instance when a
        // plain file already has that name. Without the folder nothing below can be written, so
        // the run ends here.
        if (error || !std::filesystem::is_directory(m_logDirectory))
        {
            log().logErrorCode(error, "Unable to create directory in LogDatabaseDebugInfoTask");
            return;
        }
    }

    for (const char* table : kDumpedTables)
    {
        try
        {
            // The dump writes its own file and does not pass through writeLogFile, which is why
            // database errors need their own handling here.
            data->dumpTable(table, m_logDirectory);
        }
        catch (const dbc::SQLException& e)
        {
            // Tables of features this database does not have are left out; any other error ends the run.
            if (e.getErrorCode() != kNoSuchTable)
                throw;
            log().debug("LogDatabaseDebugInfoTask: no table {} to dump", table);
        }
    }

    writeLogFile("server_performance_info.log", kEventKinds, [&](std::ofstream& out) {
        // With no saved counters a default-constructed record takes their place, so an empty
        // optional is never read.
        const da::StatisticsInfo info = performance->getServerPerformanceInfo().value_or(da::StatisticsInfo{});
        // One line of whole numbers with a comma before each but the first: 5, 0 and 7 become
        // "5,0,7".
        for (std::size_t i = 0; i < info.size(); ++i)
            fmt::print(out, "{}{}", i == 0 ? "" : ",", static_cast<std::int64_t>(info[i]));
    });
    writeLogFile("data_directory_content.log", "File name,File size[B]", [&](std::ofstream& out) {
        data->enumerateDbTempDirFiles(
            [&](const da::DbDataDirContent& file) { fmt::print(out, "{},{}\n", file.fileName, file.fileSize); });
    });
    writeLogFile("partitions_list.log", "Table name,Partition number,Boundary", [&](std::ofstream& out) {
        data->getPartitions([&](const da::Partition& partition) {
            fmt::print(out, "{},{},{}\n", partition.tableName, partition.partitionNumber, partition.boundary);
        });
    });
    writeLogFile("tables_list.log", "Table name,Table size[B]", [&](std::ofstream& out) {
        data->getDbTables(
            [&](const da::DbTable& table) { fmt::print(out, "{},{}\n", table.tableName, table.tableSize); });
    });
    writeDailyDatabaseConfigLogs(*data);
}

void LogDatabaseDebugInfoTask::writeDailyDatabaseConfigLogs(da::IDatabaseServerData& server)
{
    // When the server gives no local paths, the file keeps only its header.
    writeLogFile("db_conf_paths.log", "tmpdir, datadir", [&](std::ofstream& out) {
        // A path writes itself in double quotes, a quote or an ampersand inside escaped with an ampersand.
        if (const std::optional<da::DbDirectoryPaths> paths = server.getLocalDbTempDirPath())
            out << paths->tmpdir << ", " << paths->datadir << "\n";
    });
    writeLogFile("data_collection_profile.log", "filterOutDatabaseEvents, filterProcessWithoutEvents",
                 [&](std::ofstream& out) {
                     // The filter mask is printed in binary with its prefix so that single bits
                     // can be read off: 3 appears as 0b11, which is file-system and registry
                     // events both filtered out.
                     fmt::print(out, "{:#b}, {}\n", m_configuration.getUIntAtPath("Server.filterOutDatabaseEvents", 0),
                                m_configuration.getBool("Server", "FilterProcessesWithoutEvents", false));
                 });
}

// The logger starts at the present time, so purge rows written before this task was built are not
// reported. It is given log() of the base class, which is already built at this point.
LogDatabaseDebugInfoCloudTask::LogDatabaseDebugInfoCloudTask(IReporting& reporting,
                                                             da::DataAreaSupplier<da::IDatabaseServerData> server,
                                                             utils::Ticks interval, utils::ITimeSource& clock)
    : tasks::ClockedPeriodicTask([this] { task(); }, reporting, "LogDatabaseDebugInfoCloudTask", interval, clock.now(),
                                 clock),
      m_server(std::move(server)),
      m_purgeLogger(log(), clock.now())
{
}

void LogDatabaseDebugInfoCloudTask::task()
{
    try
    {
        // The bound is read before the query starts and moves on as the callback accepts rows.
        // Rows handed over before an error are not reported twice, as the logger drops ids it has
        // already passed.
        m_server()->getDatabaseDebugInfoSince(
            m_purgeLogger.entryTime(), [this](const da::DebugTableEntry& entry) { m_purgeLogger.process(entry); }, {0});
    }
    catch (const dbc::SQLException& e)
    {
        // The next run starts again from the same time.
        dbc::errorLocalized(log(), e);
    }
}

}  // namespace tasks

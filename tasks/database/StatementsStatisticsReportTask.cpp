/*
 * Two periodic tasks that publish how often and how long the SQL statements ran. Both take a
 * limited report from the shared statistics manager. The first rewrites one file per period, named
 * after the period's start, and clears the counters only once the period is over, so the file
 * grows more complete from run to run; it also deletes old files and dumps the running queries.
 * The second writes the report into the server log and clears the counters on each run. Clearing
 * affects the manager itself, so anything else that reads its totals sees them restart.
 */
#include "tasks/database/StatementsStatisticsReportTask.h"

#include <chrono>
#include <fstream>
#include <string>

#include <fmt/format.h>
#include <fmt/ostream.h>

#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "common/utils/TimestampText.h"
#include "db/SQLException.h"
#include "db/access/IDatabaseServerData.h"
#include "db/decorators/IStatementsStatisticsManager.h"
#include "db/statements/ESqlStatement.h"

namespace tasks
{

namespace
{

constexpr const char* kSection = "StatementsStatistics";

dbc::ReportLimits reportLimits(const utils::ConfigurationManager& configuration)
{
    // Both limits are switched on together; the defaults are 50 rows and 90 percent of the time.
    dbc::ReportLimits limits;
    limits.limitRows = true;
    limits.maxRows = configuration.getUIntAtPath("StatementsStatistics.ReportTopRecordsLimit", 50);
    limits.limitTimeShare = true;
    limits.maxTimePercentage = configuration.getUIntAtPath("StatementsStatistics.ReportTimePercentageLimit", 90);
    return limits;
}

void writeRow(std::ostream& out, std::string_view name, std::int64_t time, std::int64_t calls, std::int64_t errors,
              const dbc::StatementsStatisticsReport& report, bool formatted)
{
    // Times arrive in ticks. 2 s over 4 calls is an average of 500 ms, and in a report of 8 s in
    // total it is a time share of 25 percent.
    const double seconds = static_cast<double>(time) / utils::kTicksPerSecond;
    // A statement without calls, and below a report without time or calls, shows 0 instead of
    // dividing by zero.
    const double average = calls == 0 ? 0.0 : seconds * 1000 / static_cast<double>(calls);
    const double reportSeconds = static_cast<double>(report.totalTime) / utils::kTicksPerSecond;
    const double timeShare = report.totalTime == 0 ? 0.0 : seconds * 100 / reportSeconds;
    const double callShare =
        report.totalCalls == 0 ? 0.0 : static_cast<double>(calls) * 100 / static_cast<double>(report.totalCalls);
    // Each row starts with the line break instead of ending with one, since the header is written
    // without one. The widths of 50 and 20 must stay equal to those of the header in writeReport
    // for the columns to line up.
    if (formatted)
        fmt::print(out, "\n{:<50}{:>20.3f}{:>20.3f}{:>20.2f}{:>20}{:>20.2f}{:>20}", name, seconds, average, timeShare,
                   calls, callShare, errors);
    else
        fmt::print(out, "\n{}\t{:.6}\t{:.3}\t{:.2}\t{}\t{:.2}\t{}", name, seconds, average, timeShare, calls, callShare,
                   errors);
}

// The manager counts what its connections have not handed over yet only once it gathers them, so it
// gathers first: what was counted before the clearing never shows in the next period.
void clearStatistics(dbc::IStatementsStatisticsManager& statistics)
{
    statistics.getTotalStatistics();
    statistics.resetTotals();
}

std::string periodText(utils::TimePoint start)
{
    // Built from the start of the period alone, so it stays the same for each run within the
    // period and the runs meet in one file.
    return utils::formatTimestamp(start, "{:%Y-%m-%d_%H%M%S}", false, true);
}

}  // namespace

// The interval is read once, here, so a change to it needs a new task object; the other settings
// are read again on each run.
StatementsStatisticsReportTask::StatementsStatisticsReportTask(IReporting& reporting,
                                                               const utils::ConfigurationManager& configuration,
                                                               dbc::IStatementsStatisticsManager& statistics,
                                                               da::DataAreaSupplier<da::IDatabaseServerData> server,
                                                               utils::ITimeSource& clock)
    : tasks::ClockedPeriodicTask(
          [this] { task(); }, reporting, "StatementsStatisticsReportTask",
          configuration.getDuration(kSection, "ReportUpdateInterval", utils::Ticks(30 * utils::kTicksPerSecond)),
          clock.now(), clock),
      m_configuration(configuration),
      m_statistics(statistics),
      m_periodStart(clock.now()),
      m_server(std::move(server))
{
}

std::filesystem::path StatementsStatisticsReportTask::reportFolder() const
{
    return m_configuration.appDataDirectory(true) / "StatementsStatistics";
}

void StatementsStatisticsReportTask::writeReport(std::ostream& out, const dbc::StatementsStatisticsReport& report,
                                                 bool formatted, bool includeTotal, utils::TimePoint now)
{
    fmt::print(out, "last modified: {}\n", utils::formatTimestamp(now, "{:%Y-%m-%d %H:%M:%S}", false, true));
    if (formatted)
        fmt::print(out, "{:<50}{:<20}{:<20}{:<20}{:<20}{:<20}{:<20}", "statement", "total time [s]", "avg time [ms]",
                   "time percentage", "calls", "calls percentage", "errors");
    else
        fmt::print(out, "{}\t{}\t{}\t{}\t{}\t{}\t{}", "statement", "total time [s]", "avg time [ms]", "time percentage",
                   "calls", "calls percentage", "errors");
    for (const auto& row : report.rows)
        writeRow(out, dbc::sqlStatementName(row.statementId), row.totalTime, row.calls, row.errors, report, formatted);
    // The total comes from the report's own sums and not from the listed rows, so the rows may add
    // up to less when the limits have cut some off.
    if (includeTotal)
        writeRow(out, "TOTAL", report.totalTime, report.totalCalls, report.totalErrors, report, formatted);
}

void StatementsStatisticsReportTask::purgeOldFiles()
{
    const utils::Ticks age =
        m_configuration.getDuration(kSection, "OldFilesPurge", utils::Ticks(31 * utils::kTicksPerDay));
    // Whole seconds, the same unit the file times are brought to below.
    const auto cutoffSeconds = (now() - age).time_since_epoch().count() / utils::kTicksPerSecond;
    try
    {
        const auto folder = reportFolder();
        // Before the first report there is no folder, and iterating over a missing one would
        // throw.
        if (!std::filesystem::exists(folder))
            return;
        // Age alone decides here: statement reports, dumps of running queries and any other
        // regular file are treated alike. Subfolders are left alone.
        for (const auto& entry : std::filesystem::directory_iterator(folder))
        {
            std::error_code error;
            if (!entry.is_regular_file(error))
                continue;
            // The file clock may count from a different epoch than the system clock, so the write
            // time has to be converted before it is compared.
            const auto written = std::chrono::file_clock::to_sys(entry.last_write_time(error));
            if (error)
                continue;
            const auto writtenSeconds =
                std::chrono::duration_cast<std::chrono::seconds>(written.time_since_epoch()).count();
            // A file that cannot be removed is passed over and comes up again on the next run.
            if (writtenSeconds <= cutoffSeconds)
                std::filesystem::remove(entry.path(), error);
        }
    }
    catch (const std::exception& e)
    {
        // Failing to tidy up is logged at debug level only and does not keep task() from writing
        // the report.
        log().logWithException(Debug, e, "StatementsStatisticsReportTask::task()");
    }
}

void StatementsStatisticsReportTask::task()
{
    if (!m_configuration.getBoolAtPath("StatementsStatistics.ReportEnabled", false))
    {
        // While reports are off, the period start and the counters are reset on each run, so the
        // first report after switching them on does not reach back over the time before.
        m_periodStart = now();
        clearStatistics(m_statistics);
        return;
    }
    purgeOldFiles();

    const bool formatted = m_configuration.getBoolAtPath("StatementsStatistics.ReportFormatted", false);
    const bool includeTotal = m_configuration.getBoolAtPath("StatementsStatistics.ReportIncludeTotal", true);
    const auto report = m_statistics.getTotalReport(reportLimits(m_configuration));

    const auto folder = reportFolder();
    const std::string period = periodText(m_periodStart);
    const auto file = folder / fmt::format("statements_statistics_{}.{}", period, formatted ? "txt" : "csv");
    std::error_code ignored;
    // The result can be ignored because a missing folder shows up right below, when the file fails
    // to open.
    std::filesystem::create_directories(folder, ignored);
    {
        // The inner block closes the stream, and so flushes the report, before the later steps
        // begin.
        std::ofstream out(file, std::ios::out | std::ios::trunc);
        if (!out)
        {
            log().error("Statements statistics report not generated. File \"{}\" could not be opened", file.string());
            // Leaves before the period can change, so the counters are kept and the next run tries
            // the same file again.
            return;
        }
        writeReport(out, report, formatted, includeTotal, now());
    }

    const utils::Ticks perFile =
        m_configuration.getDuration(kSection, "TimeIntervalPerFile", utils::Ticks(utils::kTicksPerHour));
    if (now() >= m_periodStart + perFile)
    {
        // Advances by the length of the period and not to the present time, so the boundaries do
        // not drift: with hourly files from 10:00, a run at 11:00:20 sets 11:00 as the next start.
        m_periodStart += perFile;
        clearStatistics(m_statistics);
    }

    try
    {
        // The name uses the period text taken before a possible change of period, so the dump
        // pairs with the report just written.
        m_server()->dumpRunningQueries(folder / fmt::format("running_queries_{}.txt", period));
    }
    catch (const dbc::SQLException& e)
    {
        // The report is already on disk by now, so a failed dump costs nothing else.
        log().logWithException(Debug, e, "StatementsStatisticsReportTask::task()");
    }
}

// Reads the same interval setting as the file task, but falls back to 600 seconds, or ten minutes,
// instead of 30 seconds.
StatementsStatisticsReportCloudTask::StatementsStatisticsReportCloudTask(
    IReporting& reporting, const utils::ConfigurationManager& configuration,
    dbc::IStatementsStatisticsManager& statistics, utils::ITimeSource& clock)
    : tasks::ClockedPeriodicTask(
          [this] { task(); }, reporting, "StatementsStatisticsReportCloudTask",
          configuration.getDuration(kSection, "ReportUpdateInterval", utils::Ticks(600 * utils::kTicksPerSecond)),
          clock.now(), clock),
      m_configuration(configuration),
      m_statistics(statistics)
{
}

void StatementsStatisticsReportCloudTask::task()
{
    const auto report = m_statistics.getTotalReport(reportLimits(m_configuration));
    // Saves going through the rows when the log would drop them anyway.
    if (log().passes(Info))
    {
        for (const auto& row : report.rows)
            log().info("stmt_stats:{}:{}:{}:{}", dbc::sqlStatementName(row.statementId),
                       static_cast<double>(row.totalTime) / utils::kTicksPerSecond, row.calls, row.errors);
        log().info("stmt_stats:{}:{}:{}:{}", "TOTAL", static_cast<double>(report.totalTime) / utils::kTicksPerSecond,
                   report.totalCalls, report.totalErrors);
    }
    // Done whether or not anything was logged, so each report covers just the time since the
    // previous run.
    clearStatistics(m_statistics);
}

}  // namespace tasks

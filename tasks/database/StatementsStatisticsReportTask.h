#pragma once

#include <filesystem>
#include <ostream>

#include "db/access/DataAreaSupplier.h"
#include "db/decorators/StatementStatistics.h"
#include "tasks/database/ClockedPeriodicTask.h"

namespace utils
{
class ConfigurationManager;
}

namespace da
{
class IDatabaseServerData;
}  // namespace da

namespace dbc
{
class IStatementsStatisticsManager;
}

namespace tasks
{

// Writes the statement statistics of the current file period into a report file of the application data
// folder, next to a dump of the queries the database runs at that moment, and deletes old files there.
class StatementsStatisticsReportTask : public tasks::ClockedPeriodicTask
{
public:
    // The interval is StatementsStatistics.ReportUpdateInterval (30 s); the first run is due at once.
    StatementsStatisticsReportTask(IReporting& reporting, const utils::ConfigurationManager& configuration,
                                   dbc::IStatementsStatisticsManager& statistics,
                                   da::DataAreaSupplier<da::IDatabaseServerData> server, utils::ITimeSource& clock);
    ~StatementsStatisticsReportTask() override = default;

    void task();
    static void writeReport(std::ostream& out, const dbc::StatementsStatisticsReport& report, bool formatted,
                            bool includeTotal, utils::TimePoint now);

    std::filesystem::path reportFolder() const;
    utils::TimePoint periodStart() const noexcept { return m_periodStart; }

private:
    void purgeOldFiles();

    const utils::ConfigurationManager& m_configuration;
    dbc::IStatementsStatisticsManager& m_statistics;
    utils::TimePoint m_periodStart;
    // The running queries' dump, on an object of its own per run.
    da::DataAreaSupplier<da::IDatabaseServerData> m_server;
};

// In cloud mode: the statement statistics as "stmt_stats:" lines of the server log, a new period after each.
class StatementsStatisticsReportCloudTask : public tasks::ClockedPeriodicTask
{
public:
    // The interval is StatementsStatistics.ReportUpdateInterval (600 s); the first run is due at once.
    StatementsStatisticsReportCloudTask(IReporting& reporting, const utils::ConfigurationManager& configuration,
                                        dbc::IStatementsStatisticsManager& statistics, utils::ITimeSource& clock);
    ~StatementsStatisticsReportCloudTask() override = default;

    void task();

private:
    const utils::ConfigurationManager& m_configuration;
    dbc::IStatementsStatisticsManager& m_statistics;
};

}  // namespace tasks

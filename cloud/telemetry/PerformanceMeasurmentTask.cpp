/*
 * Provides the shared frame for the load measuring tasks: the schedule, the error handling and the
 * two ways out for a value. The scheduler calls runMeasure, which calls the derived class's
 * measure, and that in turn uses report for the callback and addSample for telemetry. The
 * constructor settles once which processes count as measured, so a database that moves later is
 * not noticed.
 */
#include "cloud/telemetry/PerformanceMeasurmentTask.h"

#include <fmt/format.h>

#include "cloud/telemetry/ITelemetryClient.h"
#include "cloud/telemetry/MetricTypes.h"
#include "common/errors/LogCaught.h"
#include "common/reporting/IReporting.h"
#include "db/SQLException.h"
#include "db/access/IDatabaseServerData.h"
#include "db/statements/RetrySqlCall.h"

namespace telemetry
{

// The task body captures this before the members below are set; the first run is due only one
// interval after now.
PerformanceMeasurmentTask::PerformanceMeasurmentTask(IReporting& reporting, std::string name,
                                                     telemetry::ITelemetryClient& client,
                                                     da::DataAreaSupplier<da::IDatabaseServerData> databaseServer,
                                                     std::string dbProcessName, MeasurementCallback callback,
                                                     utils::TimePoint now, utils::ITimeSource& time)
    : utils::PeriodicTask([this] { runMeasure(); }, reporting, std::move(name), {}, kInterval, now + kInterval, time),
      m_client(client),
      m_databaseServer(std::move(databaseServer)),
      m_dbProcessName(std::move(dbProcessName)),
      m_callback(std::move(callback))
{
    if (m_databaseServer)
    {
        // A database that cannot be asked does not stop the construction: the error is logged and
        // m_dbLocal keeps its initial false, so the database counts as remote.
        try
        {
            m_dbLocal = m_databaseServer()->isDbServerLocal();
        }
        catch (const dbc::SQLException& e)
        {
            dbc::errorLocalized(reporting, e);
        }
    }
    if (m_client.getIdentification().application == telemetry::VQApplication::Server)
    {
        m_kinds.push_back({"VqServer", measurement_type::ServerCpu, measurement_type::ServerMemory});
        // The database process gets an entry only when it runs on this machine.
        if (m_dbLocal)
            m_kinds.push_back({m_dbProcessName, measurement_type::SqlServerCpu, measurement_type::SqlServerMemory});
    }
    else
    {
        // Other applications measure a single process, and both types keep the default of -1 that
        // the struct gives them.
        m_kinds.push_back({"VqAgent", -1, -1});
    }
}

PerformanceMeasurmentTask::~PerformanceMeasurmentTask()
{
    // A run uses this object's members: it must end before they go.
    waitForRun();
}

void PerformanceMeasurmentTask::runMeasure()
{
    // Handlers are tried in order, so the one for database errors must stand before the general
    // one to keep its own form of logging. Either way the run ends there, and values already
    // reported stay reported.
    try
    {
        measure();
    }
    catch (const dbc::SQLException& e)
    {
        dbc::errorLocalized(reporting(), e);
    }
    catch (const std::exception&)
    {
        utils::logCaughtException(reporting(), fmt::format("Periodic task {} failed", getName()));
    }
}

// On a server "/Network_Load" becomes "Server/Network_Load", which keeps the values of servers and
// agents under separate names.
std::string PerformanceMeasurmentTask::metricName(const char* name) const
{
    return std::string(telemetry::applicationKindText(m_client.getIdentification().application)) + name;
}

void PerformanceMeasurmentTask::report(std::uint64_t value, da::EMeasurmentType type) const
{
    // Without a callback the value is dropped here, but addSample is independent of this and still
    // reaches telemetry.
    if (m_callback)
        m_callback(value, type);
}

void PerformanceMeasurmentTask::addSample(const char* name, const std::string& key, std::uint64_t value) const
{
    // The sample holds this one observation. Merging in the client is by key, so "Inbound" and
    // "Outbound" share one metric name and stay separate entries.
    m_client.addMetric(metricName(name), telemetry::MetricsSampled(key, telemetry::Sample<long long>::ofValue(
                                                                            static_cast<long long>(value))));
}

}  // namespace telemetry

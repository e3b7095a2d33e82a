#pragma once

#include "common/utils/Ticks.h"
#include "db/access/DataAreaSupplier.h"

namespace utils
{
class ConfigurationManager;
}
class IReporting;

namespace da
{
class IIncidentsData;
}  // namespace da

namespace tasks
{

// The run of the incident auto-closing: closes the incidents the database marks as due, as the server
// itself, so no audit record is written.
class IncidentAutoClosingTaskDetails
{
public:
    static constexpr const char* taskName = "IncidentAutoClosingTask";
    static constexpr utils::Ticks defaultPeriod{36'000'000'000};  // 1 hour
    static constexpr int statusClosed = 4;
    static constexpr int reasonCancelled = 0;

    // incidents: one object per run.
    IncidentAutoClosingTaskDetails(IReporting& reporting, da::DataAreaSupplier<da::IIncidentsData> incidents);

    // Server.IncidentAutoClosingTaskPeriod; an absent or unreadable duration text gives the default.
    static utils::Ticks readPeriod(const utils::ConfigurationManager& configuration);

    // A database error leaves the run for the periodic task runner to log.
    void run();

private:
    IReporting& m_reporting;
    da::DataAreaSupplier<da::IIncidentsData> m_incidents;
};

}  // namespace tasks

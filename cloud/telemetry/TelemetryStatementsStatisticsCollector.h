#pragma once

#include "cloud/telemetry/ITelemetryCollector.h"

namespace utils
{
class ConfigurationManager;
}

namespace dbc
{
class IStatementsStatisticsManager;
}

namespace telemetry
{

// Per named statement: calls, time and failures since the previous collection (the 25 slowest and the rest
// as "MISC").
class TelemetryStatementsStatisticsCollector : public ITelemetryCollector
{
public:
    TelemetryStatementsStatisticsCollector(utils::ConfigurationManager* configuration,
                                           dbc::IStatementsStatisticsManager* statistics)
        : m_configuration(configuration), m_statistics(statistics)
    {
    }

    // Adds nothing without statement statistics.
    void collect(ITelemetryClient& client) override;
    const char* name() const override { return "TelemetryStatementsStatisticsCollector"; }

private:
    utils::ConfigurationManager* m_configuration;
    dbc::IStatementsStatisticsManager* m_statistics;
};

}  // namespace telemetry

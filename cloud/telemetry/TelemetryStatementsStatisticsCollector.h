#pragma once

#include "cloud/telemetry/ITelemetryCollector.h"

class ConfigurationManager;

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
    TelemetryStatementsStatisticsCollector(ConfigurationManager* configuration,
                                           dbc::IStatementsStatisticsManager* statistics)
        : m_configuration(configuration), m_statistics(statistics)
    {
    }

    // Adds nothing without statement statistics.
    void collect(ITelemetryClient& client) override;
    const char* name() const override { return "TelemetryStatementsStatisticsCollector"; }

private:
    ConfigurationManager* m_configuration;
    dbc::IStatementsStatisticsManager* m_statistics;
};

}  // namespace telemetry

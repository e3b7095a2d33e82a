#pragma once

#include "cloud/telemetry/ITelemetryCollector.h"

namespace utils
{
class ConfigurationManager;
}
class IReporting;

namespace da
{
class IDataAccessFactory;
}

namespace telemetry
{

// The database: version, tables, locality, yesterday's event rates, data and log sizes and the sizing factors.
class TelemetryDBCollector : public ITelemetryCollector
{
public:
    TelemetryDBCollector(IReporting& reporting, da::IDataAccessFactory& dataAccessFactory,
                         utils::ConfigurationManager& configuration);

    // Database errors end the collection; the client logs them.
    void collect(ITelemetryClient& client) override;
    const char* name() const override { return "TelemetryDBCollector"; }

private:
    IReporting& m_reporting;
    da::IDataAccessFactory& m_dataAccessFactory;
    utils::ConfigurationManager& m_configuration;
};

}  // namespace telemetry

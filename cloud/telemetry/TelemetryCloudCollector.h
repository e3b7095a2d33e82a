#pragma once

#include "cloud/telemetry/ITelemetryCollector.h"

namespace cloudutils
{
class ICloudUtils;
}

namespace telemetry
{

// How many digests the reputation client has queried.
class TelemetryCloudCollector : public ITelemetryCollector
{
public:
    explicit TelemetryCloudCollector(cloudutils::ICloudUtils* cloudUtils) : m_cloudUtils(cloudUtils) {}

    // Adds nothing without a reputation client.
    void collect(ITelemetryClient& client) override;
    const char* name() const override { return "TelemetryCloudCollector"; }

private:
    cloudutils::ICloudUtils* m_cloudUtils;
};

}  // namespace telemetry

#pragma once

#include "cloud/telemetry/ITelemetryChannel.h"

namespace telemetry
{

// The channel when telemetry is switched off: sends nothing and reports success.
class TelemetryChannelDummy : public ITelemetryChannel
{
public:
    bool send(const std::string&) override { return true; }
    bool sendAll(ITelemetryClient&, const std::function<bool()>&) override { return true; }
};

}  // namespace telemetry

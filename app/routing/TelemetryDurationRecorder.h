#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "web/handlers/IDurationRecorder.h"

namespace telemetry
{
class ITelemetryClient;
}

namespace application
{

// The handlers' durations as telemetry: one sample per call, filed under the category with the call's
// name as its key, so that calls of one method merge into one statistic.
class TelemetryDurationRecorder final : public web::IDurationRecorder
{
public:
    explicit TelemetryDurationRecorder(telemetry::ITelemetryClient& client) : m_client(client) {}

    void addDurationSample(std::string_view category, std::string name, double seconds,
                           std::int32_t outFields) override;

private:
    telemetry::ITelemetryClient& m_client;
};

}  // namespace application

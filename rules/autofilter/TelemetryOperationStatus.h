#pragma once

#include <cstdint>
#include <string>

#include "common/utils/Ticks.h"

namespace telemetry
{
class ITelemetryClient;
}
namespace utils
{
class ITimeSource;
}

namespace rules
{

// Reports the outcome and the duration of one operation as "<name>_Status" and "<name>_Duration", once:
// an explicit status, else "success" on leaving normally and "unknownError" during unwinding.
class TelemetryOperationStatus
{
public:
    // time measures the operation's duration.
    TelemetryOperationStatus(std::string name, telemetry::ITelemetryClient* client, utils::ITimeSource& time);
    ~TelemetryOperationStatus();
    TelemetryOperationStatus(const TelemetryOperationStatus&) = delete;
    TelemetryOperationStatus& operator=(const TelemetryOperationStatus&) = delete;

    void report(const std::string& status);
    void reportError(const std::string& message);

private:
    std::string m_name;
    telemetry::ITelemetryClient* m_client;
    utils::ITimeSource& m_time;
    utils::TimePoint m_start;
    bool m_reported = false;
    int m_uncaughtAtStart;
};

}  // namespace rules

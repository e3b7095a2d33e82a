#include "app/routing/TelemetryDurationRecorder.h"

#include <utility>

#include "cloud/telemetry/ITelemetryClient.h"
#include "cloud/telemetry/MetricReporting.h"

namespace application
{

void TelemetryDurationRecorder::addDurationSample(std::string_view category, std::string name, double seconds,
                                                  std::int32_t outFields)
{
    telemetry::addKeyedDurationSample(m_client, category, std::move(name), seconds, outFields);
}

}  // namespace application

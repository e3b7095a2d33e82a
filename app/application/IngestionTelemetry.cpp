#include "app/application/IngestionTelemetry.h"

#include <string>

#include "cloud/telemetry/ITelemetryClient.h"
#include "cloud/telemetry/MetricReporting.h"
#include "cloud/telemetry/MetricTypes.h"

namespace application
{

namespace
{

// One observation: count 1, and sum, minimum, maximum and mean all the value.
void addSample(telemetry::ITelemetryClient& client, std::string_view name, std::uint64_t value)
{
    client.addMetric(name,
                     telemetry::MetricSampled(telemetry::Sample<long long>::ofValue(static_cast<long long>(value))));
}

}  // namespace

void IngestionTelemetry::addEventsOfType(std::string_view counterName, std::uint64_t count)
{
    telemetry::addKeyedCount(m_client, kEventsType, std::string(counterName), static_cast<long long>(count));
}

void IngestionTelemetry::reportQueue(std::uint64_t queueLength, std::uint64_t delayCount, double delaySum,
                                     double delayMin, double delayMax)
{
    addSample(m_client, kQueueLength, queueLength);
    // The pool's delay statistics already cover the whole period: they replace the metric, never merge.
    m_client.removeMetric(kQueueDelay);
    if (delayCount == 0)
        return;
    telemetry::Sample<telemetry::Seconds> delay;
    delay.count = static_cast<std::int64_t>(delayCount);
    delay.sum = telemetry::Seconds(delaySum);
    delay.min = telemetry::Seconds(delayMin);
    delay.max = telemetry::Seconds(delayMax);
    delay.mean = telemetry::Seconds(delaySum / static_cast<double>(delayCount));
    m_client.addMetric(kQueueDelay, telemetry::MetricSampledDuration(delay));
}

void IngestionTelemetry::reportEventRate(std::uint64_t eventRate)
{
    addSample(m_client, kEventRate, eventRate);
}

}  // namespace application

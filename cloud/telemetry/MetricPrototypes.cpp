/*
 * Builds the list of metric types that agents may send, as a new set of objects on each call that
 * the caller then owns.
 */
#include "cloud/telemetry/MetricPrototypes.h"

#include "cloud/telemetry/MetricTypes.h"

namespace telemetry
{

std::vector<std::unique_ptr<MetricInterface>> createMetricPrototypes()
{
    std::vector<std::unique_ptr<MetricInterface>> prototypes;
    prototypes.push_back(std::make_unique<MetricInt>());
    prototypes.push_back(std::make_unique<MetricString>());
    prototypes.push_back(std::make_unique<MetricSampled>());
    prototypes.push_back(std::make_unique<MetricSampledDuration>());
    // Holds 1 where a default-constructed MetricCounted would hold 0, so a clone that is not
    // filled from JSON counts one occurrence.
    prototypes.push_back(std::make_unique<MetricCounted>(Counter<long long>{1}));
    prototypes.push_back(std::make_unique<MetricsCounted>());
    prototypes.push_back(std::make_unique<MetricsSampled>());
    prototypes.push_back(std::make_unique<MetricsSampledDuration>());
    prototypes.push_back(std::make_unique<MetricsString>());
    prototypes.push_back(std::make_unique<MetricsInt>());
    return prototypes;
}

}  // namespace telemetry

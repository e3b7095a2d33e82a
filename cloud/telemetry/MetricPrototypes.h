#pragma once

#include <memory>
#include <vector>

#include "cloud/telemetry/MetricInterface.h"

namespace telemetry
{

// One default instance of each type accepted from agents, in this order: MetricInt, MetricString,
// MetricSampled, MetricSampledDuration, MetricCounted, MetricsCounted, MetricsSampled,
// MetricsSampledDuration, MetricsString, MetricsInt.
std::vector<std::unique_ptr<MetricInterface>> createMetricPrototypes();

}  // namespace telemetry

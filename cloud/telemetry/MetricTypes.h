#pragma once

#include <string>

#include "cloud/telemetry/Metric.h"
#include "cloud/telemetry/Metrics.h"

namespace telemetry
{

// Short names of the thirteen metric types.
using MetricInt = Metric<Value<long long>>;
using MetricDouble = Metric<Value<double>>;
using MetricString = Metric<Value<std::string>>;
using MetricSampled = Metric<Sample<long long>>;
using MetricSampledDuration = Metric<Sample<Seconds>>;
using MetricCounted = Metric<Counter<long long>>;
using MetricsCounted = Metrics<std::string, Counter<long long>>;
using MetricsCountedDuration = Metrics<std::string, Counter<Seconds>>;
using MetricsSampled = Metrics<std::string, Sample<long long>>;
using MetricsSampledDuration = Metrics<std::string, Sample<Seconds>>;
using MetricsString = Metrics<std::string, Value<std::string>>;
using MetricsInt = Metrics<std::string, Value<long long>>;
using MetricsUmidCounted = Metrics<utils::UniqueModuleIdentifier, Counter<long long>>;

}  // namespace telemetry

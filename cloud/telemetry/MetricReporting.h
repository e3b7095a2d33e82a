#pragma once

#include <string>
#include <string_view>

#include "cloud/telemetry/ITelemetryClient.h"
#include "cloud/telemetry/MetricTypes.h"

// One-value shortcuts for the components that report telemetry: each puts one value into the matching
// metric type and hands it to the client, which stores or merges it under the name.
namespace telemetry
{

inline void addStringValue(ITelemetryClient& client, std::string_view name, std::string value)
{
    client.addMetric(name, MetricString(Value<std::string>{std::move(value)}));
}

inline void addIntValue(ITelemetryClient& client, std::string_view name, long long value)
{
    client.addMetric(name, MetricInt(Value<long long>{value}));
}

inline void addDoubleValue(ITelemetryClient& client, std::string_view name, double value)
{
    client.addMetric(name, MetricDouble(Value<double>{value}));
}

// One entry of a keyed value; the client merges the entries of a name.
inline void addKeyedIntValue(ITelemetryClient& client, std::string_view name, std::string key, long long value)
{
    client.addMetric(name, MetricsInt(std::move(key), Value<long long>{value}));
}

inline void addCount(ITelemetryClient& client, std::string_view name, long long count = 1)
{
    client.addMetric(name, MetricCounted(Counter<long long>{count}));
}

inline void addKeyedCount(ITelemetryClient& client, std::string_view name, std::string key, long long count = 1)
{
    client.addMetric(name, MetricsCounted(std::move(key), Counter<long long>{count}));
}

// One observation of a duration; the report shows the fields of outFields (default: maximum and mean).
inline void addDurationSample(ITelemetryClient& client, std::string_view name, double seconds,
                              std::int32_t outFields = Sample<Seconds>::DefaultOutFields)
{
    auto sample = Sample<Seconds>::ofValue(Seconds(seconds));
    sample.outFields = outFields;
    client.addMetric(name, MetricSampledDuration(sample));
}

// The same under a key, e.g. a route or a function name.
inline void addKeyedDurationSample(ITelemetryClient& client, std::string_view name, std::string key, double seconds,
                                   std::int32_t outFields = Sample<Seconds>::DefaultOutFields)
{
    auto sample = Sample<Seconds>::ofValue(Seconds(seconds));
    sample.outFields = outFields;
    client.addMetric(name, MetricsSampledDuration(std::move(key), sample));
}

}  // namespace telemetry

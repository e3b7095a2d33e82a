/*
 * Maps each concrete metric type to its text tag at compile time; typeName in Metric and Metrics
 * returns the name found here. The general template is declared without a body, so a metric type
 * that has no specialization fails to compile instead of getting a wrong tag.
 */
#pragma once

#include <string>

#include "cloud/telemetry/MetricElements.h"

namespace utils
{
class UniqueModuleIdentifier;
}

namespace telemetry
{

// A declaration is enough, because the tags use the metric types only as template arguments.
// Metric.h and Metrics.h include this header, so including them here would form a circle.
template <typename E>
class Metric;
template <typename K, typename E>
class Metrics;

// The type tag of each concrete metric type, as uploaded and as agents name it.
template <typename M>
struct MetricTypeTag;

template <>
struct MetricTypeTag<Metric<Value<long long>>>
{
    static constexpr const char* name = "MetricInt";
};

template <>
struct MetricTypeTag<Metric<Value<double>>>
{
    static constexpr const char* name = "MetricDouble";
};

template <>
struct MetricTypeTag<Metric<Value<std::string>>>
{
    static constexpr const char* name = "MetricString";
};

template <>
struct MetricTypeTag<Metric<Sample<long long>>>
{
    static constexpr const char* name = "MetricSampled";
};

template <>
struct MetricTypeTag<Metric<Sample<Seconds>>>
{
    static constexpr const char* name = "MetricSampledDuration";
};

template <>
struct MetricTypeTag<Metric<Counter<long long>>>
{
    static constexpr const char* name = "MetricCounted";
};

// Keyed types start with Metrics and single ones with Metric, so this tag differs from
// MetricCounted by one letter.
template <>
struct MetricTypeTag<Metrics<std::string, Counter<long long>>>
{
    static constexpr const char* name = "MetricsCounted";
};

template <>
struct MetricTypeTag<Metrics<std::string, Counter<Seconds>>>
{
    static constexpr const char* name = "MetricsCountedDuration";
};

template <>
struct MetricTypeTag<Metrics<std::string, Sample<long long>>>
{
    static constexpr const char* name = "MetricsSampled";
};

template <>
struct MetricTypeTag<Metrics<std::string, Sample<Seconds>>>
{
    static constexpr const char* name = "MetricsSampledDuration";
};

template <>
struct MetricTypeTag<Metrics<std::string, Value<std::string>>>
{
    static constexpr const char* name = "MetricsString";
};

template <>
struct MetricTypeTag<Metrics<std::string, Value<long long>>>
{
    static constexpr const char* name = "MetricsInt";
};

// The key type stays incomplete here, as it only selects the specialization.
template <>
struct MetricTypeTag<Metrics<utils::UniqueModuleIdentifier, Counter<long long>>>
{
    static constexpr const char* name = "MetricsUmidCounted";
};

}  // namespace telemetry

/*
 * Lets code act on a metric's concrete type while holding only a MetricInterface. The metric's
 * accept passes itself as its own type, and overload resolution then picks the matching visit.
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

template <typename E>
class Metric;
template <typename K, typename E>
class Metrics;

// One visit per concrete metric type; every visit does nothing unless overridden.
class MetricVisitor
{
public:
    virtual ~MetricVisitor() = default;
    // Overriding one overload hides the rest by name, so a visitor repeats them with a using
    // declaration, as SameTypeMerger in MetricCrtpBase does. A new metric type needs its own
    // overload here, or its accept does not compile.
    virtual void visit(const Metrics<utils::UniqueModuleIdentifier, Counter<long long>>&) {}
    virtual void visit(const Metrics<std::string, Value<std::string>>&) {}
    virtual void visit(const Metrics<std::string, Value<long long>>&) {}
    virtual void visit(const Metrics<std::string, Sample<Seconds>>&) {}
    virtual void visit(const Metrics<std::string, Sample<long long>>&) {}
    virtual void visit(const Metrics<std::string, Counter<Seconds>>&) {}
    virtual void visit(const Metrics<std::string, Counter<long long>>&) {}
    virtual void visit(const Metric<Counter<long long>>&) {}
    virtual void visit(const Metric<Sample<Seconds>>&) {}
    virtual void visit(const Metric<Sample<long long>>&) {}
    virtual void visit(const Metric<Value<std::string>>&) {}
    virtual void visit(const Metric<Value<double>>&) {}
    virtual void visit(const Metric<Value<long long>>&) {}
};

}  // namespace telemetry

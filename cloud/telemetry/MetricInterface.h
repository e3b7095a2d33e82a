#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/json/JsonValue.h"

namespace utils
{
class ISerializer;
}

namespace telemetry
{

class MetricVisitor;

// A typed metric. Owned through unique pointers; whoever stores a metric stores a clone.
class MetricInterface
{
public:
    virtual ~MetricInterface() = default;
    // Folds the other metric into this one; a metric of another concrete type changes nothing.
    virtual void merge(const MetricInterface& other) = 0;
    virtual std::unique_ptr<MetricInterface> clone() const = 0;
    // The type tag ("MetricInt", "MetricsSampled", ...).
    virtual const char* typeName() const = 0;
    // Writes the metric's value as one JSON value at the writer's position.
    virtual void serialize(utils::ISerializer& serializer) const = 0;
    // Replaces the content from the JSON value; false when it is null or does not fit. A duration
    // object with a non-text unit or a non-number value throws JsonParserError.
    virtual bool fromJson(const utils::JsonValuePtr& value) = 0;
    // The upload texts of this metric under the name.
    virtual std::vector<std::string> toJsonEntries(std::string_view name) const = 0;
    virtual void accept(MetricVisitor& visitor) const = 0;
};

using MetricPtr = std::unique_ptr<MetricInterface>;

}  // namespace telemetry

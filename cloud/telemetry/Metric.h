/*
 * Wraps a single element as a metric and forwards each operation to the element functions, so the
 * behaviour that differs between kinds is chosen by the type E alone. The base class supplies
 * clone, accept and merge, and its merge calls mergeFrom only when both metrics have the same E.
 */
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cloud/telemetry/ElementCodec.h"
#include "cloud/telemetry/MetricCrtpBase.h"
#include "cloud/telemetry/MetricTypeTag.h"
#include "common/serialization/JsonSerializer.h"

namespace telemetry
{

// A metric of one element.
template <typename E>
class Metric : public MetricCrtpBase<Metric<E>>
{
public:
    using Element = E;

    Metric() = default;
    explicit Metric(E element) : m_element(std::move(element)) {}

    E& element() noexcept { return m_element; }
    const E& element() const noexcept { return m_element; }

    void mergeFrom(const Metric& other) { element::merge(m_element, other.m_element); }

    const char* typeName() const override { return MetricTypeTag<Metric>::name; }

    void serialize(utils::ISerializer& serializer) const override { element::serialize(serializer, m_element); }

    // A null value gives false before element::read is called, so the element keeps what it held.
    bool fromJson(const utils::JsonValuePtr& value) override { return value && element::read(value, m_element); }

    // {"NAME": EJSON} in the writer's multi-line form.
    std::vector<std::string> toJsonEntries(std::string_view name) const override
    {
        utils::JsonSerializer writer(false);
        writer.beginObject();
        writer.writeName(name);
        element::render(writer, m_element);
        writer.endObject();
        // One element makes one upload text, so the list has exactly one entry.
        return {writer.takeText()};
    }

private:
    E m_element{};
};

}  // namespace telemetry

/*
 * Array node of the JSON document model: it overrides both asArray conversions to return itself
 * and hands out its element vector by reference, so a caller such as the parser appends directly.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "common/json/JsonValue.h"

namespace utils
{

// A JSON array: elements in document order.
class JsonArray : public JsonValue
{
public:
    explicit JsonArray(std::uint64_t line = 0) noexcept : JsonValue(Array, line) {}

    JsonArray& asArray() override { return *this; }
    const JsonArray& asArray() const override { return *this; }

    std::vector<JsonValuePtr>& elements() noexcept { return m_elements; }
    const std::vector<JsonValuePtr>& elements() const noexcept { return m_elements; }

private:
    std::vector<JsonValuePtr> m_elements;
};

}  // namespace utils

#pragma once

#include <cstdint>

namespace rules
{

// The size of an engine's condition table: all conditions, and those of them that compare a property.
struct EngineStatistics
{
    std::uint64_t conditions = 0;
    std::uint64_t comparators = 0;

    friend bool operator==(const EngineStatistics&, const EngineStatistics&) = default;
};

}  // namespace rules

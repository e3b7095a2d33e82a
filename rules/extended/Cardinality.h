#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vqr::threshold
{

// How many distinct values of each alarm property a threshold window must hold before it counts,
// and the largest of those numbers. Every number is at least 1.
struct Cardinality
{
    static constexpr std::size_t propertyCount = 9;

    std::array<std::uint32_t, propertyCount> values{1, 1, 1, 1, 1, 1, 1, 1, 1};
    std::uint32_t maximum = 1;

    // Sets one property's number and raises the maximum to it when larger. An index outside the
    // nine properties is ignored, so that a stray stored row cannot write past them.
    void set(std::size_t index, std::uint32_t value) noexcept;

    friend bool operator==(const Cardinality&, const Cardinality&) = default;
};

// The property names of rule documents, compared exactly: "computerName" 0, "ruleName" 1,
// "process" 2, "parentProcess" 3, "module" 4, "processCommandLine" 5,
// "parentProcessCommandLine" 6, "username" 7, "category" 8.
std::optional<std::size_t> cardinalityPropertyIndex(std::string_view name) noexcept;
std::string_view cardinalityPropertyName(std::size_t index) noexcept;

}  // namespace vqr::threshold

namespace rules
{
using Cardinality = vqr::threshold::Cardinality;
}

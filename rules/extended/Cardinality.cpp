/*
 * Keeps the per-property numbers of a threshold and translates between property names and their
 * indexes through one fixed table.
 */
#include "rules/extended/Cardinality.h"

#include <algorithm>

namespace vqr::threshold
{
namespace
{

// A name's position is its index in `Cardinality::values`, so changing the order would attach
// existing indexes to other properties.
constexpr std::array<std::string_view, Cardinality::propertyCount> propertyNames{
    "computerName", "ruleName", "process", "parentProcess", "module", "processCommandLine", "parentProcessCommandLine",
    "username",     "category",
};

}  // namespace

void Cardinality::set(std::size_t index, std::uint32_t value) noexcept
{
    if (index >= propertyCount)
        return;
    values[index] = value;
    maximum = std::max(maximum, value);
}

std::optional<std::size_t> cardinalityPropertyIndex(std::string_view name) noexcept
{
    const auto found = std::find(propertyNames.begin(), propertyNames.end(), name);
    if (found == propertyNames.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - propertyNames.begin());
}

std::string_view cardinalityPropertyName(std::size_t index) noexcept
{
    // An index past the table gives an empty name.
    return index < propertyNames.size() ? propertyNames[index] : std::string_view{};
}

}  // namespace vqr::threshold

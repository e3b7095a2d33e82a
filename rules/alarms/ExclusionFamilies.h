#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace rules
{

// SHA-1 of an exclusion definition with letter case and white space normalised away.
using DefinitionHash = std::array<std::uint8_t, 20>;

// An exclusion and the rule families it is bound to.
struct ExclusionFamilies
{
    std::int32_t exclusionId = 0;
    std::vector<std::int32_t> ruleFamilyIds;

    friend bool operator==(const ExclusionFamilies&, const ExclusionFamilies&) = default;
};

}  // namespace rules

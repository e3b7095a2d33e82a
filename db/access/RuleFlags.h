#pragma once

#include <cstdint>

namespace da
{

// The 32 flag bits stored with a rule. The database takes them as they are; what each bit means
// belongs to whoever sets it.
struct RuleFlags
{
    std::uint32_t bits = 0;

    constexpr RuleFlags() noexcept = default;
    constexpr explicit RuleFlags(std::uint32_t value) noexcept : bits(value) {}

    constexpr bool has(std::uint32_t mask) const noexcept { return (bits & mask) == mask; }

    friend constexpr bool operator==(RuleFlags, RuleFlags) noexcept = default;
};

}  // namespace da

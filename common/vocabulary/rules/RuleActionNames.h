#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace rules
{

// A rule's actions form a 32-bit mask: action number n of the table below is bit 1 << n.
inline constexpr std::size_t ruleActionCount = 31;

// The action names of the rule language, in bit order. The console shows a stored action mask with the
// same names, so the table lives here, below both.
const std::array<std::string_view, ruleActionCount>& ruleActionNames() noexcept;

}  // namespace rules

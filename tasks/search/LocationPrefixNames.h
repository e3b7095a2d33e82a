#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tasks
{

// The names of the agents' location prefixes ("%SYSTEM%", "HKLM", ...) and "%TEMP%", sorted code unit by
// code unit; built once and read-only afterwards.
const std::set<std::u16string>& locationPrefixNames();

// The location kind of a prefix name, compared exactly; none for a name that is not a prefix.
std::optional<std::uint32_t> locationKindOfPrefix(std::u16string_view name);

}  // namespace tasks

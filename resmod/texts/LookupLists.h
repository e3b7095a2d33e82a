#pragma once

#include <cstdint>
#include <string_view>

#include "resmod/runtime/BoundaryContainers.h"

namespace resmod
{
// 0 for the empty name; else the CRC-32 of the first half of its bytes (rounded down) in the upper 32 bits and of
// the rest in the lower 32 bits.
std::uint64_t nameChecksum(std::string_view name) noexcept;
// The text id of a name, 0xFFFFFFFF for a name the module does not know.
std::uint32_t textIdForName(std::string_view name) noexcept;
// The text ids of the named texts, ascending.
bool listNamedTextIds(BoundaryVector<std::uint32_t>& out) noexcept;

// The ISO 3166-1 alpha-2 codes, each with its NUL, and a final NUL.
bool listCountryCodes(korvan_modules_framework::NarrowModuleString& out) noexcept;
// The text id of a country's name (0x25000000 + its place in the list); none (0) for an unknown code.
std::uint32_t countryTextId(std::string_view code) noexcept;
}  // namespace resmod

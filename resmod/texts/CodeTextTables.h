#pragma once

#include <cstdint>
#include <optional>

namespace resmod
{
constexpr std::uint32_t kNoTextId = 0xFFFFFFFF;

// The text id of a framework module's display name; kNoTextId for a number without one.
std::uint32_t moduleNameTextIdOf(std::uint32_t moduleNumber) noexcept;

constexpr std::uint32_t kUnknownScannerTextId = 0x1600004C;
// The text id of a scanner's name; kUnknownScannerTextId for a scanner id not listed.
std::uint32_t scannerTextIdOf(std::uint32_t scannerId) noexcept;
// The text id of a web category code, kNoTextId for a code not listed.
std::uint32_t categoryTextIdOfCode(std::uint32_t category) noexcept;
// The text id of what was done with a web access, kNoTextId for an action code not listed.
std::uint32_t urlActionTextIdOf(std::uint32_t action) noexcept;

// The text id that belongs to a code of a kind (message 18014); none for a kind whose table this module does not
// carry yet, kNoTextId for a code without a text.
std::optional<std::uint32_t> textIdOfCode(std::uint32_t kind, std::uint32_t code) noexcept;
}  // namespace resmod

#pragma once

#include <cstddef>
#include <cstdint>

namespace resmod
{
// The module's own messages: 7000 for any number it does not serve, so that the dispatch passes it on.
std::uint32_t handleMessage(std::uint32_t message, const std::uint64_t* slots) noexcept;
// How many argument slots a direct call of the message carries.
std::size_t directSlotCount(std::uint32_t message) noexcept;
}  // namespace resmod

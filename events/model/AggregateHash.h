#pragma once

#include <array>
#include <cstdint>

namespace events
{

// SHA-1 that identifies the aggregation group of a sequence or threshold rule's matches.
using AggregateHash = std::array<std::uint8_t, 20>;

}  // namespace events

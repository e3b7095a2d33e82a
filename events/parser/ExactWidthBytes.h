#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "events/schema/FixedBytes.h"

namespace events
{

// A fixed-width bytes field of a record (a hash, a key) taken only when it has exactly its width. A
// field of another length is treated as absent: a short one is not padded into a different value and
// a long one is not cut into one that merely looks valid.
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> exactWidthBytes(std::string_view bytes)
{
    if (bytes.size() != N)
        return std::nullopt;
    return bundle::takeFixed<N>(bytes);
}

}  // namespace events

#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace events
{

// A hash field of a bundle record (MD5 16, SHA-1 20, SHA-256 32, aggregate hash 20 bytes): exactly its
// width, or absent. A field of any other length is taken as missing rather than cut or padded, so a
// malformed hash never names some other module, and nothing past the field is ever read.
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> exactWidthHash(std::string_view field)
{
    if (field.size() != N)
        return std::nullopt;
    std::array<std::uint8_t, N> hash{};
    std::copy_n(reinterpret_cast<const std::uint8_t*>(field.data()), N, hash.begin());
    return hash;
}

}  // namespace events

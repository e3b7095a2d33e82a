#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include <boost/uuid/uuid.hpp>

namespace bundle
{

using Sha1 = std::array<std::uint8_t, 20>;
using Sha256 = std::array<std::uint8_t, 32>;
using Md5 = std::array<std::uint8_t, 16>;

// The first N bytes of a bytes field. A shorter field is refused (nullopt): copying N bytes from it
// would read past its end. Longer fields keep their first N bytes, as agents' readers always did.
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> takeFixed(std::string_view bytes)
{
    if (bytes.size() < N)
        return std::nullopt;
    std::array<std::uint8_t, N> out{};
    std::copy_n(reinterpret_cast<const std::uint8_t*>(bytes.data()), N, out.begin());
    return out;
}

// A UUID field: exactly 16 bytes in the order of the UUID's text form; any other length is nil.
inline boost::uuids::uuid uuidOrNil(std::string_view bytes)
{
    boost::uuids::uuid uuid{};
    if (bytes.size() == uuid.size())
        std::copy_n(reinterpret_cast<const std::uint8_t*>(bytes.data()), uuid.size(), uuid.begin());
    return uuid;
}

}  // namespace bundle

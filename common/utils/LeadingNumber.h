#pragma once

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

namespace utils
{

// The decimal number a stored text begins with (an optional minus for a signed type, then digits; what
// follows is ignored). Empty without digits or when the number does not fit the type.
template <typename Integer>
std::optional<Integer> leadingNumber(std::string_view text)
{
    Integer value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc())
        return std::nullopt;
    return value;
}

}  // namespace utils

#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace api_helper
{

// One body parameter with its JSON key and the most UTF-16 code units it may hold.
struct ParameterLength
{
    const std::optional<std::string>* value;
    std::string_view key;
    std::size_t maximum;
};

// ApiError 400 (index 19, "Parameter is too long. Max size of '<key>' is <maximum>") for the first present
// value longer than its maximum, counted in UTF-16 code units.
void checkParameterLengths(std::span<const ParameterLength> parameters);

}  // namespace api_helper

#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace rules
{

// One symbolic name of an integer property ("Warning", "ApcQueue", "AppendOnly", ...).
struct NamedIntegerValue
{
    std::u16string_view name;
    std::int64_t value = 0;
};

// Sets `value` to the value of the name that equals `text` ignoring case; false when none does.
bool lookupNamedInteger(std::span<const NamedIntegerValue> names, std::u16string_view text, std::int64_t& value);

}  // namespace rules

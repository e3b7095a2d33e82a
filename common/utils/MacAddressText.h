#pragma once

#include <cstdint>
#include <string>

namespace utils
{

// "11-22-33-44-55-66": the bytes of value from the least significant upwards, six of them or eight
// when eightBytes is set, as upper-case hexadecimal joined by '-'.
std::string formatMacAddress(std::uint64_t value, bool eightBytes);

// The same for the event model's address record (a value and an EUI-64 flag), which lives above
// this library.
template <typename Record>
requires requires(const Record& r)
{
    r.value;
    r.isEui64;
}
std::string formatMacAddress(const Record& address)
{
    return formatMacAddress(static_cast<std::uint64_t>(address.value), static_cast<bool>(address.isEui64));
}

}  // namespace utils

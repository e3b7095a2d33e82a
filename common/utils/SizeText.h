#pragma once

#include <cstdint>
#include <string>

namespace utils
{

// A byte count for people: "0B", "1023B", "1.5KB", "1023.9KB", "5120TB" (one decimal, truncated).
std::u16string formatByteSize(std::uint64_t bytes);

}  // namespace utils

// A MAC address as agents report it: the bytes from the least significant upwards, six of them, or
// eight when eightBytes is set.
struct MacAddress
{
    std::uint64_t value = 0;
    bool eightBytes = false;
};

// "11-22-33-44-55-66": upper-case hexadecimal bytes joined by '-'.
std::string formatMacAddress(const MacAddress& address);

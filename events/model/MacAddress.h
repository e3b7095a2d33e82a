#pragma once

#include <cstdint>

namespace events
{

// A MAC address: the value and whether it is a 64-bit (EUI-64) address.
struct MacAddress
{
    std::uint64_t value = 0;
    bool isEui64 = false;

    bool operator==(const MacAddress&) const = default;
};

}  // namespace events

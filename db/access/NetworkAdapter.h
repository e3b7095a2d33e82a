#pragma once

#include <string>
#include <vector>

namespace da
{

// One network interface of a computer with its addresses in stored order.
struct NetworkAdapter
{
    struct Ipv4Address
    {
        std::string address;
        std::string subnetMask;
    };

    std::string macAddress;
    std::vector<Ipv4Address> ipv4Addresses;
    std::vector<std::string> ipv6Addresses;
};

}  // namespace da

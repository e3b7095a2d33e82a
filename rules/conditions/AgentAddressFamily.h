#pragma once

#include <cstdint>

namespace rules
{

// Agents report the address family number of their own operating system; events carry one family
// for all of them: 0 "Unknown", 1 "IPv4", 2 "IPv6". Header-only so the bundle parser below the rules
// can use it without linking them.
//
// platform: 0 Windows, 1 OSX, 2 Linux. Any other platform, or a number the platform does not use
// for IPv4 or IPv6, gives 0.
constexpr std::int32_t ipFamilyFromAgent(std::int32_t platform, std::int32_t addressFamily) noexcept
{
    // Unknown, IPv4, IPv6 per platform.
    constexpr std::int32_t kFamilies[3][3] = {
        {0, 2, 23},  // Windows
        {0, 2, 30},  // OSX
        {0, 2, 10},  // Linux
    };
    if (platform < 0 || platform > 2)
        return 0;
    for (std::int32_t family = 0; family < 3; ++family)
    {
        if (kFamilies[platform][family] == addressFamily)
            return family;
    }
    return 0;
}

}  // namespace rules

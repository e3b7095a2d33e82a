#pragma once

#include <cstdint>

namespace da
{

// The version an agent reports in its status poll: three version numbers and the kind of file hash
// it computes.
struct AgentVersionNumbers
{
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t build = 0;
    std::int32_t fileHashType = 0;
};

}  // namespace da

#pragma once

#include <cstdint>

namespace control_channel
{

// The agent version a computer reported in its last status poll.
struct AgentVersion
{
    std::int32_t major = 0;
    std::int32_t minor = 0;
    std::int32_t build = 0;
    std::int32_t fileHashType = 0;

    friend bool operator==(const AgentVersion&, const AgentVersion&) = default;
};

}  // namespace control_channel

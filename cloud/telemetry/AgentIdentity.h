/*
 * A value key made of an agent's machine identifier and build, with equality over both members and
 * a hash that mixes the same two, so agents can index unordered containers.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace telemetry
{

// The agent whose metrics arrived through the agents' telemetry route.
struct AgentIdentity
{
    std::string machineId;
    std::uint32_t buildVersion = 0;

    friend bool operator==(const AgentIdentity&, const AgentIdentity&) = default;
};

struct AgentIdentityHash
{
    std::size_t operator()(const AgentIdentity& agent) const noexcept
    {
        const std::size_t first = std::hash<std::string>{}(agent.machineId);
        // The shifted copies of the first hash make the result depend on how the two hashes are
        // paired, which a plain XOR would not.
        return first ^
               (std::hash<std::uint32_t>{}(agent.buildVersion) + 0x9e3779b97f4a7c15ull + (first << 6) + (first >> 2));
    }
};

}  // namespace telemetry

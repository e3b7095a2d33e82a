#pragma once

#include "events/model/BaseEvent.h"
#include "events/model/MacAddress.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace events
{

struct NetworkInterfaceInfo
{
    MacAddress macAddress;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ipv4Addresses;  // address, mask
    std::vector<std::array<std::uint8_t, 16>> ipv6Addresses;
};

struct MachineInfo
{
    // Carried along; nothing fills them from an agent's bundle.
    std::optional<std::uint32_t> reserved1;
    std::optional<std::uint32_t> reserved2;
    std::optional<std::uint32_t> reserved3;
    std::string osVersion;       // UTF-8
    std::uint32_t osFamily = 0;  // 0 Windows, 1 OSX, 2 Linux, 3 Any
    std::uint32_t osArchitecture = 0;
    std::string osName;  // UTF-8
    bool isServer = false;
    std::vector<NetworkInterfaceInfo> interfaces;
};

// The agent's description of its computer.
class MachineDataEvent : public BaseEvent
{
public:
    explicit MachineDataEvent(utils::TimePoint timestamp);
    MachineDataEvent(const MachineDataEvent&) = default;

    VQ_EVENT_OPERATIONS;

    // "Windows", "OSX", "Linux", "Any"; empty for another family.
    static std::string_view osFamilyName(std::uint32_t family);

    std::optional<MachineInfo> machineInfo;          // present when the agent named its OS family
    std::array<std::uint16_t, 4> endpointVersion{};  // major, minor, build, 0
    std::uint32_t hipsVersionUser = 0;
    std::uint32_t hipsVersionKernel = 0;
    std::uint32_t scannerVersion = 0;
    utils::TimePoint hipsFirstSeen{};
};

}  // namespace events

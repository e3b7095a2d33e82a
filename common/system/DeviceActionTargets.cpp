#include "common/system/DeviceActionTargets.h"

#include <unordered_map>

namespace utils
{

namespace
{

// Built before the program's entry runs and only read afterwards.
const std::unordered_map<int, DeviceActionTarget> deviceActionTargets = {
    {0, DeviceActionTarget::DevicesToScan},
    {1, DeviceActionTarget::DevicesToIsolate},
    {2, DeviceActionTarget::DevicesToShutdown},
};

}  // namespace

std::optional<DeviceActionTarget> deviceActionTarget(int kind)
{
    const auto found = deviceActionTargets.find(kind);
    if (found == deviceActionTargets.end())
        return std::nullopt;
    return found->second;
}

}  // namespace utils

#pragma once

#include <optional>
#include <string>

namespace utils
{

// Where a device action of the cloud incident service goes in a remediation request: one repeated field
// per kind (0 scan, 1 isolate, 2 shut down).
enum class DeviceActionTarget
{
    DevicesToScan,
    DevicesToIsolate,
    DevicesToShutdown,
};

inline constexpr const char* kUnknownDeviceActionText = "Unknown device action type.";

// The target of an action kind; nothing for a kind without an entry.
std::optional<DeviceActionTarget> deviceActionTarget(int kind);

// Appends the device's identifier (its 36-character UUID text) to the request's field for the action.
// False, and nothing added, for an unknown kind: the client then raises its error with
// kUnknownDeviceActionText. Request is the schema's RemediationRequest (kept a template so that this
// table needs none of the generated code).
template <typename Request>
bool addDeviceAction(Request& request, int kind, const std::string& deviceId)
{
    const std::optional<DeviceActionTarget> target = deviceActionTarget(kind);
    if (!target)
        return false;
    switch (*target)
    {
    case DeviceActionTarget::DevicesToScan:
        request.add_devices_to_scan(deviceId);
        break;
    case DeviceActionTarget::DevicesToIsolate:
        request.add_devices_to_isolate(deviceId);
        break;
    case DeviceActionTarget::DevicesToShutdown:
        request.add_devices_to_shutdown(deviceId);
        break;
    }
    return true;
}

}  // namespace utils

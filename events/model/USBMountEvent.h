#pragma once

#include "events/model/BaseEvent.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace events
{

struct PnPHardwareInfo
{
    std::uint32_t vendorId = 0;
    std::uint32_t productId = 0;
};

struct PnPDeviceInterface
{
    std::u16string name;
    std::u16string path;
};

struct PnPDeviceInfo
{
    std::u16string deviceName;
    std::u16string className;
    std::optional<PnPHardwareInfo> hardwareInfo;  // present when the vendor or product id is not 0
    std::optional<std::u16string> bluetoothId;
    std::vector<PnPDeviceInterface> interfaces;
};

// A plug-and-play device was connected (type 0 "DeviceConnected") or disconnected (1
// "DeviceDisconnected").
class USBMountEvent : public BaseEvent
{
public:
    USBMountEvent(ProcessInfoPtr process, utils::TimePoint timestamp, std::int32_t type, PnPDeviceInfo device);
    USBMountEvent(const USBMountEvent&) = default;

    VQ_EVENT_OPERATIONS;

    // The export's name of a type code; empty for a code without one.
    static std::string_view typeName(std::int64_t code);

    std::int32_t type = 0;
    PnPDeviceInfo device;
};

}  // namespace events

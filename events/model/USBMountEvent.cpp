/*
 * Builds the event for a device being plugged in or removed and names its type code.
 */
#include "events/model/USBMountEvent.h"

#include "events/model/CodeName.h"
#include "events/model/EventDefinition.h"

namespace events
{

// The type is kept as given, without a check against the two known codes; the device description
// is moved in whole.
USBMountEvent::USBMountEvent(ProcessInfoPtr process, utils::TimePoint timestamp, std::int32_t type,
                             PnPDeviceInfo device)
    : BaseEvent(std::move(process), timestamp), type(type), device(std::move(device))
{
}

std::string_view USBMountEvent::typeName(std::int64_t code)
{
    static constexpr CodeName kNames[] = {
        {0, "DeviceConnected"},
        {1, "DeviceDisconnected"},
    };
    return nameOfCode(kNames, code);
}

VQ_DEFINE_EVENT_OPERATIONS(USBMountEvent)

}  // namespace events

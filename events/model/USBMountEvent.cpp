#include "events/model/USBMountEvent.h"

#include "events/model/EventDefinition.h"

USBMountEvent::USBMountEvent(ProcessInfoPtr process, utils::TimePoint timestamp, std::int32_t type, PnPDeviceInfo device)
    : BaseEvent(std::move(process), timestamp), type(type), device(std::move(device))
{
}

VQ_DEFINE_EVENT_OPERATIONS(USBMountEvent)

#include "events/model/VolumeShadowCopyDeleteEvent.h"

#include "events/model/EventDefinition.h"

VolumeShadowCopyDeleteEvent::VolumeShadowCopyDeleteEvent(ProcessInfoPtr process, utils::TimePoint timestamp)
    : BaseEvent(std::move(process), timestamp)
{
}

VQ_DEFINE_EVENT_OPERATIONS(VolumeShadowCopyDeleteEvent)

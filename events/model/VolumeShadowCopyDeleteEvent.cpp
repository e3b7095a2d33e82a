/*
 * Builds the event from its process and time alone and has VQ_DEFINE_EVENT_OPERATIONS supply the
 * shared event operations.
 */
#include "events/model/VolumeShadowCopyDeleteEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

VolumeShadowCopyDeleteEvent::VolumeShadowCopyDeleteEvent(ProcessInfoPtr process, utils::TimePoint timestamp)
    : BaseEvent(std::move(process), timestamp)
{
}

VQ_DEFINE_EVENT_OPERATIONS(VolumeShadowCopyDeleteEvent)

}  // namespace events

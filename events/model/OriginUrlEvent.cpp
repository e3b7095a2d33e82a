/*
 * Builds the event from a timestamp alone, through the BaseEvent constructor that takes no
 * process.
 */
#include "events/model/OriginUrlEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

OriginUrlEvent::OriginUrlEvent(utils::TimePoint timestamp) : BaseEvent(timestamp) {}

VQ_DEFINE_EVENT_OPERATIONS(OriginUrlEvent)

}  // namespace events

/*
 * Passes process and timestamp to BaseEvent; duration and both byte counts stay 0 until set.
 */
#include "events/model/OutboundTrafficEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

OutboundTrafficEvent::OutboundTrafficEvent(ProcessInfoPtr process, utils::TimePoint timestamp)
    : BaseEvent(std::move(process), timestamp)
{
}

VQ_DEFINE_EVENT_OPERATIONS(OutboundTrafficEvent)

}  // namespace events

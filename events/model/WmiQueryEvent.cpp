/*
 * Constructs the WMI query event, with kQuery passed to the base as its activity type.
 */
#include "events/model/WmiQueryEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

WmiQueryEvent::WmiQueryEvent(ProcessInfoPtr process, utils::TimePoint timestamp)
    : WmiActivityEvent(std::move(process), timestamp, kQuery)
{
}

VQ_DEFINE_EVENT_OPERATIONS(WmiQueryEvent)

}  // namespace events

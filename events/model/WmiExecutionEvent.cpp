/*
 * Constructs the WMI execution event, passing kExecution to the base so that callers cannot choose
 * another kind.
 */
#include "events/model/WmiExecutionEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

WmiExecutionEvent::WmiExecutionEvent(ProcessInfoPtr process, utils::TimePoint timestamp)
    : WmiActivityEvent(std::move(process), timestamp, kExecution)
{
}

VQ_DEFINE_EVENT_OPERATIONS(WmiExecutionEvent)

}  // namespace events

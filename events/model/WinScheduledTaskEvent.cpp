#include "events/model/WinScheduledTaskEvent.h"

#include "events/model/EventDefinition.h"

WinScheduledTaskEvent::WinScheduledTaskEvent(ProcessInfoPtr process, utils::TimePoint timestamp)
    : BaseEvent(std::move(process), timestamp)
{
}

VQ_DEFINE_EVENT_OPERATIONS(WinScheduledTaskEvent)

#include "events/model/ProcessEvent.h"

#include "events/model/EventDefinition.h"

ProcessEvent::ProcessEvent(ProcessInfoPtr process, utils::TimePoint timestamp) : BaseEvent(std::move(process), timestamp)
{
}

VQ_DEFINE_EVENT_OPERATIONS(ProcessEvent)

#include "events/model/SystemApiCallEvent.h"

#include "events/model/EventDefinition.h"

SystemApiCallEvent::SystemApiCallEvent(ProcessInfoPtr process, utils::TimePoint timestamp)
    : BaseEvent(std::move(process), timestamp)
{
}

VQ_DEFINE_EVENT_OPERATIONS(SystemApiCallEvent)

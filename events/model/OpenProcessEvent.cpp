#include "events/model/OpenProcessEvent.h"

#include "events/model/EventDefinition.h"

OpenProcessEvent::OpenProcessEvent(ProcessInfoPtr process, utils::TimePoint timestamp)
    : BaseEvent(std::move(process), timestamp)
{
}

VQ_DEFINE_EVENT_OPERATIONS(OpenProcessEvent)

#include "events/model/DriverEvent.h"

#include "events/model/EventDefinition.h"

DriverEvent::DriverEvent(ProcessInfoPtr process, utils::TimePoint timestamp) : BaseEvent(std::move(process), timestamp)
{
}

VQ_DEFINE_EVENT_OPERATIONS(DriverEvent)

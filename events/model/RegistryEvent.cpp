#include "events/model/RegistryEvent.h"

#include "events/model/EventDefinition.h"

RegistryEvent::RegistryEvent(ProcessInfoPtr process, utils::TimePoint timestamp) : BaseEvent(std::move(process), timestamp)
{
}

VQ_DEFINE_EVENT_OPERATIONS(RegistryEvent)

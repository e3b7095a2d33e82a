#include "events/model/FileAttributeEvent.h"

#include "events/model/EventDefinition.h"

FileAttributeEvent::FileAttributeEvent(ProcessInfoPtr process, utils::TimePoint timestamp) : BaseEvent(std::move(process), timestamp)
{
}

VQ_DEFINE_EVENT_OPERATIONS(FileAttributeEvent)

#include "events/model/HttpEvent.h"

#include "events/model/EventDefinition.h"

HttpEvent::HttpEvent(ProcessInfoPtr process, utils::TimePoint timestamp) : NetworkEvent(std::move(process), timestamp)
{
}

VQ_DEFINE_EVENT_OPERATIONS(HttpEvent)

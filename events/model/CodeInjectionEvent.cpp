#include "events/model/CodeInjectionEvent.h"

#include "events/model/EventDefinition.h"

CodeInjectionEvent::CodeInjectionEvent(ProcessInfoPtr process, utils::TimePoint timestamp)
    : BaseEvent(std::move(process), timestamp)
{
}

VQ_DEFINE_EVENT_OPERATIONS(CodeInjectionEvent)

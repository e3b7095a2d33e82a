/*
 * Builds the event for the acting process; targetProcess stays null until set afterwards.
 */
#include "events/model/CodeInjectionEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

CodeInjectionEvent::CodeInjectionEvent(ProcessInfoPtr process, utils::TimePoint timestamp)
    : BaseEvent(std::move(process), timestamp)
{
}

VQ_DEFINE_EVENT_OPERATIONS(CodeInjectionEvent)

}  // namespace events

/*
 * Builds the event from process and time alone; accessRights starts at 0 and targetProcess null.
 */
#include "events/model/OpenProcessEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

OpenProcessEvent::OpenProcessEvent(ProcessInfoPtr process, utils::TimePoint timestamp)
    : BaseEvent(std::move(process), timestamp)
{
}

VQ_DEFINE_EVENT_OPERATIONS(OpenProcessEvent)

}  // namespace events

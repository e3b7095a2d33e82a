/*
 * Passes process and timestamp to BaseEvent; moduleIdentifier is default-constructed and left for
 * the caller to set.
 */
#include "events/model/ReferencedModuleEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

ReferencedModuleEvent::ReferencedModuleEvent(ProcessInfoPtr process, utils::TimePoint timestamp)
    : BaseEvent(std::move(process), timestamp)
{
}

VQ_DEFINE_EVENT_OPERATIONS(ReferencedModuleEvent)

}  // namespace events

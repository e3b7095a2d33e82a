/*
 * Builds module drop events, moving the process and the module's hash into place, and defines
 * their cloning and visitor dispatch.
 */
#include "events/model/ModuleDropEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

ModuleDropEvent::ModuleDropEvent(ProcessInfoPtr process, utils::TimePoint timestamp,
                                 utils::UniqueModuleIdentifier targetHash)
    : BaseEvent(std::move(process), timestamp), targetHash(std::move(targetHash))
{
}

VQ_DEFINE_EVENT_OPERATIONS(ModuleDropEvent)

}  // namespace events

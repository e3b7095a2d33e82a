/*
 * Defines how KillProcessEvent, with its two flags, is cloned and visited.
 */
#include "events/model/KillProcessEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

VQ_DEFINE_EVENT_OPERATIONS(KillProcessEvent)

}  // namespace events

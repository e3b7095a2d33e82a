/*
 * Defines how MarkAsResolvedEvent, including its alarm id, is cloned and visited.
 */
#include "events/model/MarkAsResolvedEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

VQ_DEFINE_EVENT_OPERATIONS(MarkAsResolvedEvent)

}  // namespace events

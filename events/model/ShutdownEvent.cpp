/*
 * Expands the shared event-operations macro for ShutdownEvent, which adds no data to its base.
 */
#include "events/model/ShutdownEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

VQ_DEFINE_EVENT_OPERATIONS(ShutdownEvent)

}  // namespace events

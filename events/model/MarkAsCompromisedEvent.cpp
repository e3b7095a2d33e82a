/*
 * Defines how MarkAsCompromisedEvent is cloned and dispatched to visitors.
 */
#include "events/model/MarkAsCompromisedEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

VQ_DEFINE_EVENT_OPERATIONS(MarkAsCompromisedEvent)

}  // namespace events

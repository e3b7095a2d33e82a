/*
 * Defines how LogOutEvent is cloned and dispatched to visitors.
 */
#include "events/model/LogOutEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

VQ_DEFINE_EVENT_OPERATIONS(LogOutEvent)

}  // namespace events

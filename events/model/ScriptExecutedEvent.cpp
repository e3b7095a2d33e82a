/*
 * Expands the shared event-operations macro for ScriptExecutedEvent, whose main constructors are
 * inherited.
 */
#include "events/model/ScriptExecutedEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

VQ_DEFINE_EVENT_OPERATIONS(ScriptExecutedEvent)

}  // namespace events

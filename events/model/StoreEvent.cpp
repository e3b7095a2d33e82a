/*
 * Expands the shared event-operations macro for StoreEvent, which adds no data to its base.
 */
#include "events/model/StoreEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

VQ_DEFINE_EVENT_OPERATIONS(StoreEvent)

}  // namespace events

#include "events/model/DropEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

VQ_DEFINE_EVENT_OPERATIONS(DropEvent)

}  // namespace events

#include "events/model/DropProcessEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

VQ_DEFINE_EVENT_OPERATIONS(DropProcessEvent)

}  // namespace events

/*
 * Supplies the event operations that RebootEvent declares in its class.
 */
#include "events/model/RebootEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

VQ_DEFINE_EVENT_OPERATIONS(RebootEvent)

}  // namespace events

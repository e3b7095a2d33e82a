/*
 * Gives the class its clone and accept operations; constructors are inherited.
 */
#include "events/model/BlockProcessExecutableEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

VQ_DEFINE_EVENT_OPERATIONS(BlockProcessExecutableEvent)

}  // namespace events

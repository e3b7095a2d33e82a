/*
 * Defines cloning and visitor dispatch for HideCommandLineEvent, whose constructors are inherited.
 */
#include "events/model/HideCommandLineEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

VQ_DEFINE_EVENT_OPERATIONS(HideCommandLineEvent)

}  // namespace events

/*
 * Defines how IsolationByRuleEvent is cloned and dispatched to visitors.
 */
#include "events/model/IsolationByRuleEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

VQ_DEFINE_EVENT_OPERATIONS(IsolationByRuleEvent)

}  // namespace events

/*
 * Supplies the event operations; the inherited constructors leave matchedProcess null.
 */
#include "events/model/RiskScoreIncreasedEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

VQ_DEFINE_EVENT_OPERATIONS(RiskScoreIncreasedEvent)

}  // namespace events

/*
 * Builds a threshold hit from its timestamp alone; the creator fills in the rest.
 */
#include "events/model/RuleMatchedThresholdHitEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

RuleMatchedThresholdHitEvent::RuleMatchedThresholdHitEvent(utils::TimePoint timestamp) : BaseEvent(timestamp) {}

VQ_DEFINE_EVENT_OPERATIONS(RuleMatchedThresholdHitEvent)

}  // namespace events

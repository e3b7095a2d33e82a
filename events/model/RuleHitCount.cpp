/*
 * Builds a rule hit record from its timestamp alone; the other fields start at the header's
 * defaults.
 */
#include "events/model/RuleHitCount.h"

#include "events/model/EventDefinition.h"

namespace events
{

RuleHitCount::RuleHitCount(utils::TimePoint timestamp) : BaseEvent(timestamp) {}

VQ_DEFINE_EVENT_OPERATIONS(RuleHitCount)

}  // namespace events

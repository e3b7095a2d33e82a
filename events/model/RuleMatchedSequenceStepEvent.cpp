/*
 * Turns a SequenceStep into an event by copying its fields one by one, so a field added to the
 * struct must be added here too.
 */
#include "events/model/RuleMatchedSequenceStepEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

// The event's own timestamp comes separately from step.triggerTime, and the two may differ.
RuleMatchedSequenceStepEvent::RuleMatchedSequenceStepEvent(utils::TimePoint timestamp, const SequenceStep& step)
    : BaseEvent(timestamp),
      ruleId(step.ruleId),
      alarmUuid(step.alarmUuid),
      aggregateHash(step.aggregateHash),
      triggerTime(step.triggerTime),
      sequenceStepCount(step.sequenceStepCount),
      currentStep(step.currentStep)
{
}

VQ_DEFINE_EVENT_OPERATIONS(RuleMatchedSequenceStepEvent)

}  // namespace events
